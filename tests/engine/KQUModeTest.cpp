// "u" mode and assist codes through the engine table only, as the front end
// drives them: an engine over the built-in dictionaries with the character
// information file the build writes among its first descriptors, and an
// assist table given with a dictionary update of kind 3.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "HIDict.h"
#include "KQDict.h"
#include "KQEngine.h"
#include "KQOption.h"
#include "MUKernelInt.h"
#include "PYEncode.h"
#include "PYMethod.h"
#include "PYPinyin.h"
#include "SADict.h"
#include "kernels/KernelBlock.h"

namespace {

using kq_test::Utf8;

constexpr u32 kUserBytes = 4u << 20;

std::vector<u64> ReadFile(const char *path) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  EXPECT_TRUE(f) << path;
  size_t n = f ? (size_t)f.tellg() : 0;
  std::vector<u64> w((n + 7) / 8, 0);
  f.seekg(0);
  f.read(reinterpret_cast<char *>(w.data()), (std::streamsize)n);
  w.push_back(n);  // the length, after the words
  return w;
}

// A file as read, its length in the last word.
struct File {
  std::vector<u64> words;
  explicit File(const char *path) : words(ReadFile(path)) {}
  _KQ_BLOCK Block() { return {reinterpret_cast<u8 *>(words.data()), (u32)words.back()}; }
};

class Engine {
 public:
  explicit Engine(bool withHanInfo = true) {
    KQEngine_GetInterface(&t);
    user.assign(kUserBytes / 8, 0);
    blocks.push_back({KQ_DICT_ID_PY_BASE, 0, {KQDict_GetPYBasePtr(), KQDict_GetPYBaseSize()}});
    blocks.push_back({KQ_DICT_ID_PY_BIGRAM, 0, {KQDict_GetPYGramPtr(), KQDict_GetPYGramSize()}});
    blocks.push_back({KQ_DICT_ID_PY_CORE, 0, {KQDict_GetPYCorePtr(), KQDict_GetPYCoreSize()}});
    blocks.push_back({KQ_DICT_ID_PY_USER, 0, {reinterpret_cast<u8 *>(user.data()), kUserBytes}});
    if (withHanInfo) blocks.push_back({KQ_DICT_ID_HANINFO, 0, hanInfo.Block()});
    const u32 ids[] = {KQ_METHOD_PINYIN};
    size = t.pfnGetInstanceSize(0, ids, 1);
    mem.assign(size / 8 + 1, 0);
    h = t.pfnInitialize(mem.data(), size, 0, ids, 1, blocks.data(), (u16)blocks.size());
    EXPECT_NE(h, nullptr);
    KQOption_SetDefault(&opt);
    t.pfnGetOption(h, &opt);
    EXPECT_TRUE(PYEncode_Initialize(&enc, PYEncode_GetEncodeData()));
    HIDict_Initialize(&dict, &blocks.back().stBlock);
  }
  ~Engine() {
    if (h) t.pfnTerminate(h);
  }
  void SetOption() { EXPECT_EQ(t.pfnSetOption(h, &opt), 1u); }
  void Scheme(u32 id) { EXPECT_EQ(t.pfnSetMethodScheme(h, KQ_METHOD_PINYIN, G_PY_KEYMAP_SCHEMES[id]), 1u); }
  void Assist(const _KQ_BLOCK &b) {
    _KQ_DICT_BLOCK d = {KQ_DICT_ID_SP_ASSIST, 0, b};
    t.pfnUpdateDict(h, 3, &d, 1);
  }
  void Type(const std::u16string &keys) {
    t.pfnInputReset(h);
    for (char16_t c : keys) EXPECT_EQ(t.pfnInputAddKey(h, (u16)c, 0), 1u);
  }
  u16 Prepare(u16 n) { return t.pfnCandPrepareItems(h, n); }
  u16 Total() { return t.pfnCandGetItemTotal(h); }
  std::u16string Cand(u16 i) {
    u16 buf[256];
    u16 n = t.pfnCandGetItemPhrase(h, i, buf, 256);
    return std::u16string(buf, buf + n);
  }
  std::u16string Display(u16 i, u16 max) {
    u16 buf[256];
    u16 n = t.pfnCandGetItemDisplay(h, i, buf, max);
    return std::u16string(buf, buf + n);
  }
  u32 Info(u16 i) { return t.pfnCandGetItemInfo(h, i); }
  // The first n candidates, from the top.
  std::vector<std::u16string> List(u16 n) {
    t.pfnCandReset(h);
    Prepare(n);
    std::vector<std::u16string> out;
    for (u16 i = 0; i < Total() && i < n; i++) out.push_back(Cand(i));
    return out;
  }
  // Strokes of a character's default reading in the file.
  std::vector<u8> Strokes(char16_t c) {
    u8 buf[80];
    u8 n = HIDict_GetStroke(&dict, PYEncode_GetDefEncodeId(&enc, (u16)c), buf, 80);
    return std::vector<u8>(buf, buf + (n == HI_DICT_STROKE_BROKEN ? 0 : n));
  }

  // Whether a key spells the start of a character: its first stroke is
  // the key's stroke, or a first component (of any decomposition) is read
  // with the letter or itself begins so.
  bool Begins(u16 id, char letter, u8 stroke, int depth = 0) {
    u8 first[2];
    if (stroke && HIDict_GetStroke(&dict, id, first, 2) == 1 && first[0] == stroke) return true;
    u16 units[64];
    u8 n = HIDict_GetHanUnit(&dict, id, units, 64);
    for (u8 i = 0; i < n && depth < 31; i++) {
      if (i > 0 && units[i - 1] != HI_UNIT_SPACE) continue;
      u16 u = units[i];
      if (u < 256) continue; /* a run: the character's own strokes, checked above */
      u16 own = PYEncode_GetPinyinIdByEncodeId(&enc, u), named = HIDict_GetPinyinId(&dict, u);
      if (PYEncode_GetPinyinStringPtr(&enc, own)[0] == letter) return true;
      if (named && PYEncode_GetPinyinStringPtr(&enc, named)[0] == letter) return true;
      if (Begins(u, letter, stroke, depth + 1)) return true;
    }
    return false;
  }
  bool BeginsWithS(u16 id) { return Begins(id, 's', 2); }

  _KQ_ENGINE_INTERFACE t{};
  File hanInfo{KQ_HANINFO_IMAGE};
  std::vector<u64> user, mem;
  std::vector<_KQ_DICT_BLOCK> blocks;
  u32 size = 0;
  KQ_ENGINE_HANDLE h = nullptr;
  _KQ_ENGINE_OPTION opt{};
  _PY_ENCODE_HANDLE enc{};
  _HI_DICT dict{};
};

// The two keys of a syllable under shuangpin scheme 7.
std::u16string Sp7Keys(const char *syllable) {
  static _PY_PINYIN py{};
  if (!py.pData) {
    PYPinyin_Initialize(&py, PYEncode_GetPinyinData());
    PYPinyin_SetScheme(&py, G_PY_KEYMAP_SCHEMES[7]);
  }
  const _PY_KEYMAP_ITEM *it = PYPinyin_ShuangpinGetPinyinEncode(
      &py, PYEncode_GetPinyinIdByAsciiString(&py.stEncode, syllable, (u16)strlen(syllable)));
  return it ? std::u16string(it->szKey, it->szKey + strlen(it->szKey)) : std::u16string();
}

int IndexOf(const std::vector<std::u16string> &list, const std::u16string &s) {
  for (size_t i = 0; i < list.size(); i++)
    if (list[i] == s) return (int)i;
  return -1;
}

bool BeginsWith(const std::vector<u8> &strokes, std::initializer_list<u8> head) {
  return strokes.size() >= head.size() && std::equal(head.begin(), head.end(), strokes.begin());
}

TEST(KQUMode, CharactersSpeltByStrokesAndComponents) {
  Engine e;
  struct {
    const char *name;
    std::u16string keys;
    std::u16string exact;   // listed before...
    std::u16string prefix;  // ...this one, which the keys only begin
    bool strokesOnly;       // a stroke character: every one begins with the strokes
    char letter;            // the first key: every one begins with it
    u8 stroke;
  } const cases[] = {
      {"strokes h s", u"uhs", u"十", u"土", false, 'h', 1},
      {"components mu mu", u"umumu", u"林", u"森", false, 'm', 0},
      {"a stroke character for s", u"uh丨", u"十", u"土", true, 'h', 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    e.Type(c.keys);
    EXPECT_EQ(e.t.pfnInputGetState(e.h) & KQ_INPUT_STATE_U_MODE, KQ_INPUT_STATE_U_MODE);
    std::vector<std::u16string> list = e.List(300);
    ASSERT_FALSE(list.empty());
    int exact = IndexOf(list, c.exact), prefix = IndexOf(list, c.prefix);
    EXPECT_GE(exact, 0);
    EXPECT_GT(prefix, exact) << "the whole spelling first";
    for (u16 i = 0; i < list.size(); i++) {
      EXPECT_EQ(list[i].size(), 1u);
      EXPECT_EQ(e.Info(i), 0x10100u) << i;
      if (c.strokesOnly) {
        EXPECT_TRUE(BeginsWith(e.Strokes(list[i][0]), {1, 2}));
      }
      EXPECT_TRUE(e.Begins(PYEncode_GetDefEncodeId(&e.enc, (u16)list[i][0]), c.letter, c.stroke))
          << Utf8(list[i]) << " does not begin with " << c.letter;
    }
  }
}

TEST(KQUMode, PagesNeverRepeatAndShortListsStopShort) {
  Engine e;
  e.Type(u"uhs");
  std::set<std::u16string> seen;
  u16 handed = 0;
  e.t.pfnCandReset(e.h);
  for (int page = 0; page < 40; page++) {
    u16 got = e.Prepare(9);
    for (u16 i = handed; i < handed + got; i++) EXPECT_TRUE(seen.insert(e.Cand(i)).second) << i;
    handed = (u16)(handed + got);
    if (got < 9) break;
  }
  EXPECT_EQ(e.Total(), handed);
  EXPECT_GT(handed, 64u) << "past the exact matches into the prefix matches";
  // Keys few characters spell: a page hands out only those.
  e.Type(u"uzzzzzzzzzz");
  e.t.pfnCandReset(e.h);
  u16 got = e.Prepare(9);
  EXPECT_LT(got, 9u);
  EXPECT_EQ(e.Total(), got);
  EXPECT_EQ(e.Prepare(9), 0u);
}

// "mm" spells 86 characters whole (their two components read m...) and
// begins 155 more: past the 64 listed first, the other whole matches join
// the later ones, and every character comes once.
TEST(KQUMode, WholeMatchesPastTheFirst64AreNotLost) {
  Engine e;
  // What the kernel's full test says of every character, on a kernel of our
  // own over the same files.
  std::vector<u64> regMem(KQDict_GetInstanceSize(0) / 8 + 1), kernelMem(MUKernel_GetInstanceSize() / 8);
  _KQ_DICT_REGISTRY *reg = KQDict_Initialize(regMem.data(), (u32)regMem.size() * 8, 0);
  const _KQ_DICT_BLOCK d[] = {{KQ_DICT_ID_PY_CORE, 0, {KQDict_GetPYCorePtr(), KQDict_GetPYCoreSize()}},
                              {KQ_DICT_ID_HANINFO, 0, e.hanInfo.Block()}};
  KQDict_AddDict(reg, d, 2);
  _MU_KERNEL *k = MUKernel_Initialize(kernelMem.data(), reg, nullptr);
  const u16 keys[] = {'m', 'm'};
  ASSERT_EQ(MUKernel_Assist_SetAssist(k, keys, 2), 2u);
  std::set<std::u16string> whole, begun;
  for (u32 id = 256; id < PYEncode_GetEncodeItemTotal(&e.enc); id++) {
    const u16 c = PYEncode_GetEncodeItemPtr(&e.enc, (u16)id)->nUnicode, i = (u16)id;
    if (PYEncode_GetDefEncodeId(&e.enc, c) != i) continue;
    u32 w = 0;
    if (MUKernel_Pte_FullTest(k, &i, 1, &w)) (w ? whole : begun).insert(std::u16string(1, (char16_t)c));
  }
  ASSERT_GT(whole.size(), 64u);
  ASSERT_LT(whole.size() - 64 + begun.size(), 256u) << "all fit the later list";

  e.Type(u"umm");
  std::vector<std::u16string> list = e.List(512);
  std::set<std::u16string> listed(list.begin(), list.end());
  EXPECT_EQ(listed.size(), list.size()) << "no character twice";
  EXPECT_EQ(list.size(), whole.size() + begun.size());
  for (size_t i = 0; i < 64 && i < list.size(); i++) EXPECT_EQ(whole.count(list[i]), 1u) << i;
  for (const auto &c : whole) EXPECT_EQ(listed.count(c), 1u) << "a whole match lost";
  for (const auto &c : begun) EXPECT_EQ(listed.count(c), 1u);
}

TEST(KQUMode, DisplayShowsTheToneMarkedReadings) {
  Engine e;
  e.Type(u"uhs");
  std::vector<std::u16string> list = e.List(10);
  int shi = IndexOf(list, u"十");
  ASSERT_GE(shi, 0);
  EXPECT_EQ(e.Display((u16)shi, 32), u"十(shí)");
  // A polyphonic character shows every reading.
  e.Type(u"uphzn");
  list = e.List(10);
  int chang = IndexOf(list, u"长");
  ASSERT_GE(chang, 0);
  EXPECT_EQ(e.Display((u16)chang, 32), u"长(cháng,zhǎng)");
}

TEST(KQUMode, WithoutTheCharacterFileNothingIsOffered) {
  Engine e(false);
  e.Type(u"uhs");
  EXPECT_EQ(e.t.pfnInputGetState(e.h) & KQ_INPUT_STATE_U_MODE, KQ_INPUT_STATE_U_MODE);
  for (const auto &c : e.List(20)) EXPECT_NE(c.size(), 1u) << "no \"u\" characters";
  // And assist type 1 filters nothing.
  e.Type(u"zhong");
  std::vector<std::u16string> before = e.List(10);
  ASSERT_EQ(e.t.pfnAstEntry(e.h, 1, 0), 1u);
  e.t.pfnAstAddKey(e.h, 'x');
  EXPECT_EQ(e.List(10), before);
}

// Assist type 1 as the front end enters it, after zhong.
TEST(KQUMode, StrokeAndComponentAssist) {
  Engine e;
  e.Type(u"zhong");
  std::vector<std::u16string> before = e.List(60);
  ASSERT_EQ(e.t.pfnAstEntry(e.h, 1, 0), 1u);
  ASSERT_EQ(e.t.pfnAstAddKey(e.h, 's'), 1u);
  std::vector<std::u16string> kept = e.List(512);
  ASSERT_FALSE(kept.empty());
  // Kept exactly when the first character begins with a vertical stroke or
  // a component read s...
  std::set<std::u16string> keptSet(kept.begin(), kept.end());
  u32 dropped = 0;
  for (const auto &c : kept)
    EXPECT_TRUE(e.BeginsWithS(PYEncode_GetDefEncodeId(&e.enc, (u16)c[0]))) << "kept";
  for (const auto &c : before) {
    bool s = e.BeginsWithS(PYEncode_GetDefEncodeId(&e.enc, (u16)c[0]));
    EXPECT_EQ(keptSet.count(c) == 1, s) << "of the first 60";
    dropped += !s;
  }
  EXPECT_GT(dropped, 0u);
  EXPECT_GE(IndexOf(kept, u"中"), 0) << "中 begins with a vertical stroke";
  // A digit makes the keys invalid: nothing is kept.
  ASSERT_EQ(e.t.pfnAstAddKey(e.h, '1'), 1u);
  EXPECT_TRUE(e.List(20).empty());
  // Backspace twice restores the list.
  e.t.pfnAstAddKey(e.h, PY_METHOD_KEY_BACKSPACE);
  e.t.pfnAstAddKey(e.h, PY_METHOD_KEY_BACKSPACE);
  EXPECT_EQ(e.List(60), before);
}

// Shuangpin assist letters: scheme 7, nSPAssist, a table that gives 中 the
// letters z and k.
TEST(KQUMode, ShuangpinAssistLetters) {
  Engine e;
  e.Scheme(7);
  e.opt.nSPAssist = 1;
  e.SetOption();
  std::vector<u64> table((SA_DICT_SIZE + 7) / 8, 0);
  _KQ_BLOCK b = {reinterpret_cast<u8 *>(table.data()), SA_DICT_SIZE};
  ASSERT_EQ(SADict_BuildDict(&b), 1u);
  _SA_DICT sa;
  ASSERT_EQ(SADict_Initialize(&sa, &b), 1u);
  const u16 zk[] = {'z', 'k'}, g[] = {'g'};
  ASSERT_EQ(SADict_AddData(&sa, &e.enc, u'中', zk, 2), 1u);
  ASSERT_EQ(SADict_AddData(&sa, &e.enc, u'国', g, 1), 1u);
  e.Assist(b);
  const std::u16string zhong = Sp7Keys("zhong"), guo = Sp7Keys("guo");
  ASSERT_EQ(zhong.size(), 2u);
  e.Type(zhong + u"k");
  EXPECT_EQ(e.List(5).at(0), u"中");
  // A letter no candidate holds: the three keys are read as Pinyin, the
  // third as the next syllable's initial.
  e.Type(zhong + u"x");
  EXPECT_GE(e.List(5).at(0).size(), 2u);
  // Under shuangpin "u" mode starts with U.
  e.Type(u"Uhs");
  EXPECT_EQ(e.t.pfnInputGetState(e.h) & KQ_INPUT_STATE_U_MODE, KQ_INPUT_STATE_U_MODE);
  // The kernel's full matches of the keys read as shuangpin come first, as
  // in any "u" input; the "u" characters follow.
  EXPECT_GE(IndexOf(e.List(512), u"十"), 0);
  // Which characters of 中国 the letter must hold.
  struct {
    u16 match;
    char16_t letter;
    bool first;
  } const cases[] = {{0, u'k', true},  {0, u'g', false}, {1, u'g', true},
                     {1, u'k', false}, {2, u'k', true},  {2, u'g', true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "nAssistMatch " << c.match << " letter " << (char)c.letter);
    e.opt.nAssistMatch = c.match;
    e.SetOption();
    e.Type(zhong + guo + std::u16string(1, c.letter));
    std::vector<std::u16string> list = e.List(5);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0] == u"中国", c.first) << (list[0] == u"中国" ? "中国 first" : "another first");
  }
  // Without a table a direct assist letter matches nothing.
  e.t.pfnUpdateDict(e.h, 3, nullptr, 0);
  e.opt.nAssistMatch = 0;
  e.SetOption();
  e.Type(zhong + u"k");
  EXPECT_NE(e.List(5).at(0), u"中");
}

// The default table: characters typed with the rule's letters (the first
// letters of their first and last components' readings) come first.
TEST(KQUMode, DefaultAssistTable) {
  Engine e;
  e.Scheme(7);
  e.opt.nSPAssist = 1;
  e.SetOption();
  File table(KQ_SPASSIST_IMAGE);
  e.Assist(table.Block());
  struct {
    const char *syllable;
    char16_t letter;
    std::u16string character;
  } const cases[] = {
      {"lin", u'm', u"林"},    // 木 木
      {"shi", u'c', u"时"},    // 日 寸: ri, cun; 是 comes first without it
      {"he", u's', u"河"},     // 氵 可: shui, ke; after 和 without it
      {"xiang", u'x', u"想"},  // 相 心: xiang, xin; after 向 without it
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.syllable);
    e.Type(Sp7Keys(c.syllable) + std::u16string(1, c.letter));
    std::vector<std::u16string> list = e.List(5);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0], c.character);
  }
}

}  // namespace
