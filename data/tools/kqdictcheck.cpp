/*
** kqdictcheck: attaches each built-in image through the strict validator,
** checks what the engine relies on beyond the format, and prints the
** statistics data/README.md quotes.
**
**   kqdictcheck DIR CHAIZI    DIR holds KQPYBase.kqdict, KQPYBigram.kqdict
**                             and KQPYCore.kqdict; CHAIZI is the component
**                             image (KQInputChaiZi_v1.mvdic)
**
** Checked beyond attaching: within every Pinyin group (and RW2 group) the
** phrases stand best first (ascending cost, descending frequency); no text
** is stored twice with one reading; every phrase holds only Han characters,
** letters and digits; the cost curve ascends and the quantiles descend and
** both agree with the values stored; the bigram is as large as the base and
** every pair's first and second are base phrases or the sentinels; the core
** is larger than the base, every core frequency is at least 1, and no per
** mille of the core maps beyond the cost curve; no pronunciation notes.
** Exit status 0 when every check passes, 1 otherwise.
*/
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "PYDict.h"
#include "PYDictInt.h"

namespace {

class KQDictCheck {
 public:
  int Run(const std::string &dir, const std::string &chaiziPath);

 private:
  bool Load(const std::string &path, std::vector<u64> *words, _KQ_BLOCK *block);
  void Check(bool ok, const char *what) {
    if (!ok) {
      printf("  FAILED: %s\n", what);
      m_nFailed++;
    }
  }
  void Classes(const _PY_DICT_STATE *s);
  void Unique(const _PY_DICT_STATE *s, bool withComponent);
  void GroupOrder(const _PY_DICT_STATE *s, u32 startId, u32 idsId, u32 groups, bool byCost);

  u32 m_nFailed = 0;
};

bool KQDictCheck::Load(const std::string &path, std::vector<u64> *words, _KQ_BLOCK *block) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return false;
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  if (size <= 0 || size > 0x7FFFFFFFL) {
    fclose(f);
    return false;
  }
  words->assign(((size_t)size + 7) / 8, 0);
  bool ok = fread(words->data(), 1, (size_t)size, f) == (size_t)size;
  fclose(f);
  *block = {reinterpret_cast<u8 *>(words->data()), (u32)size};
  return ok;
}

void KQDictCheck::Classes(const _PY_DICT_STATE *s) {
  printf("  phrases %u in %u classes:", PYDict_GetPhraseTotal(s), PYDict_GetClassCount(s));
  for (u32 c = 1; c <= PYDict_GetClassCount(s); c++) {
    const _PY_DICT_CLASS *cls = PYDict_GetClass(s, c);
    if (cls->nUsed) printf(" %u:%u", c, cls->nUsed);
  }
  printf("\n");
}

/* One phrase per encode string (per string and formed character for the
** component image); only Han characters, letters and digits. */
void KQDictCheck::Unique(const _PY_DICT_STATE *s, bool withComponent) {
  std::set<std::vector<u16>> seen;
  bool unique = true, valid = true;
  for (u32 c = 1; c <= PYDict_GetClassCount(s); c++) {
    const _PY_DICT_CLASS *cls = PYDict_GetClass(s, c);
    for (u32 i = 0; i < cls->nUsed; i++) {
      u32 id = PY_PHRASE_MAKE(c, i);
      const u16 *data = PYDict_GetPhraseData(s, id);
      std::vector<u16> key(data, data + c);
      if (withComponent) key.push_back(PYDict_Pte_Units(s, PY_BLOCK_COMPONENT)[PYDict_GetPhrasePos(s, id)]);
      if (!seen.insert(key).second) unique = false;
      if (!PYDict_IsValidEncodeString(s, data, (u8)c)) valid = false;
    }
  }
  Check(unique, "a phrase is stored twice");
  Check(valid, "a phrase holds a character other than Han, letters and digits");
}

/* Within every group the ranking: ascending cost or descending frequency. */
void KQDictCheck::GroupOrder(const _PY_DICT_STATE *s, u32 startId, u32 idsId, u32 groups, bool byCost) {
  const u32 *start = PYDict_Pte_Words(s, startId), *ids = PYDict_Pte_Words(s, idsId);
  u32 used = PYDict_GetPhraseTotal(s);
  bool ordered = true;
  for (u32 g = 1; g < groups; g++) {
    u32 end = g + 1 < groups ? start[g + 1] : used;
    for (u32 i = start[g] + 1; i < end; i++) {
      u32 a = PYDict_GetPhrasePos(s, ids[i - 1]), b = PYDict_GetPhrasePos(s, ids[i]);
      bool ok =
          byCost ? PYDict_Pte_Units(s, PY_BLOCK_COST)[a] <= PYDict_Pte_Units(s, PY_BLOCK_COST)[b]
                 : PYDict_Pte_Words(s, PY_BLOCK_FREQUENCY)[a] >= PYDict_Pte_Words(s, PY_BLOCK_FREQUENCY)[b];
      if (!ok) ordered = false;
    }
  }
  Check(ordered, "a group is not best first");
}

int KQDictCheck::Run(const std::string &dir, const std::string &chaiziPath) {
  std::vector<u64> baseWords, bigramWords, coreWords, chaiziWords;
  _KQ_BLOCK base, bigram, core, chaizi;
  if (!Load(dir + "/KQPYBase.kqdict", &baseWords, &base) ||
      !Load(dir + "/KQPYBigram.kqdict", &bigramWords, &bigram) ||
      !Load(dir + "/KQPYCore.kqdict", &coreWords, &core) || !Load(chaiziPath, &chaiziWords, &chaizi)) {
    printf("kqdictcheck: cannot read the images in %s\n", dir.c_str());
    return 1;
  }

  /* Base and bigram. */
  _PY_DICT_STATE s;
  memset(&s, 0, sizeof s);
  printf("base 0x%07X: %u bytes\n", KQ_DICT_ID_PY_BASE, base.nSize);
  if (!PYDict_Initialize(&s, &base) || PYDict_Pte_Head(&s, PY_HEAD_DICT_ID) != KQ_DICT_ID_PY_BASE) {
    printf("  FAILED: the base does not attach\n");
    return 1;
  }
  Classes(&s);
  u32 nb = PYDict_GetPhraseTotal(&s);
  const u16 *cost = PYDict_Pte_Units(&s, PY_BLOCK_COST);
  std::vector<u32> costs(cost, cost + nb);
  std::sort(costs.begin(), costs.end());
  printf("  cost %u..%u, median %u\n", costs.front(), costs.back(), costs[nb / 2]);
  const u32 *params = PYDict_Pte_Words(&s, PY_BLOCK_PARAMS), *curve = PYDict_Pte_Words(&s, PY_BLOCK_CURVE);
  printf("  constants: sentence end %u, default %u, back-off %u, common %u, context %u\n", params[0],
         params[1], params[3], params[4], params[5]);
  printf("  curve C[0] %u, C[100] %u, C[500] %u, C[900] %u, C[999] %u\n", curve[0], curve[100], curve[500],
         curve[900], curve[999]);
  bool curveOk = true;
  for (u32 k = 0; k < PY_CURVE_ENTRIES; k++) {
    if (curve[k] != costs[(u64)k * nb / PY_CURVE_ENTRIES] || (k && curve[k] < curve[k - 1])) curveOk = false;
  }
  Check(curveOk, "the cost curve does not follow the stored costs");
  Check(costs.front() >= 1 && costs.back() <= 65534, "a cost outside 1..65534");
  bool zero = true;
  for (u32 i = 0; i < nb; i++) {
    if (PYDict_Pte_Words(&s, PY_BLOCK_THIRD)[i] || PYDict_Pte_Words(&s, PY_BLOCK_NOTE_KEY)[i]) zero = false;
  }
  Check(zero && PYDict_Pte_Words(&s, PY_BLOCK_NOTE_COUNT)[0] == 0, "blocks 35, 40 and 41 are not empty");
  Unique(&s, false);
  GroupOrder(&s, PY_BLOCK_GROUP_START, PY_BLOCK_GROUP_IDS, PY_DICT_PINYIN_GROUPS, true);

  printf("bigram 0x%07X: %u bytes\n", KQ_DICT_ID_PY_BIGRAM, bigram.nSize);
  if (!PYDict_AttachBigram(&s, &bigram)) {
    printf("  FAILED: the bigram does not attach to the base\n");
    return 1;
  }
  u32 pairs = PYDict_Pte_Words(&s, PY_BLOCK_PAIR_COUNT)[0];
  const u32 *pairStart = PYDict_Pte_Words(&s, PY_BLOCK_PAIR_START);
  const u32 *second = PYDict_Pte_Words(&s, PY_BLOCK_PAIR_SECOND);
  const u16 *weight = PYDict_Pte_Units(&s, PY_BLOCK_PAIR_WEIGHT);
  // End pairs are a phrase's pairs whose second is the sentence end.
  u32 bosPairs = pairStart[nb + 1] - pairStart[nb], eosPairs = 0;
  u32 wMin = 0xFFFF, wMax = 0;
  bool seconds = true;
  for (u32 i = 0; i < pairs; i++) {
    wMin = std::min<u32>(wMin, weight[i]);
    wMax = std::max<u32>(wMax, weight[i]);
    if (second[i] == PY_PHRASE_ID_EOS) eosPairs++;
    if (second[i] != PY_PHRASE_ID_EOS && PYDict_GetPhrasePos(&s, second[i]) == PY_PHRASE_ID_NONE)
      seconds = false;
  }
  printf("  pairs %u (sentence begin %u, sentence end %u), capacity %u, weight %u..%u\n", pairs, bosPairs,
         eosPairs, PYDict_Pte_U32(bigram.pAddress, PY_HEAD_CAPACITY), wMin, wMax);
  Check(PYDict_Pte_U32(bigram.pAddress, PY_HEAD_CAPACITY) == nb, "the bigram's capacity is not the base's");
  Check(seconds, "a pair's second is not a base phrase");

  /* Core. */
  memset(&s, 0, sizeof s);
  printf("core 0x%07X: %u bytes\n", KQ_DICT_ID_PY_CORE, core.nSize);
  if (!PYDict_Initialize(&s, &core) || PYDict_Pte_Head(&s, PY_HEAD_DICT_ID) != KQ_DICT_ID_PY_CORE) {
    printf("  FAILED: the core does not attach\n");
    return 1;
  }
  Classes(&s);
  u32 nc = PYDict_GetPhraseTotal(&s);
  const u32 *freq = PYDict_Pte_Words(&s, PY_BLOCK_FREQUENCY), *quant = PYDict_Pte_Words(&s, PY_BLOCK_CURVE);
  std::vector<u32> freqs(freq, freq + nc);
  std::sort(freqs.begin(), freqs.end(), [](u32 a, u32 b) { return a > b; });
  printf("  frequency %u..%u; quantiles Q[0] %u, Q[500] %u, Q[999] %u\n", freqs.back(), freqs.front(),
         quant[0], quant[500], quant[999]);
  bool quantOk = true;
  for (u32 k = 0; k < PY_CURVE_ENTRIES; k++) {
    if (quant[k] != freqs[(u64)k * nc / PY_CURVE_ENTRIES] || (k && quant[k] > quant[k - 1])) quantOk = false;
  }
  Check(quantOk, "the quantiles do not follow the stored frequencies");
  Check(freqs.back() >= 1, "a core frequency below 1");
  Check(nc > nb, "the core is not larger than the base");
  bool mapping = true;
  for (u64 p = 0; p < PY_CURVE_ENTRIES; p++) {
    if (p * nc / 1000 <= nb && (p * nc / nb) * 900 / 1000 + 100 > 999) mapping = false;
  }
  Check(mapping, "a core per mille maps beyond the cost curve");
  Unique(&s, false);
  GroupOrder(&s, PY_BLOCK_GROUP_START, PY_BLOCK_GROUP_IDS, PY_DICT_PINYIN_GROUPS, false);
  GroupOrder(&s, PY_BLOCK_RW2_START, PY_BLOCK_RW2_IDS, PY_DICT_RW2_GROUPS, false);

  /* Components. */
  memset(&s, 0, sizeof s);
  printf("components 0x%07X: %u bytes\n", KQ_DICT_ID_PY_CHAIZI, chaizi.nSize);
  if (!PYDict_Initialize(&s, &chaizi) || PYDict_Pte_Head(&s, PY_HEAD_DICT_ID) != KQ_DICT_ID_PY_CHAIZI) {
    printf("  FAILED: the component image does not attach\n");
    return 1;
  }
  Classes(&s);
  bool formed = true;
  for (u32 i = 0; i < PYDict_GetPhraseTotal(&s); i++) {
    if (!PYEncode_IsHan(&s.stEncode, PYDict_Pte_Units(&s, PY_BLOCK_COMPONENT)[i])) formed = false;
  }
  Check(formed, "a component entry forms no Han character");
  Unique(&s, true);

  printf("%s\n", m_nFailed ? "kqdictcheck: FAILED" : "kqdictcheck: all images pass");
  return m_nFailed ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: kqdictcheck DIR COMPONENT_IMAGE\n");
    return 2;
  }
  KQDictCheck check;
  return check.Run(argv[1], argv[2]);
}
