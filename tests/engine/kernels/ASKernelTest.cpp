// Association kernel over small images made with the container's builders:
// caller memory, the punctuation table, each source with its quota and
// length rule, the order of the list, the admission test and the limits.
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "../PYSearchFixture.h"
#include "ASKernel.h"
#include "KernelBlock.h"

namespace {

using kq_test::KernelBlock;
using kq_test::OutBuffer;
using kq_test::Utf8;
using pyfix::Entry;

// Eighty characters with one of their readings: distinct continuations.
const struct {
  const char16_t *text;
  const char *pinyin;
} kChars[] = {
    {u"人", "ren"},  {u"事", "shi"},   {u"年", "nian"},   {u"天", "tian"},  {u"东", "dong"}, {u"西", "xi"},
    {u"山", "shan"}, {u"水", "shui"},  {u"花", "hua"},    {u"草", "cao"},   {u"木", "mu"},   {u"火", "huo"},
    {u"土", "tu"},   {u"金", "jin"},   {u"石", "shi"},    {u"风", "feng"},  {u"云", "yun"},  {u"雨", "yu"},
    {u"雪", "xue"},  {u"月", "yue"},   {u"日", "ri"},     {u"星", "xing"},  {u"书", "shu"},  {u"笔", "bi"},
    {u"纸", "zhi"},  {u"刀", "dao"},   {u"车", "che"},    {u"船", "chuan"}, {u"马", "ma"},   {u"牛", "niu"},
    {u"羊", "yang"}, {u"猪", "zhu"},   {u"狗", "gou"},    {u"猫", "mao"},   {u"鸟", "niao"}, {u"鱼", "yu"},
    {u"虫", "chong"}, {u"米", "mi"},   {u"面", "mian"},   {u"菜", "cai"},   {u"肉", "rou"},  {u"蛋", "dan"},
    {u"茶", "cha"},  {u"酒", "jiu"},   {u"衣", "yi"},     {u"帽", "mao"},   {u"鞋", "xie"},  {u"门", "men"},
    {u"窗", "chuang"}, {u"桌", "zhuo"}, {u"椅", "yi"},    {u"床", "chuang"}, {u"灯", "deng"}, {u"钱", "qian"},
    {u"信", "xin"},  {u"歌", "ge"},    {u"画", "hua"},    {u"球", "qiu"},   {u"票", "piao"}, {u"药", "yao"},
    {u"糖", "tang"}, {u"盐", "yan"},   {u"油", "you"},    {u"瓜", "gua"},   {u"豆", "dou"},  {u"果", "guo"},
    {u"叶", "ye"},   {u"根", "gen"},   {u"枝", "zhi"},    {u"城", "cheng"}, {u"村", "cun"},  {u"街", "jie"},
    {u"路", "lu"},   {u"桥", "qiao"},  {u"河", "he"},     {u"湖", "hu"},    {u"海", "hai"},  {u"岛", "dao"},
    {u"田", "tian"}, {u"井", "jing"},
};

// A spelling that outlives the test: Entry keeps a pointer to it.
const char *Keep(const std::string &s) {
  static std::deque<std::string> kept;
  kept.push_back(s);
  return kept.back().c_str();
}

// n completions of 一些 from character `first` on, best value first.
std::vector<Entry> Completions(size_t first, size_t n, u32 top = 1000) {
  std::vector<Entry> out;
  for (size_t i = 0; i < n; i++)
    out.push_back({std::u16string(u"一些") + kChars[first + i].text, Keep(std::string("yi'xie'") + kChars[first + i].pinyin),
                   (u32)(top - i)});
  return out;
}

struct Item {
  std::u16string text;
  u32 info;
};

// Dictionaries built with the fixture, a registry over them and a kernel.
struct Kernel {
  pyfix::Engine dicts;
  std::vector<u64> reg;
  _KQ_DICT_REGISTRY *registry = nullptr;
  KernelBlock block{ASKernel_GetInstanceSize()};
  _AS_KERNEL *k = nullptr;

  void Start(u32 noDict = 0) {
    u32 size = KQDict_GetInstanceSize(0);
    reg.assign(size / 8 + 1, 0);
    registry = KQDict_Initialize(reg.data(), size, 0);
    ASSERT_NE(registry, nullptr);
    if (!dicts.blocks.empty()) {
      ASSERT_EQ(KQDict_AddDict(registry, dicts.blocks.data(), (u16)dicts.blocks.size()), 1u);
    }
    k = ASKernel_Initialize(block.data(), (u32)block.size, noDict, registry);
    ASSERT_NE(k, nullptr);
  }
  // The state of the first registered dictionary of an id.
  _PY_DICT_STATE *State(u32 id) {
    _KQ_DICT_ITEM *item = KQDict_FindDictInfoPtr(registry, id);
    return item ? (_PY_DICT_STATE *)item->pState : nullptr;
  }
  std::vector<Item> Search(const std::u16string &text, const char *pinyin) {
    std::vector<u16> ids = pyfix::Ids(text, pinyin);
    return SearchIds(ids);
  }
  std::vector<Item> SearchIds(const std::vector<u16> &ids) {
    u16 n = ASKernel_Search(k, ids.data(), (u32)ids.size());
    EXPECT_EQ(n, ASKernel_GetItemTotal(k));
    std::vector<Item> out;
    for (u16 i = 0; i < n; i++) {
      u16 buf[128];
      u8 len = ASKernel_GetItemPhrase(k, i, buf, 128);
      out.push_back({std::u16string(buf, buf + len), ASKernel_GetItemInfo(k, i)});
    }
    EXPECT_TRUE(block.GuardIntact());
    return out;
  }
};

std::string Show(const std::vector<Item> &items) {
  std::string out;
  for (auto &a : items) out += Utf8(a.text) + (a.info ? "/" + std::to_string(a.info) : "") + " ";
  return out;
}

std::vector<std::u16string> Texts(const std::vector<Item> &items) {
  std::vector<std::u16string> out;
  for (auto &a : items) out.push_back(a.text);
  return out;
}

// ---- Caller memory and the table ----

TEST(ASKernel, InitializesInExactlyItsSize) {
  const u32 size = ASKernel_GetInstanceSize();
  EXPECT_EQ(size, 824u);
  KernelBlock block(size);
  EXPECT_EQ(ASKernel_Initialize(nullptr, size, 0, nullptr), nullptr);
  EXPECT_EQ(ASKernel_Initialize(block.data(), size - 1, 0, nullptr), nullptr) << "one byte short";
  _AS_KERNEL *k = ASKernel_Initialize(block.data(), size, 0, nullptr);
  ASSERT_NE(k, nullptr);
  EXPECT_TRUE(block.GuardIntact());
  EXPECT_EQ(ASKernel_UpdateDict(k), 1u);
  ASKernel_SetOption(k, nullptr);
  std::vector<u16> word = pyfix::Ids(u"一些", "yi'xie");
  EXPECT_EQ(ASKernel_Search(k, word.data(), 2), 2u);
  ASKernel_Reset(k);
  EXPECT_EQ(ASKernel_GetItemTotal(k), 0u);
  EXPECT_TRUE(block.GuardIntact());
}

TEST(ASKernel, GettersAreSafeForAnyIndex) {
  Kernel t;
  t.dicts.User(Completions(0, 3));
  t.Start();
  ASSERT_EQ(t.Search(u"一些", "yi'xie").size(), 5u);
  for (u16 i : kq_test::kIndexes) {
    if (i < 5) continue;
    SCOPED_TRACE(i);
    OutBuffer out;
    EXPECT_EQ(ASKernel_GetItemData(t.k, i, out.units, 64), 0u);
    EXPECT_EQ(ASKernel_GetItemData(t.k, i, nullptr, 64), 0u);
    EXPECT_EQ(ASKernel_GetItemPhrase(t.k, i, out.units, 64), 0u);
    EXPECT_TRUE(out.Untouched());
    EXPECT_EQ(ASKernel_GetItemInfo(t.k, i), 0u);
  }
  // A completion's continuation is what it adds; a mark has none; a short
  // buffer cuts, a null buffer asks for the length.
  u16 buf[8];
  EXPECT_EQ(ASKernel_GetItemData(t.k, 0, nullptr, 0), 1u);
  EXPECT_EQ(ASKernel_GetItemData(t.k, 0, buf, 8), 1u);
  EXPECT_EQ(buf[0], pyfix::Ids(u"人", "ren")[0]);
  EXPECT_EQ(ASKernel_GetItemInfo(t.k, 2), AS_ITEM_INFO_PUNCT);
  EXPECT_EQ(ASKernel_GetItemData(t.k, 2, buf, 8), 0u);
  EXPECT_EQ(ASKernel_GetItemPhrase(t.k, 2, buf, 0), 0u);
  EXPECT_EQ(ASKernel_GetItemPhrase(t.k, 2, nullptr, 8), 0u);
}

// The generated table: what the lookup relies on, and the rows the tests
// and users rely on.
TEST(ASKernel, PunctuationTableInvariants) {
  const _AS_SYM_BIGRAM_DATA *t = KQ_GetSymBigramData();
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->pWords && t->pMarks && t->pMarkLists && t->pItems);
  const u16 marks[AS_SYM_MARK_COUNT] = {0x3002, 0xFF01, 0xFF1A, 0xFF0C, 0xFF1F};
  for (u32 i = 0; i < AS_SYM_MARK_COUNT; i++) EXPECT_EQ(t->pMarks[i], marks[i]) << i;
  EXPECT_GE(t->nCount, 900u);
  EXPECT_LE(t->nCount, 1200u);
  std::u16string prev;
  u32 lengths[5] = {};
  for (u32 i = 0; i < t->nCount; i++) {
    const _AS_SYM_BIGRAM_ITEM &row = t->pItems[i];
    std::u16string w(reinterpret_cast<const char16_t *>(t->pWords + row.nWord));
    SCOPED_TRACE(Utf8(w));
    ASSERT_GE(w.size(), 1u);
    ASSERT_LE(w.size(), 4u);
    lengths[w.size()]++;
    if (i) {
      EXPECT_LT(prev, w) << "sorted by code units, no word twice";
    }
    if (i) {
      EXPECT_GT(row.nWord, t->pItems[i - 1].nWord);
    }
    EXPECT_TRUE(row.nMarkCount == 1 || row.nMarkCount == 2);
    EXPECT_EQ(row.nReserved, 0u);
    EXPECT_LT(row.nMarks, 64u);
    for (u32 j = 0; j < row.nMarkCount; j++) EXPECT_LT(t->pMarkLists[row.nMarks + j], AS_SYM_MARK_COUNT);
    if (row.nMarkCount == 2) {
      EXPECT_NE(t->pMarkLists[row.nMarks], t->pMarkLists[row.nMarks + 1]);
    }
    prev = w;
  }
  for (u32 n = 1; n <= 4; n++) EXPECT_GT(lengths[n], 0u) << n;

  // The quoted rows, through the kernel with no dictionary.
  Kernel k;
  k.Start(1);
  const struct {
    const char16_t *word;
    const char *pinyin;
    const char16_t *marks;
  } rows[] = {{u"一", "yi", u"，"}, {u"一些", "yi'xie", u"，。"}, {u"不", "bu", u"，！"}, {u"一声", "yi'sheng", u"，："}};
  for (auto &r : rows) {
    SCOPED_TRACE(r.pinyin);
    std::vector<Item> items = k.Search(r.word, r.pinyin);
    std::u16string got;
    for (auto &it : items) {
      EXPECT_EQ(it.info, AS_ITEM_INFO_PUNCT);
      got += it.text;
    }
    EXPECT_EQ(Utf8(got), Utf8(r.marks));
  }
}

// ---- Marks ----

TEST(ASKernel, MarksFollowTheLongestSuffixUpToTwo) {
  Kernel t;
  t.Start(1);  // no dictionary at all
  const struct {
    const char16_t *word;
    const char *pinyin;
    const char16_t *marks;
  } cases[] = {
      {u"一些", "yi'xie", u"，。"},
      {u"买一些", "mai'yi'xie", u"，。"},        // no row: the suffix 一些
      {u"我们去买一些", "wo'men'qu'mai'yi'xie", u"，。"},  // only the last four count
      {u"好吧", "hao'ba", u"。！"},             // its own row; 吧's ！？ would be a third
      {u"走吧", "zou'ba", u"！？"},
      {u"他们", "ta'men", u""},                 // no row for any suffix
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.pinyin);
    std::vector<Item> items = t.Search(c.word, c.pinyin);
    std::u16string got;
    for (auto &it : items) got += it.text;
    EXPECT_EQ(Utf8(got), Utf8(c.marks));
  }
}

TEST(ASKernel, NineIdsGiveNoItems) {
  Kernel t;
  t.Start(1);
  std::vector<u16> word = pyfix::Ids(u"今天我们去超市买一些", "jin'tian'wo'men'qu'chao'shi'mai'yi'xie");
  EXPECT_EQ(ASKernel_Search(t.k, word.data() + 1, 9), 0u);
  EXPECT_EQ(ASKernel_Search(t.k, word.data() + 2, 8), 2u);
  EXPECT_EQ(ASKernel_Search(t.k, word.data(), 0), 0u);
  EXPECT_EQ(ASKernel_Search(t.k, nullptr, 2), 0u);
  EXPECT_EQ(ASKernel_GetItemTotal(t.k), 0u);
}

// ---- Sources, quotas and order ----

// Sixteen items from each dictionary; the marks behind the first two
// others; the user's items, then the core's, then the base's successors.
TEST(ASKernel, EachSourceStopsAtSixteen) {
  Kernel t;
  std::vector<Entry> base = {{u"一些", "yi'xie", 100}};
  std::vector<pyfix::Pair> pairs;
  for (size_t i = 0; i < 20; i++)
    base.push_back({std::u16string(kChars[60 + i].text) + u"子", Keep(std::string(kChars[60 + i].pinyin) + "'zi"),
                    (u32)(200 + i)});
  t.dicts.Base(base);
  for (size_t i = 1; i < base.size(); i++)
    pairs.push_back({u"一些", "yi'xie", base[i].text.c_str(), base[i].pinyin, (u16)(100 + i)});
  t.dicts.Bigram(pairs);
  t.dicts.Core(Completions(20, 20));
  t.dicts.User(Completions(0, 20));
  t.Start();
  std::vector<Item> items = t.Search(u"一些", "yi'xie");
  SCOPED_TRACE(Show(items));
  ASSERT_EQ(items.size(), 2u + 16 * 3);
  std::vector<std::u16string> want = {kChars[0].text, kChars[1].text, u"，", u"。"};
  for (size_t i = 2; i < 16; i++) want.push_back(kChars[i].text);         // user, by weight
  for (size_t i = 20; i < 36; i++) want.push_back(kChars[i].text);        // core, by frequency
  for (size_t i = 0; i < 16; i++) want.push_back(base[1 + i].text);       // base, stored order
  EXPECT_EQ(Texts(items), want);
}

// With fewer than two other items the marks come last.
TEST(ASKernel, MarksComeLastBehindFewerThanTwoItems) {
  Kernel t;
  t.dicts.User(Completions(0, 1));
  t.Start();
  std::vector<Item> items = t.Search(u"一些", "yi'xie");
  EXPECT_EQ(Show(items), "人 ，/1 。/1 ");
}

// Two user and two core dictionaries fill the list: it stops at 64 and
// every later search adds nothing.
TEST(ASKernel, SixtyFourItemsStopEveryLaterSearch) {
  Kernel t;
  t.dicts.Base({{u"一些", "yi'xie", 100}, {u"井子", "jing'zi", 200}});
  t.dicts.Bigram({{u"一些", "yi'xie", u"井子", "jing'zi", 10}});
  t.dicts.User(Completions(0, 20));
  t.dicts.User(Completions(20, 20));
  t.dicts.Core(Completions(40, 20));
  t.dicts.Core(Completions(60, 19));
  t.dicts.Category(KQ_DICT_ID_CONTACTS, {{u"一些", "yi'xie", 5}}, KQ_DICT_ID_CONTACTS);
  t.Start();
  std::vector<Item> items = t.Search(u"一些", "yi'xie");
  SCOPED_TRACE(Show(items));
  ASSERT_EQ(items.size(), 64u);
  EXPECT_EQ(items[0].info, AS_ITEM_INFO_CONTACT);
  EXPECT_EQ(items[63].text, kChars[60 + 12].text) << "the second core stops at its 13th";
  for (auto &it : items) EXPECT_NE(it.text, u"井子");
}

// Stored values of 0 end a completion search; the best completion refused
// by the admission test does not stop the search, nor loop it.
TEST(ASKernel, CompletionsEndAtZeroAndGoOnPastRefusals) {
  Kernel t;
  t.dicts.Core({{u"一些人", "yi'xie'ren", 9}, {u"一些年", "yi'xie'nian", 4}, {u"一些天", "yi'xie'tian", 0}});
  t.dicts.User({{u"一些人", "yi'xie'ren", 9},
                {u"一些事", "yi'xie'shi", 5},
                {u"一些山", "yi'xie'shan", 7},
                {u"一些水", "yi'xie'shui", 0}});
  t.Start();
  _PY_DICT_STATE *user = t.State(KQ_DICT_ID_PY_USER);
  std::vector<u16> deleted = pyfix::Ids(u"一些山", "yi'xie'shan");
  ASSERT_EQ(PYDict_DeleteByEncodeString(user, deleted.data(), 3), PY_DICT_OK);
  // 人 from the user; 山 deleted; 事; 水 (0) ends the user's search; the
  // core's 人 repeats the user's, 年 follows, 天 (0) ends it.
  EXPECT_EQ(Show(t.Search(u"一些", "yi'xie")), "人 事 ，/1 。/1 年 ");
}

// Equal values: the user's shorter phrase first, the core's earlier group
// (by the lead letter of the second character) first.
TEST(ASKernel, TiesGoToTheShorterPhraseAndTheEarlierGroup) {
  Kernel t;
  t.dicts.User({{u"一些人们", "yi'xie'ren'men", 50}, {u"一些人", "yi'xie'ren", 50}});
  t.dicts.Core({{u"一个", "yi'ge", 40}, {u"一般", "yi'ban", 40}, {u"一下", "yi'xia", 60}});
  t.Start();
  EXPECT_EQ(Show(t.Search(u"一些", "yi'xie")), "人 人们 ，/1 。/1 ");
  EXPECT_EQ(Show(t.Search(u"一", "yi")), "些人 些人们 ，/1 下 般 个 ");
}

// The length rules by committed length, for following phrases and for
// what a completion adds; letter phrases pass whatever their length.
TEST(ASKernel, LengthRulesFollowTheCommittedLength) {
  const std::u16string chain = u"甲乙丙丁戊己庚辛壬";
  const char *chainPinyin[] = {"jia", "yi", "bing", "ding", "wu", "ji", "geng", "xin", "ren"};
  const std::u16string word = u"一二三四";
  const char *wordPinyin[] = {"yi", "er", "san", "si"};
  auto pinyinOf = [](const char *const *p, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; i++) s += (i ? "'" : "") + std::string(p[i]);
    return s;
  };
  Kernel t;
  std::vector<Entry> base;
  for (size_t n = 1; n <= 4; n++) {
    base.push_back({word.substr(0, n), Keep(pinyinOf(wordPinyin, n)), 100});
  }
  for (size_t n = 1; n <= 9; n++) {
    base.push_back({chain.substr(0, n), Keep(pinyinOf(chainPinyin, n)), 200});
  }
  base.push_back({u"abcdefghij", "a'b'c'd'e'f'g'h'i'j", 300});
  t.dicts.Base(base);
  std::vector<pyfix::Pair> pairs;
  for (size_t n = 0; n < 4; n++)
    for (size_t m = 4; m < base.size(); m++)
      pairs.push_back({base[n].text.c_str(), base[n].pinyin, base[m].text.c_str(), base[m].pinyin, 10});
  t.dicts.Bigram(pairs);
  // Completions of 一 adding 1 to 8 characters.
  std::vector<Entry> user;
  for (size_t n = 1; n <= 8; n++) {
    user.push_back({u"一" + chain.substr(0, n), Keep("yi'" + pinyinOf(chainPinyin, n)), (u32)(100 - n)});
  }
  t.dicts.User(user);
  t.Start();
  const struct {
    size_t committed;
    size_t longest;  // following phrase or added part
  } cases[] = {{1, 3}, {2, 4}, {3, 6}, {4, 8}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.committed);
    std::vector<Item> items = t.Search(base[c.committed - 1].text, base[c.committed - 1].pinyin);
    std::set<size_t> following;
    bool letters = false;
    for (auto &it : items) {
      if (it.text == u"abcdefghij") letters = true;
      if (it.text.size() && it.text[0] == chain[0]) following.insert(it.text.size());
    }
    std::set<size_t> want;
    for (size_t n = 1; n <= c.longest; n++) want.insert(n);
    EXPECT_EQ(following, want) << Show(items);
    EXPECT_TRUE(letters);
  }
}

// Letters match whatever their case; after a letter word no completion goes
// on with Latin letters, digits or full-width forms, while the base's
// following phrases still come.
TEST(ASKernel, LetterWordsMatchWithoutCase) {
  Kernel t;
  t.dicts.Base({{u"ab", "a'b", 100}, {u"cd", "c'd", 200}, {u"型号", "xing'hao", 300}});
  t.dicts.Bigram({{u"ab", "a'b", u"cd", "c'd", 10}, {u"ab", "a'b", u"型号", "xing'hao", 20}});
  t.dicts.User({{u"AB型", "a'b'xing", 30},
                {u"ABC", "a'b'c", 20},
                {u"AB12", "a'b'1'2", 25},
                {u"AB１", "a'b'1", 15},
                {u"ab血", "a'b'xue", 10}});
  t.Start();
  for (const char16_t *typed : {u"ab", u"AB", u"Ab", u"ＡＢ"}) {
    SCOPED_TRACE(Utf8(typed));
    std::vector<u16> ids;
    for (const char16_t *c = typed; *c; c++) ids.push_back(PYEncode_GetDefEncodeId(pyfix::Enc(), *c));
    EXPECT_EQ(Show(t.SearchIds(ids)), "型 血 cd 型号 ");
  }
}

// A contact equal to the word is one item; it goes when the registry drops
// the contacts dictionary and the kernel binds again.
TEST(ASKernel, ContactsFollowTheRegistry) {
  Kernel t;
  t.dicts.Category(KQ_DICT_ID_CONTACTS, {{u"张伟", "zhang'wei", 5}}, KQ_DICT_ID_CONTACTS);
  t.Start();
  EXPECT_EQ(Show(t.Search(u"张伟", "zhang'wei")), "张伟/2 ");
  u16 buf[8];
  EXPECT_EQ(ASKernel_GetItemData(t.k, 0, buf, 8), 2u);
  EXPECT_EQ(KQDict_DelDict(t.registry, KQ_DICT_ID_CONTACTS), 1u);
  EXPECT_EQ(ASKernel_UpdateDict(t.k), 1u);
  EXPECT_EQ(ASKernel_GetItemTotal(t.k), 0u) << "items of the old binding are dropped";
  EXPECT_EQ(Show(t.Search(u"张伟", "zhang'wei")), "");
  // With the no-dictionary flag nothing is bound at all.
  Kernel none;
  none.dicts.Category(KQ_DICT_ID_CONTACTS, {{u"张伟", "zhang'wei", 5}}, KQ_DICT_ID_CONTACTS);
  none.Start(1);
  EXPECT_EQ(Show(none.Search(u"张伟", "zhang'wei")), "");
}

// The user's stored pairs come before its completions, most used first.
TEST(ASKernel, UserPairsComeFirst) {
  Kernel t;
  t.dicts.User({{u"一些", "yi'xie", 50},
                {u"东西", "dong'xi", 40},
                {u"朋友", "peng'you", 30},
                {u"一些人", "yi'xie'ren", 90}});
  t.Start();
  _PY_DICT_STATE *user = t.State(KQ_DICT_ID_PY_USER);
  auto id = [&](const char16_t *text, const char *pinyin) {
    std::vector<u16> ids = pyfix::Ids(text, pinyin);
    return PYDict_FindPhraseIdByData(user, ids.data(), (u8)ids.size());
  };
  ASSERT_EQ(PYDict_InsertUserContext(user, id(u"一些", "yi'xie"), id(u"东西", "dong'xi")), 1u);
  ASSERT_EQ(PYDict_InsertUserContext(user, id(u"一些", "yi'xie"), id(u"朋友", "peng'you")), 1u);
  EXPECT_EQ(Show(t.Search(u"一些", "yi'xie")), "朋友 东西 ，/1 。/1 人 ");
}

}  // namespace
