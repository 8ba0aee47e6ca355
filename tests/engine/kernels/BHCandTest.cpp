// Stroke candidates, components and association: small dictionaries built
// here, where every list can be worked out by hand (kinds, the early
// characters, the whole-input phrases and the top item, the filter, paging,
// deletion, both dictionaries and either missing), then the system
// dictionary the build writes: every one of its heaviest characters typed
// in full lands at the rank the dictionary tool expects.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BHCandAsn.h"
#include "BHCandAux.h"
#include "BHCandPri.h"
#include "BHDictFixture.h"
#include "KQDict.h"

namespace {

using kq_test::BHBlock;
using kq_test::BHPhrase;
using kq_test::BHSystemDict;
using kq_test::BHUserDict;
using kq_test::HanIds;

// A registry over the blocks given (either may be null), and the three
// list modules bound to it over one encoder state.
struct Lists {
  // Held as 64-bit words so the registry memory is 8-aligned. reg comes from KQDict_Initialize
  // over this buffer, so the vector must not be resized afterwards.
  std::vector<u64> regMem;
  _KQ_DICT_REGISTRY *reg = nullptr;
  std::unique_ptr<_BH_ENCODE_STATE> enc = std::make_unique<_BH_ENCODE_STATE>();
  std::unique_ptr<_BH_CAND_STATE> cand = std::make_unique<_BH_CAND_STATE>();
  std::unique_ptr<_BH_CAND_AUX> aux = std::make_unique<_BH_CAND_AUX>();
  std::unique_ptr<_BH_CAND_ASN> asn = std::make_unique<_BH_CAND_ASN>();
  // Handed to BHCandPri_Initialize by address, so it lives in the same object as cand.
  u32 option = 0;
  // No test here fills it, so Search, Generate, Prepare and FilterCand all receive a count of 0.
  // Those four calls must be given the same components, which is why they share one field.
  std::vector<_BH_COMPONENT_ITEM> chosen;

  // The dictionaries go into the registry before the modules that are given it are initialized.
  // One added or removed later takes effect for cand through BHCandPri_UpdateDict.
  Lists(BHBlock *sys, BHBlock *user) {
    // Dividing by 8 and adding 1 covers any remainder: 20 bytes give 3 words, or 24 bytes. An
    // exact multiple gets one spare word.
    regMem.assign(KQDict_GetInstanceSize(0) / 8 + 1, 0);
    reg = KQDict_Initialize(regMem.data(), (u32)(regMem.size() * 8), 0);
    Add(sys, KQ_DICT_ID_BH_SYSTEM);
    Add(user, KQ_DICT_ID_BH_USER);
    BHEncode_Initialize(enc.get());
    BHCandPri_Initialize(cand.get(), enc.get(), reg, &option);
    BHCandAux_Initialize(aux.get(), enc.get());
    BHCandAsn_Initialize(asn.get(), enc.get(), reg);
  }
  void Add(BHBlock *b, u32 id) {
    // A null block leaves its id out of the registry, which is how the tests make a dictionary
    // missing.
    if (!b) return;
    // The descriptor holds a pointer and a size, not the bytes, so the BHBlock must outlive this
    // Lists. The tests declare their blocks first for that reason.
    _KQ_DICT_BLOCK d = {id, 0, b->Block()};
    KQDict_AddDict(reg, &d, 1);
  }
  // A new input, searched and generated as the kernel does.
  u16 Type(const std::string &keys, u16 current = 0) {
    // Each ASCII key becomes one UTF-16 unit, so "12'34" is five units, the segment mark included.
    const std::u16string k(keys.begin(), keys.end());
    // The search has to run before Generate, which is given no keys and works from the encoder
    // state cand was bound to. current is the number of leading segments already converted.
    BHEncode_Search(enc.get(), reinterpret_cast<const u16 *>(k.data()), (u16)k.size(), 0, current,
                    chosen.data(), (u8)chosen.size());
    // Set anew for each input, so a filter left by an earlier step does not carry over into the
    // new list.
    cand->nFilter = BH_FILTER_ALL;
    return BHCandPri_Generate(cand.get(), chosen.data(), (u8)chosen.size());
  }
  // Asks for up to n further items and returns how many were added; 0 means paging has nothing
  // more to give.
  u16 Prepare(u16 n) { return BHCandPri_Prepare(cand.get(), chosen.data(), (u8)chosen.size(), n); }
  // FilterCand takes no filter argument: it reads nFilter, so the field must be set before the
  // call.
  void Filter(u32 f) {
    cand->nFilter = f;
    BHCandPri_FilterCand(cand.get(), chosen.data(), (u8)chosen.size());
  }
  std::u16string Text(u16 i) {
    u16 out[BH_KEY_MAX];
    const u16 n = BHCandPri_GetItemPhrase(cand.get(), i, out, BH_KEY_MAX);
    return std::u16string(out, out + n);
  }
  std::vector<std::u16string> Texts() {
    std::vector<std::u16string> v;
    for (u16 i = 0; i < BHCandPri_GetItemTotal(cand.get()); i++) v.push_back(Text(i));
    return v;
  }
  std::vector<u32> Kinds() {
    std::vector<u32> v;
    for (u16 i = 0; i < BHCandPri_GetItemTotal(cand.get()); i++)
      v.push_back(BHCandPri_GetItem(cand.get(), i)->nKind);
    return v;
  }
  std::vector<_BH_CAND_ITEM> Items() {
    // A copy, so that a list can be compared with what filtering, paging or typing again makes of
    // it.
    return std::vector<_BH_CAND_ITEM>(cand->aMain, cand->aMain + cand->stMain.nCount);
  }
  int IndexOf(const std::u16string &t) {
    const auto v = Texts();
    auto it = std::find(v.begin(), v.end(), t);
    // -1 stands for a text not listed. Callers check it before casting the result to u16, where it
    // would become 0xFFFF.
    return it == v.end() ? -1 : (int)(it - v.begin());
  }
  std::vector<std::u16string> Associate(const std::u16string &committed) {
    const std::vector<u16> ids = HanIds(committed);
    BHCandAsn_Generate(asn.get(), ids.data(), (u16)ids.size());
    std::vector<std::u16string> v;
    for (u16 i = 0; i < BHCandAsn_GetItemTotal(asn.get()); i++) {
      u16 out[BH_KEY_MAX];
      // Gives only what follows the committed characters: after 中, the phrase 中国 yields 国.
      const u16 n = BHCandAsn_GetItemPhrase(asn.get(), i, out, BH_KEY_MAX);
      v.emplace_back(out, out + n);
    }
    return v;
  }
};

bool SameItems(const std::vector<_BH_CAND_ITEM> &a, const std::vector<_BH_CAND_ITEM> &b) {
  // The sizes are compared first because std::equal with a single end iterator would read past a
  // shorter b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto &x, const auto &y) {
           // A phrase id is a length and a slot within one dictionary, so the same id can occur in
           // both. nDictIndex tells them apart.
           return x.nPhraseId == y.nPhraseId && x.nKind == y.nKind && x.nDictIndex == y.nDictIndex &&
                  x.nGroup == y.nGroup && x.nEnd == y.nEnd && x.nExact == y.nExact && x.nWeight == y.nWeight;
         });
}

// Divides common from rare in these dictionaries: 十 at 50 and 才 at 80 get the common kinds, 丁 at 5
// and 土 at 3 the rare ones.
constexpr u32 kThreshold = 10;

// "12": 十 and 丁 are exactly these strokes, 古 支 才 土 begin with them.
std::unique_ptr<BHBlock> TwelveDict() {
  return BHSystemDict({{u"十", 50}, {u"丁", 5}, {u"古", 100}, {u"支", 90}, {u"才", 80}, {u"土", 3}},
                      kThreshold);
}

TEST(BHCandPri, TheExactCharacterComesFirstAndTwoCommonLongerOnesFollowIt) {
  auto sys = TwelveDict();
  Lists l(sys.get(), nullptr);
  EXPECT_EQ(l.Type("12"), 6);
  // Sorted by kind the list reads 十 丁 才 土; the two heaviest common
  // longer characters are kept aside and placed after the last exact one.
  const std::vector<std::u16string> want = {u"十", u"古", u"支", u"丁", u"才", u"土"};
  EXPECT_EQ(l.Texts(), want);
  // The early characters keep their kind when they are moved, so kinds do not ascend along the
  // finished list: 古 and 支 are partial, yet stand before the rare exact 丁.
  const std::vector<u32> kinds = {BH_KIND_EXACT,      BH_KIND_PARTIAL, BH_KIND_PARTIAL,
                                  BH_KIND_EXACT_RARE, BH_KIND_PARTIAL, BH_KIND_PARTIAL_RARE};
  EXPECT_EQ(l.Kinds(), kinds);
  // Even 古, which has more strokes than were typed, counts as whole, since the item uses up both
  // keys.
  for (u16 i = 0; i < 6; i++) EXPECT_EQ(BHCandPri_GetItemInfo(l.cand.get(), i), (u32)BH_CAND_INFO_WHOLE) << i;
  // Without an exact common character the early ones go before the first rare one.
  auto rare = BHSystemDict({{u"丁", 5}, {u"古", 100}, {u"土", 3}}, kThreshold);
  Lists r(rare.get(), nullptr);
  r.Type("12");
  // 古 is common but longer, 丁 exact but rare, 土 both longer and rare.
  EXPECT_EQ(r.Texts(), (std::vector<std::u16string>{u"古", u"丁", u"土"}));
}

TEST(BHCandPri, WithTwoSegmentsAnExactPairComesBeforeAnInexactOne) {
  // 古今 weighs ten times as much as 十人, so the expected order holds only if exactness outranks
  // weight.
  auto sys = BHSystemDict({{u"古今", 100}, {u"十人", 10}, {u"十", 50}, {u"古", 40}}, kThreshold);
  Lists l(sys.get(), nullptr);
  l.Type("12'34");
  // Phrases first; 十人 matches both segments exactly, 古今 only begins with them.
  ASSERT_EQ(l.Texts(), (std::vector<std::u16string>{u"十人", u"古今", u"十", u"古"}));
  // nExact counts the segments matched stroke for stroke: 十 is 12 and 人 is 34, which makes 2. 古
  // and 今 both go on after the typed strokes, which makes 0.
  EXPECT_EQ(BHCandPri_GetItem(l.cand.get(), 0)->nExact, 2);
  EXPECT_EQ(BHCandPri_GetItem(l.cand.get(), 1)->nExact, 0);
  EXPECT_EQ(BHCandPri_GetItemInfo(l.cand.get(), 0), (u32)BH_CAND_INFO_WHOLE);
  EXPECT_EQ(BHCandPri_GetItemInfo(l.cand.get(), 2), 0u) << "a character of segment 0 ends before the input";
  // Segment 0 converted: the list is segment 1's.
  l.Type("12'34", 1);
  // 人 is stored only as the second character of 十人, so no entry starts with 34 and the list is
  // empty.
  EXPECT_EQ(l.Texts(), std::vector<std::u16string>{});
}

TEST(BHCandPri, APhraseInBothDictionariesComesOnceFromTheUsersAndNeverAfterDeletion) {
  auto sys = BHSystemDict({{u"中国", 100}, {u"中", 60}, {u"中日", 50}}, kThreshold);
  auto user = BHUserDict(64 << 10);
  std::vector<u16> ids = HanIds(u"中国");
  // Inserted through the fixture's own view. The registry later gets the same memory, so the list
  // modules see the phrase.
  ASSERT_EQ(BHDict_Insert(&user->dict, ids.data(), 2, BH_DICT_GROUP_EVERY), BH_DICT_OK);
  Lists l(sys.get(), user.get());
  // 中 is 2512 and 日 is 2511, while 国 is longer and only begins with 2511. So 中日 has two exact
  // segments and 中国 one, despite its greater system weight.
  l.Type("2512'2511");
  const auto texts = l.Texts();
  ASSERT_EQ(std::count(texts.begin(), texts.end(), u"中国"), 1);
  // After 中日, whose characters both match exactly.
  const int at = l.IndexOf(u"中国");
  EXPECT_EQ(at, 1);
  EXPECT_EQ(BHCandPri_GetItem(l.cand.get(), (u16)at)->nDictIndex, (u32)BH_DICT_INDEX_USER);
  // The item names the user's copy, but the deletion must hold against both: were only that copy
  // removed, the system's 中国 would return with the next search.
  EXPECT_EQ(BHCandPri_DelItem(l.cand.get(), (u16)at), 1u);
  l.Type("2512'2511");
  EXPECT_EQ(l.IndexOf(u"中国"), -1) << "from neither dictionary";
  EXPECT_GE(l.IndexOf(u"中日"), 0);
  // Deleting by text reaches the system's phrases too.
  const std::u16string t = u"中日";
  EXPECT_EQ(BHCandPri_DelPhrase(l.cand.get(), reinterpret_cast<const u16 *>(t.data()), 2), 1u);
  l.Type("2512'2511");
  EXPECT_EQ(l.IndexOf(u"中日"), -1);
  EXPECT_EQ(l.Prepare(10), 0) << "paging offers neither";
}

// "1234" as one segment: 木 朩 are these strokes, 本 术 札 begin with them,
// five two-character phrases split it, 十八岁 begins with it.
std::unique_ptr<BHBlock> OneSegmentDict() {
  // 十 and 丁 are 12, and 人, 八 and 入 are 34, so each two-character phrase joins up to exactly 1234
  // without a segment mark.
  return BHSystemDict({{u"木", 60},
                       {u"朩", 2},
                       {u"本", 50},
                       {u"术", 40},
                       {u"札", 30},
                       {u"十人", 100},
                       {u"十八", 90},
                       {u"十入", 80},
                       {u"丁人", 70},
                       {u"丁八", 65},
                       {u"十八岁", 20}},
                      kThreshold);
}

TEST(BHCandPri, WithOneSegmentLeftFourWholeInputPhrasesSitAtFourAndTheTopItemAfterThem) {
  auto sys = OneSegmentDict();
  Lists l(sys.get(), nullptr);
  l.Type("1234");
  // The single characters alone would read 木 本 术 朩 札, with 本 and 术 as the early ones. The four
  // heaviest pairs (100, 90, 80, 70) go in at index 4, which puts the top item 十八岁 at 8 and pushes
  // 札 to 9.
  const std::vector<std::u16string> want = {u"木",   u"本",   u"术",   u"朩",     u"十人",
                                            u"十八", u"十入", u"丁人", u"十八岁", u"札"};
  EXPECT_EQ(l.Texts(), want);
  EXPECT_EQ(BHCandPri_GetItem(l.cand.get(), 8)->nKind, (u32)BH_KIND_TOP);
  // The fifth phrase comes with the next page, once.
  EXPECT_EQ(l.Prepare(5), 1);
  // The ten items held indexes 0 to 9, so the paged phrase is appended at 10 and nothing already
  // shown moves.
  EXPECT_EQ(l.Text(10), u"丁八");
  EXPECT_EQ(l.Prepare(5), 0);
  // With fewer than four items the phrases follow them.
  auto few = BHSystemDict({{u"木", 60}, {u"十人", 100}, {u"十八岁", 20}}, kThreshold);
  Lists f(few.get(), nullptr);
  f.Type("1234");
  EXPECT_EQ(f.Texts(), (std::vector<std::u16string>{u"木", u"十人", u"十八岁"}));
}

TEST(BHCandPri, FilterOneKeepsSingleCharactersAndZeroRestoresTheListItemForItem) {
  auto sys = OneSegmentDict();
  // paged is the number of items asked of Prepare before the list is recorded, so the filter is
  // also tried on a list that has grown.
  struct Case {
    const char *keys;
    u16 paged;
  } cases[] = {{"1234", 0}, {"1234", 3}, {"12'34", 0}, {"12'34", 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " paged " + std::to_string(c.paged));
    Lists l(sys.get(), nullptr);
    l.Type(c.keys);
    l.Prepare(c.paged);
    const auto before = l.Items();
    l.Filter(BH_FILTER_SINGLE);
    // The top byte of a phrase id is its length in characters: 1 << 24 is the first single
    // character, 2 << 24 the first pair.
    for (const _BH_CAND_ITEM &it : l.Items()) EXPECT_EQ(it.nPhraseId >> 24, 1u);
    EXPECT_EQ(l.Items().size(),
              (size_t)std::count_if(before.begin(), before.end(),
                                    [](const _BH_CAND_ITEM &it) { return it.nPhraseId >> 24 == 1; }));
    EXPECT_EQ(l.Prepare(5), 0) << "no paging under filter 1";
    l.Filter(BH_FILTER_ALL);
    // before includes the items paged in, so lifting the filter has to bring those back in their
    // places too.
    EXPECT_TRUE(SameItems(l.Items(), before));
    l.Filter(BH_FILTER_ALL);
    EXPECT_TRUE(SameItems(l.Items(), before)) << "filter 0 twice places nothing twice";
  }
}

TEST(BHCandPri, EitherDictionaryMayBeMissingAndUpdateFindsBothAgain) {
  auto sys = TwelveDict();
  auto user = BHUserDict(64 << 10);
  std::vector<u16> ids = HanIds(u"丅");
  ASSERT_EQ(BHDict_Insert(&user->dict, ids.data(), 1, BH_DICT_GROUP_EVERY), BH_DICT_OK);
  {
    // With neither dictionary registered, each call must return its empty result rather than fail.
    Lists none(nullptr, nullptr);
    EXPECT_EQ(none.Type("12"), 0);
    EXPECT_EQ(none.Prepare(4), 0);
    EXPECT_EQ(BHCandPri_InsertPhrase(none.cand.get(), ids.data(), 1, BH_DICT_GROUP_EVERY), 0u);
    EXPECT_EQ(none.Associate(u"中"), std::vector<std::u16string>{});
  }
  Lists l(nullptr, user.get());
  l.Type("12");
  EXPECT_EQ(l.Texts(), std::vector<std::u16string>{u"丅"});
  // Registering is only half of the change: UpdateDict must follow, and then a new search, because
  // the update empties the list.
  l.Add(sys.get(), KQ_DICT_ID_BH_SYSTEM);
  BHCandPri_UpdateDict(l.cand.get(), l.reg);
  EXPECT_EQ(BHCandPri_GetItemTotal(l.cand.get()), 0) << "the old list named the old images";
  l.Type("12");
  // Learned into an empty dictionary, 丅 weighs 0: a rare exact character,
  // before the system's rare one.
  EXPECT_EQ(l.Texts(), (std::vector<std::u16string>{u"十", u"古", u"支", u"丅", u"丁", u"才", u"土"}));
  EXPECT_EQ(BHCandPri_GetItem(l.cand.get(), 3)->nDictIndex, (u32)BH_DICT_INDEX_USER);
  // Removal follows the same order: the registry first, then UpdateDict, so that the next search
  // no longer uses the user's image.
  KQDict_DelDict(l.reg, KQ_DICT_ID_BH_USER);
  BHCandPri_UpdateDict(l.cand.get(), l.reg);
  l.Type("12");
  EXPECT_EQ(l.IndexOf(u"丅"), -1);
  EXPECT_EQ(BHCandPri_DelItem(l.cand.get(), 0), 0u) << "no user dictionary to list it in";
}

TEST(BHCandPri, IndexesOutOfRangeGiveNothing) {
  auto sys = TwelveDict();
  Lists l(sys.get(), nullptr);
  l.Type("12");
  u16 out[8] = {0};
  const u16 n = BHCandPri_GetItemTotal(l.cand.get());
  // n is the first index past the end and 0xFFFF the largest a u16 holds. Nothing was generated
  // for aux and asn, so for them any index is out of range.
  for (u16 i : {n, (u16)(n + 1), (u16)0xFFFF}) {
    EXPECT_EQ(BHCandPri_GetItem(l.cand.get(), i), nullptr);
    EXPECT_EQ(BHCandPri_GetItemPhrase(l.cand.get(), i, out, 8), 0);
    EXPECT_EQ(BHCandPri_GetItemInfo(l.cand.get(), i), 0u);
    EXPECT_EQ(BHCandPri_DelItem(l.cand.get(), i), 0u);
    EXPECT_EQ(BHCandAux_GetItem(l.aux.get(), i), nullptr);
    EXPECT_EQ(BHCandAsn_GetItemPhrase(l.asn.get(), i, out, 8), 0);
    EXPECT_EQ(BHCandAsn_GetPhraseData(l.asn.get(), i, 0, out, 8), 0);
  }
  EXPECT_EQ(BHCandPri_GetItemPhrase(l.cand.get(), 0, out, 0), 0);
  EXPECT_EQ(BHCandPri_GetItemByPhraseId(l.cand.get(), 1u << 24, 3, out, 8), 0);
  EXPECT_EQ(BHCandPri_GetPhraseLen(l.cand.get(), 0, 2u << 24), 0);
  // The length comes from the id's top byte, not from a lookup: this dictionary holds no
  // two-character phrase, yet the answer is 2. The index must still name a dictionary, as the 0
  // for index 0 shows.
  EXPECT_EQ(BHCandPri_GetPhraseLen(l.cand.get(), BH_DICT_INDEX_SYSTEM, 2u << 24), 2);
  BHCandPri_Reset(l.cand.get());
  EXPECT_EQ(BHCandPri_GetItemTotal(l.cand.get()), 0);
}

TEST(BHCandPri, LearningAndTheCacheReachTheUserDictionary) {
  auto sys = TwelveDict();
  auto user = BHUserDict(64 << 10);
  Lists l(sys.get(), user.get());
  const std::vector<u16> ids = HanIds(u"丁");
  EXPECT_EQ(BHCandPri_InsertPhrase(l.cand.get(), ids.data(), 1, BH_DICT_GROUP_EVERY), 1u);
  EXPECT_EQ(BHCandPri_InsertPhrase(l.cand.get(), ids.data(), 0, BH_DICT_GROUP_EVERY), 0u) << "bad input";
  l.Type("12");
  ASSERT_EQ(l.IndexOf(u"丁"), 3);
  EXPECT_EQ(BHCandPri_GetItem(l.cand.get(), 3)->nDictIndex, (u32)BH_DICT_INDEX_USER)
      << "the system's copy went";
  // Copies the value, since pCacheLength points into the block and the calls below change what it
  // points to.
  const u32 before = *user->dict.pCacheLength;
  BHCandPri_AddCachePhrase(l.cand.get(), ids.data(), 1);
  BHCandPri_ResetContext(l.cand.get());
  // Two entries were added: the id of 丁 and the mark that ends the sentence.
  ASSERT_EQ(*user->dict.pCacheLength, before + 2);
  EXPECT_EQ(user->dict.pCache[before], ids[0]);
  EXPECT_EQ(user->dict.pCache[before + 1], BH_DICT_SENTENCE_END);
}

TEST(BHCandAsn, AfterACommitTheUsersPhraseComesFirstAndEachTextOnce) {
  // After 中, the phrase 中国人 leaves 国人. The separate entry 国人 does not begin with 中, so it is not
  // what puts that text on the list.
  auto sys =
      BHSystemDict({{u"中国", 100}, {u"中间", 90}, {u"中国人", 80}, {u"中一", 5}, {u"国人", 50}}, kThreshold);
  auto user = BHUserDict(64 << 10);
  std::vector<u16> ids = HanIds(u"中国");
  ASSERT_EQ(BHDict_Insert(&user->dict, ids.data(), 2, BH_DICT_GROUP_EVERY), BH_DICT_OK);
  Lists l(sys.get(), user.get());
  // 一 has one stroke: 中一 is filed under 中's group + 25 alone.
  EXPECT_EQ(l.Associate(u"中"), (std::vector<std::u16string>{u"国", u"间", u"国人", u"一"}));
  // The system's 中国, though the heaviest phrase there, is the copy dropped as a duplicate.
  EXPECT_EQ(BHCandAsn_GetItem(l.asn.get(), 0)->nDictIndex, (u32)BH_DICT_INDEX_USER);
  EXPECT_EQ(BHCandAsn_GetItem(l.asn.get(), 1)->nDictIndex, (u32)BH_DICT_INDEX_SYSTEM);
  u16 out[8];
  // The third argument is how many leading characters to skip: 1 skips 中 of 中国人 and leaves two
  // ids. Skipping 2 of 中国 leaves none.
  EXPECT_EQ(BHCandAsn_GetPhraseData(l.asn.get(), 2, 1, out, 8), 2);
  EXPECT_EQ(kq_test::HanText(out, 2), u"国人");
  EXPECT_EQ(BHCandAsn_GetPhraseData(l.asn.get(), 0, 2, out, 8), 0) << "not longer than 2";
  EXPECT_EQ(BHCandAsn_GetItemPhrase(l.asn.get(), 2, out, 1), 1) << "cut at max";
  // Two committed characters: their own groups.
  EXPECT_EQ(l.Associate(u"中国"), std::vector<std::u16string>{u"人"});
  EXPECT_EQ(l.Associate(u"人"), std::vector<std::u16string>{});
  BHCandAsn_Reset(l.asn.get());
  EXPECT_EQ(BHCandAsn_GetItemTotal(l.asn.get()), 0);
}

TEST(BHCandAsn, TheGroupsOfOneCharacterCoverSecondCharactersOfOneStroke) {
  _BH_ENCODE_STATE *st = kq_test::BHState();
  const std::vector<u16> zhong = HanIds(u"中");
  u16 own[BH_GROUP_FIRST_LAYER];
  ASSERT_EQ(BHEncode_GetBihuaIdList(st, zhong.data(), 1, own, BH_GROUP_FIRST_LAYER), 1);
  u16 groups[BH_GROUP_TOTAL];
  const u16 n = _BHCandAsn_GetAsnBhGroupList(st, zhong.data(), 1, groups, BH_GROUP_TOTAL);
  EXPECT_EQ(n, 30) << "every first layer of a second character";
  // 一, 丨 and 乙 have a single stroke and 国 has several, so both sorts of second character are
  // looked for among the groups.
  for (const char16_t *second : {u"一", u"国", u"丨", u"乙"}) {
    std::vector<u16> pair = zhong;
    pair.push_back(HanIds(second)[0]);
    u16 g[4];
    ASSERT_GE(BHEncode_GetBihuaIdList(st, pair.data(), 2, g, 4), 1);
    EXPECT_NE(std::find(groups, groups + n, g[0]), groups + n) << (char)second[0];
  }
  EXPECT_EQ(_BHCandAsn_GetAsnBhGroupList(st, zhong.data(), 1, groups, 0), 0);
  // A smaller max cuts the list short instead of failing. These calls write into groups again, so
  // they come after the loop that searches it.
  EXPECT_EQ(_BHCandAsn_GetAsnBhGroupList(st, zhong.data(), 1, groups, 3), 3);
}

TEST(BHCandAux, AComponentThatCoversItsSegmentSwitchesToTheLargerOnes) {
  auto sys = TwelveDict();
  Lists l(sys.get(), nullptr);
  // 251 is 口 in full, so that component can cover the whole segment.
  l.Type("251");
  const u16 n = BHCandAux_Generate(l.aux.get(), 0, nullptr);
  ASSERT_GT(n, 0);
  EXPECT_LE(n, BH_RADICAL_REPORTED);
  int kou = -1;
  for (u16 i = 0; i < n; i++) {
    u16 c = 0;
    EXPECT_EQ(BHCandAux_GetItemPhrase(l.aux.get(), i, &c, 1), 1);
    if (c == u'口') kou = i;
  }
  ASSERT_GE(kou, 0);
  // Copied because the key range is changed below and the item is passed back to Generate, which
  // makes a new list.
  _BH_COMPONENT_ITEM chosen = *BHCandAux_GetItem(l.aux.get(), (u16)kou);
  u16 c = 0;
  EXPECT_EQ(BHCandAux_GetItemPhrase(l.aux.get(), 0, &c, 0), 0);
  // Covering all three strokes: the components built on 口.
  chosen.nKeyFirst = 0;
  // The range is half open: 0 to 3 takes in all of 251, while an end of 2 leaves the last stroke
  // uncovered.
  chosen.nKeyEnd = 3;
  const u16 m = BHCandAux_Generate(l.aux.get(), 0, &chosen);
  ASSERT_GT(m, 0);
  const u16 *larger = BHEncode_GetRadicalRadicalPtr(l.enc.get(), chosen.nRadicalId);
  const u16 total = BHEncode_GetRadicalRadicalTotal(l.enc.get(), chosen.nRadicalId);
  for (u16 i = 0; i < m; i++)
    EXPECT_NE(std::find(larger, larger + total, BHCandAux_GetItem(l.aux.get(), i)->nRadicalId),
              larger + total);
  // Not covering it: the segment's own list again.
  chosen.nKeyEnd = 2;
  EXPECT_EQ(BHCandAux_Generate(l.aux.get(), 0, &chosen), n);
  BHCandAux_Reset(l.aux.get());
  EXPECT_EQ(BHCandAux_GetItemTotal(l.aux.get()), 0);
}

// ---- The generated dictionary ----

struct Generated {
  // Null when the file cannot be read, so each test asserts it before use. BHReadDict does not
  // open the dictionary, which is enough here because Lists passes on only the block.
  std::unique_ptr<BHBlock> sys = kq_test::BHReadDict(KQ_STROKE_DICT_FILE);
};

// Decodes UTF-8 into one UTF-16 unit per character, so the input must stay within U+FFFF. 中 is E4
// B8 AD: the lead byte gives 4, the next makes it 0x138, the last 0x4E2D.
std::u16string FromUtf8(const std::string &s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    // Plain char may be signed, and a lead byte such as 0xE4 would then be negative and pass for
    // ASCII below.
    const unsigned char c = (unsigned char)s[i];
    char32_t cp;
    int n;
    if (c < 0x80)
      cp = c, n = 1;
    else if (c < 0xE0)
      cp = c & 0x1F, n = 2;
    else if (c < 0xF0)
      cp = c & 0x0F, n = 3;
    else
      cp = c & 0x07, n = 4;
    // The second bound stops at the end of the string when the last sequence is incomplete.
    for (int k = 1; k < n && i + k < s.size(); k++) cp = cp << 6 | ((unsigned char)s[i + k] & 0x3F);
    out += (char16_t)cp;
    i += n;
  }
  return out;
}

TEST(BHCandGenerated, EveryHeavyCharacterTypedInFullTakesItsExpectedRank) {
  Generated g;
  ASSERT_TRUE(g.sys) << KQ_STROKE_DICT_FILE;
  // Left empty, so the ranks depend on the system dictionary alone while both are registered.
  auto user = BHUserDict(256 << 10);
  Lists l(g.sys.get(), user.get());
  std::ifstream f(KQ_STROKE_RANKS_FILE);
  ASSERT_TRUE(f) << KQ_STROKE_RANKS_FILE;
  std::string line;
  std::vector<u32> ranks;
  u32 pushed = 0, mismatched = 0;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    // A line holds the character, its keys and its expected rank, separated by tabs.
    std::istringstream in(line);
    std::string ch, keys, rank;
    std::getline(in, ch, '\t');
    std::getline(in, keys, '\t');
    std::getline(in, rank, '\t');
    const std::u16string c = FromUtf8(ch);
    ASSERT_EQ(c.size(), 1u) << line;
    l.Type(keys);
    // Its place among the single characters, and in the whole list.
    u32 single = 0, at = 0;
    bool found = false;
    for (u16 i = 0; i < BHCandPri_GetItemTotal(l.cand.get()) && !found; i++) {
      const _BH_CAND_ITEM *it = BHCandPri_GetItem(l.cand.get(), i);
      if (it->nPhraseId >> 24 != 1) continue;
      // Counted before the comparison, so ranks start at 1. Phrases were skipped above and do not
      // affect the rank.
      single++;
      if (l.Text(i) == c) found = true, at = i;
    }
    const u32 want = (u32)std::stoul(rank);
    if (!found || single != want) {
      // All mismatches are counted, but only the first 20 are reported in detail, to keep the
      // output readable.
      if (++mismatched <= 20)
        ADD_FAILURE() << ch << " " << keys << ": expected rank " << want << ", got "
                      << (found ? std::to_string(single) : "none");
      continue;
    }
    ranks.push_back(single);
    // at starts at 0 and single at 1, so they differ by more than one only if phrases stand before
    // the character. A fifth single character at index 9 gives 10 > 5 and counts.
    pushed += at + 1 > single;
  }
  EXPECT_EQ(mismatched, 0u);
  // Only matching lines were recorded, so this also fixes the number of entries in the file. It
  // must be an ASSERT: the figures below divide by the size and index the sorted copy.
  ASSERT_EQ(ranks.size(), 3000u);
  std::vector<u32> sorted = ranks;
  std::sort(sorted.begin(), sorted.end());
  const auto first = std::count(ranks.begin(), ranks.end(), 1u);
  const auto five = std::count_if(ranks.begin(), ranks.end(), [](u32 r) { return r <= 5; });
  printf(
      "ranks of %zu characters: %.1f %% first, %.1f %% within five, median %u, worst %u; "
      "pushed down by phrases or the top item: %u\n",
      ranks.size(), 100.0 * first / ranks.size(), 100.0 * five / ranks.size(), sorted[sorted.size() / 2],
      sorted.back(), pushed);
}

TEST(BHCandGenerated, ShortAndWildcardInputStaysWithinItsCaps) {
  Generated g;
  ASSERT_TRUE(g.sys) << KQ_STROKE_DICT_FILE;
  // Seeded from the system dictionary, so the same texts are in both and the check for repeated
  // texts has something to catch.
  auto user = BHUserDict(256 << 10, g.sys.get(), 2000);
  Lists l(g.sys.get(), user.get());
  // wildcard marks input made up of 6 alone. 2512'6 contains one too but is not held to the
  // wildcard cap.
  struct Case {
    const char *keys;
    u32 wildcard;
  } cases[] = {{"1", 0}, {"3", 0}, {"6", 1}, {"66", 1}, {"25", 0}, {"2512'2511", 0}, {"2512'6", 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keys);
    l.Type(c.keys);
    const auto items = l.Items();
    ASSERT_FALSE(items.empty());
    // Relies on the order of the kinds: the exact ones are numbered below BH_KIND_PARTIAL.
    const auto partial = std::count_if(items.begin(), items.end(),
                                       [](const _BH_CAND_ITEM &it) { return it.nKind >= BH_KIND_PARTIAL; });
    EXPECT_LE(partial, BH_CAND_PARTIAL_MAX);
    if (c.wildcard) {
      EXPECT_LE(items.size(), (size_t)BH_CAND_WILDCARD_MAX);
      EXPECT_EQ(l.Prepare(20), 0) << "no paging over every pair";
    }
    // No text twice, and the same list on every run.
    std::vector<std::u16string> texts = l.Texts();
    // adjacent_find sees only neighbours, so equal texts have to be sorted together first.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(std::adjacent_find(texts.begin(), texts.end()), texts.end());
    l.Type(c.keys);
    EXPECT_TRUE(SameItems(l.Items(), items));
  }
  // Paging a one-segment input runs dry without repeating anything.
  l.Type("25112141");
  u16 total = BHCandPri_GetItemTotal(l.cand.get());
  // Ends when Prepare adds nothing. The limit of 200 pages keeps the test finite even if paging
  // never ran dry.
  for (int page = 0; page < 200 && l.Prepare(8); page++) {
  }
  EXPECT_GE(BHCandPri_GetItemTotal(l.cand.get()), total);
  std::vector<std::u16string> texts = l.Texts();
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(std::adjacent_find(texts.begin(), texts.end()), texts.end());
}

TEST(BHCandGenerated, AssociationAfterAFrequentCharacter) {
  Generated g;
  ASSERT_TRUE(g.sys) << KQ_STROKE_DICT_FILE;
  Lists l(g.sys.get(), nullptr);
  const auto after = l.Associate(u"中");
  EXPECT_EQ(after.size(), (size_t)BH_ASN_MAX);
  EXPECT_NE(std::find(after.begin(), after.end(), u"国"), after.end());
  // Weights may only fall or stay level along the list. This can be asked because no user
  // dictionary is present, whose phrases would come first.
  for (size_t i = 1; i < after.size(); i++)
    EXPECT_GE(BHCandAsn_GetItem(l.asn.get(), (u16)(i - 1))->nWeight,
              BHCandAsn_GetItem(l.asn.get(), (u16)i)->nWeight);
}

}  // namespace
