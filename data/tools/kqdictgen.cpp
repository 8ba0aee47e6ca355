/*
** kqdictgen: writes the built-in Pinyin images through the engine's own
** container code, so that the format has one implementation.
**
**   kqdictgen readings OUT      the Han readings of the encode table, one
**                               line per character: "字<TAB>syl syl ...",
**                               the default reading first (the extraction
**                               keeps only phrases these can encode)
**   kqdictgen write IN OUT      IN holds what gen_builtin_dicts.py wrote;
**                               OUT receives the four images
**
** Inputs (UTF-8, LF, written by gen_builtin_dicts.py; a line not understood
** stops the program):
**   base.tsv    text, pinyin ("'" between syllables), cost; best first
**   core.tsv    text, pinyin, frequency; most frequent first
**   bigram.bin  little-endian u32: the pair count n, then n firsts, n
**               seconds, n weights; base line numbers, 0xFFFFFFFF <BOS>,
**               0xFFFFFFFE <EOS>
**   chaizi.tsv  components, their pinyin, the character, its pinyin
**   params.tsv  "date N", "param I N" (block 26 word I)
**
** Phrases are appended in file order into images laid out with count tables,
** so that within every group the file order is the stored order (the
** ranking), and each phrase's id is known from its line. The cost curve and
** the frequency quantiles are computed here from the values stored.
*/
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "PYDict.h"
#include "PYDictInt.h"
#include "PYEncode.h"

namespace {

/* The image names and files; the component image is the file the input
** method reads. */
const char *const kBaseFile = "KQPYBase.kqdict";
const char *const kBigramFile = "KQPYBigram.kqdict";
const char *const kCoreFile = "KQPYCore.kqdict";
const char *const kChaiziFile = "KQInputChaiZi_v1.mvdic";

std::u16string Utf16(const std::string &s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = (unsigned char)s[i];
    u32 cp, n;
    if (c < 0x80) {
      cp = c, n = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F, n = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F, n = 3;
    } else {
      return u""; /* only the BMP is encodable */
    }
    if (i + n > s.size()) return u"";
    for (u32 k = 1; k < n; k++) cp = cp << 6 | ((unsigned char)s[i + k] & 0x3F);
    out.push_back((char16_t)cp);
    i += n;
  }
  return out;
}

std::string Utf8(u16 c) {
  std::string out;
  if (c < 0x80) {
    out.push_back((char)c);
  } else if (c < 0x800) {
    out.push_back((char)(0xC0 | c >> 6));
    out.push_back((char)(0x80 | (c & 0x3F)));
  } else {
    out.push_back((char)(0xE0 | c >> 12));
    out.push_back((char)(0x80 | ((c >> 6) & 0x3F)));
    out.push_back((char)(0x80 | (c & 0x3F)));
  }
  return out;
}

/* An image in 8-aligned memory. */
struct KQImage {
  std::vector<u64> aWords;
  _KQ_BLOCK stBlock{};
  explicit KQImage(u32 bytes) : aWords((bytes + 7) / 8, 0) {
    stBlock = {reinterpret_cast<u8 *>(aWords.data()), bytes};
  }
};

struct KQPhrase {
  std::vector<u16> aIds;
  u32 nValue; /* cost or frequency */
  u32 nThird; /* component image: the character formed */
};

class KQDictGen {
 public:
  int Readings(const char *out);
  int Write(const std::string &in, const std::string &out);

 private:
  bool Fail(const std::string &what) {
    fprintf(stderr, "kqdictgen: %s\n", what.c_str());
    return false;
  }
  int Stop(const std::string &what) {
    Fail(what);
    return 1;
  }
  bool Encode(const std::string &text, const std::string &pinyin, std::vector<u16> *ids);
  bool ReadTable(const std::string &path, size_t fields, std::vector<std::vector<std::string>> *rows);
  bool ReadPhrases(const std::string &path, bool component, std::vector<KQPhrase> *out);
  bool ReadParams(const std::string &path);
  bool ReadPairs(const std::string &path, size_t basePhrases);
  bool Fill(u32 dictId, const char *name, const std::vector<KQPhrase> &phrases, u32 pairCapacity,
            std::unique_ptr<KQImage> *ppImage);
  bool WriteFile(const std::string &path, const _KQ_BLOCK &block);

  _PY_ENCODE_HANDLE m_stEncode{};
  u32 m_nDate = 0;
  u32 m_aParam[8] = {};
  /* Bigram pairs as base line numbers; -1 <BOS>, -2 <EOS>. */
  struct Pair {
    long nFirst;
    long nSecond;
    u16 nWeight;
  };
  std::vector<Pair> m_aPairs;
  std::vector<u32> m_aBaseIds;
};

int KQDictGen::Readings(const char *out) {
  if (!PYEncode_Initialize(&m_stEncode, PYEncode_GetEncodeData())) return Stop("no encode table");
  const _PY_ENCODE_DATA *d = PYEncode_GetEncodeData();
  std::string text;
  u16 prev = 0;
  for (u32 id = d->nAlphaItemTotal; id < d->nEncodeItemTotal; id++) {
    const _PY_ENCODE_ITEM *item = PYEncode_GetEncodeItemPtr(&m_stEncode, (u16)id);
    if (item->nUnicode != prev) {
      if (prev) text += "\n";
      text += Utf8(item->nUnicode) + "\t";
      prev = item->nUnicode;
    } else {
      text += " ";
    }
    text.append(PYEncode_GetPinyinStringPtr(&m_stEncode, item->nValue),
                PYEncode_GetPinyinStringLen(&m_stEncode, item->nValue));
  }
  text += "\n";
  std::string tmp = std::string(out) + ".tmp";
  std::ofstream f(tmp, std::ios::binary);
  f << text;
  f.close();
  if (!f || rename(tmp.c_str(), out) != 0) return Stop(std::string("cannot write ") + out);
  return 0;
}

bool KQDictGen::Encode(const std::string &text, const std::string &pinyin, std::vector<u16> *ids) {
  std::u16string t = Utf16(text), p = Utf16(pinyin);
  if (t.empty() || t.size() > PY_DICT_USER_CLASSES || p.size() > 0xFFFF) return false;
  ids->assign(t.size(), 0);
  u8 n = PYEncode_GetEncodeString(&m_stEncode, ids->data(), (u8)t.size(),
                                  reinterpret_cast<const u16 *>(t.data()), (u8)t.size(),
                                  reinterpret_cast<const u16 *>(p.data()), (u16)p.size(), '\'');
  if (n != t.size()) return false;
  /* Every character must have its own syllable: no pinyin left over. */
  u16 back[512];
  u16 len = PYEncode_GetPinyinsString(&m_stEncode, ids->data(), (u8)ids->size(), back, 512);
  return std::u16string(reinterpret_cast<char16_t *>(back), len) == p;
}

bool KQDictGen::ReadTable(const std::string &path, size_t fields,
                          std::vector<std::vector<std::string>> *rows) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return Fail("cannot read " + path);
  std::string line;
  size_t n = 0;
  while (std::getline(f, line)) {
    n++;
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
      size_t tab = line.find('\t', at);
      parts.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    if (parts.size() != fields)
      return Fail(path + ":" + std::to_string(n) + ": not " + std::to_string(fields) + " fields");
    rows->push_back(std::move(parts));
  }
  return true;
}

bool ParseU32(const std::string &s, u32 max, u32 *out) {
  if (s.empty() || s.size() > 10 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  unsigned long long v = std::stoull(s);
  if (v > max) return false;
  *out = (u32)v;
  return true;
}

bool KQDictGen::ReadPhrases(const std::string &path, bool component, std::vector<KQPhrase> *out) {
  std::vector<std::vector<std::string>> rows;
  if (!ReadTable(path, component ? 4 : 3, &rows)) return false;
  for (size_t i = 0; i < rows.size(); i++) {
    const auto &r = rows[i];
    std::string where = path + ":" + std::to_string(i + 1);
    KQPhrase p{};
    if (!Encode(r[0], r[1], &p.aIds)) return Fail(where + ": " + r[0] + " " + r[1] + " does not encode");
    if (component) {
      std::vector<u16> formed;
      if (!Encode(r[2], r[3], &formed) || formed.size() != 1)
        return Fail(where + ": character does not encode");
      p.nThird = formed[0];
    } else if (!ParseU32(r[2], 0xFFFFFFFFu, &p.nValue) || p.nValue == 0) {
      return Fail(where + ": value not understood");
    }
    out->push_back(std::move(p));
  }
  return true;
}

bool KQDictGen::ReadParams(const std::string &path) {
  std::vector<std::vector<std::string>> rows;
  if (!ReadTable(path, 3, &rows)) return false;
  for (const auto &r : rows) {
    u32 index, value;
    if (r[0] == "date" && r[1] == "-" && ParseU32(r[2], 99991231u, &m_nDate)) continue;
    if (r[0] == "param" && ParseU32(r[1], 7, &index) && ParseU32(r[2], 0xFFFFFFFFu, &value)) {
      m_aParam[index] = value;
      continue;
    }
    return Fail(path + ": line not understood: " + r[0]);
  }
  if (m_nDate == 0) return Fail(path + ": no date");
  return true;
}

bool KQDictGen::ReadPairs(const std::string &path, size_t basePhrases) {
  std::ifstream f(path, std::ios::binary);
  u32 n = 0;
  if (!f.read(reinterpret_cast<char *>(&n), 4)) return Fail("cannot read " + path);
  std::vector<u32> col(3 * (size_t)n);
  if (!f.read(reinterpret_cast<char *>(col.data()), (std::streamsize)col.size() * 4) || f.peek() != EOF)
    return Fail(path + ": not " + std::to_string(n) + " whole pairs");
  auto side = [&](u32 v, long *out) {
    if (v == 0xFFFFFFFFu) return *out = -1, true;
    if (v == 0xFFFFFFFEu) return *out = -2, true;
    if (v >= basePhrases) return false;
    *out = (long)v;
    return true;
  };
  m_aPairs.reserve(n);
  for (u32 i = 0; i < n; i++) {
    Pair p{};
    u32 w = col[2 * (size_t)n + i];
    if (!side(col[i], &p.nFirst) || !side(col[(size_t)n + i], &p.nSecond) || p.nFirst == -2 ||
        p.nSecond == -1 || w == 0 || w > 0xFFFEu)
      return Fail(path + ": pair " + std::to_string(i + 1) + " not understood");
    p.nWeight = (u16)w;
    m_aPairs.push_back(p);
  }
  return true;
}

/* Lays out an image of the kind sized for exactly these phrases and appends
** them in order. */
bool KQDictGen::Fill(u32 dictId, const char *name, const std::vector<KQPhrase> &phrases, u32 pairCapacity,
                     std::unique_ptr<KQImage> *ppImage) {
  _PY_DICT_BUILD_INFO info{};
  info.nClassCount = PY_DICT_USER_CLASSES;
  info.nDate = m_nDate;
  std::u16string n = Utf16(name);
  for (size_t i = 0; i < n.size() && i + 1 < PY_DICT_NAME_MAX; i++) info.szName[i] = n[i];
  std::vector<u32> groups(PY_DICT_PINYIN_GROUPS, 0), rw(64 * PY_DICT_RW_GROUPS, 0);
  for (const auto &p : phrases) {
    u8 len = (u8)p.aIds.size();
    groups[PYDict_GetPinyinGroupIndex(&m_stEncode, p.aIds.data(), len)]++;
    rw[PYDict_GetRW2PinyinGroupIndex(&m_stEncode, p.aIds.data(), len)]++;
    info.anCapacity[len - 1]++;
  }
  info.nPairCapacity = pairCapacity;
  info.pGroupCounts = groups.data();
  info.pRWCounts = rw.data();
  u32 size = PYDict_GetSize(dictId, &info);
  if (size <= PY_DICT_HEAD_SIZE) return Fail(std::string(name) + ": cannot lay out");
  ppImage->reset(new KQImage(size));
  KQImage *img = ppImage->get();
  if (!PYDict_Build(dictId, &info, &img->stBlock)) return Fail(std::string(name) + ": build refused");
  _PY_DICT_STATE s;
  memset(&s, 0, sizeof s);
  if (!PYDict_Initialize(&s, &img->stBlock)) return Fail(std::string(name) + ": fresh image refused");
  std::vector<u32> used(PY_DICT_USER_CLASSES, 0);
  bool base = dictId == KQ_DICT_ID_PY_BASE;
  for (size_t i = 0; i < phrases.size(); i++) {
    const auto &p = phrases[i];
    u8 len = (u8)p.aIds.size();
    u32 r = PYDict_AppendByEncodeString(&s, p.aIds.data(), len, base ? 0 : p.nValue, base ? p.nValue : 0,
                                        p.nThird);
    if (r != PY_DICT_OK)
      return Fail(std::string(name) + ": phrase " + std::to_string(i + 1) + " refused, code " +
                  std::to_string(r));
    if (base) m_aBaseIds.push_back(PY_PHRASE_MAKE(len, used[len - 1]));
    used[len - 1]++;
  }
  return true;
}

bool KQDictGen::WriteFile(const std::string &path, const _KQ_BLOCK &block) {
  std::string tmp = path + ".tmp";
  FILE *f = fopen(tmp.c_str(), "wb");
  if (!f) return Fail("cannot write " + tmp);
  bool ok = fwrite(block.pAddress, 1, block.nSize, f) == block.nSize;
  ok = fclose(f) == 0 && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) return Fail("cannot write " + path);
  return true;
}

/* Values at each per-mille rank of a sorted list. */
void PerMille(const std::vector<u32> &sorted, u32 *out) {
  for (u32 k = 0; k < PY_CURVE_ENTRIES; k++)
    out[k] = sorted.empty() ? 0 : sorted[(u64)k * sorted.size() / PY_CURVE_ENTRIES];
}

int KQDictGen::Write(const std::string &in, const std::string &out) {
  if (!PYEncode_Initialize(&m_stEncode, PYEncode_GetEncodeData())) return Stop("no encode table");
  std::vector<KQPhrase> base, core, chaizi;
  if (!ReadParams(in + "/params.tsv") || !ReadPhrases(in + "/base.tsv", false, &base) ||
      !ReadPhrases(in + "/core.tsv", false, &core) || !ReadPhrases(in + "/chaizi.tsv", true, &chaizi) ||
      !ReadPairs(in + "/bigram.bin", base.size()))
    return 1;
  for (const auto &p : base) {
    if (p.nValue > 0xFFFE) return Stop("base cost beyond 65534");
  }

  /* The base, with its constants and its cost curve. */
  std::unique_ptr<KQImage> baseImg, bigramImg, coreImg, chaiziImg;
  if (!Fill(KQ_DICT_ID_PY_BASE, "拼音系统词库", base, 0, &baseImg)) return 1;
  _PY_DICT_STATE s;
  memset(&s, 0, sizeof s);
  PYDict_Initialize(&s, &baseImg->stBlock);
  memcpy(s.apBlock[PY_BLOCK_PARAMS], m_aParam, sizeof m_aParam);
  std::vector<u32> costs;
  for (const auto &p : base) costs.push_back(p.nValue);
  std::sort(costs.begin(), costs.end());
  PerMille(costs, PYDict_Pte_Words(&s, PY_BLOCK_CURVE));

  /* The bigram, one class as large as the base, attached to it;
  ** pairs by first phrase in base position order, seconds ascending, then
  ** <BOS>, then <EOS>. */
  _PY_DICT_BUILD_INFO binfo{};
  binfo.nClassCount = 1;
  binfo.anCapacity[0] = (u32)base.size();
  binfo.nPairCapacity = (u32)m_aPairs.size();
  binfo.nDate = m_nDate;
  std::u16string bname = Utf16("Py Sys Sub Bigram");
  for (size_t i = 0; i < bname.size(); i++) binfo.szName[i] = bname[i];
  bigramImg.reset(new KQImage(PYDict_GetSize(KQ_DICT_ID_PY_BIGRAM, &binfo)));
  if (!PYDict_Build(KQ_DICT_ID_PY_BIGRAM, &binfo, &bigramImg->stBlock) ||
      !PYDict_AttachBigram(&s, &bigramImg->stBlock))
    return Stop("bigram image refused");
  struct Keyed {
    u64 nFirstKey;
    u32 nSecond;
    u16 nWeight;
  };
  std::vector<Keyed> pairs;
  pairs.reserve(m_aPairs.size());
  for (const auto &p : m_aPairs) {
    u32 first = p.nFirst == -1 ? PY_PHRASE_ID_BOS : m_aBaseIds[p.nFirst];
    u64 key = p.nFirst == -1 ? (u64)base.size() : PYDict_GetPhrasePos(&s, first);
    u32 second = p.nSecond == -2 ? PY_PHRASE_ID_EOS : m_aBaseIds[p.nSecond];
    pairs.push_back({key, second, p.nWeight});
  }
  std::sort(pairs.begin(), pairs.end(), [](const Keyed &a, const Keyed &b) {
    return a.nFirstKey != b.nFirstKey ? a.nFirstKey < b.nFirstKey : a.nSecond < b.nSecond;
  });
  for (size_t i = 1; i < pairs.size(); i++) {
    if (pairs[i].nFirstKey == pairs[i - 1].nFirstKey && pairs[i].nSecond == pairs[i - 1].nSecond)
      return Stop("bigram pair given twice");
  }
  /* Positions back to ids: the appended ids in position order. */
  std::vector<u32> idAtPos(base.size());
  for (u32 id : m_aBaseIds) idAtPos[PYDict_GetPhrasePos(&s, id)] = id;
  for (const auto &p : pairs) {
    u32 first = p.nFirstKey == base.size() ? PY_PHRASE_ID_BOS : idAtPos[p.nFirstKey];
    if (PYDict_BigramAppend(&s, first, p.nSecond, p.nWeight) != PY_DICT_OK)
      return Stop("bigram pair refused");
  }
  /* Block 14 follows the untrimmed base's positions: trim the bigram first. */
  if (PYDict_TrimSubData(&baseImg->stBlock, &bigramImg->stBlock) != PY_DICT_OK ||
      !PYDict_TrimData(&baseImg->stBlock))
    return Stop("trimming the base refused");

  /* The core, with its frequency quantiles. */
  if (!Fill(KQ_DICT_ID_PY_CORE, "核心词库", core, 0, &coreImg)) return 1;
  memset(&s, 0, sizeof s);
  PYDict_Initialize(&s, &coreImg->stBlock);
  std::vector<u32> freqs;
  for (const auto &p : core) freqs.push_back(p.nValue);
  std::sort(freqs.begin(), freqs.end(), [](u32 a, u32 b) { return a > b; });
  PerMille(freqs, PYDict_Pte_Words(&s, PY_BLOCK_CURVE));
  if (!PYDict_TrimData(&coreImg->stBlock)) return Stop("trimming the core refused");

  /* The component image. */
  if (!Fill(KQ_DICT_ID_PY_CHAIZI, "拆字词库", chaizi, 0, &chaiziImg) || !PYDict_TrimData(&chaiziImg->stBlock))
    return 1;

  bool ok = WriteFile(out + "/" + kBaseFile, baseImg->stBlock) &&
            WriteFile(out + "/" + kBigramFile, bigramImg->stBlock) &&
            WriteFile(out + "/" + kCoreFile, coreImg->stBlock) &&
            WriteFile(out + "/" + kChaiziFile, chaiziImg->stBlock);
  if (ok)
    printf(
        "kqdictgen: base %zu phrases %u bytes, bigram %zu pairs %u bytes, core %zu phrases %u bytes, "
        "components %zu %u bytes\n",
        base.size(), baseImg->stBlock.nSize, m_aPairs.size(), bigramImg->stBlock.nSize, core.size(),
        coreImg->stBlock.nSize, chaizi.size(), chaiziImg->stBlock.nSize);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  KQDictGen gen;
  if (argc == 3 && strcmp(argv[1], "readings") == 0) return gen.Readings(argv[2]);
  if (argc == 4 && strcmp(argv[1], "write") == 0) return gen.Write(argv[2], argv[3]);
  fprintf(stderr, "usage: kqdictgen readings OUT | kqdictgen write IN_DIR OUT_DIR\n");
  return 2;
}
