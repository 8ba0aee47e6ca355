/*
** KQExpectedConversions: records of what the engine converts, for the
** byte-for-byte check of results.
*/
#include "KQExpectedConversions.h"

#include <stdio.h>

#include <algorithm>
#include <fstream>

#include "KQEngineSession.h"
#include "KQToolText.h"
#include "KQUserDictFile.h"
#include "PYPinyin.h"

namespace {

// Turns lines of test clauses into text records of what the engine answers. The two readers
// produce Line values holding full Pinyin keys and syllables, keysFor respells them for a set-up,
// and run types them into one engine and writes candidates and digests; splitRecords cuts joined
// records apart again. The Pinyin tables are shared by all calls, and keysFor changes the scheme
// of the shuangpin one, so calls must not overlap.
std::vector<std::string> SplitTabs(const std::string &line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == '\t')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

// FNV-1a over bytes: each is XORed in, then multiplied by the 64-bit FNV prime. Passing the
// previous result as h chains calls, so the order in which pieces are added matters.
u64 Fnv(u64 h, const void *data, size_t n) {
  const unsigned char *p = (const unsigned char *)data;
  for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

constexpr u64 kFnvStart = 1469598103934665603ull;

// Zero padding keeps the width fixed, which a byte-for-byte comparison needs: 0x1f with 8 digits
// gives 0000001f.
std::string Hex(u64 v, int digits) {
  char buf[24];
  snprintf(buf, sizeof buf, "%0*llx", digits, (unsigned long long)v);
  return buf;
}

// The Pinyin tables the keys are spelled with; built-in, read-only.
struct Tables {
  _PY_PINYIN plain;
  _PY_PINYIN shuangpin;
  Tables() {
    PYPinyin_Initialize(&plain, &G_PY_PINYIN_DATA);
    PYPinyin_Initialize(&shuangpin, &G_PY_PINYIN_DATA);
  }
};

// Built on the first call and reused, so the tables are not set up again for each syllable looked
// up.
Tables &SharedTables() {
  static Tables t;
  return t;
}

u16 SyllableId(const std::string &s) {
  return PYPinyin_GetPinyinIdByStr(&SharedTables().plain, s.data(), (u16)s.size());
}

// Fewest full syllables; among those, the longest first syllable at each
// step. Only a stand-in for the line's reading: any fixed split will do.
std::string DeriveSyllables(const std::string &keys) {
  const size_t n = keys.size();
  const size_t kLongest = 6;
  // -1 marks a tail that no run of syllables can spell.
  std::vector<int> best(n + 1, -1);  // syllables to spell keys[i..n)
  std::vector<size_t> take(n + 1, 0);
  best[n] = 0;
  // Going from the end backwards means best[i + len] is already final when position i needs it.
  for (size_t i = n; i-- > 0;) {
    for (size_t len = std::min(kLongest, n - i); len >= 1; len--) {
      if (best[i + len] < 0 || SyllableId(keys.substr(i, len)) == PY_PINYIN_NO_ENTRY) continue;
      // Longer pieces are tried first and only a strictly smaller count replaces them, so ties
      // keep the longer first syllable. For "fangan", fang'an and fan'gan both need two, and
      // fang'an stays.
      if (best[i] < 0 || best[i + len] + 1 < best[i]) {
        best[i] = best[i + len] + 1;
        take[i] = len;
      }
    }
  }
  if (best[0] < 0) return std::string();
  std::string out;
  // take[i] is at least 1 at each position on a spellable path, so the loop moves on and ends
  // exactly at n.
  for (size_t i = 0; i < n; i += take[i]) out += (out.empty() ? "" : "'") + keys.substr(i, take[i]);
  return out;
}

// The table is the phone keypad in letter order: "ni" becomes "64". Characters outside a to z,
// such as a separator, pass through unchanged.
char NineKeyDigit(char c) {
  static const char kDigits[] = "22233344455566677778889999";
  if (c >= 'a' && c <= 'z') return kDigits[c - 'a'];
  return c;
}

// The count is hashed after the items, so even an empty page alters the digest. Text and info go
// in as raw memory, which ties the digests to the machine's byte order.
void AddPage(u64 *h, KQEngineSession &engine, u16 got) {
  for (u16 i = 0; i < got; i++) {
    const std::u16string text = engine.phrase(i);
    const u32 info = engine.info(i);
    *h = Fnv(*h, text.data(), text.size() * sizeof(char16_t));
    *h = Fnv(*h, &info, sizeof info);
  }
  *h = Fnv(*h, &got, sizeof got);
}

}  // namespace

const std::vector<KQExpectedConversions::Setup> &KQExpectedConversions::setups() {
  // Built once on the first call, because the mask for every fuzzy pair comes from
  // KQFuzzyName::parse and not from a constant.
  static const std::vector<Setup> kSetups = [] {
    u32 all = 0;
    std::string bad;
    KQFuzzyName::parse("all", &all, &bad);
    return std::vector<Setup>{
        {"full", kKQSchemeFullPinyin, 0},
        {"sp3", kKQSchemeShuangpinFirst, 0},
        {"nine", kKQSchemeNineKey, 0},
        {"fuzzy", kKQSchemeFullPinyin, all},
    };
  }();
  return kSetups;
}

bool KQExpectedConversions::readTestSet(const std::string &path, std::vector<Line> *lines,
                                        std::string *error) {
  lines->clear();
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::string text;
  unsigned long number = 0;
  while (std::getline(in, text)) {
    number++;
    // Skipped lines were already counted, so an error names the true line in the file.
    if (text.empty() || text[0] == '#') continue;
    const std::vector<std::string> f = SplitTabs(text);
    // Only the id and the keys must be present. The syllables in f[3] may be empty, in which case
    // the shuangpin set-up skips the line.
    if (f.size() != 5 || f[0].empty() || f[4].empty()) {
      *error = path + ": line " + std::to_string(number) + " does not have five fields";
      return false;
    }
    lines->push_back({f[0] + " " + f[4], f[4], f[3]});
  }
  return true;
}

bool KQExpectedConversions::readDevSet(const std::string &path, std::vector<Line> *lines,
                                           std::string *error) {
  lines->clear();
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::string text;
  unsigned long number = 0;
  while (std::getline(in, text)) {
    number++;
    const std::string keys = SplitTabs(text)[0];
    // Even an empty line yields an entry, so the number in the header matches the position in the
    // file.
    lines->push_back({std::to_string(number) + " " + keyDigest(keys), keys, DeriveSyllables(keys)});
  }
  return true;
}

std::string KQExpectedConversions::keyDigest(const std::string &keys) {
  // Only the low 32 bits are kept, giving eight hex digits.
  return Hex(Fnv(kFnvStart, keys.data(), keys.size()) & 0xFFFFFFFFull, 8);
}

std::string KQExpectedConversions::keysFor(const Setup &setup, const Line &line, std::string *why) {
  std::string keys;
  if (setup.nScheme == kKQSchemeNineKey) {
    for (char c : line.keys) keys += NineKeyDigit(c);
  } else if (setup.nScheme >= kKQSchemeShuangpinFirst) {
    _PY_PINYIN *p = &SharedTables().shuangpin;
    PYPinyin_SetScheme(p, G_PY_KEYMAP_SCHEMES[setup.nScheme]);
    if (line.syllables.empty()) {
      *why = "no syllables";
      return std::string();
    }
    size_t start = 0;
    // Both bounds matter for the last syllable: in "ni'hao" the pieces are 0 to 2 and 3 to 6, then
    // start becomes 7, past the size of 6, and the loop ends.
    while (start <= line.syllables.size()) {
      size_t end = line.syllables.find('\'', start);
      if (end == std::string::npos) end = line.syllables.size();
      const std::string s = line.syllables.substr(start, end - start);
      const u16 id = SyllableId(s);
      const _PY_KEYMAP_ITEM *e = id == PY_PINYIN_NO_ENTRY ? nullptr : PYPinyin_ShuangpinGetPinyinEncode(p, id);
      if (!e) {
        *why = "no spelling of " + s;
        return std::string();
      }
      // The array bound is tested as well as the terminator, since a spelling may fill szKey
      // completely.
      for (size_t i = 0; i < sizeof e->szKey && e->szKey[i]; i++) keys += e->szKey[i];
      start = end + 1;
    }
  } else {
    keys = line.keys;
  }
  // The limit applies after respelling, so a clause too long in full Pinyin may still fit in
  // shuangpin.
  if (keys.size() > KQEngineSession::kMaxKeys) {
    *why = std::to_string(keys.size()) + " keys";
    return std::string();
  }
  return keys;
}

bool KQExpectedConversions::run(const Setup &setup, const std::vector<Line> &lines, size_t stride,
                                std::vector<std::string> *records, std::string *error) {
  records->clear();
  // Declared before the engine and so destroyed after it; the engine keeps a pointer into this
  // block.
  std::vector<u8> user(KQUserDictFile::kNewSize, 0);
  KQEngineSession engine;
  KQConvertSettings settings;
  settings.nScheme = setup.nScheme;
  settings.nFuzzy = setup.nFuzzy;
  const KQEngineSession::Open opened = engine.open(settings, &user);
  if (opened != KQEngineSession::Open::Ready || !engine.canTypeKeys()) {
    *error = "no engine for " + setup.name + ": " + KQEngineSession::describe(opened);
    return false;
  }
  // A step of zero would never advance the loop.
  if (stride == 0) stride = 1;
  for (size_t i = 0; i < lines.size(); i += stride) {
    const Line &line = lines[i];
    std::string r = "@ " + line.header + "\n";
    std::string why;
    const std::string keys = keysFor(setup, line, &why);
    if (keys.empty()) {
      // A line that cannot be typed still leaves a record, so records keep matching the visited
      // lines one to one.
      records->push_back(r + "skip\t" + why + "\n");
      continue;
    }
    const std::u16string codes(keys.begin(), keys.end());
    engine.reset();
    engine.typeKeys(codes);
    const u16 once = engine.prepare(5);
    r += "best\t" + (once ? KQToolText::toUtf8(engine.phrase(0)) : std::string()) + "\n";

    engine.reset();
    // The digest runs on across all prefixes of the line, so a changed page after any single key
    // changes the final value.
    u64 steps = kFnvStart;
    for (u16 k : codes) {
      engine.addKey(k);
      AddPage(&steps, engine, engine.prepare(5));
    }
    r += "keys\t" + Hex(steps, 16) + "\n";
    // The list is prepared again with the larger count, as the loop above asked for pages of only
    // five.
    const u16 got = engine.prepare(kCandidates);
    for (u16 c = 0; c < got; c++) {
      char info[16];
      snprintf(info, sizeof info, "0x%08X", engine.info(c));
      r += std::to_string(c + 1) + "\t" + KQToolText::toUtf8(engine.phrase(c)) + "\t" + info + "\n";
    }
    records->push_back(r);
  }
  engine.reset();
  return true;
}

std::vector<std::string> KQExpectedConversions::splitRecords(const std::string &text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\n@ ", at);
    // The newline stays with the record before it, so joining the pieces gives the text back
    // exactly. In "@ 1 a\nbest\tx\n@ 2 b\n" the first record is the first 13 characters.
    end = end == std::string::npos ? text.size() : end + 1;
    out.push_back(text.substr(at, end - at));
    at = end;
  }
  return out;
}
