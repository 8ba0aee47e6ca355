// The category package writer of the tests.
#include "KQCatePackage.h"

#include <zlib.h>

#include <cstring>
#include <stdexcept>

#include "platform/core/Files.h"
#include "platform/core/Utf8.h"

namespace kqtest {

namespace {

// The fixed fields of header() add up to this: 4 numbers of 4 bytes (16), the id (36), three texts
// of 32 units (192) and one of 640 units (1280), with 2 bytes to a unit.
constexpr size_t kHeadBytes = 1524;

// Low byte first whatever the machine's own order: 0x1234 goes out as 34 12.
void putU16(std::string &out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void putU32(std::string &out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A UTF-16 field of units wide, cut or padded with 0 units.
void putText(std::string &out, const std::u16string &text, size_t units) {
  // Counted in UTF-16 units, so a text that fills the field has no 0 unit after it, and a cut can
  // fall between the halves of a surrogate pair.
  for (size_t i = 0; i < units; ++i) putU16(out, i < text.size() ? text[i] : 0);
}

// The two lengths come from the caller, not from r, so that a record can declare more pinyin than
// it carries. nText counts UTF-16 units, nPinyin bytes.
void putRecord(std::string &out, const CatePackageRecord &r, uint16_t nText, uint16_t nPinyin) {
  putU32(out, r.frequency);
  putU16(out, nText);
  putU16(out, nPinyin);
  for (char16_t c : r.text) putU16(out, c);
  out += r.pinyin;
}

std::string header(const CatePackage &p) {
  std::string h;
  putU32(h, 0);
  // A given recordCount wins over the real number, so the header can disagree with the body.
  putU32(h, p.recordCount ? *p.recordCount : static_cast<uint32_t>(p.records.size()));
  putU32(h, static_cast<uint32_t>(p.builder));
  putU32(h, p.date);
  // Cut first, then padded with 0 bytes, so the field takes 36 bytes for an id of any length; a
  // full one has no terminator.
  std::string id = p.stringId.substr(0, 36);
  id.resize(36, '\0');
  h += id;
  putText(h, p.name, 32);
  putText(h, p.subtitle, 32);
  putText(h, p.author, 32);
  putText(h, p.description, 640);
  // Catches a field added or resized without kHeadBytes being changed with it.
  if (h.size() != kHeadBytes) throw std::logic_error("package header size");
  return h;
}

// Streams body pieces through deflate, so that a bomb's zeros are never
// held whole.
class Deflater {
 public:
  Deflater() {
    // Null allocator fields make zlib use its own malloc and free.
    std::memset(&z_, 0, sizeof z_);
    if (deflateInit(&z_, 6) != Z_OK) throw std::runtime_error("deflateInit");
  }
  ~Deflater() { deflateEnd(&z_); }
  // Pass last as true on the final piece and on no other: that call writes the end of the stream
  // and its checksum. Pieces before it may stay inside zlib and add nothing to out_ yet.
  void feed(const char *data, size_t n, bool last) {
    z_.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    z_.avail_in = static_cast<uInt>(n);
    char chunk[65536];
    int r;
    do {
      z_.next_out = reinterpret_cast<Bytef *>(chunk);
      z_.avail_out = sizeof chunk;
      r = deflate(&z_, last ? Z_FINISH : Z_NO_FLUSH);
      // Only the filled part of chunk is kept. A completely filled chunk means zlib may hold more
      // output, so the loop goes round again; on the last piece it goes on until the stream has
      // ended.
      out_.append(chunk, sizeof chunk - z_.avail_out);
    } while (z_.avail_out == 0 || (last && r != Z_STREAM_END));
  }
  // Not const, so that catePackageBytes can damage the compressed bytes in place. Complete only
  // after the feed with last set.
  std::string &out() { return out_; }

 private:
  z_stream z_;
  std::string out_;
};

std::optional<uint64_t> number(std::string_view s) {
  // 19 digits at most, since 9999999999999999999 still fits in 64 bits and v cannot wrap. Signs
  // and spaces are refused as non-digits.
  if (s.empty() || s.size() > 19) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  return v;
}

// Runs of spaces give no empty words; a tab does not separate. The views point into line and live
// no longer than its text.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  size_t at = 0;
  while (at < line.size()) {
    size_t end = line.find(' ', at);
    if (end == std::string_view::npos) end = line.size();
    if (end > at) out.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

}  // namespace

// The lead byte gives the length and the following bytes add 6 bits each. For E4 BD A0: 4, then
// 0x13D, then 0x4F60. The input is expected to be well formed, as nothing here reports an error.
std::u16string utf16(std::string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    size_t n;
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      n = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      n = 3;
    } else {
      cp = c & 0x07;
      n = 4;
    }
    for (size_t k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    if (cp >= 0x10000) {
      // A surrogate pair carries 20 bits, 10 in each half: U+1F600 becomes 0xF600, then D83D and
      // DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string utf8(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    // Joins a pair back into one code point, D83D DE00 into U+1F600. A high surrogate at the very
    // end has no partner and is passed on as it stands.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size()) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    kq::plat::appendUtf8(out, cp);
  }
  return out;
}

std::string catePackageBytes(const CatePackage &p) {
  std::string file = header(p);
  // 1000 bytes end inside the description, which runs from byte 244 to 1524. No body is built.
  if (p.fault == CatePackageFault::ShortHeader) return file.substr(0, 1000);

  Deflater d;
  if (p.fault == CatePackageFault::Bomb) {
    // One MiB of zeros is fed again and again, 80 times for the default bombBytes.
    const std::string zeros(1 << 20, '\0');
    for (uint64_t left = p.bombBytes; left > 0;) {
      size_t n = left < zeros.size() ? static_cast<size_t>(left) : zeros.size();
      // Reduced before the feed, so that the test for 0 marks the final piece as the last.
      left -= n;
      d.feed(zeros.data(), n, left == 0);
    }
  } else {
    std::string body;
    for (size_t i = 0; i < p.records.size(); ++i) {
      const CatePackageRecord &r = p.records[i];
      uint16_t nPinyin = static_cast<uint16_t>(r.pinyin.size());
      // Only the declared length grows; the bytes written stay the same. The last record must be
      // the one, or the extra 16 bytes would be read from the record after it. Without records
      // this fault changes nothing.
      if (p.fault == CatePackageFault::RecordPastBody && i + 1 == p.records.size()) nPinyin += 16;
      putRecord(body, r, static_cast<uint16_t>(r.text.size()), nPinyin);
    }
    if (p.fault == CatePackageFault::LongText) {
      // Well formed apart from its length: 65 units and 65 syllables, 2 + 64 * 3 = 194 bytes of
      // pinyin. The header's default count leaves this record out.
      CatePackageRecord r{1, std::u16string(65, u'字'), std::string()};
      for (int i = 0; i < 65; ++i) r.pinyin += i ? "'zi" : "zi";
      putRecord(body, r, 65, static_cast<uint16_t>(r.pinyin.size()));
    }
    d.feed(body.data(), body.size(), true);
  }
  std::string &z = d.out();
  // XOR with a value other than 0 is sure to change the byte. The damage is done after
  // compression, so the header stays whole.
  if (p.fault == CatePackageFault::CorruptByte) z[z.size() / 2] ^= 0x5A;
  // The last 4 bytes of a zlib stream are its checksum, so cutting 8 also takes the end of the
  // compressed data. The stream of an empty body is just 8 bytes long and vanishes.
  if (p.fault == CatePackageFault::TruncatedBody) z.resize(z.size() > 8 ? z.size() - 8 : 0);
  return file + z;
}

bool writeCatePackage(const std::string &path, const CatePackage &p) {
  return kq::plat::writeAtomic(path, catePackageBytes(p));
}

std::vector<CatePackageRecord> madeUpRecords(uint32_t n) {
  // Characters with the reading they are read by in every phrase here.
  static const char *const kChars[][2] = {
      {"你", "ni"},   {"好", "hao"},   {"中", "zhong"}, {"国", "guo"},  {"人", "ren"},  {"大", "da"},
      {"学", "xue"},  {"生", "sheng"}, {"天", "tian"},  {"气", "qi"},   {"山", "shan"}, {"水", "shui"},
      {"花", "hua"},  {"草", "cao"},   {"风", "feng"},  {"云", "yun"},  {"日", "ri"},   {"月", "yue"},
      {"星", "xing"}, {"光", "guang"}, {"明", "ming"},  {"春", "chun"}, {"秋", "qiu"},  {"冬", "dong"},
      {"东", "dong"}, {"西", "xi"},    {"南", "nan"},   {"北", "bei"},  {"金", "jin"},  {"木", "mu"},
      {"火", "huo"},  {"土", "tu"},
  };
  constexpr uint32_t kCount = sizeof kChars / sizeof kChars[0];
  std::vector<CatePackageRecord> out;
  out.reserve(n);
  // Phrases of length 2, then 3, ... in counting order of base-32 digits.
  for (uint32_t length = 2; out.size() < n && length <= 5; ++length) {
    // 32 characters give 1024 phrases of two, 32768 of three and so on up to five; a larger n gets
    // no more than these.
    uint64_t combos = 1;
    for (uint32_t k = 0; k < length; ++k) combos *= kCount;
    for (uint64_t c = 0; c < combos && out.size() < n; ++c) {
      CatePackageRecord r;
      // Counts down from n, so the list is already in falling order of frequency.
      r.frequency = n - static_cast<uint32_t>(out.size());
      std::string text;
      uint64_t v = c;
      // Reads c as base-32 digits, lowest first: c = 1 has the digits 1 and 0 and gives 好你,
      // "hao'ni". Within one length each c has its own digits, so no phrase comes twice.
      for (uint32_t k = 0; k < length; ++k, v /= kCount) {
        text += kChars[v % kCount][0];
        if (k) r.pinyin += "'";
        r.pinyin += kChars[v % kCount][1];
      }
      r.text = utf16(text);
      out.push_back(std::move(r));
    }
  }
  return out;
}

// Stops at the first line it cannot take and returns nothing of what came before. *error is
// written only on failure.
std::optional<CatePackage> parseCatePackage(std::string_view text, std::string *error) {
  CatePackage p;
  auto fail = [&](size_t lineNo, const std::string &why) -> std::optional<CatePackage> {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
    return std::nullopt;
  };
  size_t lineNo = 0;
  // at passes text.size() only after the last line, so a text that ends without a newline still
  // has its last line read. A final newline gives one more empty line, which is skipped.
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    // Only the first space splits, so a name or description keeps its inner spaces.
    size_t space = line.find(' ');
    std::string_view key = line.substr(0, space);
    std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    if (key == "id") {
      p.stringId = std::string(rest);
    } else if (key == "name" || key == "subtitle" || key == "author" || key == "description") {
      std::u16string v = utf16(rest);
      (key == "name" ? p.name : key == "subtitle" ? p.subtitle : key == "author" ? p.author : p.description) = v;
    } else if (key == "builder" || key == "date" || key == "count" || key == "bomb" || key == "generate") {
      std::optional<uint64_t> v = number(rest);
      if (!v) return fail(lineNo, "not a number: " + std::string(rest));
      if (key == "builder") p.builder = static_cast<int32_t>(*v);
      if (key == "date") p.date = static_cast<uint32_t>(*v);
      if (key == "count") p.recordCount = static_cast<uint32_t>(*v);
      // Sets the size alone; the body turns into zeros only with "fault bomb".
      if (key == "bomb") p.bombBytes = *v;
      if (key == "generate") {
        std::vector<CatePackageRecord> more = madeUpRecords(static_cast<uint32_t>(*v));
        // Appended, so generate can stand among hand-written records. Used twice, it repeats
        // phrases.
        p.records.insert(p.records.end(), more.begin(), more.end());
      }
    } else if (key == "fault") {
      static const std::pair<const char *, CatePackageFault> kFaults[] = {
          {"none", CatePackageFault::None},
          {"short-header", CatePackageFault::ShortHeader},
          {"record-past-body", CatePackageFault::RecordPastBody},
          {"long-text", CatePackageFault::LongText},
          {"bomb", CatePackageFault::Bomb},
          {"corrupt-byte", CatePackageFault::CorruptByte},
          {"truncated-body", CatePackageFault::TruncatedBody},
      };
      bool known = false;
      for (const auto &f : kFaults) {
        if (rest == f.first) {
          p.fault = f.second;
          known = true;
        }
      }
      if (!known) return fail(lineNo, "unknown fault: " + std::string(rest));
    } else {
      // Whatever is no directive must be a record of exactly three words, the third a number. A
      // phrase equal to a directive's key is taken as that directive.
      std::vector<std::string_view> w = words(line);
      std::optional<uint64_t> frequency = w.size() == 3 ? number(w[2]) : std::nullopt;
      if (!frequency) return fail(lineNo, "not a directive or a record: " + std::string(line));
      p.records.push_back({static_cast<uint32_t>(*frequency), utf16(w[0]), std::string(w[1])});
    }
  }
  return p;
}

}  // namespace kqtest
