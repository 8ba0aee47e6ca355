#include "platform/core/Plist.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/core/Files.h"

namespace kq::plat::plist {

namespace {

// libplist counts dates from 2001-01-01 UTC in 32-bit seconds.
constexpr int64_t kEpoch2001 = 978307200;

struct PlistFree {
  void operator()(plist_t p) const { plist_free(p); }
};
using Node = std::unique_ptr<void, PlistFree>;

// ---- depth without parsing: XML ---------------------------------------

bool startsAt(std::string_view s, size_t i, std::string_view what) { return s.compare(i, what.size(), what) == 0; }

// Counts <array> and <dict> nesting. Comments, CDATA and processing
// instructions are skipped; a document type with an internal subset (which
// could declare entities) is refused outright.
std::optional<int> xmlDepth(std::string_view s, int limit) {
  int depth = 0, deepest = 0;
  size_t i = 0;
  while ((i = s.find('<', i)) != std::string_view::npos) {
    if (startsAt(s, i, "<!--")) {
      size_t end = s.find("-->", i + 4);
      if (end == std::string_view::npos) return std::nullopt;
      i = end + 3;
      continue;
    }
    if (startsAt(s, i, "<![CDATA[")) {
      size_t end = s.find("]]>", i + 9);
      if (end == std::string_view::npos) return std::nullopt;
      i = end + 3;
      continue;
    }
    if (startsAt(s, i, "<?")) {
      size_t end = s.find("?>", i + 2);
      if (end == std::string_view::npos) return std::nullopt;
      i = end + 2;
      continue;
    }
    size_t end = s.find('>', i + 1);
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view tag = s.substr(i + 1, end - i - 1);
    i = end + 1;
    if (!tag.empty() && tag[0] == '!') {
      if (tag.find('[') != std::string_view::npos) return std::nullopt;
      continue;
    }
    bool closing = !tag.empty() && tag[0] == '/';
    if (closing) tag.remove_prefix(1);
    bool empty = !tag.empty() && tag.back() == '/';
    size_t nameEnd = tag.find_first_of(" \t\r\n/");
    std::string_view name = tag.substr(0, nameEnd);
    if (name != "array" && name != "dict") continue;
    if (closing) {
      if (depth == 0) return std::nullopt;
      --depth;
    } else if (!empty) {
      if (++depth > deepest) deepest = depth;
      if (deepest > limit) return deepest;
    } else if (depth + 1 > deepest) {
      deepest = depth + 1;
      if (deepest > limit) return deepest;
    }
  }
  return deepest;
}

// ---- depth without parsing: binary ------------------------------------

uint64_t readBE(const uint8_t *p, unsigned n) {
  uint64_t v = 0;
  for (unsigned k = 0; k < n; ++k) v = (v << 8) | p[k];
  return v;
}

// Walks the object graph from the top object. libplist copies an object
// once per reference, so besides the depth this counts the nodes the tree
// expands to: a small file whose arrays share their children could
// otherwise expand to billions. Each object's figures are memoised, so
// shared subtrees cost once; a reference cycle refuses the file.
class BinaryShape {
 public:
  static constexpr uint64_t kMaxNodes = 1u << 20;

  BinaryShape(ByteView b, int limit) : b_(b), limit_(limit) {}

  // The depth (capped at limit + 1); none for a malformed file, a cycle or
  // too many nodes.
  std::optional<int> run() {
    if (b_.size() < 8 + 32 || std::memcmp(b_.data(), "bplist00", 8) != 0) return std::nullopt;
    const uint8_t *t = b_.data() + b_.size() - 32;
    offsetSize_ = t[6];
    refSize_ = t[7];
    count_ = readBE(t + 8, 8);
    uint64_t top = readBE(t + 16, 8);
    tableAt_ = readBE(t + 24, 8);
    uint64_t end = b_.size() - 32;
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return std::nullopt;
    if (count_ == 0 || top >= count_ || tableAt_ < 8 || tableAt_ > end) return std::nullopt;
    if (count_ > (end - tableAt_) / offsetSize_) return std::nullopt;
    memo_.assign(static_cast<size_t>(count_), Figures{});
    auto f = visit(top, 0);
    if (!f) return std::nullopt;
    return f->depth;
  }

 private:
  enum class State : uint8_t { Unseen, Busy, Done };
  struct Figures {
    State state = State::Unseen;
    int depth = 0;       // 0 for a leaf, capped at limit_ + 1
    uint64_t nodes = 0;  // in the expanded tree, capped at kMaxNodes + 1
  };

  std::optional<Figures> visit(uint64_t i, int above) {
    if (i >= count_) return std::nullopt;
    Figures &f = memo_[static_cast<size_t>(i)];
    if (f.state == State::Busy) return std::nullopt;
    if (f.state == State::Done) return f;
    uint64_t at = readBE(b_.data() + tableAt_ + i * offsetSize_, offsetSize_);
    if (at < 8 || at >= tableAt_) return std::nullopt;
    uint8_t marker = b_[at];
    unsigned kind = marker >> 4;
    if (kind != 0xA && kind != 0xC && kind != 0xD) {
      f = {State::Done, 0, 1};
      return f;
    }
    if (above + 1 > limit_) return Figures{State::Done, limit_ + 1, 1};
    uint64_t n = marker & 0xF;
    uint64_t p = at + 1;
    if (n == 0xF) {
      if (p >= tableAt_ || (b_[p] >> 4) != 0x1) return std::nullopt;
      unsigned w = 1u << (b_[p] & 0xF);
      if (w > 8 || p + 1 + w > tableAt_) return std::nullopt;
      n = readBE(b_.data() + p + 1, w);
      p += 1 + w;
    }
    if (kind == 0xD && n > UINT64_MAX / 2) return std::nullopt;
    uint64_t refs = kind == 0xD ? n * 2 : n;
    if (refs > (tableAt_ - p) / refSize_) return std::nullopt;
    memo_[static_cast<size_t>(i)].state = State::Busy;
    int deepest = 0;
    uint64_t nodes = 1;
    for (uint64_t k = 0; k < refs; ++k) {
      auto c = visit(readBE(b_.data() + p + k * refSize_, refSize_), above + 1);
      if (!c) return std::nullopt;
      deepest = std::max(deepest, c->depth);
      nodes += c->nodes;
      if (nodes > kMaxNodes || deepest + 1 > limit_) return std::nullopt;
    }
    Figures &done = memo_[static_cast<size_t>(i)];
    done = {State::Done, deepest + 1, nodes};
    return done;
  }

  ByteView b_;
  int limit_;
  unsigned offsetSize_ = 0, refSize_ = 0;
  uint64_t count_ = 0, tableAt_ = 0;
  std::vector<Figures> memo_;
};

// ---- libplist to Value and back ---------------------------------------

std::optional<Value> fromNode(plist_t node, int depth) {
  if (depth > kMaxDepth) return std::nullopt;
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return Value(b != 0);
    }
    case PLIST_UINT: {
      // One 64-bit word in two's complement: negative numbers come back.
      uint64_t u = 0;
      plist_get_uint_val(node, &u);
      return Value(static_cast<int64_t>(u));
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      return Value(d);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
      uint64_t n = 0;
      const char *p = plist_get_string_ptr(node, &n);
      return Value(std::string(p ? p : "", p ? static_cast<size_t>(n) : 0));
    }
    case PLIST_DATE: {
      int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      return Value(Date{static_cast<double>(sec + kEpoch2001) + usec / 1e6});
    }
    case PLIST_DATA: {
      uint64_t n = 0;
      const char *p = plist_get_data_ptr(node, &n);
      auto *u = reinterpret_cast<const uint8_t *>(p);
      return Value(Bytes(u, u + (p ? n : 0)));
    }
    case PLIST_ARRAY: {
      Array a;
      uint32_t n = plist_array_get_size(node);
      a.reserve(n);
      for (uint32_t k = 0; k < n; ++k) {
        auto v = fromNode(plist_array_get_item(node, k), depth + 1);
        if (!v) return std::nullopt;
        a.push_back(std::move(*v));
      }
      return Value(std::move(a));
    }
    case PLIST_DICT: {
      Dict d;
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      for (;;) {
        char *key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, it, &key, &item);
        if (!item) {
          std::free(key);
          break;
        }
        auto v = fromNode(item, depth + 1);
        std::string k = key ? key : "";
        std::free(key);
        if (!v) {
          std::free(it);
          return std::nullopt;
        }
        d.emplace(std::move(k), std::move(*v));
      }
      std::free(it);
      return Value(std::move(d));
    }
    default:
      return std::nullopt;  // uid and the like: not ours
  }
}

plist_t toNode(const Value &v) {
  switch (v.type()) {
    case Type::Integer:
      return plist_new_uint(static_cast<uint64_t>(*v.integer()));
    case Type::Real:
      return plist_new_real(*v.real());
    case Type::Boolean:
      return plist_new_bool(*v.boolean() ? 1 : 0);
    case Type::String:
      return plist_new_string(v.string()->c_str());
    case Type::Date: {
      double s = std::floor(v.date()->secs) - kEpoch2001;
      if (!(s >= INT32_MIN)) s = INT32_MIN;  // NaN too
      if (s > INT32_MAX) s = INT32_MAX;
      return plist_new_date(static_cast<int32_t>(s), 0);
    }
    case Type::Data: {
      const Bytes &b = *v.data();
      return plist_new_data(reinterpret_cast<const char *>(b.data()), b.size());
    }
    case Type::Array: {
      plist_t a = plist_new_array();
      for (const Value &item : *v.array()) plist_array_append_item(a, toNode(item));
      return a;
    }
    case Type::Dict: {
      plist_t d = plist_new_dict();
      for (const auto &[key, item] : *v.dict()) plist_dict_set_item(d, key.c_str(), toNode(item));
      return d;
    }
  }
  return plist_new_dict();
}

}  // namespace

std::optional<int> nestingDepth(ByteView bytes, int limit) {
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), "bplist", 6) == 0) return BinaryShape(bytes, limit).run();
  return xmlDepth(asText(bytes), limit);
}

std::optional<Value> parse(ByteView bytes, size_t maxBytes) {
  if (bytes.empty() || bytes.size() > maxBytes || bytes.size() > UINT32_MAX) return std::nullopt;
  auto depth = nestingDepth(bytes, kMaxDepth);
  if (!depth || *depth > kMaxDepth) return std::nullopt;
  plist_t raw = nullptr;
  const char *p = reinterpret_cast<const char *>(bytes.data());
  auto n = static_cast<uint32_t>(bytes.size());
  if (bytes.size() >= 8 && std::memcmp(p, "bplist00", 8) == 0)
    plist_from_bin(p, n, &raw);
  else
    plist_from_xml(p, n, &raw);
  Node node(raw);
  if (!node) return std::nullopt;
  return fromNode(node.get(), 1);
}

std::optional<Value> load(const std::string &path, size_t maxBytes) {
  auto bytes = readFile(path, maxBytes);
  if (!bytes) return std::nullopt;
  return parse(*bytes, maxBytes);
}

std::string toXml(const Value &value) {
  Node node(toNode(value));
  char *xml = nullptr;
  uint32_t n = 0;
  plist_to_xml(node.get(), &xml, &n);
  std::string out(xml ? xml : "", xml ? n : 0);
  std::free(xml);
  return out;
}

}  // namespace kq::plat::plist
