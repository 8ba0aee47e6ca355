/*
 * Checks UTF-8 and converts it to and from UTF-16. One strict decoder serves both the check and
 * the conversion to UTF-16, so they agree on what is malformed. It advances at least one byte per
 * call, which is what ends the loops around it.
 */
#include "KQCloudText.h"

#include <cstdint>

#include "platform/core/Utf8.h"

namespace {

// The code point at text[i], advancing i past it; -1 for a malformed one
// (i then moves by one byte).
long decodeOne(std::string_view text, size_t &i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t b0 = byte(i);
  if (b0 < 0x80) {
    i++;
    return b0;
  }
  size_t n;
  long cp, min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 1, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 2, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    i++;
    return -1;
  }
  // The last byte needed is at i + n: a text ending in E4 BD has n = 2 and size i + 2, so it stops
  // here, before a read past the end.
  if (i + n >= text.size()) {  // truncated
    i++;
    return -1;
  }
  for (size_t k = 1; k <= n; k++) {
    const uint8_t b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      i++;
      return -1;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // E0 80 80 has the right shape but decodes to 0, below its min of 0x800, so it is refused as
  // overlong.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    i++;
    return -1;
  }
  i += n + 1;
  return cp;
}

}  // namespace

bool KQCloudText::isUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();)
    if (decodeOne(text, i) < 0) return false;
  return true;
}

std::string KQCloudText::utf8Of(std::u16string_view text) {
  std::string out;
  // One unit needs at most three bytes, and a surrogate pair four for its two units.
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); i++) {
    uint32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      i++;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    kq::plat::appendUtf8(out, cp);
  }
  return out;
}

std::u16string KQCloudText::utf16Of(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    long cp = decodeOne(text, i);
    if (cp < 0) cp = 0xFFFD;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}
