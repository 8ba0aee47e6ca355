// "u" mode and assist-code kernel on small character information blocks
// over real encode ids: keys × candidates with known answers, each leaving
// the match stack as it found it; the stroke character rule, invalid keys,
// shuangpin spellings, the table match, and a hostile block that reaches
// every limit. Without dictionaries: the answers the method's filter relies
// on.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "HIDictFixture.h"
#include "KQDict.h"
#include "KernelBlock.h"
#include "MUKernel.h"
#include "MUKernelInt.h"
#include "PYPinyin.h"

namespace {

using kq_test::KernelBlock;
using kq_test::OutBuffer;

const u16 kInput[] = {'u', 'h', 's'};
const u16 kIds[] = {0x1234, 0x2345};

TEST(MUKernel, InitializesInItsSizeAndOffersNoCharacters) {
  EXPECT_EQ(MUKernel_GetInstanceSize(), 9912u);
  EXPECT_EQ(MUKernel_Initialize(nullptr, nullptr, nullptr), nullptr);
  KernelBlock block(MUKernel_GetInstanceSize());
  _MU_KERNEL *k = MUKernel_Initialize(block.data(), nullptr, nullptr);
  ASSERT_NE(k, nullptr);
  EXPECT_TRUE(block.GuardIntact());
  EXPECT_EQ(MUKernel_UpdateDict(k), 0u) << "no registry";
  EXPECT_EQ(MUKernel_U_Search(k, kInput, 3), 0u);
  EXPECT_EQ(MUKernel_U_PrepareItems(k, 10), 0u);
  EXPECT_EQ(MUKernel_U_GetItemTotal(k), 0u);
  EXPECT_TRUE(block.GuardIntact());
}

TEST(MUKernel, GettersAreSafeForAnyIndex) {
  KernelBlock block(MUKernel_GetInstanceSize());
  _MU_KERNEL *k = MUKernel_Initialize(block.data(), nullptr, nullptr);
  MUKernel_U_Search(k, kInput, 3);
  for (u16 i : kq_test::kIndexes) {
    SCOPED_TRACE(i);
    OutBuffer out;
    EXPECT_EQ(MUKernel_U_GetItemPhrase(k, i, out.units, 64), 0u);
    EXPECT_EQ(MUKernel_U_GetItemDisplay(k, i, out.units, 64), 0u);
    EXPECT_EQ(MUKernel_U_GetItemDefData(k, i, out.units, 64), 0u);
    EXPECT_TRUE(out.Untouched());
  }
}

// Without the character information dictionary every candidate matches, so
// assist mode never empties the list; without an assist table the table
// match takes no key as a match and refuses a key, which turns the method's
// direct assist off.
TEST(MUKernel, MatchesAsWithoutDictionaries) {
  KernelBlock block(MUKernel_GetInstanceSize());
  _MU_KERNEL *k = MUKernel_Initialize(block.data(), nullptr, nullptr);
  const u16 keys[] = {'h', 's'};
  EXPECT_EQ(MUKernel_Assist_SetAssist(k, keys, 2), 0u);
  EXPECT_EQ(MUKernel_Assist_Match(k, kIds, 2), 1u);
  EXPECT_EQ(MUKernel_Assist_Match(k, nullptr, 0), 1u);
  struct {
    const char *name;
    u8 keyCount;
    u32 expected;
  } const cases[] = {{"no key", 0, 1}, {"one key, no table", 1, 0}, {"two keys", 2, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MUKernel_SP_Match(k, keys, c.keyCount, kIds, 2), c.expected);
  }
}

// ---- A small character information block over real encode ids ----

constexpr u16 kRunSingle = HI_UNIT_RUN_FIRST | HI_RUN_SINGLE;
constexpr u16 kRun = HI_UNIT_RUN_FIRST;
constexpr u16 kSpace = HI_UNIT_SPACE;

// A character: strokes, and its list with characters as code units and the
// values below 256 (runs, space) as they are.
struct Spec {
  u16 ch;
  std::vector<u8> strokes;
  std::vector<u16> units;
};

class Dicts {
 public:
  explicit Dicts(const std::vector<Spec> &specs,
                 const std::vector<std::pair<u16, const char *>> &names = {}) {
    EXPECT_TRUE(PYPinyin_Initialize(&pinyin, PYEncode_GetPinyinData()));
    enc = &pinyin.stEncode;
    kq_test::HIFixture f;
    u16 lo = 0xFFFF, hi = 0;
    for (const auto &s : specs) {
      lo = std::min(lo, Id(s.ch));
      hi = std::max(hi, Id(s.ch));
    }
    f.nFirst = lo;
    f.nRecordCount = (u16)(hi - lo + 1);
    for (const auto &s : specs) {
      kq_test::HIRecord r{Id(s.ch), 1, s.strokes, {}};
      for (u16 u : s.units) r.aUnits.push_back(u < 256 ? u : Id(u));
      f.aRecords.push_back(r);
    }
    for (const auto &n : names)
      f.aMap.push_back((u32)PYEncode_GetPinyinIdByAsciiString(enc, n.second, (u16)strlen(n.second)) << 16 |
                       Id(n.first));
    words = f.Build();
    reg = KQDict_Initialize(regMem.data(), (u32)regMem.size, 0);
    _KQ_DICT_BLOCK d = {KQ_DICT_ID_HANINFO, 0, kq_test::HIBlockOf(words)};
    KQDict_AddDict(reg, &d, 1);
    EXPECT_NE(KQDict_FindDictInfoPtr(reg, KQ_DICT_ID_HANINFO), nullptr);
    k = MUKernel_Initialize(kernelMem.data(), reg, &pinyin);
  }
  u16 Id(u16 c) const { return PYEncode_GetDefEncodeId(enc, c); }
  std::vector<u16> Ids(const std::u16string &text) const {
    std::vector<u16> out;
    for (char16_t c : text) out.push_back(Id((u16)c));
    return out;
  }
  u8 SetKeys(const std::u16string &keys) {
    return MUKernel_Assist_SetAssist(k, reinterpret_cast<const u16 *>(keys.data()), (u8)keys.size());
  }
  // The kernel's search state is as a fresh kernel's.
  bool Untouched() const {
    for (u16 v : k->aStack)
      if (v) return false;
    return k->nDepth == 0 && k->nBoundary == 0 && k->nMatched == 0 && k->nOffset == 0 && k->nCurrent == 0;
  }

  _PY_PINYIN pinyin{};
  const _PY_ENCODE_HANDLE *enc = nullptr;
  std::vector<u64> words;
  KernelBlock regMem{KQDict_GetInstanceSize(0)};
  KernelBlock kernelMem{MUKernel_GetInstanceSize()};
  _KQ_DICT_REGISTRY *reg = nullptr;
  _MU_KERNEL *k = nullptr;
};

// 一 丨 十 木 八 林 口 日 中 汉 又, with 丨 also called shu.
std::vector<Spec> Sample() {
  return {
      {u'一', {1}, {}},
      {u'丨', {2}, {}},
      {u'十', {1, 2}, {u'一', u'丨'}},
      {u'八', {3, 4}, {}},
      {u'木', {1, 2, 3, 4}, {u'十', u'八'}},
      {u'林', {1, 2, 3, 4, 1, 2, 3, 4}, {u'木', u'木'}},
      {u'口', {2, 5, 1}, {}},
      {u'日', {2, 5, 1, 1}, {u'口', u'一'}},
      // Two decompositions: 口 丨, and 口 spelt by a run of three strokes.
      {u'中', {2, 5, 1, 2}, {u'口', u'丨', kSpace, kRun | 3, u'口', u'丨'}},
      {u'又', {5, 4}, {}},
      // A part without a character of its own: three strokes.
      {u'汉', {4, 4, 1, 5, 4}, {kRunSingle | 3, u'又'}},
  };
}

TEST(MUKernel, SpellsCandidatesByStrokesReadingsAndComponents) {
  Dicts d(Sample(), {{u'丨', "shu"}});
  enum { kNo, kPrefix, kWhole };
  struct {
    const char *name;
    const char16_t *keys;
    const char16_t *candidate;
    int answer;
  } const cases[] = {
      {"one stroke", u"h", u"一", kWhole},
      {"all strokes: nothing left, a whole match", u"hs", u"十", kWhole},
      {"keys ending inside the strokes", u"h", u"十", kPrefix},
      {"components by their readings", u"yg", u"十", kWhole},
      {"a component by its other name", u"ys", u"十", kWhole},
      {"a whole reading of the other name", u"yshu", u"十", kWhole},
      {"whole readings of both components", u"mumu", u"林", kWhole},
      {"first letters of both components", u"mm", u"林", kWhole},
      {"one component of two", u"mu", u"林", kPrefix},
      {"the first component by its strokes", u"hspn", u"林", kPrefix},
      {"every stroke of the character", u"hspnhspn", u"林", kWhole},
      {"components of a component", u"sbm", u"林", kWhole},
      {"a component by strokes, the next by reading", u"szhy", u"日", kWhole},
      {"a decomposition", u"kg", u"中", kWhole},
      {"a run spelling its component", u"szhs", u"中", kWhole},
      {"the run's component by its reading", u"ks", u"中", kWhole},
      {"a single run, then a reading", u"nnhy", u"汉", kWhole},
      {"a single run, then strokes", u"nnhzn", u"汉", kWhole},
      {"a single run alone", u"nnh", u"汉", kPrefix},
      {"a single run has no reading", u"y", u"汉", kNo},
      {"a stroke too many", u"hsh", u"十", kNo},
      {"a wrong reading", u"xg", u"十", kNo},
      {"the dot key d", u"hspd", u"木", kWhole},
      {"two characters by strokes", u"hsh", u"十一", kWhole},
      {"two characters, the second begun", u"hsh", u"十十", kPrefix},
      {"two characters by components", u"mmyg", u"林十", kWhole},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string keys(c.keys), cand(c.candidate);
    ASSERT_EQ(d.SetKeys(keys), keys.size());
    std::vector<u16> ids = d.Ids(cand);
    u32 whole = 7;
    EXPECT_EQ(MUKernel_Pte_FullTest(d.k, ids.data(), (u8)ids.size(), &whole), c.answer != kNo ? 1u : 0u);
    EXPECT_EQ(whole, c.answer == kWhole ? 1u : 0u);
    EXPECT_TRUE(d.Untouched()) << "stack, depth and offsets as before";
    EXPECT_EQ(MUKernel_Assist_Match(d.k, ids.data(), (u8)ids.size()), c.answer != kNo ? 1u : 0u);
    EXPECT_TRUE(d.Untouched());
  }
}

TEST(MUKernel, QuickTestAndKeyRules) {
  Dicts d(Sample(), {{u'丨', "shu"}});
  struct {
    const char *name;
    const char16_t *keys;
    u8 stored;
    const char16_t *candidate;
    u32 match;
  } const cases[] = {
      // Key i against character i's first stroke or first component.
      {"first strokes of two characters", u"hs", 2, u"十丨", 1},
      {"first components of two characters", u"my", 2, u"林十", 1},
      {"more keys than characters need the full test", u"hh", 2, u"一", 0},
      {"a stroke character for s", u"丨", 1, u"丨", 1},
      {"stroke characters spell strokes", u"一丨", 2, u"十", 1},
      // 十's components would spell y g; a stroke character turns them off.
      {"no components after a stroke character", u"y丨", 2, u"十", 0},
      {"components otherwise", u"yg", 2, u"十", 1},
      {"a digit makes the keys invalid", u"h1", 0, u"一", 0},
      {"a capital makes the keys invalid", u"H", 0, u"一", 0},
      {"the separator ; is a key", u"h;", 2, u"一", 0},
      {"no keys", u"", 0, u"一", 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string keys(c.keys), cand(c.candidate);
    EXPECT_EQ(d.SetKeys(keys), c.stored);
    std::vector<u16> ids = d.Ids(cand);
    EXPECT_EQ(MUKernel_Assist_Match(d.k, ids.data(), (u8)ids.size()), c.match);
    EXPECT_TRUE(d.Untouched());
  }
  d.SetKeys(u"h");
  EXPECT_EQ(MUKernel_Assist_Match(d.k, nullptr, 0), 1u) << "an empty candidate";
  // Keys beyond 64 are cut.
  std::u16string many(80, u'h');
  EXPECT_EQ(d.SetKeys(many), 64u);
}

// Under a shuangpin scheme a reading is spelt by its two keys.
TEST(MUKernel, ReadingsUnderShuangpinAreTheirKeyPairs) {
  Dicts d(Sample());
  ASSERT_TRUE(PYPinyin_SetScheme(&d.pinyin, G_PY_KEYMAP_SCHEMES[7]));
  auto keysOf = [&](const char *syllable) {
    u16 id = PYEncode_GetPinyinIdByAsciiString(d.enc, syllable, (u16)strlen(syllable));
    const _PY_KEYMAP_ITEM *e = PYPinyin_ShuangpinGetPinyinEncode(&d.pinyin, id);
    EXPECT_NE(e, nullptr) << syllable;
    return e ? std::u16string(e->szKey, e->szKey + strlen(e->szKey)) : std::u16string();
  };
  const std::u16string kou = keysOf("kou"), gun = keysOf("gun");
  ASSERT_EQ(kou.size(), 2u);
  ASSERT_NE(kou, u"ko") << "a scheme where the pair is not the letters";
  std::vector<u16> zhong = d.Ids(u"中");
  u32 whole = 0;
  d.SetKeys(kou + gun);
  EXPECT_EQ(MUKernel_Pte_FullTest(d.k, zhong.data(), 1, &whole), 1u);
  EXPECT_EQ(whole, 1u);
  d.SetKeys(kou);
  EXPECT_EQ(MUKernel_Pte_FullTest(d.k, zhong.data(), 1, &whole), 1u);
  EXPECT_EQ(whole, 0u);
  d.SetKeys(u"kougun");
  EXPECT_EQ(MUKernel_Pte_FullTest(d.k, zhong.data(), 1, &whole), 0u) << "the letters are not the pairs";
  EXPECT_TRUE(d.Untouched());
}

// "u" mode over the built-in core, spelt by the small block (十 whole, 木
// and 林 begun): pages hand each character out once, and new keys start
// the lists afresh, so the same characters come again from the first.
TEST(MUKernel, NewKeysStartTheUListsAfresh) {
  Dicts d(Sample());
  _KQ_DICT_BLOCK core = {KQ_DICT_ID_PY_CORE, 0, {KQDict_GetPYCorePtr(), KQDict_GetPYCoreSize()}};
  KQDict_AddDict(d.reg, &core, 1);
  ASSERT_EQ(MUKernel_UpdateDict(d.k), 1u);
  auto page = [&](u16 n) {
    std::u16string out;
    const u16 start = MUKernel_U_GetItemTotal(d.k), got = MUKernel_U_PrepareItems(d.k, n);
    EXPECT_EQ(MUKernel_U_GetItemTotal(d.k), start + got);
    for (u16 i = start; i < start + got; i++) {
      u16 c = 0;
      EXPECT_EQ(MUKernel_U_GetItemPhrase(d.k, i, &c, 1), 1u);
      out.push_back((char16_t)c);
    }
    return out;
  };
  MUKernel_U_Search(d.k, kInput, 3);
  const std::u16string all = page(10);
  ASSERT_EQ(all.size(), 3u) << "only what was added";
  EXPECT_EQ(all[0], u'十') << "the whole match first";
  EXPECT_NE(all.find(u'木'), std::u16string::npos);
  EXPECT_NE(all.find(u'林'), std::u16string::npos);
  EXPECT_EQ(page(10), u"") << "nothing more";
  ASSERT_EQ(d.SetKeys(u"hs"), 2u);
  EXPECT_EQ(MUKernel_U_GetItemTotal(d.k), 0u);
  const std::u16string front = page(2);
  EXPECT_EQ(front + page(2), all) << "one list again, no character twice";
  MUKernel_U_CandReset(d.k);
  EXPECT_EQ(page(5), all);
  // A reset forgets what was offered, and so do the resets after it that
  // find nothing to clear.
  for (int i = 0; i < 2; i++) {
    MUKernel_Reset(d.k);
    MUKernel_Reset(d.k);
    MUKernel_U_Search(d.k, kInput, 3);
    EXPECT_EQ(page(10), all);
  }
  EXPECT_TRUE(d.Untouched());
}

// Decompositions of eight alternatives of ten copies of the character
// itself at every level: the search reaches the depth, the stack and its
// step budget, answers, and leaves the stack as it was.
TEST(MUKernel, HostileDecompositionsReachTheLimitsAndStillAnswer) {
  std::vector<u16> list;
  for (int a = 0; a < 8; a++) {
    if (a) list.push_back(kSpace);
    for (int i = 0; i < 10; i++) list.push_back(u'口');
  }
  Dicts d({{u'口', {5}, list}, {u'一', {1}, {}}});
  std::vector<u16> kou = d.Ids(u"口");
  struct {
    const char *name;
    const char16_t *keys;
    u32 match;
    bool budgetSpent;
  } const cases[] = {
      {"nothing spells it", u"x", 0, true},
      {"its stroke", u"z", 1, false},
      {"its reading", u"k", 1, false},
      {"copies of copies by strokes", u"zzzzzzzzzzzzzzzzzzzz", 1, false},
      {"more strokes than levels", u"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", 0, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    d.SetKeys(c.keys);
    EXPECT_EQ(MUKernel_Assist_Match(d.k, kou.data(), 1), c.match);
    if (c.budgetSpent) {
      EXPECT_EQ(d.k->nSteps, MU_STEP_BUDGET);
    }
    EXPECT_TRUE(d.Untouched());
  }
  EXPECT_TRUE(d.kernelMem.GuardIntact());
}

// The table match: one lower-case key against the masks of the characters
// given.
TEST(MUKernel, TableMatch) {
  Dicts d(Sample());
  std::vector<u64> table = kq_test::AssistWords();
  _KQ_BLOCK b = kq_test::BlockOf(table, SA_DICT_SIZE);
  ASSERT_EQ(SADict_BuildDict(&b), 1u);
  _SA_DICT sa;
  ASSERT_EQ(SADict_Initialize(&sa, &b), 1u);
  const u16 zk[] = {'z', 'k'}, q[] = {'q'};
  ASSERT_EQ(SADict_AddData(&sa, d.enc, u'中', zk, 2), 1u);
  ASSERT_EQ(SADict_AddData(&sa, d.enc, u'林', q, 1), 1u);
  _KQ_DICT_BLOCK desc = {KQ_DICT_ID_SP_ASSIST, 0, b};
  KQDict_AddDict(d.reg, &desc, 1);
  ASSERT_EQ(MUKernel_UpdateDict(d.k), 1u);
  std::vector<u16> two = d.Ids(u"中林");
  struct {
    const char *name;
    std::u16string keys;
    u8 count;  // characters passed
    u32 match;
  } const cases[] = {
      {"z on the first", u"z", 1, 1},     {"k on the first", u"k", 1, 1}, {"q not on the first", u"q", 1, 0},
      {"q on either of two", u"q", 2, 1}, {"two keys", u"zk", 2, 0},      {"no key", u"", 2, 1},
      {"a capital", u"Z", 2, 0},          {"no characters", u"z", 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MUKernel_SP_Match(d.k, reinterpret_cast<const u16 *>(c.keys.data()), (u8)c.keys.size(),
                                two.data(), c.count),
              c.match);
  }
  // Dropped from the registry, the table goes with the next update.
  KQDict_DelDict(d.reg, KQ_DICT_ID_SP_ASSIST);
  MUKernel_UpdateDict(d.k);
  EXPECT_EQ(MUKernel_SP_Match(d.k, zk, 1, two.data(), 1), 0u);
}

}  // namespace
