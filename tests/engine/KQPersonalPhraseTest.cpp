// Personal phrases and pins through the engine table only, as the input
// method drives it: phrase blocks given with a kind 2 dictionary update,
// fix-top blocks among the initial descriptors, the shipped phrase file.
// Blocks are made with the dictionary's own builders.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "KQMethodEngine.h"
#include "PPDict.h"
#include "PYPinyin.h"

namespace {

const u16 *P(const std::u16string &s) { return reinterpret_cast<const u16 *>(s.data()); }

// A phrase block in memory that the engine may write into.
struct PhraseBlock {
  std::vector<u64> words;
  _KQ_BLOCK block{};
  _PP_DICT dict{};
  PhraseBlock(u32 id, u32 bytes, u32 capacity = 0) : words(bytes / 8 + 1) {
    block = {reinterpret_cast<u8 *>(words.data()), bytes};
    _PP_DICT *ok = capacity ? PPDict_BuildByCount(&dict, &block, id, capacity) : PPDict_Build(&dict, &block, id, 32);
    EXPECT_EQ(ok, &dict);
  }
  void Add(const std::u16string &key, const std::u16string &value, u16 pos, u32 system = 0) {
    ASSERT_EQ(PPDict_AddItem(&dict, P(key), (u32)key.size(), P(value), (u32)value.size(), pos, 9, system, nullptr),
              PP_DICT_OK);
  }
};

// An engine with a fix-top block among its initial descriptors, or none.
class Engine : public kq_test::MethodEngine {
 public:
  explicit Engine(_KQ_BLOCK *fixTop = nullptr)
      : MethodEngine(fixTop ? std::vector<_KQ_DICT_BLOCK>{{KQ_DICT_ID_FIXTOP, 0, *fixTop}}
                            : std::vector<_KQ_DICT_BLOCK>{}) {}
  void Phrases(const PhraseBlock *b) {
    _KQ_DICT_BLOCK d = {KQ_DICT_ID_PERSONAL, 0, b ? b->block : _KQ_BLOCK{}};
    t.pfnUpdateDict(h, 2, b ? &d : nullptr, b ? 1 : 0);
  }
};

TEST(KQPersonalPhrase, PhrasesTakeTheirPlacesThroughTheTable) {
  PhraseBlock b(KQ_DICT_ID_PERSONAL, 65536);
  b.Add(u"yx", u"a@b.com", 1);
  b.Add(u"yx", u"#[①②③]", 2);
  b.Add(u"nian", u"#$(Year)年", 2);
  b.Add(u"chang", u"abcdefghijklmn", 1);
  Engine e;
  e.Phrases(&b);
  struct Case {
    const char *keys;
    u16 index;
    std::u16string text;
    u32 info;
  } cases[] = {
      {"yx", 0, u"a@b.com", 0x1000110u}, {"yx", 1, u"①", 0x4110u},    {"yx", 2, u"②", 0x4110u},
      {"yx", 3, u"③", 0x4110u},          {"nian", 1, u"2026年", 0x4110u},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " " + std::to_string(c.index));
    e.Type(c.keys);
    ASSERT_GT(e.Prepare(), c.index);
    EXPECT_EQ(e.Cand(c.index), c.text);
    EXPECT_EQ(e.Info(c.index), c.info);
  }
  // A short buffer is cut, never overrun.
  e.Type("yx");
  e.Prepare();
  u16 buf[8];
  for (u16 &u : buf) u = 0xA5A5;
  EXPECT_EQ(e.t.pfnCandGetItemPhrase(e.h, 0, buf, 3), 3u);
  EXPECT_EQ(std::u16string(buf, buf + 3), u"a@b");
  for (u16 i = 3; i < 8; i++) EXPECT_EQ(buf[i], 0xA5A5u);
  // Display length 10: seven letters and "...", the phrase whole.
  e.opt.nPhraseDisplayLen = 10;
  e.SetOption();
  e.Type("chang");
  e.Prepare();
  EXPECT_EQ(e.Cand(0), u"abcdefghijklmn");
  EXPECT_EQ(e.Display(0), u"abcdefg...");
  // A kind 2 update without blocks drops the phrases.
  e.Phrases(nullptr);
  e.Type("yx");
  EXPECT_EQ(e.Find(u"a@b.com"), -1);
}

TEST(KQPersonalPhrase, ASelectedPhraseCommitsWhole) {
  PhraseBlock b(KQ_DICT_ID_PERSONAL, 65536);
  std::u16string longValue;
  for (int i = 0; i < 300; i++) longValue += (char16_t)(u'a' + i % 26);
  b.Add(u"cd", longValue, 2);
  Engine e;
  e.Phrases(&b);
  e.Type("cd");
  e.Prepare();
  // The listed text keeps the list's 128 units; the commit takes all.
  ASSERT_EQ(e.Cand(1, 256).size(), 128u);
  u32 complete = 0;
  ASSERT_EQ(e.t.pfnCandSelItem(e.h, 1, &complete), 1u);
  std::vector<u16> out(4096 + 8, 0xA5A5);
  EXPECT_EQ(e.t.pfnInputGetConvertedPhrase(e.h, nullptr, 0), 300u);
  ASSERT_EQ(e.t.pfnInputGetConvertedPhrase(e.h, out.data(), 4096), 300u);
  EXPECT_EQ(std::u16string(out.begin(), out.begin() + 300), longValue);
  EXPECT_EQ(out[300], 0xA5A5u);
  std::vector<u16> small(108, 0xA5A5);
  EXPECT_EQ(e.t.pfnInputGetConvertedPhrase(e.h, small.data(), 100), 100u);
  EXPECT_EQ(small[100], 0xA5A5u);
}

TEST(KQPersonalPhrase, KeptOutWhereTheMethodSearchesNone) {
  PhraseBlock b(KQ_DICT_ID_PERSONAL, 65536);
  b.Add(u"nihao", u"P1", 2);
  b.Add(u"xian", u"P2", 2);
  Engine e;
  e.Phrases(&b);
  e.Type("nihao");
  EXPECT_EQ(e.Find(u"P1"), 1);
  // A flagged key.
  e.Type("nihao", 1);
  EXPECT_EQ(e.Find(u"P1"), -1);
  // A selected segment: 你 covers "ni".
  e.Type("nihao");
  int ni = e.Find(u"你", 30);
  ASSERT_GE(ni, 0);
  u32 complete = 0;
  ASSERT_EQ(e.t.pfnCandSelItem(e.h, (u16)ni, &complete), 1u);
  EXPECT_EQ(e.Find(u"P1", 30), -1);
  // A chosen syllable: xi of "xian".
  e.Type("xian");
  EXPECT_EQ(e.Find(u"P2"), 1);
  int xi = -1;
  for (u16 i = 1; i < e.t.pfnAuxGetItemTotal(e.h); i++) {
    u16 s[16];
    u16 n = e.t.pfnAuxGetItemString(e.h, i, s, 16);
    if (std::u16string(s, s + n) == u"xi") xi = i;
  }
  ASSERT_GT(xi, 0);
  ASSERT_EQ(e.t.pfnAuxSelItem(e.h, (u16)xi), 1u);
  EXPECT_EQ(e.Find(u"P2", 30), -1);
  // The option off.
  e.opt.nPersonalPhrase = 0;
  e.SetOption();
  e.Type("nihao");
  EXPECT_EQ(e.Find(u"P1", 30), -1);
}

TEST(KQPersonalPhrase, APhraseAtTwoKeepsTheCloudPlaceEmpty) {
  Engine e;
  e.opt.nCloudItem = 1;
  e.SetOption();
  auto cloudPlaces = [&]() {
    int n = 0;
    u16 total = e.Prepare();
    for (u16 i = 0; i < total; i++) n += (e.Info(i) & KQ_CAND_INFO_CLOUD) != 0;
    return n;
  };
  // Keys that convert to a sentence, so the place is reserved.
  const char *keys = "woaibeijingtiananmen";
  e.Type(keys);
  ASSERT_EQ(cloudPlaces(), 1);
  EXPECT_NE(e.Info(1) & KQ_CAND_INFO_CLOUD, 0u);
  PhraseBlock b(KQ_DICT_ID_PERSONAL, 65536);
  b.Add(u"woaibeijingtiananmen", u"P", 2);
  e.Phrases(&b);
  e.Type(keys);
  EXPECT_EQ(cloudPlaces(), 0);
  EXPECT_EQ(e.Cand(1), u"P");
}

TEST(KQPersonalPhrase, PinsComeFirstAndStay) {
  PhraseBlock fix(KQ_DICT_ID_FIXTOP, 65536);
  std::u16string first, pinned, other;
  {
    Engine e(&fix.block);
    e.Type("shi");
    ASSERT_GE(e.Prepare(), 4u);
    first = e.Cand(0);
    pinned = e.Cand(2);
    other = e.Cand(3);
    ASSERT_EQ(e.t.pfnCandSetFixTopItem(e.h, 2), 1u);
    e.Prepare();
    EXPECT_EQ(e.Cand(0), pinned);
    EXPECT_EQ(e.Info(0), 0x120u);
    EXPECT_EQ(e.Find(pinned), 0);  // listed once
    e.Type("shi");
    EXPECT_EQ(e.Find(pinned), 0);
    EXPECT_EQ(e.Info(0), 0x120u);
  }
  // The block as saved, given to a new engine.
  PhraseBlock saved = fix;
  saved.block.pAddress = reinterpret_cast<u8 *>(saved.words.data());
  Engine e(&saved.block);
  e.Type("shi");
  EXPECT_EQ(e.Find(pinned), 0);
  // Pinning another replaces the pin.
  int at = e.Find(other);
  ASSERT_GT(at, 0);
  ASSERT_EQ(e.t.pfnCandSetFixTopItem(e.h, (u16)at), 1u);
  EXPECT_EQ(e.Find(other), 0);
  EXPECT_EQ(e.Info(0), 0x120u);
  _PP_DICT d;
  ASSERT_NE(PPDict_Initialize(&d, &saved.block), nullptr);
  EXPECT_EQ(PPDict_GetItemTotal(&d), 1u);
  // Unpinning restores the list.
  ASSERT_EQ(e.t.pfnCandDelFixTopItem(e.h, 0), 1u);
  e.Prepare();
  EXPECT_EQ(e.Cand(0), first);
  EXPECT_NE(e.Info(0), 0x120u);
  EXPECT_EQ(PPDict_GetItemTotal(&d), 0u);
  // Only a pin is unpinned.
  EXPECT_EQ(e.t.pfnCandDelFixTopItem(e.h, 0), 0u);
}

TEST(KQPersonalPhrase, ASystemPinIsHiddenUnderShuangpin) {
  PhraseBlock fix(KQ_DICT_ID_FIXTOP, 65536);
  fix.Add(u"ab", u"系统", 1, 1);
  Engine e(&fix.block);
  e.Type("ab");
  e.Prepare();
  EXPECT_EQ(e.Cand(0), u"系统");
  EXPECT_EQ(e.Info(0), 0x120u);
  ASSERT_EQ(e.t.pfnSetMethodScheme(e.h, KQ_METHOD_PINYIN, G_PY_KEYMAP_SCHEMES[PY_SCHEME_SHUANGPIN_FIRST]), 1u);
  e.Type("ab");
  EXPECT_EQ(e.Find(u"系统"), -1);
  for (u16 i = 0; i < e.Prepare(); i++) EXPECT_NE(e.Info(i), 0x120u) << i;
}

TEST(KQPersonalPhrase, APinThePoolCannotTakeLeavesTheOldOne) {
  // Find the texts first, then size the pool for the first pin and less
  // than a second one.
  std::u16string pinned, other;
  {
    PhraseBlock none(KQ_DICT_ID_FIXTOP, 65536);
    Engine e(&none.block);
    e.Type("shi");
    e.Prepare();
    pinned = e.Cand(2);
    other = e.Cand(3);
  }
  const u32 units = (u32)(3 + pinned.size() + 2) + (u32)(3 + other.size() + 2) - 1;
  PhraseBlock fix(KQ_DICT_ID_FIXTOP, 80 + 4 * 12 + units * 2, 4);
  Engine e(&fix.block);
  e.Type("shi");
  e.Prepare();
  ASSERT_EQ(e.t.pfnCandSetFixTopItem(e.h, 2), 1u);
  EXPECT_EQ(e.Find(pinned), 0);
  int at = e.Find(other);
  ASSERT_GT(at, 0);
  EXPECT_EQ(e.t.pfnCandSetFixTopItem(e.h, (u16)at), 0u);
  EXPECT_EQ(e.Find(pinned), 0);
  EXPECT_EQ(e.Info(0), 0x120u);
}

TEST(KQPersonalPhrase, TheShippedFileListsTheDate) {
  std::ifstream in(KQ_PHRASE_FILE, std::ios::binary);
  ASSERT_TRUE(in) << KQ_PHRASE_FILE;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<u64> words(bytes.size() / 8 + 1);
  memcpy(words.data(), bytes.data(), bytes.size());
  _KQ_DICT_BLOCK d = {KQ_DICT_ID_PERSONAL, 0, {reinterpret_cast<u8 *>(words.data()), (u32)bytes.size()}};
  Engine e;
  e.t.pfnUpdateDict(e.h, 2, &d, 1);
  e.Type("rq");
  e.Prepare();
  EXPECT_EQ(e.Cand(0), u"日期");
  EXPECT_EQ(e.Cand(1), u"2026年03月07日");
  EXPECT_EQ(e.Info(1), 0x4110u);
  EXPECT_EQ(e.Cand(2), u"2026-03-07");
  EXPECT_EQ(e.Cand(3), u"二〇二六年三月七日");
  e.Type("xq");
  EXPECT_EQ(e.Find(u"星期六"), 1);
}

}  // namespace
