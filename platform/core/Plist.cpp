/*
 * Turns property list bytes into a Value and a Value into XML. parse() tells the formats apart by
 * the first six bytes. Binary data goes through BinaryList, which needs open(), depth() and read()
 * in that order, since each step relies on what the earlier ones checked. XML is scanned by
 * xmlDepth() before libplist builds its tree, which fromNode() then copies. toXml() goes the other
 * way through toNode(). A refused input gives an empty optional, not a partial value.
 */
#include "platform/core/Plist.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/core/Files.h"
#include "platform/core/Utf8.h"

namespace kq::plat::plist {

namespace {

// libplist counts dates from 2001-01-01 UTC in 32-bit seconds.
constexpr int64_t kEpoch2001 = 978307200;

// Freeing a node frees its children too, so a Node may hold just the root of a tree.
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
    // Comments and CDATA may contain text that looks like tags, so they must be passed over before
    // the tag code below sees them.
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
      // The "[" opens the internal subset. A plain document type, as property lists usually carry,
      // goes on.
      if (tag.find('[') != std::string_view::npos) return std::nullopt;
      continue;
    }
    bool closing = !tag.empty() && tag[0] == '/';
    if (closing) tag.remove_prefix(1);
    // In "<dict/>" the slash marks an empty element, and it also ends the name, which is then
    // "dict".
    bool empty = !tag.empty() && tag.back() == '/';
    size_t nameEnd = tag.find_first_of(" \t\r\n/");
    std::string_view name = tag.substr(0, nameEnd);
    if (name != "array" && name != "dict") continue;
    if (closing) {
      // More closing than opening tags. Just the count is kept here; whether the names pair up is
      // not checked.
      if (depth == 0) return std::nullopt;
      --depth;
    } else if (!empty) {
      if (++depth > deepest) deepest = depth;
      // Stops at the first level too deep. The result is then above the limit, which is how the
      // caller knows to refuse.
      if (deepest > limit) return deepest;
    } else if (depth + 1 > deepest) {
      // An empty container is a level of its own but opens nothing, so depth stays as it was.
      deepest = depth + 1;
      if (deepest > limit) return deepest;
    }
  }
  return deepest;
}

// ---- depth without parsing: binary ------------------------------------

uint64_t readBE(const uint8_t *p, unsigned n) {
  // The most significant byte comes first: 01 2C gives 300. With n above 8 the leading bytes would
  // be shifted out.
  uint64_t v = 0;
  for (unsigned k = 0; k < n; ++k) v = (v << 8) | p[k];
  return v;
}

// Binary lists are read here rather than by libplist, whose 2.2 reader
// asserts on crafted files. The object graph is walked first: depth, the
// nodes and bytes the tree expands to (shared objects count once per
// reference, so a small file cannot expand to billions), dictionary keys
// that are strings, and no reference cycle. Each object's figures are
// memoised, so the walk is linear in the file.
class BinaryList {
 public:
  // Twenty arrays that each name the next one twice, ending in a leaf, expand to 2^21 - 1 nodes,
  // which is over this cap although the file holds 21 objects.
  static constexpr uint64_t kMaxNodes = 1u << 20;
  static constexpr uint64_t kMaxBytes = 64u << 20;

  explicit BinaryList(ByteView b) : b_(b) {}

  // The trailer and offset table; false when they do not hold together.
  bool open() {
    // The shortest size that has room for the 8-byte header and the 32-byte trailer.
    if (b_.size() < 8 + 32 || std::memcmp(b_.data(), "bplist00", 8) != 0) return false;
    // The trailer is the last 32 bytes: the two widths at 6 and 7, then the object count, the top
    // object's index and the offset table's position, 8 bytes each.
    const uint8_t *t = b_.data() + b_.size() - 32;
    offsetSize_ = t[6];
    refSize_ = t[7];
    count_ = readBE(t + 8, 8);
    top_ = readBE(t + 16, 8);
    tableAt_ = readBE(t + 24, 8);
    uint64_t end = b_.size() - 32;
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return false;
    if (count_ == 0 || top_ >= count_ || tableAt_ < 8 || tableAt_ > end) return false;
    // Divided rather than multiplied, because the product could wrap: 2^61 objects of 8 bytes
    // would come to 0. This also bounds the memo's size by the file's.
    if (count_ > (end - tableAt_) / offsetSize_) return false;
    memo_.assign(static_cast<size_t>(count_), Figures{});
    return true;
  }

  // The top object's depth (capped at limit + 1); none when the graph is
  // malformed, cyclic or too large once expanded.
  std::optional<int> depth(int limit) {
    limit_ = limit;
    auto f = visit(top_, 0);
    if (!f) return std::nullopt;
    return f->depth;
  }

  // The value; only after depth() accepted the graph.
  std::optional<Value> read() { return readObject(top_); }

 private:
  // Busy marks a container whose children are being walked. Meeting one again means that it
  // contains itself.
  enum class State : uint8_t { Unseen, Busy, Done };
  struct Figures {
    State state = State::Unseen;
    int depth = 0;       // 0 for a leaf
    uint64_t nodes = 0;  // in the expanded tree
    uint64_t bytes = 0;  // of leaf payloads in the expanded tree
  };
  struct Object {
    unsigned kind;     // the marker's high nibble
    unsigned low;      // its low nibble
    uint64_t count;    // elements, bytes or units (containers, data, strings)
    uint64_t payload;  // where the contents start
  };

  // Decodes the marker of object i and proves that its contents end before the offset table. The
  // readers below index the payload without further checks because of this.
  std::optional<Object> object(uint64_t i) const {
    if (i >= count_) return std::nullopt;
    // The table read is in range because open() checked the table's extent and i is below count_.
    uint64_t at = readBE(b_.data() + tableAt_ + i * offsetSize_, offsetSize_);
    if (at < 8 || at >= tableAt_) return std::nullopt;
    // The low nibble is the count for short objects: the marker 0x53 is a string of 3 bytes
    // starting at the next byte.
    Object o{static_cast<unsigned>(b_[at] >> 4), static_cast<unsigned>(b_[at] & 0xF), b_[at] & 0xFu, at + 1};
    bool counted = o.kind == 0x4 || o.kind == 0x5 || o.kind == 0x6 || o.kind == 0xA || o.kind == 0xC || o.kind == 0xD;
    // A low nibble of F means that the count follows as an integer object. In 5F 10 14 the 10
    // announces one byte, the 14 is a count of 20, and the contents start right after it.
    if (counted && o.low == 0xF) {
      uint64_t p = o.payload;
      if (p >= tableAt_ || (b_[p] >> 4) != 0x1) return std::nullopt;
      unsigned w = 1u << (b_[p] & 0xF);
      if (w > 8 || p + 1 + w > tableAt_) return std::nullopt;
      o.count = readBE(b_.data() + p + 1, w);
      o.payload = p + 1 + w;
    }
    // Every object's contents lie before the offset table.
    uint64_t room = tableAt_ - o.payload;
    uint64_t need;
    switch (o.kind) {
      case 0x0: need = 0; break;
      case 0x1: case 0x2: need = uint64_t{1} << std::min(o.low, 5u); break;
      case 0x3: need = 8; break;
      case 0x4: case 0x5: need = o.count; break;
      // Where a product might overflow, room + 1 stands for "too much" and fails the comparison
      // below.
      case 0x6: need = o.count > room / 2 ? room + 1 : o.count * 2; break;
      case 0xA: case 0xC: need = o.count > room / refSize_ ? room + 1 : o.count * refSize_; break;
      case 0xD: need = o.count > room / refSize_ / 2 ? room + 1 : o.count * 2 * refSize_; break;
      // Kinds not listed pass with no size; readObject() refuses them later.
      default: need = 0;
    }
    if (need > room) return std::nullopt;
    return o;
  }

  // k must be below the object's number of references: count for an array, twice that for a
  // dictionary.
  uint64_t ref(const Object &o, uint64_t k) const { return readBE(b_.data() + o.payload + k * refSize_, refSize_); }

  // Returns the figures of object i as if all its references were written out. The parameter above
  // is the number of containers around it.
  std::optional<Figures> visit(uint64_t i, int above) {
    auto o = object(i);
    if (!o) return std::nullopt;
    Figures &f = memo_[static_cast<size_t>(i)];
    // An object still being walked is its own ancestor here; without this test the recursion would
    // not end.
    if (f.state == State::Busy) return std::nullopt;
    if (f.state != State::Done) {
      if (o->kind != 0xA && o->kind != 0xD) {
        // Numbers, dates and booleans are charged a flat 8 bytes, UTF-16 strings two per unit,
        // other strings and data one per byte.
        f = {State::Done, 0, 1, o->kind == 0x6 ? o->count * 2 : o->kind >= 0x4 ? o->count : 8};
      } else {
        // Bounds the recursion before going down. The figures returned here are not memoised, and
        // a parent receiving them fails its own depth test.
        if (above + 1 > limit_) return Figures{State::Done, limit_ + 1, 1, 0};
        uint64_t refs = o->kind == 0xD ? o->count * 2 : o->count;
        f.state = State::Busy;
        Figures sum{State::Done, 0, 1, 0};
        for (uint64_t k = 0; k < refs; ++k) {
          uint64_t r = ref(*o, k);
          // A dictionary stores all its key references first, then the values, so the first count
          // references must be strings.
          if (o->kind == 0xD && k < o->count) {
            auto key = object(r);
            if (!key || (key->kind != 0x5 && key->kind != 0x6)) return std::nullopt;
          }
          auto c = visit(r, above + 1);
          if (!c) return std::nullopt;
          // Depth is measured from the object downwards, so a memoised figure stays valid when the
          // object is shared at another level.
          sum.depth = std::max(sum.depth, c->depth);
          sum.nodes += c->nodes;
          sum.bytes += c->bytes;
          // Tested after each child, so a wide or much shared container is given up as soon as a
          // total passes its cap.
          if (sum.nodes > kMaxNodes || sum.bytes > kMaxBytes || sum.depth + 1 > limit_) return std::nullopt;
        }
        sum.depth += 1;
        memo_[static_cast<size_t>(i)] = sum;
      }
    }
    return memo_[static_cast<size_t>(i)];
  }

  std::optional<std::string> readString(const Object &o) const {
    const uint8_t *p = b_.data() + o.payload;
    if (o.kind == 0x5) return std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(o.count));
    // UTF-16BE to UTF-8; a lone surrogate becomes U+FFFD.
    std::string out;
    for (uint64_t k = 0; k < o.count; ++k) {
      uint32_t c = (uint32_t{p[2 * k]} << 8) | p[2 * k + 1];
      // A high surrogate needs a unit after it; the test on k keeps the second read inside the
      // string.
      if (c >= 0xD800 && c < 0xDC00 && k + 1 < o.count) {
        uint32_t d = (uint32_t{p[2 * k + 2]} << 8) | p[2 * k + 3];
        if (d >= 0xDC00 && d < 0xE000) {
          // Joins the pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of
          // k skips the second unit.
          c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
          ++k;
        }
      }
      if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
      appendUtf8(out, c);
    }
    return out;
  }

  // Builds the value recursively with no guard of its own against cycles or depth; depth() must
  // have accepted the graph first.
  std::optional<Value> readObject(uint64_t i) const {
    auto o = object(i);
    if (!o) return std::nullopt;
    const uint8_t *p = b_.data() + o->payload;
    switch (o->kind) {
      case 0x0:
        if (o->low == 0x8) return Value(false);
        if (o->low == 0x9) return Value(true);
        return std::nullopt;  // null and fill: not ours
      case 0x1: {
        // 1, 2 and 4 bytes are unsigned, 8 signed; 16 carry an unsigned
        // value in their low half, kept as its 64-bit pattern.
        if (o->low > 4) return std::nullopt;
        unsigned w = 1u << o->low;
        // For a 16-byte integer the first 8 bytes are skipped and not examined.
        uint64_t v = readBE(p + (w == 16 ? 8 : 0), w == 16 ? 8 : w);
        return Value(static_cast<int64_t>(v));
      }
      case 0x2: {
        if (o->low == 2) {
          uint32_t u = static_cast<uint32_t>(readBE(p, 4));
          float f;
          std::memcpy(&f, &u, 4);
          return Value(static_cast<double>(f));
        }
        if (o->low != 3) return std::nullopt;
        uint64_t u = readBE(p, 8);
        double d;
        std::memcpy(&d, &u, 8);
        return Value(d);
      }
      case 0x3: {
        if (o->low != 3) return std::nullopt;
        uint64_t u = readBE(p, 8);
        double d;
        std::memcpy(&d, &u, 8);
        // The file counts seconds from 2001, Date from 1970. The double keeps fractions of a
        // second.
        return Value(Date{d + kEpoch2001});
      }
      case 0x4:
        return Value(Bytes(p, p + o->count));
      case 0x5:
      case 0x6:
        return Value(*readString(*o));
      case 0xA: {
        Array a;
        a.reserve(static_cast<size_t>(o->count));
        for (uint64_t k = 0; k < o->count; ++k) {
          auto v = readObject(ref(*o, k));
          if (!v) return std::nullopt;
          a.push_back(std::move(*v));
        }
        return Value(std::move(a));
      }
      case 0xD: {
        Dict d;
        for (uint64_t k = 0; k < o->count; ++k) {
          auto key = object(ref(*o, k));
          // Value k lies count references after key k.
          auto v = readObject(ref(*o, o->count + k));
          if (!key || !v) return std::nullopt;
          d.emplace(*readString(*key), std::move(*v));
        }
        return Value(std::move(d));
      }
      default:
        return std::nullopt;  // uid, set and the like: not ours
    }
  }

  ByteView b_;
  int limit_ = kMaxDepth;
  unsigned offsetSize_ = 0, refSize_ = 0;
  uint64_t count_ = 0, top_ = 0, tableAt_ = 0;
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
      // libplist may give no pointer; that becomes an empty string rather than a read through
      // null.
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
        // The iteration ends with a null item. Items still belong to the tree and must not be
        // freed here, unlike the key text.
        if (!item) {
          std::free(key);
          break;
        }
        auto v = fromNode(item, depth + 1);
        std::string k = key ? key : "";
        // The key is a copy that libplist allocated for the caller. It is freed before the error
        // test so that both ways out release it.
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

// The caller owns the returned node. Appending or setting a child passes it to its parent, so
// freeing the root releases everything.
plist_t toNode(const Value &v) {
  switch (v.type()) {
    case Type::Integer:
      // Negative numbers travel as their bit pattern, -1 as 2^64 - 1, and the cast in fromNode()
      // turns them back.
      return plist_new_uint(static_cast<uint64_t>(*v.integer()));
    case Type::Real:
      return plist_new_real(*v.real());
    case Type::Boolean:
      return plist_new_bool(*v.boolean() ? 1 : 0);
    case Type::String:
      return plist_new_string(v.string()->c_str());
    case Type::Date: {
      // Fractions are dropped towards the earlier second, and the clamps below keep the cast to 32
      // bits defined.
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
  // Reached just for a type outside the enumeration; an empty dictionary keeps the result from
  // being null.
  return plist_new_dict();
}

}  // namespace

std::optional<int> nestingDepth(ByteView bytes, int limit) {
  // The six-byte test is looser than open(), which wants "bplist00": other binary versions are
  // refused there instead of being scanned as XML.
  if (bytes.size() >= 6 && std::memcmp(bytes.data(), "bplist", 6) == 0) {
    BinaryList list(bytes);
    if (!list.open()) return std::nullopt;
    return list.depth(limit);
  }
  return xmlDepth(asText(bytes), limit);
}

std::optional<Value> parse(ByteView bytes, size_t maxBytes) {
  // libplist takes the XML length in 32 bits, so a longer input would be cut by the cast below.
  if (bytes.empty() || bytes.size() > maxBytes || bytes.size() > UINT32_MAX) return std::nullopt;
  if (bytes.size() >= 6 && std::memcmp(bytes.data(), "bplist", 6) == 0) {
    BinaryList list(bytes);
    if (!list.open()) return std::nullopt;
    auto depth = list.depth(kMaxDepth);
    if (!depth || *depth > kMaxDepth) return std::nullopt;
    return list.read();
  }
  // The nesting is checked on the raw text, before libplist allocates a tree for it.
  auto depth = xmlDepth(asText(bytes), kMaxDepth);
  if (!depth || *depth > kMaxDepth) return std::nullopt;
  plist_t raw = nullptr;
  plist_from_xml(reinterpret_cast<const char *>(bytes.data()), static_cast<uint32_t>(bytes.size()), &raw);
  // Takes ownership at once, so the tree is freed on each way out. A failed parse leaves raw null
  // and gives none.
  Node node(raw);
  if (!node) return std::nullopt;
  return fromNode(node.get(), 1);
}

std::optional<Value> load(const std::string &path, size_t maxBytes) {
  // An unreadable file and an unparsable one both give none; the caller cannot tell them apart.
  auto bytes = readFile(path, maxBytes);
  if (!bytes) return std::nullopt;
  return parse(*bytes, maxBytes);
}

std::string toXml(const Value &value) {
  Node node(toNode(value));
  char *xml = nullptr;
  uint32_t n = 0;
  plist_to_xml(node.get(), &xml, &n);
  // The text is copied out before libplist's buffer is freed. If no buffer came back the result is
  // empty.
  std::string out(xml ? xml : "", xml ? n : 0);
  std::free(xml);
  return out;
}

}  // namespace kq::plat::plist
