/*
** kqstrokedict: writes the stroke method's system dictionary from the core
** dictionary's extracted phrase list, and checks it.
**
**   kqstrokedict write CORE OUT
**       CORE  core.tsv of gen_builtin_dicts.py: text, reading, frequency
**       OUT   receives KQInputStroke_v1.mvdic (0xb000001) and
**             stroke_ranks.tsv (below)
**   kqstrokedict check DICT [RANKS]
**       attaches the dictionary through BHDict's whole-block check, checks
**       that every character of the stroke tables is a phrase, that every
**       group is in descending weight and every stored Han id is known,
**       and prints phrases per class, group entries, weights, size and the
**       expected ranks; with RANKS, writes the ranks list there
**
** Content (PARAMS below): a text weighs its frequencies summed over its
** readings, so stroke candidates rank by the core's own mix. Every Han id
** is a single-character phrase (one the core lacks at the floor weight, so
** that every character can be typed), and the heaviest texts of 2 to 4
** characters whose characters all have Han ids follow, up to the phrase
** count. The frequency threshold is the weight of the single character at
** the common rank. Phrases are appended heaviest first (ties: shorter, then
** by Han ids), through the one-pass writer.
**
** Expected ranks: for each of the heaviest single characters, typed as its
** whole standard sequence in one segment with an empty user dictionary, its
** place among the characters that have a sequence equal to it: kind (the
** threshold), then weight, then the group the candidates find it under,
** then phrase id, as the stroke candidates sort. One line each: character,
** keys, rank and the characters ahead of it.
**
** A line of CORE that is not understood stops the writer with its file and
** line, and nothing is written; the dictionary passes BHDict_CheckBlock
** before it is written through a temporary file.
*/
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BHDict.h"
#include "BHEncode.h"
#include "KQBlockView.h"
#include "KQDict.h"
#include "KQStrokeDictWriter.h"
#include "KQToolText.h"

namespace {

const struct {
  u32 nPhrases;     /* texts of nShortest..nLongest characters, heaviest first */
  u32 nShortest;    /* characters of the shortest of them */
  u32 nLongest;     /* and of the longest */
  u32 nFloor;       /* weight of a character the core lacks */
  u32 nCommonRank;  /* the threshold is the weight of this single character (from 1) */
  u32 nRankedChars; /* characters the expected ranks are given for */
} PARAMS = {150000, 2, 4, 1, 3755, 3000};

const char *const kDictFile = "KQInputStroke_v1.mvdic";
const char *const kRanksFile = "stroke_ranks.tsv";
const size_t kLineMax = 1024;

bool Fail(const std::string &what) {
  fprintf(stderr, "kqstrokedict: %s\n", what.c_str());
  return false;
}

std::unique_ptr<_BH_ENCODE_STATE> NewState() {
  std::unique_ptr<_BH_ENCODE_STATE> st(new _BH_ENCODE_STATE);
  if (!BHEncode_Initialize(st.get())) return nullptr;
  return st;
}

std::string Text(const u16 *p, size_t n, const _BH_ENCODE_STATE *st) {
  std::u16string s;
  for (size_t i = 0; i < n; i++) s += (char16_t)BHEncode_GetUnicode(st, p[i]);
  return KQToolText::toUtf8(s);
}

/* ---- Reading the core list ---- */

/* Weights by text (Han ids), summed over readings; texts with a character
** the stroke tables lack, or of another length, are left out. */
bool ReadCore(const std::string &path, const _BH_ENCODE_STATE *st, std::map<std::vector<u16>, u64> *pOut) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return Fail(path + ": cannot read");
  KQLineReader reader(f, kLineMax);
  std::string line;
  bool ok = true;
  for (;;) {
    const KQLineReader::Result r = reader.next(&line);
    if (r == KQLineReader::Result::End) break;
    const std::string where = path + ":" + std::to_string(reader.lineNumber());
    if (r != KQLineReader::Result::Line) {
      ok = Fail(where + (r == KQLineReader::Result::TooLong ? ": line too long" : ": read error"));
      break;
    }
    const size_t a = line.find('\t'), b = a == std::string::npos ? a : line.find('\t', a + 1);
    std::u16string text;
    const std::string count = b == std::string::npos ? "" : line.substr(b + 1);
    if (b == std::string::npos || a == 0 || b == a + 1 || count.empty() || count.size() > 12 ||
        count.find_first_not_of("0123456789") != std::string::npos ||
        !KQToolText::fromUtf8(line.substr(0, a), &text)) {
      ok = Fail(where + ": not a text, a reading and a frequency, tab-separated");
      break;
    }
    const u64 freq = std::stoull(count);
    if (text.size() > PARAMS.nLongest) continue;
    std::vector<u16> ids(text.size());
    if (BHEncode_GetHanIdString(st, reinterpret_cast<const u16 *>(text.data()), (u16)text.size(), ids.data(),
                                (u16)ids.size()) != ids.size())
      continue;
    (*pOut)[ids] += freq;
  }
  fclose(f);
  return ok;
}

u32 Clamp(u64 w) { return w > 0xFFFFFFFFull ? 0xFFFFFFFFu : (u32)w; }

bool Heavier(const KQStrokePhrase &a, const KQStrokePhrase &b) {
  if (a.nWeight != b.nWeight) return a.nWeight > b.nWeight;
  if (a.aHanIds.size() != b.aHanIds.size()) return a.aHanIds.size() < b.aHanIds.size();
  return a.aHanIds < b.aHanIds;
}

/* ---- Expected ranks ---- */

struct KQRank {
  u16 nHanId;
  u32 nRank;
  std::vector<u16> aAhead;
};

/* The ranks of the heaviest single characters of an opened dictionary. */
bool Ranks(const _BH_DICT &d, _BH_ENCODE_STATE *st, std::vector<KQRank> *pOut) {
  const _BH_ENCODE_DATA *t = st->pData;
  const _BH_DICT_CLASS &c = d.pClass[0];
  std::vector<u32> slotOf(t->nHanTotal, 0xFFFFFFFFu);
  std::vector<u32> order;
  for (u32 s = 0; s < c.nUsed; s++) {
    const u16 h = d.pText[c.nTextAt + s];
    if (h < t->nHanTotal) slotOf[h] = s;
    order.push_back(s);
  }
  auto weight = [&](u32 slot) { return d.pWeight[c.nIndexAt + slot]; };
  std::stable_sort(order.begin(), order.end(), [&](u32 a, u32 b) { return weight(a) > weight(b); });
  if (order.size() < PARAMS.nRankedChars) return Fail("fewer single characters than the ranks need");
  const u32 threshold = d.pHeader->nThreshold;
  for (u32 i = 0; i < PARAMS.nRankedChars; i++) {
    const u32 slot = order[i];
    const u16 h = d.pText[c.nTextAt + slot];
    const u16 e = t->pHanEncodeOffset[t->pHanEncodeItem[h]];
    u16 keys[BH_KEY_MAX];
    const u16 text = t->pUnicode[h];
    const u16 n = BHEncode_GetEncodeByPhraseString(st, &text, 1, keys, BH_KEY_MAX);
    if (!n) return Fail("a character without a standard sequence");
    BHEncode_Search(st, keys, n, 0, 0, nullptr, 0);
    u16 list[BH_GROUP_TOTAL];
    const u16 nList = BHEncode_GetBihuaIdListByEncode(st, list, nullptr, BH_GROUP_TOTAL);
    /* The group a character is found under: the first of the input's list
    ** it is filed under. */
    auto groupOf = [&](u16 han) -> u32 {
      u16 own[BH_GROUP_TOTAL];
      const u16 m = BHEncode_GetBihuaIdList(st, &han, 1, own, BH_GROUP_TOTAL);
      for (u16 k = 0; k < nList; k++)
        for (u16 j = 0; j < m; j++)
          if (own[j] == list[k]) return list[k];
      return 0xFFFFu;
    };
    auto before = [&](u16 other) {
      const u32 so = slotOf[other], wo = weight(so), wh = weight(slot);
      const u32 ko = wo > threshold ? 2 : 3, kh = wh > threshold ? 2 : 3;
      if (ko != kh) return ko < kh;
      if (wo != wh) return wo > wh;
      const u32 go = groupOf(other), gh = groupOf(h);
      return go != gh ? go < gh : so < slot;
    };
    KQRank r{h, 1, {}};
    for (u32 j = t->pEncodeItem[e].nHanIndex; j < t->pEncodeItem[e + 1].nHanIndex; j++) {
      const u16 other = t->pEncodeHan[j];
      if (other == h || slotOf[other] == 0xFFFFFFFFu || !before(other)) continue;
      r.nRank++;
      r.aAhead.push_back(other);
    }
    pOut->push_back(r);
  }
  return true;
}

bool WriteRanks(const std::string &path, const std::vector<KQRank> &ranks, _BH_ENCODE_STATE *st) {
  std::string out =
      "# generated by kqstrokedict: the heaviest single characters typed in full, character, keys, expected "
      "rank "
      "and the characters ahead\n";
  for (const KQRank &r : ranks) {
    u16 keys[BH_KEY_MAX];
    const u16 text = BHEncode_GetUnicode(st, r.nHanId);
    const u16 n = BHEncode_GetEncodeByPhraseString(st, &text, 1, keys, BH_KEY_MAX);
    out += Text(&r.nHanId, 1, st) + "\t" + std::string(keys, keys + n) + "\t" + std::to_string(r.nRank) +
           "\t" + Text(r.aAhead.data(), r.aAhead.size(), st) + "\n";
  }
  return KQWriteWholeFile(path, out.data(), out.size()) || Fail(path + ": cannot write");
}

/* ---- Checking ---- */

bool ReadWhole(const std::string &path, KQStrokeImage *pOut) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  if (!f) return false;
  const std::streamoff size = f.tellg();
  if (size <= 0 || size > 0x7FFFFFFF) return false;
  pOut->reset((u32)size);
  f.seekg(0);
  return (bool)f.read(reinterpret_cast<char *>(pOut->stBlock.pAddress), size);
}

int Check(const std::string &path, const char *ranksPath) {
  KQStrokeImage img;
  if (!ReadWhole(path, &img)) return Fail(path + ": cannot read"), 1;
  const u32 reason = BHDict_CheckBlock(&img.stBlock);
  _BH_DICT d;
  if (reason != KQ_BLOCK_OK || !BHDict_Initialize(&d, &img.stBlock) || BHDict_IsUser(&d) ||
      d.pHeader->nDictId != KQ_DICT_ID_BH_SYSTEM)
    return Fail(path + ": refused: " + KQBlockView_ReasonName(reason)), 1;
  std::unique_ptr<_BH_ENCODE_STATE> st = NewState();
  if (!st) return Fail("no stroke tables"), 1;
  const _BH_ENCODE_DATA *t = st->pData;
  u32 failed = 0;
  auto check = [&failed](bool ok, const char *what) {
    if (!ok) {
      printf("  FAILED: %s\n", what);
      failed++;
    }
  };

  const _BH_DICT_HEADER &h = *d.pHeader;
  printf("stroke system dictionary: %u bytes, threshold %u, highest weight %u\n", h.nSize, h.nThreshold,
         h.nHighest);
  u32 lowest = 0xFFFFFFFFu, phrases = 0;
  bool knownIds = true;
  for (u32 L = 1; L <= h.nClassCount; L++) {
    const _BH_DICT_CLASS &c = d.pClass[L - 1];
    if (!c.nUsed) continue;
    u32 lo = 0xFFFFFFFFu, hi = 0;
    for (u32 s = 0; s < c.nUsed; s++) {
      const u32 w = d.pWeight[c.nIndexAt + s];
      lo = std::min(lo, w);
      hi = std::max(hi, w);
      for (u32 k = 0; k < L; k++) knownIds &= d.pText[c.nTextAt + (u64)s * L + k] < t->nHanTotal;
    }
    printf("  %u character%s: %u phrases, weight %u..%u\n", L, L == 1 ? "" : "s", c.nUsed, lo, hi);
    lowest = std::min(lowest, lo);
    phrases += c.nUsed;
  }
  u32 groups = 0, widest = 0, widestGroup = 0;
  bool ordered = true;
  for (u16 g = 0; g < BH_GROUP_TOTAL; g++) {
    u32 n;
    const u32 *e = BHDict_GetGroupEntries(&d, g, &n);
    groups += n > 0;
    if (n > widest) widest = n, widestGroup = g;
    for (u32 i = 1; i < n; i++)
      ordered &= BHDict_GetPhraseWeight(&d, e[i - 1]) >= BHDict_GetPhraseWeight(&d, e[i]);
  }
  printf("  %u phrases, weight %u..%u; %u group entries in %u groups (the widest, %u, holds %u)\n", phrases,
         lowest, h.nHighest, h.nEntryUsed, groups, widestGroup, widest);
  check(knownIds, "every stored Han id is a character of the stroke tables");
  check(ordered, "every group is in descending weight");
  std::vector<bool> listed(t->nHanTotal, false);
  const _BH_DICT_CLASS &singles = d.pClass[0];
  for (u32 s = 0; s < singles.nUsed; s++)
    if (d.pText[singles.nTextAt + s] < t->nHanTotal) listed[d.pText[singles.nTextAt + s]] = true;
  check(singles.nUsed == t->nHanTotal &&
            std::count(listed.begin(), listed.end(), true) == (std::ptrdiff_t)t->nHanTotal,
        "every character of the stroke tables is a phrase, once");
  u32 common = 0;
  for (u32 s = 0; s < singles.nUsed; s++) common += d.pWeight[singles.nIndexAt + s] > h.nThreshold;
  printf("  %u single characters weigh more than the threshold\n", common);

  std::vector<KQRank> ranks;
  if (!Ranks(d, st.get(), &ranks)) return 1;
  std::vector<u32> sorted;
  u32 first = 0, five = 0;
  const KQRank *worst = &ranks[0];
  for (const KQRank &r : ranks) {
    sorted.push_back(r.nRank);
    first += r.nRank == 1;
    five += r.nRank <= 5;
    if (r.nRank > worst->nRank) worst = &r;
  }
  std::sort(sorted.begin(), sorted.end());
  std::string examples;
  for (const KQRank &r : ranks) {
    if (r.nRank == 1 || examples.size() > 60) continue;
    examples += " " + Text(&r.nHanId, 1, st.get()) + "<" + Text(r.aAhead.data(), r.aAhead.size(), st.get());
  }
  printf(
      "  expected ranks of the %zu heaviest characters typed in full: %u first (%.1f %%), %u within five "
      "(%.1f %%), median %u, worst %u (%s behind %zu)\n",
      ranks.size(), first, 100.0 * first / ranks.size(), five, 100.0 * five / ranks.size(),
      sorted[sorted.size() / 2], worst->nRank, Text(&worst->nHanId, 1, st.get()).c_str(),
      worst->aAhead.size());
  printf("  behind others:%s\n", examples.c_str());
  if (ranksPath && !WriteRanks(ranksPath, ranks, st.get())) return 1;
  if (failed) printf("kqstrokedict: %u checks failed\n", failed);
  return failed ? 1 : 0;
}

/* ---- Writing ---- */

int Write(const std::string &corePath, const std::string &outDir) {
  const auto t0 = std::chrono::steady_clock::now();
  std::unique_ptr<_BH_ENCODE_STATE> st = NewState();
  if (!st) return Fail("no stroke tables"), 1;
  std::map<std::vector<u16>, u64> core;
  if (!ReadCore(corePath, st.get(), &core)) return 1;

  std::vector<KQStrokePhrase> singles, longer;
  for (u16 hId = 0; hId < st->pData->nHanTotal; hId++) {
    auto it = core.find(std::vector<u16>{hId});
    singles.push_back({{hId}, it == core.end() ? PARAMS.nFloor : std::max(PARAMS.nFloor, Clamp(it->second))});
  }
  for (const auto &e : core)
    if (e.first.size() >= PARAMS.nShortest && e.first.size() <= PARAMS.nLongest)
      longer.push_back({e.first, std::max(PARAMS.nFloor, Clamp(e.second))});
  std::sort(singles.begin(), singles.end(), Heavier);
  std::sort(longer.begin(), longer.end(), Heavier);
  if (longer.size() > PARAMS.nPhrases) longer.resize(PARAMS.nPhrases);
  if (singles.size() < PARAMS.nCommonRank) return Fail("fewer characters than the common rank"), 1;
  const u32 threshold = singles[PARAMS.nCommonRank - 1].nWeight;
  std::vector<KQStrokePhrase> all = singles;
  all.insert(all.end(), longer.begin(), longer.end());
  std::stable_sort(all.begin(), all.end(), Heavier);

  KQStrokeDictWriter writer;
  KQStrokeImage img;
  if (!writer.write(all, threshold, &img)) return Fail(writer.error()), 1;
  const std::string dictPath = outDir + "/" + kDictFile;
  if (!KQWriteWholeFile(dictPath, img.stBlock.pAddress, img.stBlock.nSize))
    return Fail(dictPath + ": cannot write"), 1;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  printf(
      "kqstrokedict: %s %u bytes, %zu phrases (%zu characters, %zu longer, %u left out), %u group entries, "
      "threshold %u, in %.1f s\n",
      kDictFile, img.stBlock.nSize, all.size() - writer.skipped(), singles.size(), longer.size(),
      writer.skipped(), writer.info().aInfo[BH_BUILD_ENTRIES], threshold, seconds);
  return Check(dictPath, (outDir + "/" + kRanksFile).c_str());
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && strcmp(argv[1], "write") == 0) return Write(argv[2], argv[3]);
  if ((argc == 3 || argc == 4) && strcmp(argv[1], "check") == 0)
    return Check(argv[2], argc == 4 ? argv[3] : nullptr);
  fprintf(stderr, "usage: kqstrokedict write CORE OUT | check DICT [RANKS]\n");
  return 2;
}
