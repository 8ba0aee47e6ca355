/*
** kqhaninfo: writes the character information file and the default
** shuangpin assist table from the committed tables, through the engine's
** own encode table and the modules' layouts, and checks what it wrote.
**
**   kqhaninfo write TABLES LISTS CORE OUT
**       TABLES  data/tables (stroke_sequences.txt, chaizi_parts.txt)
**       LISTS   data/lists (component_readings.txt)
**       CORE    the built core image, for character frequencies
**       OUT     receives KQInputHanInfo_v1.mvdic, KQInputSPAssist_v1.mvdic
**               and kqhaninfo.txt, the writer's figures
**   kqhaninfo check HANINFO ASSIST [FIGURES]
**       opens both files through HIDict_Initialize and SADict_Initialize,
**       checks every record, stroke sequence and component unit, prints
**       the statistics (and the writer's figures)
**   kqhaninfo strokes CORE
**       the stroke method's tables beside the same character frequencies:
**       their counts, and how many of the 3,000 most frequent characters
**       share their standard sequence with a more frequent character, so
**       cannot come first when typed in full
**
** Both files name encode ids, so they are made at build time from the
** engine's encode table and never committed. A line of an input that is
** not understood stops the writer with its file and line.
**
** What goes in (data/README.md has the figures):
**   - a record for every Han encode id from 256, record size 6; the
**     readings of one character share one stroke pointer and one component
**     list; the tone from the engine's tone data (the first tone reading of
**     that syllable);
**   - strokes: the character's standard sequence ended by 0; position 0 of
**     the stroke section stays empty, since pointer 0 means no strokes;
**   - components: the character's parts as default encode ids; a part
**     without an encode id becomes a single stroke run when it is the only
**     one of its decomposition (the character's strokes less the other
**     parts'), else the decomposition is left out. Unit 0 stays empty; a
**     list that is another's tail (identical lists included) is stored
**     once; should the units still pass 65,536, the lists of the least
**     frequent characters (core frequencies) are left out;
**   - the reading map from the hand-written list, by component;
**   - the assist table as the assist import builds one (SADict_BuildDict,
**     then SADict_AddData per character): the first letters of the readings
**     of the first and last component (the map's reading where it has one),
**     a stroke run giving the character's first or last stroke; without
**     components the first and last stroke (h s p n z).
*/
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BHEncode.h"
#include "HIDict.h"
#include "KQBlockView.h"
#include "KQDict.h"
#include "KQPYSpell.h"
#include "KQToolText.h"
#include "PYDict.h"
#include "PYDictInt.h"
#include "PYEncode.h"
#include "SADict.h"

namespace {

const char *const kHanInfoFile = "KQInputHanInfo_v1.mvdic";
const char *const kAssistFile = "KQInputSPAssist_v1.mvdic";
const char *const kFiguresFile = "kqhaninfo.txt";
const char *const kStrokeLetters = "hspnz"; /* codes 1..5 */

/* One line of an input, split at tabs, with where it came from. */
struct KQLine {
  std::string sWhere;
  std::vector<std::string> aFields;
};

/* Code points of UTF-8 text; empty for text that is not UTF-8. */
std::vector<u32> CodePoints(const std::string &s) {
  std::u16string u;
  if (!KQToolText::fromUtf8(s, &u)) return {};
  std::vector<u32> out;
  for (size_t i = 0; i < u.size(); i++) {
    u32 c = u[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < u.size()) c = 0x10000 + ((c - 0xD800) << 10) + (u[++i] - 0xDC00u);
    out.push_back(c);
  }
  return out;
}

/* An 8-aligned block of memory for an image. */
struct KQImage {
  std::vector<u64> aWords;
  _KQ_BLOCK stBlock{};
  explicit KQImage(u32 bytes) : aWords((bytes + 7) / 8, 0) {
    stBlock = {reinterpret_cast<u8 *>(aWords.data()), bytes};
  }
};

bool ReadWhole(const std::string &path, std::unique_ptr<KQImage> *pOut) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  if (!f) return false;
  std::streamoff size = f.tellg();
  if (size <= 0 || size > 0x7FFFFFFF) return false;
  pOut->reset(new KQImage((u32)size));
  f.seekg(0);
  return (bool)f.read(reinterpret_cast<char *>((*pOut)->stBlock.pAddress), size);
}

bool WriteWhole(const std::string &path, const _KQ_BLOCK &block) {
  return KQWriteWholeFile(path, block.pAddress, block.nSize);
}

/* A part of a decomposition: a character (perhaps outside the BMP), or a
** glyph-less numbered part (nCode 0). */
struct KQPart {
  u32 nCode;
};

struct KQChar {
  std::vector<u8> aStrokes;   /* codes 1..5 */
  std::vector<KQPart> aParts; /* empty: none listed */
  std::vector<u16> aUnits;    /* the component list written, without its 0 */
  u64 nFrequency = 0;
};

class KQHanInfo {
 public:
  int Write(const std::string &tables, const std::string &lists, const std::string &core,
            const std::string &out);
  int Check(const std::string &hanInfo, const std::string &assist, const char *figures);
  int StrokeFigures(const std::string &core);

 private:
  bool Fail(const std::string &what) {
    fprintf(stderr, "kqhaninfo: %s\n", what.c_str());
    return false;
  }
  bool ReadLines(const std::string &path, size_t minFields, size_t maxFields, std::vector<KQLine> *pOut);
  bool ReadStrokes(const std::string &path);
  bool ReadParts(const std::string &path);
  bool ReadReadings(const std::string &path);
  bool ReadFrequencies(const std::string &path);
  u8 Tone(u16 encodeId);
  void Decompose();
  bool LayOutUnits(std::vector<u16> *pUnits, std::map<u16, u16> *pIndex);
  bool WriteHanInfo(std::unique_ptr<KQImage> *pImage);
  bool WriteAssist(std::unique_ptr<KQImage> *pImage);
  char FirstLetter(u16 unit, const KQChar &c, bool last);

  _PY_ENCODE_HANDLE m_stEncode{};
  std::map<u16, KQChar> m_aChar; /* by code unit, the characters of the encode table */
  std::map<u16, u16> m_aMap;     /* component encode id -> Pinyin id */
  std::string m_sTotalStrokes;   /* the stroke table's kTotalStrokes line */
  u32 m_nLeftMulti = 0, m_nLeftRun = 0, m_nLeftOverflow = 0, m_nRuns = 0, m_nShared = 0; /* lists */
  u32 m_nToneUnknown = 0, m_nAssistComponents = 0, m_nAssistStrokes = 0, m_nAssistNone = 0;
  std::vector<std::string> m_aFigures;
};

bool KQHanInfo::ReadLines(const std::string &path, size_t minFields, size_t maxFields,
                          std::vector<KQLine> *pOut) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return Fail("cannot read " + path);
  std::string line;
  for (size_t n = 1; std::getline(f, line); n++) {
    std::string where = path + ":" + std::to_string(n);
    if (line.empty() || line[0] == '#') {
      if (line.rfind("# kTotalStrokes: ", 0) == 0) m_sTotalStrokes = line.substr(2);
      continue;
    }
    KQLine l{where, {}};
    size_t at = 0;
    for (;;) {
      size_t tab = line.find('\t', at);
      l.aFields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    if (l.aFields.size() < minFields || l.aFields.size() > maxFields)
      return Fail(where + ": not " + std::to_string(minFields) + " fields");
    pOut->push_back(std::move(l));
  }
  return true;
}

/* A single BMP character of the encode table's Han range. */
static bool HanChar(const _PY_ENCODE_HANDLE *h, const std::string &text, u16 *pOut) {
  std::vector<u32> cp = CodePoints(text);
  if (cp.size() != 1 || cp[0] > 0xFFFF) return false;
  *pOut = (u16)cp[0];
  u16 id = PYEncode_GetDefEncodeId(h, *pOut);
  return id != PY_ENCODE_NONE && PYEncode_IsHan(h, id);
}

bool KQHanInfo::ReadStrokes(const std::string &path) {
  std::vector<KQLine> lines;
  if (!ReadLines(path, 2, 2, &lines)) return false;
  for (const auto &l : lines) {
    std::vector<u32> cp = CodePoints(l.aFields[0]);
    const std::string &seq = l.aFields[1];
    if (cp.size() != 1 || seq.empty() || seq.size() > 63 ||
        seq.find_first_not_of(kStrokeLetters) != std::string::npos)
      return Fail(l.sWhere + ": not a character, a tab and 1 to 63 strokes in h s p n z");
    if (cp[0] > 0xFFFF) continue;
    auto it = m_aChar.find((u16)cp[0]);
    if (it == m_aChar.end()) continue; /* a GBK character without readings */
    if (!it->second.aStrokes.empty()) return Fail(l.sWhere + ": a second sequence of " + l.aFields[0]);
    for (char c : seq) it->second.aStrokes.push_back((u8)(strchr(kStrokeLetters, c) - kStrokeLetters + 1));
  }
  return true;
}

bool KQHanInfo::ReadParts(const std::string &path) {
  std::vector<KQLine> lines;
  if (!ReadLines(path, 2, 2, &lines)) return false;
  for (const auto &l : lines) {
    std::vector<u32> cp = CodePoints(l.aFields[0]);
    if (cp.size() != 1) return Fail(l.sWhere + ": not one character");
    std::vector<KQPart> parts;
    size_t at = 0;
    const std::string &s = l.aFields[1];
    while (at <= s.size()) {
      size_t sp = s.find(' ', at);
      std::string p = s.substr(at, sp == std::string::npos ? std::string::npos : sp - at);
      std::vector<u32> pc = CodePoints(p);
      if (!p.empty() && p.find_first_not_of("0123456789") == std::string::npos) {
        parts.push_back({0});
      } else if (pc.size() == 1) {
        parts.push_back({pc[0]});
      } else {
        return Fail(l.sWhere + ": part \"" + p + "\" is neither a character nor a number");
      }
      if (sp == std::string::npos) break;
      at = sp + 1;
    }
    if (parts.size() < 2) return Fail(l.sWhere + ": fewer than two parts");
    if (cp[0] > 0xFFFF) continue;
    auto it = m_aChar.find((u16)cp[0]);
    if (it == m_aChar.end()) continue;
    if (!it->second.aParts.empty()) return Fail(l.sWhere + ": a second decomposition of " + l.aFields[0]);
    it->second.aParts = parts;
  }
  return true;
}

bool KQHanInfo::ReadReadings(const std::string &path) {
  std::vector<KQLine> lines;
  if (!ReadLines(path, 2, 3, &lines)) return false;
  for (const auto &l : lines) {
    u16 c;
    if (!HanChar(&m_stEncode, l.aFields[0], &c))
      return Fail(l.sWhere + ": not a character with an encode id");
    if (l.aFields.size() == 3 && l.aFields[2].rfind("#", 0) != 0) return Fail(l.sWhere + ": a third field");
    const std::string &syl = l.aFields[1];
    u16 pinyin = PYEncode_GetPinyinIdByAsciiString(&m_stEncode, syl.c_str(), (u16)syl.size());
    if (syl.empty() || syl.size() > 6 || pinyin == PY_ENCODE_NONE || pinyin <= PY_PINYIN_ID_SEPARATOR)
      return Fail(l.sWhere + ": \"" + syl + "\" is no syllable");
    u16 id = PYEncode_GetDefEncodeId(&m_stEncode, c);
    if (PYEncode_GetPinyinIdByEncodeId(&m_stEncode, id) == pinyin)
      return Fail(l.sWhere + ": \"" + syl + "\" is already the default reading");
    if (!m_aMap.emplace(id, pinyin).second) return Fail(l.sWhere + ": a second reading of " + l.aFields[0]);
  }
  return true;
}

/* Single-character frequencies of the core image, summed over readings. */
bool KQHanInfo::ReadFrequencies(const std::string &path) {
  std::unique_ptr<KQImage> img;
  _PY_DICT_STATE s;
  memset(&s, 0, sizeof s);
  if (!ReadWhole(path, &img) || !PYDict_Initialize(&s, &img->stBlock)) return Fail("cannot open " + path);
  const _PY_DICT_CLASS *one = PYDict_GetClass(&s, 1);
  const u32 *freq = PYDict_Pte_Words(&s, PY_BLOCK_FREQUENCY);
  for (u32 i = 0; one && i < one->nUsed; i++) {
    u32 id = PY_PHRASE_MAKE(1, i);
    const u16 *data = PYDict_GetPhraseData(&s, id);
    const _PY_ENCODE_ITEM *item = data ? PYEncode_GetEncodeItemPtr(&m_stEncode, data[0]) : nullptr;
    if (!item) continue;
    auto it = m_aChar.find(item->nUnicode);
    if (it != m_aChar.end()) it->second.nFrequency += freq[PYDict_GetPhrasePos(&s, id)];
  }
  return true;
}

/* Tone number of a tone-marked unit, 0 for a plain letter; the letter it
** marks in *pBase (v for u with diaeresis); 0xFF for a unit no reading
** holds. */
static u8 ToneOfUnit(u16 u, char *pBase) {
  static const char kVowels[] = "aoeiuv"; /* the rows of TONE_STR */
  for (u32 i = 0; i < TONE_STR_LEN; i++) {
    if (TONE_STR[i] == u) {
      *pBase = kVowels[i / 4];
      return (u8)(i % 4 + 1);
    }
  }
  static const struct {
    u16 nUnit;
    char cBase;
    u8 nTone;
  } kOther[] = {{0x00FC, 'v', 0}, {0x00EA, 'e', 0}, {0x1E3F, 'm', 2}, {0x0144, 'n', 2},
                {0x0148, 'n', 3}, {0x01F9, 'n', 4}, {0x1EBF, 'e', 2}, {0x1EC1, 'e', 4}};
  for (const auto &o : kOther) {
    if (o.nUnit == u) {
      *pBase = o.cBase;
      return o.nTone;
    }
  }
  if (u >= 'a' && u <= 'z') {
    *pBase = (char)u;
    return 0;
  }
  return 0xFF;
}

/* The tone of a reading: that of the character's first tone reading whose
** letters are the reading's syllable; 5 for one without a mark. */
u8 KQHanInfo::Tone(u16 encodeId) {
  const _PY_ENCODE_ITEM *item = PYEncode_GetEncodeItemPtr(&m_stEncode, encodeId);
  const char *syl = PYEncode_GetPinyinStringPtr(&m_stEncode, item->nValue);
  std::string want(syl, PYEncode_GetPinyinStringLen(&m_stEncode, item->nValue));
  u16 first, count;
  if (!PYEncode_GetToneDataRange(&m_stEncode, item->nUnicode, &first, &count)) return 0;
  for (u16 i = first; i < first + count; i++) {
    u16 t = PYEncode_GetToneDataToneId(&m_stEncode, i);
    const u16 *p = PYEncode_GetToneItemPtr(&m_stEncode, t);
    u16 n = PYEncode_GetToneItemLen(&m_stEncode, t);
    std::string letters;
    u8 tone = 5;
    bool known = p != nullptr;
    for (u16 k = 0; known && k < n; k++) {
      /* Combining marks follow their letter. */
      static const u16 kMarks[] = {0x0304, 0x0301, 0x030C, 0x0300};
      const u16 *m = std::find(kMarks, kMarks + 4, p[k]);
      if (m != kMarks + 4) {
        tone = (u8)(m - kMarks + 1);
        continue;
      }
      if (p[k] == 0x0308 && !letters.empty() && letters.back() == 'u') {
        letters.back() = 'v';
        continue;
      }
      char base = '?';
      u8 t2 = ToneOfUnit(p[k], &base);
      if (t2 == 0xFF) known = false;
      letters.push_back(base);
      if (t2) tone = t2;
    }
    if (known && letters == want) return tone;
  }
  return 0;
}

/* The component lists: parts to units, runs for a lone part without an
** encode id. */
void KQHanInfo::Decompose() {
  for (auto &entry : m_aChar) {
    KQChar &c = entry.second;
    if (c.aParts.empty()) continue;
    std::vector<u16> units;
    int runAt = -1, strokes = 0;
    bool ok = true;
    for (size_t i = 0; i < c.aParts.size(); i++) {
      u32 code = c.aParts[i].nCode;
      u16 id = code && code <= 0xFFFF ? PYEncode_GetDefEncodeId(&m_stEncode, (u16)code) : PY_ENCODE_NONE;
      auto part =
          id != PY_ENCODE_NONE && PYEncode_IsHan(&m_stEncode, id) ? m_aChar.find((u16)code) : m_aChar.end();
      if (part == m_aChar.end() || part->second.aStrokes.empty()) {
        if (runAt >= 0) {
          ok = false;
          m_nLeftMulti++;
          break;
        }
        runAt = (int)i;
        units.push_back(0);
        continue;
      }
      strokes += (int)part->second.aStrokes.size();
      units.push_back(id);
    }
    if (!ok) continue;
    if (runAt >= 0) {
      int n = (int)c.aStrokes.size() - strokes;
      if (n < 1 || n > (int)HI_RUN_COUNT_MASK) {
        m_nLeftRun++;
        continue;
      }
      units[(size_t)runAt] = (u16)(HI_UNIT_RUN_FIRST | HI_RUN_SINGLE | (u32)n);
      m_nRuns++;
    }
    c.aUnits = units;
  }
}

/* The component section: unit 0 empty, each list once, a list that is
** another's tail stored inside it. Longest first, then by units, so the
** layout is the same on every run. */
bool KQHanInfo::LayOutUnits(std::vector<u16> *pUnits, std::map<u16, u16> *pIndex) {
  for (;;) {
    std::vector<std::vector<u16>> lists;
    for (const auto &e : m_aChar) {
      if (e.second.aUnits.empty()) continue;
      std::vector<u16> l = e.second.aUnits;
      l.push_back(HI_UNIT_END);
      lists.push_back(l);
    }
    std::sort(lists.begin(), lists.end(), [](const std::vector<u16> &a, const std::vector<u16> &b) {
      return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    lists.erase(std::unique(lists.begin(), lists.end()), lists.end());
    std::map<std::vector<u16>, u32> at;
    std::vector<u16> units(1, HI_UNIT_END);
    u32 stored = 0;
    for (const auto &l : lists) {
      if (at.count(l)) continue;
      stored++;
      u32 base = (u32)units.size();
      units.insert(units.end(), l.begin(), l.end());
      for (size_t i = 0; i + 1 < l.size(); i++)
        at.emplace(std::vector<u16>(l.begin() + (long)i, l.end()), base + (u32)i);
    }
    if (units.size() <= HI_DICT_UNITS_MAX) {
      pIndex->clear();
      for (const auto &e : m_aChar) {
        if (e.second.aUnits.empty()) continue;
        std::vector<u16> l = e.second.aUnits;
        l.push_back(HI_UNIT_END);
        (*pIndex)[e.first] = (u16)at[l];
      }
      m_nShared = (u32)pIndex->size() - stored;
      *pUnits = units;
      return true;
    }
    /* Too many: leave out the least frequent characters' lists, as many as
    ** the excess at least, and lay out again. */
    std::vector<std::pair<u64, u16>> order;
    for (const auto &e : m_aChar)
      if (!e.second.aUnits.empty()) order.push_back({e.second.nFrequency, e.first});
    if (order.empty()) return Fail("the component section cannot be laid out");
    std::sort(order.begin(), order.end());
    size_t excess = units.size() - HI_DICT_UNITS_MAX, freed = 0;
    for (size_t i = 0; i < order.size() && freed < excess; i++) {
      KQChar &c = m_aChar[order[i].second];
      freed += c.aUnits.size() + 1;
      c.aUnits.clear();
      m_nLeftOverflow++;
    }
  }
}

bool KQHanInfo::WriteHanInfo(std::unique_ptr<KQImage> *pImage) {
  const _PY_ENCODE_DATA *d = PYEncode_GetEncodeData();
  const u32 first = d->nAlphaItemTotal, records = d->nEncodeItemTotal - first;
  if (first != SA_DICT_FIRST_ID) return Fail("the Han range does not start at encode id 256");

  /* Strokes: position 0 empty, then each character's sequence and a 0. */
  std::vector<u8> codes(1, HI_STROKE_END);
  std::map<u16, u32> pointer;
  for (const auto &e : m_aChar) {
    if (e.second.aStrokes.empty()) continue;
    pointer[e.first] = (u32)codes.size();
    codes.insert(codes.end(), e.second.aStrokes.begin(), e.second.aStrokes.end());
    codes.push_back(HI_STROKE_END);
  }
  if (codes.size() > HI_STROKE_POINTER_MAX) return Fail("the stroke section passes 24-bit pointers");
  std::vector<u16> units;
  std::map<u16, u16> index;
  if (!LayOutUnits(&units, &index)) return false;

  auto pad4 = [](u64 n) { return (n + 3) & ~(u64)3; };
  const u64 groups = (codes.size() + HI_STROKE_PER_GROUP - 1) / HI_STROKE_PER_GROUP;
  const u64 recordsAt = HI_DICT_HEAD_SIZE, strokesAt = recordsAt + (u64)records * HI_DICT_RECORD_SIZE;
  const u64 unitsAt = pad4(strokesAt + groups * HI_STROKE_GROUP_BYTES);
  const u64 mapAt = pad4(unitsAt + units.size() * 2), mapEnd = mapAt + m_aMap.size() * HI_MAP_ENTRY_SIZE;
  if (mapEnd > 0x7FFFFFFF) return Fail("the file is too large");
  pImage->reset(new KQImage((u32)mapEnd));
  u8 *p = (*pImage)->stBlock.pAddress;
  HILayout_SetU32(p, HI_HEAD_MAGIC, HI_DICT_MAGIC);
  HILayout_SetU32(p, HI_HEAD_SIZE, (u32)mapEnd);
  HILayout_SetU16(p, HI_HEAD_FIRST_ID, (u16)first);
  HILayout_SetU16(p, HI_HEAD_RECORD_SIZE, HI_DICT_RECORD_SIZE);
  HILayout_SetU32(p, HI_HEAD_RECORDS, (u32)recordsAt);
  HILayout_SetU32(p, HI_HEAD_STROKES, (u32)strokesAt);
  HILayout_SetU32(p, HI_HEAD_COMPONENTS, (u32)unitsAt);
  HILayout_SetU32(p, HI_HEAD_MAP, (u32)mapAt);
  HILayout_SetU32(p, HI_HEAD_MAP_END, (u32)mapEnd);
  for (u32 i = 0; i < records; i++) {
    const _PY_ENCODE_ITEM *item = PYEncode_GetEncodeItemPtr(&m_stEncode, (u16)(first + i));
    u8 *r = p + recordsAt + (u64)i * HI_DICT_RECORD_SIZE;
    r[HI_RECORD_TONE] = Tone((u16)(first + i));
    if (r[HI_RECORD_TONE] == 0) m_nToneUnknown++;
    auto sp = pointer.find(item->nUnicode);
    HILayout_SetStrokePointer(r, sp == pointer.end() ? 0 : sp->second);
    auto ci = index.find(item->nUnicode);
    HILayout_SetU16(r, HI_RECORD_COMPONENT, ci == index.end() ? 0 : ci->second);
  }
  for (size_t i = 0; i < codes.size(); i++)
    HILayout_SetStrokeCode(p + strokesAt + i / HI_STROKE_PER_GROUP * HI_STROKE_GROUP_BYTES,
                           (u32)(i % HI_STROKE_PER_GROUP), codes[i]);
  for (size_t i = 0; i < units.size(); i++) HILayout_SetU16(p, (u32)(unitsAt + i * 2), units[i]);
  u64 at = mapAt;
  for (const auto &m : m_aMap) {
    HILayout_SetU32(p, (u32)at, (u32)m.second << 16 | m.first);
    at += HI_MAP_ENTRY_SIZE;
  }
  _HI_DICT check;
  if (!HIDict_Initialize(&check, &(*pImage)->stBlock))
    return Fail("the written character information is refused");

  u32 withStrokes = (u32)pointer.size(), withUnits = (u32)index.size();
  m_aFigures.push_back("characters " + std::to_string(m_aChar.size()) + ", readings " +
                       std::to_string(records) + ", with strokes " + std::to_string(withStrokes) +
                       ", with components " + std::to_string(withUnits));
  m_aFigures.push_back(
      "component lists: " + std::to_string(m_nRuns) + " with a stroke run, " + std::to_string(m_nShared) +
      " sharing another's units; left out: " + std::to_string(m_nLeftMulti) +
      " with two or more parts without an encode id, " + std::to_string(m_nLeftRun) +
      " whose run would have no strokes or more than 63, " + std::to_string(m_nLeftOverflow) + " for room");
  m_aFigures.push_back("sections: records " + std::to_string(strokesAt - recordsAt) + " bytes, strokes " +
                       std::to_string(codes.size()) + " codes, components " + std::to_string(units.size()) +
                       " units, reading map " + std::to_string(m_aMap.size()) + " entries; tone unknown " +
                       std::to_string(m_nToneUnknown));
  if (!m_sTotalStrokes.empty()) m_aFigures.push_back("strokes against Unihan " + m_sTotalStrokes);
  return true;
}

/* The assist letter of a list's first or last unit. */
char KQHanInfo::FirstLetter(u16 unit, const KQChar &c, bool last) {
  if (unit >= HI_UNIT_RUN_FIRST && unit <= HI_UNIT_RUN_LAST)
    return kStrokeLetters[(last ? c.aStrokes.back() : c.aStrokes.front()) - 1];
  auto m = m_aMap.find(unit);
  u16 pinyin = m != m_aMap.end() ? m->second : PYEncode_GetPinyinIdByEncodeId(&m_stEncode, unit);
  const char *s = PYEncode_GetPinyinStringPtr(&m_stEncode, pinyin);
  return s && PYEncode_GetPinyinStringLen(&m_stEncode, pinyin) ? s[0] : 0;
}

bool KQHanInfo::WriteAssist(std::unique_ptr<KQImage> *pImage) {
  const _PY_ENCODE_DATA *d = PYEncode_GetEncodeData();
  if (d->nAlphaItemTotal < SA_DICT_FIRST_ID || d->nEncodeItemTotal > SA_DICT_FIRST_ID + SA_DICT_MASKS)
    return Fail("the Han encode ids " + std::to_string(d->nAlphaItemTotal) + " to " +
                std::to_string(d->nEncodeItemTotal - 1) + " do not fit the assist table's ids " +
                std::to_string(SA_DICT_FIRST_ID) + " to " +
                std::to_string(SA_DICT_FIRST_ID + SA_DICT_MASKS - 1));
  pImage->reset(new KQImage(SADict_GetSize()));
  _SA_DICT sa;
  if (!SADict_BuildDict(&(*pImage)->stBlock) || !SADict_Initialize(&sa, &(*pImage)->stBlock))
    return Fail("the assist table cannot be built");
  for (const auto &e : m_aChar) {
    const KQChar &c = e.second;
    u16 letters[2] = {0, 0};
    if (!c.aUnits.empty()) {
      letters[0] = (u16)FirstLetter(c.aUnits.front(), c, false);
      letters[1] = (u16)FirstLetter(c.aUnits.back(), c, true);
      m_nAssistComponents++;
    } else if (!c.aStrokes.empty()) {
      letters[0] = (u16)kStrokeLetters[c.aStrokes.front() - 1];
      letters[1] = (u16)kStrokeLetters[c.aStrokes.back() - 1];
      m_nAssistStrokes++;
    } else {
      m_nAssistNone++;
      continue;
    }
    if (!SADict_AddData(&sa, &m_stEncode, e.first, letters, 2))
      return Fail("the assist table refused a character");
  }
  m_aFigures.push_back("assist letters: " + std::to_string(m_nAssistComponents) +
                       " characters by components, " + std::to_string(m_nAssistStrokes) + " by strokes, " +
                       std::to_string(m_nAssistNone) + " without either");
  return true;
}

int KQHanInfo::Write(const std::string &tables, const std::string &lists, const std::string &core,
                     const std::string &out) {
  if (!PYEncode_Initialize(&m_stEncode, PYEncode_GetEncodeData())) return Fail("no encode table"), 1;
  const _PY_ENCODE_DATA *d = PYEncode_GetEncodeData();
  for (u32 id = d->nAlphaItemTotal; id < d->nEncodeItemTotal; id++)
    m_aChar[PYEncode_GetEncodeItemPtr(&m_stEncode, (u16)id)->nUnicode];
  if (!ReadStrokes(tables + "/stroke_sequences.txt") || !ReadParts(tables + "/chaizi_parts.txt") ||
      !ReadReadings(lists + "/component_readings.txt") || !ReadFrequencies(core))
    return 1;
  Decompose();
  std::unique_ptr<KQImage> hanInfo, assist;
  if (!WriteHanInfo(&hanInfo) || !WriteAssist(&assist)) return 1;
  std::string figures;
  for (const auto &f : m_aFigures) figures += f + "\n";
  std::ofstream f(out + "/" + kFiguresFile + ".tmp", std::ios::binary);
  f << figures;
  f.close();
  if (!f || rename((out + "/" + kFiguresFile + ".tmp").c_str(), (out + "/" + kFiguresFile).c_str()) != 0 ||
      !WriteWhole(out + "/" + kHanInfoFile, hanInfo->stBlock) ||
      !WriteWhole(out + "/" + kAssistFile, assist->stBlock))
    return Fail("cannot write into " + out), 1;
  printf("kqhaninfo: %s %u bytes, %s %u bytes\n", kHanInfoFile, hanInfo->stBlock.nSize, kAssistFile,
         assist->stBlock.nSize);
  return 0;
}

/* ---- The stroke tables' figures ---- */

int KQHanInfo::StrokeFigures(const std::string &core) {
  if (!PYEncode_Initialize(&m_stEncode, PYEncode_GetEncodeData())) return Fail("no encode table"), 1;
  const _PY_ENCODE_DATA *pd = PYEncode_GetEncodeData();
  for (u32 id = pd->nAlphaItemTotal; id < pd->nEncodeItemTotal; id++)
    m_aChar[PYEncode_GetEncodeItemPtr(&m_stEncode, (u16)id)->nUnicode];
  if (!ReadFrequencies(core)) return 1;
  std::unique_ptr<_BH_ENCODE_STATE> st(new _BH_ENCODE_STATE);
  if (!BHEncode_Initialize(st.get())) return Fail("no stroke tables"), 1;
  const _BH_ENCODE_DATA *d = st->pData;
  printf("stroke tables: Han ids %u, sequences %u (the empty one included, %u words), character-sequence pairs %u\n",
         d->nHanTotal, d->nEncodeTotal, d->pEncodeItem[d->nEncodeTotal].nBihuaOffset, d->nHanEncodeTotal);
  printf("  components %u, component sequences %u; lists: characters %u, larger components %u, by sequence %u\n",
         d->nRadicalTotal, d->nEncodeRadicalTotal, d->pRadicalItem[d->nRadicalTotal].nHanIndex,
         d->pRadicalItem[d->nRadicalTotal].nRadicalIndex, d->pEncodeRadicalItem[d->nEncodeRadicalTotal].nRadicalIndex);

  /* Typed in full, a character's standard sequence finds every character
  ** with that sequence (standard or other); a more frequent one comes first. */
  auto freq = [&](u16 h) -> u64 {
    auto it = m_aChar.find(d->pUnicode[h]);
    return it == m_aChar.end() ? 0 : it->second.nFrequency;
  };
  std::vector<std::pair<u64, u16>> order;
  for (u16 h = 0; h < d->nHanTotal; h++)
    if (freq(h)) order.push_back({freq(h), h});
  std::sort(order.begin(), order.end(), [](const std::pair<u64, u16> &a, const std::pair<u64, u16> &b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  const size_t top = std::min<size_t>(3000, order.size());
  u32 shadowed = 0, tied = 0;
  std::string examples;
  for (size_t i = 0; i < top; i++) {
    const u16 h = order[i].second;
    const u16 e = d->pHanEncodeOffset[d->pHanEncodeItem[h]];
    bool above = false, equal = false;
    u16 by = 0;
    for (u32 j = d->pEncodeItem[e].nHanIndex; j < d->pEncodeItem[e + 1].nHanIndex; j++) {
      const u16 other = d->pEncodeHan[j];
      if (other == h) continue;
      if (freq(other) > order[i].first && (!above || freq(other) > freq(by))) by = other, above = true;
      if (freq(other) == order[i].first) equal = true;
    }
    if (above) {
      shadowed++;
      if (shadowed <= 12) {
        std::u16string pair = {(char16_t)d->pUnicode[h], u'<', (char16_t)d->pUnicode[by]};
        examples += " " + KQToolText::toUtf8(pair);
      }
    } else if (equal) {
      tied++;
    }
  }
  printf("  typed in full: of the %zu most frequent characters (core frequencies, %zu with one), %u meet a more "
         "frequent character with their standard sequence and %u more one exactly as frequent (%s)\n",
         top, order.size(), shadowed, tied, examples.c_str() + (examples.empty() ? 0 : 1));
  return top == 3000 ? 0 : (Fail("fewer than 3000 characters have a frequency"), 1);
}

/* ---- Checking ---- */

int KQHanInfo::Check(const std::string &hanInfoPath, const std::string &assistPath, const char *figures) {
  if (!PYEncode_Initialize(&m_stEncode, PYEncode_GetEncodeData())) return Fail("no encode table"), 1;
  std::unique_ptr<KQImage> hanInfo, assist;
  if (!ReadWhole(hanInfoPath, &hanInfo) || !ReadWhole(assistPath, &assist))
    return Fail("cannot read the files"), 1;
  u32 failed = 0;
  auto check = [&failed](bool ok, const char *what) {
    if (!ok) {
      printf("  FAILED: %s\n", what);
      failed++;
    }
  };
  _HI_DICT hi;
  _SA_DICT sa;
  u32 reason = HIDict_CheckBlock(&hanInfo->stBlock);
  printf("character information 0x%07X: %u bytes\n", KQ_DICT_ID_HANINFO, hanInfo->stBlock.nSize);
  if (reason != KQ_BLOCK_OK || !HIDict_Initialize(&hi, &hanInfo->stBlock))
    return printf("  FAILED: refused, %s\n", KQBlockView_ReasonName(reason)), 1;
  reason = SADict_CheckBlock(&assist->stBlock);
  if (reason != KQ_BLOCK_OK || !SADict_Initialize(&sa, &assist->stBlock))
    return printf("  FAILED: the assist table is refused, %s\n", KQBlockView_ReasonName(reason)), 1;

  const _PY_ENCODE_DATA *d = PYEncode_GetEncodeData();
  const u32 first = HILayout_U16(hi.aHead, HI_HEAD_FIRST_ID),
            size = HILayout_U16(hi.aHead, HI_HEAD_RECORD_SIZE);
  printf("  records from encode id %u, %u bytes each: %u (the encode table's Han ids %u..%u)\n", first, size,
         hi.stRecords.nSize / size, d->nAlphaItemTotal, d->nEncodeItemTotal - 1);
  check(first == d->nAlphaItemTotal && hi.stRecords.nSize / size == (u32)(d->nEncodeItemTotal - first),
        "a Han encode id has no record");
  u32 tones[6] = {}, withStrokes = 0, withUnits = 0, runs = 0, single = 0, units = 0;
  bool strokesOk = true, unitsOk = true, sharedOk = true;
  std::map<u16, u32> starts; /* list index -> its length */
  for (u32 id = d->nAlphaItemTotal; id < d->nEncodeItemTotal; id++) {
    u8 tone = HIDict_GetTone(&hi, (u16)id);
    tones[tone <= 5 ? tone : 0]++;
    const _PY_ENCODE_ITEM *item = PYEncode_GetEncodeItemPtr(&m_stEncode, (u16)id);
    u16 def = PYEncode_GetDefEncodeId(&m_stEncode, item->nUnicode);
    u8 s1[256], s2[256];
    u16 l1[256], l2[256];
    u8 n = HIDict_GetStroke(&hi, (u16)id, s1, 255), nd = HIDict_GetStroke(&hi, def, s2, 255);
    u8 m = HIDict_GetHanUnit(&hi, (u16)id, l1, 255), md = HIDict_GetHanUnit(&hi, def, l2, 255);
    if (n == HI_DICT_STROKE_BROKEN || n != nd || memcmp(s1, s2, n) != 0) strokesOk = false;
    if (m != md || memcmp(l1, l2, m * 2u) != 0) sharedOk = false;
    for (u8 k = 0; k < n && strokesOk; k++) strokesOk = s1[k] >= 1 && s1[k] <= HI_STROKE_CODE_MAX;
    if (id != def) continue;
    if (n) withStrokes++;
    if (!m) continue;
    withUnits++;
    const u8 *r = hi.stRecords.pData + (id - first) * size;
    starts[HILayout_U16(r, HI_RECORD_COMPONENT)] = m;
    for (u8 k = 0; k < m; k++) {
      u16 u = l1[k];
      units++;
      if (u >= HI_UNIT_RUN_FIRST && u <= HI_UNIT_RUN_LAST) {
        runs++;
        if (u & HI_RUN_SINGLE) single++;
        if ((u & HI_RUN_COUNT_MASK) == 0) unitsOk = false;
      } else if (u != HI_UNIT_SPACE && !PYEncode_IsHan(&m_stEncode, u)) {
        unitsOk = false;
      }
    }
  }
  /* Lists stored inside another list's units are shared. */
  u32 own = 0, end = 0;
  for (const auto &st : starts) {
    if (st.first + st.second + 1 > end) {
      if (st.first >= end) own++;
      end = st.first + st.second + 1;
    }
  }
  check(strokesOk, "a stroke sequence is broken or differs between readings");
  check(unitsOk, "a component unit is neither an encode id, a space nor a stroke run");
  check(sharedOk, "the readings of a character have different component lists");
  printf("  tones: 1 %u, 2 %u, 3 %u, 4 %u, neutral %u, unknown %u\n", tones[1], tones[2], tones[3], tones[4],
         tones[5], tones[0]);
  printf("  characters with strokes %u, with components %u (%u units, %u stroke runs, %u of them single)\n",
         withStrokes, withUnits, units, runs, single);
  printf("  component lists stored %u, sharing another's units %u\n", own, withUnits - own);
  printf("  sections: records %u, strokes %u, components %u, reading map %u bytes\n", hi.stRecords.nSize,
         hi.stStrokes.nSize, hi.stComponents.nSize, hi.stMap.nSize);
  bool mapOk = true;
  for (u32 at = 0; at < hi.stMap.nSize; at += HI_MAP_ENTRY_SIZE) {
    u32 e = HILayout_U32(hi.stMap.pData, at);
    u16 pinyin = (u16)(e >> 16);
    if (!PYEncode_IsHan(&m_stEncode, (u16)e) || pinyin <= PY_PINYIN_ID_SEPARATOR ||
        pinyin >= PYEncode_GetPinyinItemTotal(&m_stEncode))
      mapOk = false;
  }
  check(mapOk, "a reading map entry names no character or no syllable");

  printf("assist table 0x%07X: %u bytes\n", KQ_DICT_ID_SP_ASSIST, assist->stBlock.nSize);
  u32 withLetters = 0, letters = 0;
  bool readingsOk = true;
  for (u32 id = d->nAlphaItemTotal; id < d->nEncodeItemTotal; id++) {
    const _PY_ENCODE_ITEM *item = PYEncode_GetEncodeItemPtr(&m_stEncode, (u16)id);
    u16 def = PYEncode_GetDefEncodeId(&m_stEncode, item->nUnicode);
    u32 mask = SADict_GetAssistCode(&sa, (u16)id);
    if (mask != SADict_GetAssistCode(&sa, def) || mask >> 26) readingsOk = false;
    if (id != def || !mask) continue;
    withLetters++;
    for (u32 b = mask; b; b &= b - 1) letters++;
  }
  check(readingsOk, "the readings of a character have different assist letters");
  check(SADict_GetAssistCode(&sa, (u16)(SA_DICT_FIRST_ID + SA_DICT_MASKS - 1)) == 0 ||
            d->nEncodeItemTotal == SA_DICT_FIRST_ID + SA_DICT_MASKS,
        "letters beyond the encode table");
  printf("  characters with letters %u, %u letters in all\n", withLetters, letters);
  if (figures) {
    std::ifstream f(figures);
    std::string line;
    printf("writer's figures:\n");
    while (std::getline(f, line)) printf("  %s\n", line.c_str());
  }
  printf("%s\n", failed ? "kqhaninfo: FAILED" : "kqhaninfo: both files pass");
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv) {
  KQHanInfo tool;
  if (argc == 6 && strcmp(argv[1], "write") == 0) return tool.Write(argv[2], argv[3], argv[4], argv[5]);
  if ((argc == 4 || argc == 5) && strcmp(argv[1], "check") == 0)
    return tool.Check(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
  if (argc == 3 && strcmp(argv[1], "strokes") == 0) return tool.StrokeFigures(argv[2]);
  fprintf(stderr,
          "usage: kqhaninfo write TABLES LISTS CORE OUT | kqhaninfo check HANINFO ASSIST [FIGURES] | "
          "kqhaninfo strokes CORE\n");
  return 2;
}
