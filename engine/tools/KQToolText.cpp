/*
** Text helpers of the command-line tools.
*/
#include "KQToolText.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include "KQEngine.h"
#include "PYPinyin.h"

namespace KQToolText {

// Carries text between the engine, files and terminal, turns option names into engine numbers and
// back, and replaces files whole. The two conversion directions treat bad input differently:
// toUtf8 substitutes a replacement character and goes on, while fromUtf8 refuses the whole string.
// The method and fuzzy helpers parse and list from the same static tables, so a new row reaches
// both. Parsers only return false on failure; wording the message is left to the caller.
// KQLineReader alone keeps state between calls, its stream and line count.
static void Pte_Put(std::string *out, u32 cp) {
  if (cp < 0x80) {
    *out += (char)cp;
  } else if (cp < 0x800) {
    *out += (char)(0xC0 | (cp >> 6));
    *out += (char)(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out += (char)(0xE0 | (cp >> 12));
    *out += (char)(0x80 | ((cp >> 6) & 0x3F));
    *out += (char)(0x80 | (cp & 0x3F));
  } else {
    *out += (char)(0xF0 | (cp >> 18));
    *out += (char)(0x80 | ((cp >> 12) & 0x3F));
    *out += (char)(0x80 | ((cp >> 6) & 0x3F));
    *out += (char)(0x80 | (cp & 0x3F));
  }
}

std::string toUtf8(const u16 *text, size_t length) {
  std::string out;
  for (size_t i = 0; text && i < length; i++) {
    u32 c = text[i];
    // Checking i + 1 < length first keeps the look-ahead inside text. Example: D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra i++ skips the second half.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      i++;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    Pte_Put(&out, c);
  }
  return out;
}

// On false, out still holds what was decoded before the bad sequence, so use it only on true.
bool fromUtf8(const std::string &s, std::u16string *out) {
  out->clear();
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = (unsigned char)s[i];
    u32 cp;
    size_t n;
    if (b < 0x80) {
      cp = b, n = 1;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F, n = 2;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F, n = 3;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07, n = 4;
    } else {
      return false;
    }
    // A sequence cut off by the end of the string is refused here, before its missing bytes are
    // read.
    if (i + n > s.size()) return false;
    for (size_t k = 1; k < n; k++) {
      const unsigned char c = (unsigned char)s[i + k];
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Smallest code point allowed for each sequence length n. C0 AF, for instance, decodes to 0x2F
    // with n = 2, below 0x80, so it is refused as overlong.
    static const u32 kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp >= 0x10000) {
      *out += (char16_t)(0xD800 + ((cp - 0x10000) >> 10));
      *out += (char16_t)(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      *out += (char16_t)cp;
    }
    i += n;
  }
  return true;
}

std::string showByte(unsigned char c) {
  if (c >= 0x21 && c < 0x7F) return std::string("'") + (char)c + "'";
  if (c == ' ') return "' '";
  char buf[8];
  snprintf(buf, sizeof buf, "\\x%02X", c);
  return buf;
}

std::string showText(const std::string &s) {
  std::string out;
  // Bytes are taken as unsigned: a negative char would reach %02X sign-extended, as FFFFFFC3, and
  // be cut off by the eight-byte buffer.
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out += (char)c;
    } else {
      char buf[8];
      snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

}  // namespace KQToolText

// The limit counts a trailing "\r" too: with a limit of 4, "abcd\n" is a line but "abcd\r\n" is
// too long.
KQLineReader::Result KQLineReader::next(std::string *line) {
  line->clear();
  bool tooLong = false;
  bool any = false;
  for (;;) {
    int c = fgetc(in_);
    if (c == EOF) {
      if (ferror(in_)) {
        // An interrupted read (a signal) ends the input like end of file.
        if (errno == EINTR) return Result::End;
        return Result::Error;
      }
      // A last line without "\n" is still returned as a line; End then comes on the next call.
      if (!any) return Result::End;
      break;
    }
    any = true;
    if (c == '\n') break;
    if (line->size() < max_) {
      *line += (char)c;
    } else {
      tooLong = true;
    }
  }
  // Refused long lines count as well, so lineNumber() matches the line just returned.
  number_++;
  if (!tooLong && !line->empty() && line->back() == '\r') line->pop_back();
  if (tooLong) {
    line->clear();
    return Result::TooLong;
  }
  return Result::Line;
}

/* ---- Schemes ---- */

bool KQSchemeName::parse(const std::string &name, u8 *id) {
  if (name == "full") {
    *id = PY_SCHEME_FULL_PINYIN;
    return true;
  }
  if (name == "nine") {
    *id = PY_SCHEME_NINE_KEY;
    return true;
  }
  // The id is a single digit, "sp5" giving 5, so this form needs PY_SCHEME_TOTAL to be at most 10.
  if (name.size() == 3 && name[0] == 's' && name[1] == 'p' &&
      name[2] >= (int)('0' + PY_SCHEME_SHUANGPIN_FIRST) && name[2] < (int)('0' + PY_SCHEME_TOTAL)) {
    *id = (u8)(name[2] - '0');
    return true;
  }
  return false;
}

std::string KQSchemeName::name(u8 id) {
  if (id == PY_SCHEME_FULL_PINYIN) return "full";
  if (id == PY_SCHEME_NINE_KEY) return "nine";
  return "sp" + std::to_string(id);
}

std::string KQSchemeName::list() {
  std::string s = "full (full Pinyin, the default), nine (nine-key digits)";
  for (u8 id = PY_SCHEME_SHUANGPIN_FIRST; id < PY_SCHEME_TOTAL; id++) s += ", " + name(id);
  return s + " (the engine's shuangpin schemes by id)";
}

/* ---- Input methods ---- */

static const struct {
  const char *zName;
  u32 nMethod;
} s_aMethods[] = {
    {"pinyin", KQ_METHOD_PINYIN},
    {"english", KQ_METHOD_ENGLISH},
    {"stroke", KQ_METHOD_STROKE},
};

bool KQMethodName::parse(const std::string &name, u32 *method) {
  for (const auto &m : s_aMethods) {
    if (name == m.zName) {
      *method = m.nMethod;
      return true;
    }
  }
  return false;
}

std::string KQMethodName::name(u32 method) {
  for (const auto &m : s_aMethods) {
    if (m.nMethod == method) return m.zName;
  }
  return std::to_string(method);
}

std::string KQMethodName::list() {
  std::string s;
  for (const auto &m : s_aMethods) s += (s.empty() ? "" : ", ") + std::string(m.zName);
  // The first row is announced as the default, so the order of the table matters.
  return s + " (" + s_aMethods[0].zName + " is the default)";
}

/* ---- Fuzzy pairs ---- */

static const struct {
  const char *zName;
  u32 nBit;
} s_aFuzzy[] = {
    {"z-zh", PY_FUZZY_Z_ZH},
    {"c-ch", PY_FUZZY_C_CH},
    {"s-sh", PY_FUZZY_S_SH},
    {"f-h", PY_FUZZY_F_H},
    {"l-n", PY_FUZZY_L_N},
    {"l-r", PY_FUZZY_L_R},
    {"an-ang", PY_FUZZY_AN_ANG},
    {"en-eng", PY_FUZZY_EN_ENG},
    {"in-ing", PY_FUZZY_IN_ING},
    {"ian-iang", PY_FUZZY_IAN_IANG},
    {"uan-uang", PY_FUZZY_UAN_UANG},
    {"v-u", PY_FUZZY_V_FOR_U},
    {"wang-huang", PY_FUZZY_WANG_HUANG},
    {"lone-vowel", PY_FUZZY_LONE_VOWEL},
    {"jqxy-v", PY_FUZZY_JQXY_V},
};

bool KQFuzzyName::parse(const std::string &text, u32 *bits, std::string *bad) {
  *bits = 0;
  size_t start = 0;
  // The <= lets an empty last item through to be refused: "z-zh," has size 5, start becomes 5, and
  // the item is "".
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    bool found = false;
    if (item == "all") {
      for (const auto &f : s_aFuzzy) *bits |= f.nBit;
      found = true;
    } else if (item == "none") {
      // Adds no bits but clears none either: "z-zh,none" still sets z-zh.
      found = true;
    } else if (!item.empty() && item[0] >= '0' && item[0] <= '9') {
      char *stop = nullptr;
      errno = 0;
      // Base 0 also takes hex and octal: "0x10" is 16, "010" is 8. errno is cleared first because
      // strtoul sets it on overflow but does not reset it on success.
      unsigned long v = strtoul(item.c_str(), &stop, 0);
      if (errno == 0 && stop && *stop == 0 && v <= 0xFFFFFFFFul) {
        *bits |= (u32)v;
        found = true;
      }
    } else {
      for (const auto &f : s_aFuzzy) {
        if (item == f.zName) {
          *bits |= f.nBit;
          found = true;
        }
      }
    }
    if (!found) {
      *bad = item;
      return false;
    }
    start = end + 1;
  }
  return true;
}

std::string KQFuzzyName::list() {
  std::string s;
  for (const auto &f : s_aFuzzy) {
    if (!s.empty()) s += ", ";
    s += f.zName;
  }
  return s + ", all, none, or a number of fuzzy bits";
}

/* ---- Candidate info ---- */

std::string KQCandInfoNames(u32 info) {
  static const struct {
    u32 nBit;
    const char *zName;
  } kBits[] = {
      {0x1, "kernel"},           {0x2, "letters"},      {0x4, "cloud"},      {0x8, "url"},
      {0x10, "personal"},        {0x20, "pinned"},      {0x40, "component"}, {0x100, "full"},
      {0x200, "sentence"},       {0x400, "completion"}, {0x800, "prefix"},   {0x1000, "context"},
      {0x2000, "corrected"},     {0x4000, "function"},  {0x8000, "v-mode"},  {0x10000, "u-mode"},
      {0x20000, "cloud-repeat"}, {0x40000, "contact"},  {0x80000, "raw"},
  };
  std::string s;
  // Names come out in table order and bits without a row are skipped: 0x2000201 gives
  // "kernel,sentence,base".
  for (const auto &b : kBits) {
    if (!(info & b.nBit)) continue;
    if (!s.empty()) s += ',';
    s += b.zName;
  }
  // Personal phrases carry a position in the high byte instead of sources.
  if ((info & 0x10) && !(info & 0x4000)) {
    // Example: 0x03000010 gives "personal,position=3". Read as sources, the same high byte would
    // say user and base.
    if (info >> 24) s += ",position=" + std::to_string(info >> 24);
  } else {
    if (info & 0x1000000) s += ",user";
    if (info & 0x2000000) s += ",base";
    if (info & 0x4000000) s += ",category";
  }
  return s;
}

bool KQWriteWholeFile(const std::string &path, const void *data, size_t size) {
  const std::string tmp = path + ".tmp";
  FILE *f = fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(data, 1, size, f) == size;
  // fclose comes first in the expression so that the file is closed even after a short write. Its
  // result counts because buffered bytes may only fail to reach the disk here.
  ok = fclose(f) == 0 && ok;
  // The temporary lies in the same folder, so on POSIX the rename replaces the old file in one
  // step; until then path is untouched.
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    remove(tmp.c_str());
    return false;
  }
  return true;
}
