// The Pinyin method end to end, through the engine table only, as the front
// end drives it: an engine over the built-in dictionaries and a user image,
// keys typed one by one, candidates read page by page, selections, commits
// and what they teach the user dictionary.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KQDict.h"
#include "KQEngine.h"
#include "KQEngineInt.h"
#include "KQOption.h"
#include "PYDict.h"
#include "PYPinyin.h"

namespace {

constexpr u32 kUserBytes = 4u << 20;


std::string Narrow(const std::u16string &s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) {
      out += (char)c;
    } else if (c < 0x800) {
      out += (char)(0xC0 | (c >> 6));
      out += (char)(0x80 | (c & 0x3F));
    } else {
      out += (char)(0xE0 | (c >> 12));
      out += (char)(0x80 | ((c >> 6) & 0x3F));
      out += (char)(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// One engine with the Pinyin method over the built-in images and a user
// image the test owns (zeroed: the registry seeds it; or a saved copy).
class Engine {
 public:
  explicit Engine(const std::vector<u64> *savedUser = nullptr) {
    KQEngine_GetInterface(&t);
    if (savedUser) {
      user = *savedUser;
    } else {
      user.assign(kUserBytes / 8, 0);
    }
    blocks.push_back({KQ_DICT_ID_PY_BASE, 0, {KQDict_GetPYBasePtr(), KQDict_GetPYBaseSize()}});
    blocks.push_back({KQ_DICT_ID_PY_BIGRAM, 0, {KQDict_GetPYGramPtr(), KQDict_GetPYGramSize()}});
    blocks.push_back({KQ_DICT_ID_PY_CORE, 0, {KQDict_GetPYCorePtr(), KQDict_GetPYCoreSize()}});
    blocks.push_back({KQ_DICT_ID_PY_USER, 0, {reinterpret_cast<u8 *>(user.data()), kUserBytes}});
    const u32 ids[] = {KQ_METHOD_PINYIN};
    size = t.pfnGetInstanceSize(0, ids, 1);
    mem.assign(size / 8 + 1, 0);
    h = t.pfnInitialize(mem.data(), size, 0, ids, 1, blocks.data(), (u16)blocks.size());
    EXPECT_NE(h, nullptr);
    KQOption_SetDefault(&opt);
    t.pfnGetOption(h, &opt);
  }
  ~Engine() {
    if (h) t.pfnTerminate(h);
  }

  void SetOption() { EXPECT_EQ(t.pfnSetOption(h, &opt), 1u); }
  void Scheme(u32 id) { EXPECT_EQ(t.pfnSetMethodScheme(h, KQ_METHOD_PINYIN, G_PY_KEYMAP_SCHEMES[id]), 1u); }

  void Type(const std::string &keys) {
    for (char c : keys) EXPECT_EQ(t.pfnInputAddKey(h, (u16)(unsigned char)c, 0), 1u);
  }
  void Key(u16 k) { EXPECT_EQ(t.pfnInputAddKey(h, k, 0), 1u); }
  void Reset() { t.pfnInputReset(h); }

  u16 Total() { return t.pfnCandGetItemTotal(h); }
  u16 Prepare(u16 n) { return t.pfnCandPrepareItems(h, n); }
  std::u16string Cand(u16 i) {
    u16 buf[256];
    u16 n = t.pfnCandGetItemPhrase(h, i, buf, 256);
    return std::u16string(buf, buf + n);
  }
  std::u16string Display(u16 i) {
    u16 buf[256];
    u16 n = t.pfnCandGetItemDisplay(h, i, buf, 256);
    return std::u16string(buf, buf + n);
  }
  u32 Info(u16 i) { return t.pfnCandGetItemInfo(h, i); }
  // Index of a text among the first n candidates, -1 when absent.
  int Find(const std::u16string &text, u16 n = 30) {
    t.pfnCandReset(h);
    Prepare(n);
    for (u16 i = 0; i < Total() && i < n; i++) {
      if (Cand(i) == text) return i;
    }
    return -1;
  }
  struct Comp {
    std::u16string text;
    u8 caret;
    _KQ_COMP_SEGMENTS segs;
  };
  Comp Composition(u16 i, u32 separators = 1) {
    Comp c{};
    u16 buf[256];
    u16 n = t.pfnCandGetCompString(h, i, buf, 256, &c.caret, &c.segs, separators);
    c.text.assign(buf, buf + n);
    return c;
  }
  u32 Select(u16 i, u32 *complete = nullptr) { return t.pfnCandSelItem(h, i, complete); }
  std::u16string Converted() {
    u16 buf[256];
    u16 n = t.pfnInputGetConvertedPhrase(h, buf, 256);
    return std::u16string(buf, buf + n);
  }
  std::u16string Keys() {
    u16 buf[64];
    u16 n = t.pfnInputGetKeyString(h, buf, 64);
    return std::u16string(buf, buf + n);
  }
  u16 Caret() { return t.pfnInputGetCaret(h); }
  // Types the keys, selects candidate 0 until the input is complete and
  // returns what was committed.
  std::u16string Commit(const std::string &keys) {
    Reset();
    Type(keys);
    for (int guard = 0; guard < 64 && Converted().empty(); guard++) {
      t.pfnCandReset(h);
      Prepare(opt.nPageSize);
      if (Select(0) != 1) break;
    }
    std::u16string out = Converted();
    Reset();
    return out;
  }
  void Dump(const char *what, u16 n = 8) {
    t.pfnCandReset(h);
    Prepare(n);
    Comp c = Composition(0);
    printf("%s: total %u comp '%s' caret %u\n", what, Total(), Narrow(c.text).c_str(), c.caret);
    for (u16 i = 0; i < Total() && i < n; i++) printf("  %u %s %#x\n", i, Narrow(Cand(i)).c_str(), Info(i));
  }

  _KQ_ENGINE_INTERFACE t;
  KQ_ENGINE_HANDLE h = nullptr;
  _KQ_ENGINE_OPTION opt;
  u32 size = 0;
  std::vector<u64> user;
  std::vector<u64> mem;
  std::vector<_KQ_DICT_BLOCK> blocks;
};


// The keys of syllables under a shuangpin scheme, from its own keymap.
std::string SpKeys(u32 scheme, std::initializer_list<const char *> syllables) {
  const _PY_KEYMAP_SCHEME *sc = G_PY_KEYMAP_SCHEMES[scheme];
  std::string out;
  for (const char *p : syllables) {
    for (u16 j = 0; j < sc->nKeymapTotal; j++) {
      if (strcmp(sc->pKeymap[j].szPinyin, p) == 0 && strlen(sc->pKeymap[j].szKey) == 2) {
        out += sc->pKeymap[j].szKey;
        break;
      }
    }
  }
  return out;
}

std::u16string Widen(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// ---- Typing to first candidates ------------------------------------------

struct FirstCase {
  const char *name;
  u32 scheme;
  u32 fuzzy;
  u32 correction;
  std::string keys;
  std::u16string first;
  u32 infoBits;          // bits the first candidate must carry
  std::u16string comp;   // its composition with separators
  u8 caret;
};

std::vector<FirstCase> FirstCases() {
  std::vector<FirstCase> v = {
      {"full pinyin", PY_SCHEME_FULL_PINYIN, 0, 0, "zhongguoren", u"中国人", 0x101, u"zhong'guo'ren", 13},
      {"initials only", PY_SCHEME_FULL_PINYIN, 0, 0, "zgr", u"中国人", 0x101, u"z'g'r", 5},
      {"a whole syllable before two", PY_SCHEME_FULL_PINYIN, 0, 0, "xian", u"先", 0x101, u"xian", 4},
      {"two syllables apart", PY_SCHEME_FULL_PINYIN, 0, 0, "xi'an", u"西安", 0x101, u"xi'an", 5},
      {"sentence", PY_SCHEME_FULL_PINYIN, 0, 0, "woaibeijingtiananmen", u"我爱北京天安门", 0x301,
       u"wo'ai'bei'jing'tian'an'men", 26},
      {"without the fuzzy pair", PY_SCHEME_FULL_PINYIN, 0, 0, "zongguo", u"宗国", 0x101, u"zong'guo", 8},
      {"fuzzy z for zh", PY_SCHEME_FULL_PINYIN, PY_FUZZY_Z_ZH, 0, "zongguo", u"中国", 0x101, u"zong'guo", 8},
      {"corrected swap", PY_SCHEME_FULL_PINYIN, 0, 1, "zhnogguo", u"中国", 0x2101, u"zhnog'guo", 9},
      {"nine-key digits", PY_SCHEME_NINE_KEY, 0, 0, "94664486", u"中国", 0x101, u"zhong'guo", 9},
  };
  for (u32 s = PY_SCHEME_SHUANGPIN_FIRST; s < PY_SCHEME_TOTAL; s++) {
    std::string k = SpKeys(s, {"zhong", "guo"});
    v.push_back({"shuangpin", s, 0, 0, k, u"中国", 0x101, Widen(k.substr(0, 2) + "'" + k.substr(2)), 5});
  }
  return v;
}

TEST(KQPinyinMethod, TypedKeysGiveTheirFirstCandidate) {
  Engine e;
  for (const FirstCase &c : FirstCases()) {
    SCOPED_TRACE(std::string(c.name) + " scheme " + std::to_string(c.scheme) + " keys " + c.keys);
    e.Reset();
    e.Scheme(c.scheme);
    e.opt.nFuzzy = c.fuzzy;
    e.opt.nCorrection = c.correction;
    e.SetOption();
    e.Type(c.keys);
    EXPECT_EQ(e.Keys(), Widen(c.keys));
    ASSERT_GT(e.Prepare(5), 0u);
    EXPECT_EQ(Narrow(e.Cand(0)), Narrow(c.first));
    EXPECT_EQ(e.Info(0) & c.infoBits, c.infoBits);
    Engine::Comp comp = e.Composition(0);
    EXPECT_EQ(Narrow(comp.text), Narrow(c.comp));
    EXPECT_EQ(comp.caret, c.caret);
    EXPECT_EQ(comp.segs.stConverted.nLength, 0u);
    EXPECT_EQ(comp.segs.stCandidate.nStart, 0u);
    // Without separators the keys come back as typed.
    EXPECT_EQ(Narrow(e.Composition(0, 0).text), c.scheme == PY_SCHEME_NINE_KEY ? "zhongguo" : c.keys);
  }
}

// ---- Selection in parts, commit ------------------------------------------

// Complete syllables list their own characters before the longer syllables
// they begin; a syllable left unfinished inside the keys is read as the typo
// it is, when corrections are on.
TEST(KQPinyinMethod, WholeSyllablesFirstAndUnfinishedOnesCorrected) {
  struct Case {
    const char *keys;
    u32 correction;
    std::u16string text;
    int within;  // its place is below this; 0: not on the first page
    u32 infoBits;
  } cases[] = {
      {"xian", 1, u"先", 1, 0x101},   {"hen", 1, u"很", 1, 0x101},      {"ren", 1, u"人", 1, 0x101},
      {"nihoa", 1, u"你好", 5, 0x2101}, {"nihoa", 0, u"你好", 0, 0},
  };
  Engine e;
  for (const Case &k : cases) {
    SCOPED_TRACE(std::string(k.keys) + " correction " + std::to_string(k.correction));
    e.Reset();
    e.opt.nCorrection = k.correction;
    e.SetOption();
    e.Type(k.keys);
    int at = e.Find(k.text, 5);
    if (k.within == 0) {
      EXPECT_EQ(at, -1);
      continue;
    }
    ASSERT_GE(at, 0);
    EXPECT_LT(at, k.within);
    EXPECT_EQ(e.Info((u16)at) & k.infoBits, k.infoBits);
  }
}

TEST(KQPinyinMethod, SelectionInPartsThenBackspaceAndCommit) {
  Engine e;
  e.Type("zhongguoren");
  int zg = e.Find(u"中国");
  ASSERT_GE(zg, 0);
  u32 complete = 7;
  EXPECT_EQ(e.Select((u16)zg, &complete), 1u);
  EXPECT_EQ(complete, 7u);  // keys are left: not complete
  EXPECT_TRUE(e.Converted().empty());
  e.Prepare(5);
  EXPECT_EQ(Narrow(e.Cand(0)), "人");
  Engine::Comp c = e.Composition(0);
  EXPECT_EQ(Narrow(c.text), "中国ren");
  EXPECT_EQ(c.segs.stConverted.nStart, 0u);
  EXPECT_EQ(c.segs.stConverted.nLength, 2u);
  EXPECT_EQ(c.segs.stCandidate.nStart, 2u);
  EXPECT_EQ(c.caret, 5u);
  // Backspace right after the selection undoes it, the caret behind the keys.
  e.Key(8);
  EXPECT_EQ(e.Keys(), u"zhongguoren");
  e.Prepare(5);
  EXPECT_EQ(Narrow(e.Cand(0)), "中国人");
  // Two parts make a complete commit of more than one segment.
  ASSERT_EQ(e.Select((u16)e.Find(u"中国")), 1u);
  e.Prepare(5);
  ASSERT_EQ(Narrow(e.Cand(0)), "人");
  EXPECT_EQ(e.Select(0, &complete), 1u);
  EXPECT_EQ(complete, 1u);
  EXPECT_EQ(Narrow(e.Converted()), "中国人");
  // One step: complete, one segment.
  e.Reset();
  e.Type("zhongguoren");
  e.Prepare(5);
  EXPECT_EQ(e.Select(0, &complete), 1u);
  EXPECT_EQ(complete, 0u);
  EXPECT_EQ(Narrow(e.Converted()), "中国人");
}

TEST(KQPinyinMethod, DeletingTheUnselectedKeysOffersTheConvertedText) {
  Engine e;
  e.Type("zhongguoren");
  ASSERT_EQ(e.Select((u16)e.Find(u"中国")), 1u);
  EXPECT_EQ(e.t.pfnInputSetCaret(e.h, 8), 1u);
  for (int i = 0; i < 3; i++) e.Key(127);
  EXPECT_EQ(e.Keys(), u"zhongguo");
  e.Prepare(5);
  ASSERT_GE(e.Total(), 1u);
  const u16 last = (u16)(e.Total() - 1);
  EXPECT_EQ(e.Info(last), 0x80100u);
  EXPECT_EQ(Narrow(e.Cand(last)), "中国");
  EXPECT_EQ(e.Select(last), 1u);
  EXPECT_EQ(Narrow(e.Converted()), "中国");
}

// ---- Caret ------------------------------------------------------------------

// A chosen syllable holds keys 0 and 1 of "xian". The caret may not enter
// them: a wrap or a jump stops behind them, and a key typed after the wrap
// lands behind them instead of overwriting what the syllable holds.
TEST(KQPinyinMethod, CaretNeverEntersChosenSyllablesOrSegments) {
  Engine e;
  e.Type("xian");
  u16 n = e.t.pfnAuxGetItemTotal(e.h);
  int xi = -1;
  for (u16 i = 1; i < n; i++) {
    u16 b[16];
    u16 l = e.t.pfnAuxGetItemString(e.h, i, b, 16);
    if (std::u16string(b, b + l) == u"xi") xi = i;
  }
  ASSERT_GT(xi, 0);
  ASSERT_EQ(e.t.pfnAuxSelItem(e.h, (u16)xi), 1u);
  e.Prepare(5);
  EXPECT_EQ(Narrow(e.Composition(0).text), "xi'an");
  EXPECT_EQ(e.Caret(), 4u);
  struct Step {
    const char *name;
    u32 direction;
    u16 caret;
  } steps[] = {
      {"right at the end wraps behind the syllable", 3, 2},
      {"left at the syllable's end pops it", 2, 2},
  };
  EXPECT_EQ(e.t.pfnInputMoveCaret(e.h, steps[0].direction), 1u);
  EXPECT_EQ(e.Caret(), steps[0].caret);
  EXPECT_EQ(e.t.pfnInputSetCaret(e.h, 1), 0u);  // inside the syllable: refused
  EXPECT_EQ(e.t.pfnInputSetCaret(e.h, 0), 0u);
  EXPECT_EQ(e.Caret(), 2u);
  e.Type("z");
  EXPECT_EQ(e.Keys(), u"xizan");
  e.Prepare(5);
  EXPECT_EQ(Narrow(e.Composition(0, 0).text), "xizan");
  // Home and end turn between the settled keys and the end.
  EXPECT_EQ(e.t.pfnInputMoveCaret(e.h, 1), 1u);
  EXPECT_EQ(e.Caret(), 5u);
  EXPECT_EQ(e.t.pfnInputMoveCaret(e.h, 0), 1u);
  EXPECT_EQ(e.Caret(), 2u);
  // Next syllable from the end wraps behind the settled keys too.
  EXPECT_EQ(e.t.pfnInputMoveCaret(e.h, 1), 1u);
  EXPECT_EQ(e.t.pfnInputMoveCaret(e.h, 5), 1u);
  EXPECT_EQ(e.Caret(), 2u);
  // Left at the settled keys pops the chosen syllable instead of entering it.
  EXPECT_EQ(e.t.pfnInputMoveCaret(e.h, steps[1].direction), 1u);
  EXPECT_EQ(e.Caret(), steps[1].caret);
  EXPECT_EQ(e.t.pfnInputSetCaret(e.h, 1), 1u);
  EXPECT_EQ(e.Keys(), u"xizan");

  // The same for a selected segment.
  e.Reset();
  e.Type("zhongguoren");
  ASSERT_EQ(e.Select((u16)e.Find(u"中国")), 1u);
  EXPECT_EQ(e.t.pfnInputSetCaret(e.h, 3), 0u);
  EXPECT_EQ(e.t.pfnInputMoveCaret(e.h, 3), 1u);  // at the end: wraps to the segment's end
  EXPECT_EQ(e.Caret(), 8u);
  e.Type("x");
  EXPECT_EQ(e.Keys(), u"zhongguoxren");
  EXPECT_TRUE(e.Composition(0).text.rfind(u"中国", 0) == 0);
}

// A click in the composition puts the caret on the key shown there; the
// converted text of a segment counts in front of the keys.
TEST(KQPinyinMethod, CompositionClickSetsTheCaret) {
  Engine e;
  e.Type("xian");
  e.Prepare(5);
  u16 xian = (u16)e.Find(u"西安");
  ASSERT_EQ(Narrow(e.Composition(xian).text), "xi'an");
  EXPECT_EQ(e.t.pfnCandSetCompCaret(e.h, xian, 2), 1u);
  EXPECT_EQ(e.Caret(), 2u);
  EXPECT_EQ(e.t.pfnCandSetCompCaret(e.h, 99, 1), 0u);
  e.Reset();
  e.Type("zhongguoren");
  ASSERT_EQ(e.Select((u16)e.Find(u"中国")), 1u);
  e.Prepare(5);
  ASSERT_EQ(Narrow(e.Composition(0).text), "中国ren");
  EXPECT_EQ(e.t.pfnCandSetCompCaret(e.h, 0, 3), 1u);
  EXPECT_EQ(e.Caret(), 9u);
  EXPECT_EQ(e.Composition(0).caret, 3u);
}

TEST(KQPinyinMethod, KeyStringIsBoundedAndSyllableJumpsWrap) {
  Engine e;
  for (int i = 0; i < 64; i++) e.Key('a');
  EXPECT_EQ(e.t.pfnInputAddKey(e.h, 'b', 0), 1u);  // the 65th key: ignored, still 1
  EXPECT_EQ(e.Keys().size(), 64u);
  EXPECT_EQ(e.Keys().find(u'b'), std::u16string::npos);
  e.Reset();
  e.Type("zhongguoren");
  e.Prepare(5);
  EXPECT_EQ(e.t.pfnInputMoveCaret(e.h, 5), 1u);  // from the end: wraps to 0
  EXPECT_EQ(e.Caret(), 0u);
  const u16 stops[] = {5, 8, 11};
  for (u16 s : stops) {
    EXPECT_EQ(e.t.pfnInputMoveCaret(e.h, 5), 1u);
    EXPECT_EQ(e.Caret(), s);
  }
  EXPECT_EQ(e.t.pfnInputSetCaret(e.h, 0), 1u);
  EXPECT_EQ(e.t.pfnInputLocateCaret(e.h, 'r'), 1u);
  EXPECT_EQ(e.Caret(), 8u);
}

// ---- Learning -----------------------------------------------------------------

TEST(KQPinyinMethod, LearnedPhraseComesFirstRollsBackAndSurvivesTheImage) {
  std::vector<u64> saved;
  {
    Engine e;
    e.Type("zgr");
    e.Prepare(5);
    ASSERT_EQ(Narrow(e.Cand(0)), "中国人");
    int zgr = e.Find(u"张国荣");
    ASSERT_GT(zgr, 0);
    ASSERT_EQ(e.Select((u16)zgr), 1u);
    EXPECT_EQ(Narrow(e.Converted()), "张国荣");
    e.Reset();
    e.Type("zgr");
    e.Prepare(5);
    EXPECT_EQ(Narrow(e.Cand(0)), "张国荣");
    EXPECT_NE(e.Info(0) & KQ_CAND_INFO_USER, 0u);
    saved = e.user;
    // Rollback right after the commit takes the phrase out again.
    e.Reset();
    e.t.pfnInputRollback(e.h);
    e.Type("zgr");
    e.Prepare(5);
    EXPECT_EQ(Narrow(e.Cand(0)), "中国人");
  }
  // The saved image, attached to a new engine, keeps what was learned.
  Engine again(&saved);
  again.Type("zgr");
  again.Prepare(5);
  EXPECT_EQ(Narrow(again.Cand(0)), "张国荣");
  EXPECT_NE(again.Info(0) & KQ_CAND_INFO_USER, 0u);
}

// Learning off learns nothing: one step or several segments, whatever the
// multi-segment option says.
TEST(KQPinyinMethod, LearningOffLearnsNothing) {
  struct Case {
    const char *name;
    u32 learn;
    u32 multi;
    bool twoParts;
    bool learned;
  } cases[] = {
      {"off, one step", 0, 1, false, false},
      {"off, two segments", 0, 1, true, false},
      {"off, two segments, multi off", 0, 0, true, false},
      {"on, two segments", 1, 0, true, true},
      {"on, one step", 1, 1, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Engine e;
    e.opt.nLearn = c.learn;
    e.opt.nLearnMultiSegment = c.multi;
    e.SetOption();
    e.Type("zhangguorong");
    if (c.twoParts) {
      int zg = e.Find(u"张国");
      ASSERT_GE(zg, 0);
      ASSERT_EQ(e.Select((u16)zg), 1u);
      int r = e.Find(u"荣");
      ASSERT_GE(r, 0);
      u32 complete = 0;
      ASSERT_EQ(e.Select((u16)r, &complete), 1u);
      EXPECT_EQ(complete, 1u);
    } else {
      int i = e.Find(u"张国荣");
      ASSERT_GE(i, 0);
      ASSERT_EQ(e.Select((u16)i), 1u);
    }
    ASSERT_EQ(Narrow(e.Converted()), "张国荣");
    e.Reset();
    e.Type("zgr");
    e.Prepare(5);
    EXPECT_EQ(Narrow(e.Cand(0)) == "张国荣", c.learned);
  }
}

// A letter string goes in on its second commit, not its first.
TEST(KQPinyinMethod, LetterStringIsLearnedOnItsSecondCommit) {
  for (u32 learn : {1u, 0u}) {
    SCOPED_TRACE(learn ? "learning on" : "learning off");
    Engine e;
    e.opt.nLearn = learn;
    e.SetOption();
    for (int round = 1; round <= 2; round++) {
      e.Reset();
      e.Type("qwrtx");
      ASSERT_EQ(e.t.pfnAuxSelItem(e.h, 0), 1u);  // letters mode
      EXPECT_EQ(e.t.pfnInputGetState(e.h) & KQ_INPUT_STATE_LETTERS, KQ_INPUT_STATE_LETTERS);
      e.Prepare(5);
      ASSERT_EQ(Narrow(e.Cand(0)), "qwrtx");
      ASSERT_EQ(e.Select(0), 1u);
      ASSERT_EQ(Narrow(e.Converted()), "qwrtx");
      e.Reset();
      e.Type("qwrtx");
      e.Prepare(5);
      bool learned = Narrow(e.Cand(0)) == "qwrtx" && (e.Info(0) & KQ_CAND_INFO_USER);
      EXPECT_EQ(learned, learn && round == 2) << "round " << round;
    }
  }
}

// Committing a composition that holds characters learns each under the
// reading the candidate gives it (银行 as yin'hang), never under the
// character's first reading (行 is first xing).
TEST(KQPinyinMethod, CommittedCompositionKeepsTheReadingTyped) {
  Engine e;
  e.Type("woaibeijingtiananmen");
  e.Prepare(5);
  ASSERT_EQ(e.Info(1), 0x104u);
  const std::u16string text = u"我爱银行", pinyin = u"wo'ai'yin'hang";
  ASSERT_EQ(e.t.pfnCandSetCloudItem(e.h, (const u16 *)text.data(), (u8)text.size(), (const u16 *)pinyin.data(),
                                     (u16)pinyin.size(), (const u16 *)text.data(), (u8)text.size(), 4),
            1u);
  u16 buf[64];
  u16 n = e.t.pfnInputCommitCompString(e.h, 1, buf, 64);
  EXPECT_EQ(Narrow(std::u16string(buf, buf + n)), "我爱银行");
  struct Case {
    const char *keys;
    bool learned;
  } cases[] = {{"woaiyinhang", true}, {"woaiyinxing", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keys);
    e.Reset();
    e.Type(c.keys);
    int i = e.Find(text);
    EXPECT_EQ(i >= 0 && (e.Info((u16)i) & KQ_CAND_INFO_USER), c.learned);
  }
}

// A composition of converted text and keys still as typed (中国 picked
// over zhongguo, "ren" left) is no phrase: committing it leaves 中国人 first
// for the same keys, the second time too.
TEST(KQPinyinMethod, ACommittedMixOfTextAndKeysIsNotLearnedAsAPhrase) {
  Engine e;
  e.Type("zhongguoren");
  const int zhongguo = e.Find(u"中国");
  ASSERT_GE(zhongguo, 0);
  ASSERT_EQ(e.Select((u16)zhongguo), 1u);
  ASSERT_TRUE(e.Converted().empty()) << "ren is left";
  u16 buf[64];
  u16 n = e.t.pfnInputCommitCompString(e.h, 0, buf, 64);
  ASSERT_EQ(Narrow(std::u16string(buf, buf + n)), "中国ren");
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    e.Reset();
    e.Type("zhongguoren");
    e.Prepare(10);
    EXPECT_EQ(Narrow(e.Cand(0)), "中国人");
    EXPECT_EQ(e.Find(u"中国ren"), -1);
    // Committed a second time the mix still teaches nothing of the keys.
    ASSERT_EQ(e.Select((u16)e.Find(u"中国")), 1u);
    e.t.pfnInputCommitCompString(e.h, 0, buf, 64);
  }
}

// How fast a lower candidate climbs by the automatic weight: the fourth for
// yi (亦) is third after one commit (target place 3k/4), second after two,
// still second after three (just below the first: w0 - 1), first after four
// (w0 + 2). Each look comes with the context forgotten, as after a new focus.
TEST(KQPinyinMethod, ALowerCandidateClimbsOnePlaceAtATime) {
  Engine e;
  auto placeOf = [&](const std::u16string &text) {
    e.t.pfnInputResetContext(e.h);
    e.Reset();
    e.Type("yi");
    return e.Find(text, 10);
  };
  ASSERT_EQ(placeOf(u"亦"), 3);
  const int after[] = {2, 1, 1, 0, 0};
  for (size_t i = 0; i < sizeof after / sizeof after[0]; i++) {
    SCOPED_TRACE(i + 1);
    const int at = placeOf(u"亦");
    ASSERT_GE(at, 0);
    ASSERT_EQ(e.Select((u16)at), 1u);
    EXPECT_EQ(placeOf(u"亦"), after[i]);
  }
}

// ---- Two learners on one file ---------------------------------------------

namespace {

// Commits the second candidate for the keys three times (a new focus each
// time: no context); its text, now first.
std::u16string LearnSecond(Engine &e, const std::string &keys) {
  e.Reset();
  e.Type(keys);
  e.Prepare(5);
  const std::u16string target = e.Cand(1);
  for (int round = 0; round < 3; round++) {
    e.t.pfnInputResetContext(e.h);
    e.Reset();
    e.Type(keys);
    const int at = e.Find(target);
    if (at < 0 || e.Select((u16)at) != 1) return u"";
  }
  e.Reset();
  return target;
}

_KQ_BLOCK BlockOf(std::vector<u64> &image) { return {reinterpret_cast<u8 *>(image.data()), kUserBytes}; }

std::u16string FirstFor(Engine &e, const std::string &keys) {
  e.Reset();
  e.Type(keys);
  e.Prepare(5);
  return e.Cand(0);
}

}  // namespace

// Two programs start from one saved image; one saves, then the other
// merges what it learned into that file: the learning of both is there.
TEST(KQPinyinMethod, WhatAnImageLearnedMergesIntoAnotherSavedMeanwhile) {
  const std::vector<u64> base = Engine().user;
  Engine a(&base), b(&base);
  const std::u16string fromA = LearnSecond(a, "shiyan");
  const std::u16string fromB = LearnSecond(b, "jiqi");
  ASSERT_FALSE(fromA.empty());
  ASSERT_FALSE(fromB.empty());
  // B also deletes a phrase.
  b.Reset();
  b.Type("xianzai");
  b.Prepare(5);
  const std::u16string deleted = b.Cand(0);
  ASSERT_GE(deleted.size(), 2u);
  ASSERT_NE(b.t.pfnCandDelItem(b.h, 0), 0u);
  b.Reset();
  ASSERT_NE(FirstFor(a, "shiyan"), FirstFor(b, "shiyan")) << "each learned alone";

  std::vector<u64> saved = a.user, copy = base;
  _KQ_BLOCK baseBlock = BlockOf(copy), mine = BlockOf(b.user), theirs = BlockOf(saved);
  ASSERT_EQ(PYDict_MergeLearned(&baseBlock, &mine, &theirs), 1u);
  EXPECT_TRUE(PYDict_ValidateImage(theirs.pAddress, theirs.nSize));
  Engine both(&saved);
  EXPECT_EQ(Narrow(FirstFor(both, "shiyan")), Narrow(fromA));
  EXPECT_EQ(Narrow(FirstFor(both, "jiqi")), Narrow(fromB));
  both.Reset();
  both.Type("xianzai");
  EXPECT_EQ(both.Find(deleted), -1) << "deleted by B";
  // Merging again adds nothing: the same learning is not counted twice.
  std::vector<u64> again = saved;
  _KQ_BLOCK mergedAgain = BlockOf(again), mineNow = BlockOf(saved);
  _KQ_BLOCK sameBase = BlockOf(saved);
  ASSERT_EQ(PYDict_MergeLearned(&sameBase, &mineNow, &mergedAgain), 1u);
  EXPECT_EQ(again, saved);
}

// What is not a user image is refused and left as it is.
TEST(KQPinyinMethod, AMergeRefusesWhatIsNotAUserImage) {
  std::vector<u64> mine = Engine().user, junk(kUserBytes / 8, 0x5a5a5a5a5a5a5a5aull);
  const std::vector<u64> kept = junk;
  _KQ_BLOCK m = BlockOf(mine), j = BlockOf(junk);
  EXPECT_EQ(PYDict_MergeLearned(nullptr, &m, &j), 0u);
  EXPECT_EQ(junk, kept);
  EXPECT_EQ(PYDict_MergeLearned(nullptr, &j, &m), 0u);
  // Without a base, all of mine counts as learned: merging into itself
  // keeps every phrase.
  std::vector<u64> self = mine;
  _KQ_BLOCK s = BlockOf(self);
  ASSERT_EQ(PYDict_MergeLearned(nullptr, &m, &s), 1u);
  Engine e(&self);
  EXPECT_EQ(Narrow(FirstFor(e, "nihao")), "你好");
}

// ---- Candidates: cloud place, deletion, pins, filter, traditional -------

TEST(KQPinyinMethod, CloudPlaceIsReservedForASentence) {
  Engine e;
  e.Type("woaibeijingtiananmen");
  e.Prepare(5);
  EXPECT_EQ(e.Info(1), 0x104u);
  EXPECT_TRUE(e.Cand(1).empty());
  const std::u16string same = e.Cand(0), pinyin = u"wo'ai'bei'jing'tian'an'men";
  auto SetCloud = [&](const std::u16string &text) {
    return e.t.pfnCandSetCloudItem(e.h, (const u16 *)text.data(), (u8)text.size(), (const u16 *)pinyin.data(),
                                   (u16)pinyin.size(), (const u16 *)pinyin.data(), (u8)pinyin.size(),
                                   (u8)pinyin.size());
  };
  EXPECT_EQ(SetCloud(same), 1u);
  EXPECT_EQ(e.Info(1), 0x20104u);
  EXPECT_EQ(e.Select(1), 0u);  // a repeat is not selectable
  const std::u16string other = u"我爱北京天按门";
  EXPECT_EQ(SetCloud(other), 1u);
  EXPECT_EQ(e.Info(1), 0x104u);
  EXPECT_EQ(Narrow(e.Cand(1)), Narrow(other));
  u32 complete = 9;
  EXPECT_EQ(e.Select(1, &complete), 1u);
  EXPECT_EQ(complete, 0u);
  EXPECT_EQ(Narrow(e.Converted()), Narrow(other));
  // One phrase covers all keys: no sentence, no cloud place.
  e.Reset();
  e.Type("zhongguoren");
  e.Prepare(5);
  for (u16 i = 0; i < e.Total(); i++) EXPECT_EQ(e.Info(i) & KQ_CAND_INFO_CLOUD, 0u);
  // Switched off: no place.
  e.opt.nCloudItem = 0;
  e.SetOption();
  e.Reset();
  e.Type("woaibeijingtiananmen");
  e.Prepare(5);
  for (u16 i = 0; i < e.Total(); i++) EXPECT_EQ(e.Info(i) & KQ_CAND_INFO_CLOUD, 0u);
}

// The second plain sentence follows the best one, behind the cloud place
// when one is kept; selected, it commits its own text and is learned.
TEST(KQPinyinMethod, SecondSentenceFollowsTheCloudPlaceAndIsLearned) {
  for (const char *keys : {"mingtianqukanxiba", "xiageyuechuwoyaobanjia"}) {
    SCOPED_TRACE(keys);
    Engine e;
    e.Type(keys);
    e.Prepare(5);
    ASSERT_NE(e.Info(0) & KQ_CAND_INFO_SENTENCE, 0u);
    EXPECT_EQ(e.Info(1), 0x104u);  // the cloud place
    EXPECT_TRUE(e.Cand(1).empty());
    ASSERT_NE(e.Info(2) & KQ_CAND_INFO_SENTENCE, 0u);
    const std::u16string best = e.Cand(0), second = e.Cand(2);
    EXPECT_NE(second, best);
    EXPECT_EQ(second.size(), best.size());
    // The cloud place is kept for the best sentence's length, and a cloud
    // text like the second sentence repeats a candidate.
    const std::u16string pinyin = e.Composition(0).text;
    EXPECT_EQ(e.t.pfnCandSetCloudItem(e.h, (const u16 *)second.data(), (u8)second.size(),
                                      (const u16 *)pinyin.data(), (u16)pinyin.size(), (const u16 *)pinyin.data(),
                                      (u8)pinyin.size(), (u8)pinyin.size()),
              1u);
    EXPECT_EQ(e.Info(1), 0x20104u);
    e.opt.nCloudItem = 0;
    e.SetOption();
    e.Reset();
    e.Type(keys);
    e.Prepare(5);
    EXPECT_EQ(e.Cand(0), best);
    ASSERT_EQ(e.Cand(1), second);
    EXPECT_NE(e.Info(1) & KQ_CAND_INFO_SENTENCE, 0u);
    EXPECT_EQ(e.Composition(0).text.size(), e.Composition(1).text.size());
    u32 complete = 9;
    ASSERT_EQ(e.Select(1, &complete), 1u);
    EXPECT_EQ(Narrow(e.Converted()), Narrow(second));
    e.Reset();
    e.Type(keys);
    e.Prepare(5);
    EXPECT_EQ(Narrow(e.Cand(0)), Narrow(second));
    EXPECT_NE(e.Cand(1), second);
  }
}

TEST(KQPinyinMethod, DeletedCandidateLeavesTheList) {
  Engine e;
  e.Type("zhongguo");
  e.Prepare(5);
  ASSERT_EQ(Narrow(e.Cand(0)), "中国");
  EXPECT_NE(e.t.pfnCandDelItem(e.h, 0), 0u);
  EXPECT_EQ(e.Find(u"中国"), -1);
  e.Reset();
  e.Type("zhongguo");
  EXPECT_EQ(e.Find(u"中国"), -1);
  EXPECT_EQ(e.t.pfnCandDelItem(e.h, 999), 0u);
}

// Without a fix-top dictionary no pin can be stored; refused candidates
// never reach the dictionary.
TEST(KQPinyinMethod, PinningChecksTheCandidateFirst) {
  Engine e;
  e.Type("zhongguo");
  e.Prepare(10);
  int zhong = e.Find(u"中");
  ASSERT_GT(zhong, 0);
  EXPECT_EQ(e.Info((u16)zhong) & KQ_CAND_INFO_FULL, 0u);
  EXPECT_EQ(e.t.pfnCandSetFixTopItem(e.h, (u16)zhong), 0u);  // not a full match
  EXPECT_EQ(e.t.pfnCandSetFixTopItem(e.h, 999), 0u);
  EXPECT_EQ(e.t.pfnCandSetFixTopItem(e.h, 0), 0u);  // no fix-top dictionary
  EXPECT_EQ(e.t.pfnCandDelFixTopItem(e.h, 0), 0u);  // not a pin
  e.Prepare(5);
  EXPECT_EQ(Narrow(e.Cand(0)), "中国");
}

TEST(KQPinyinMethod, FilterAndTraditionalApplyAtOnce) {
  Engine e;
  e.Type("zhongguoren");
  e.Prepare(5);
  ASSERT_EQ(Narrow(e.Cand(0)), "中国人");
  EXPECT_EQ(e.t.pfnCandSetFilter(e.h, 1), 1u);
  EXPECT_EQ(e.t.pfnCandGetFilter(e.h), 1u);
  e.Prepare(5);
  ASSERT_GT(e.Total(), 0u);
  for (u16 i = 0; i < e.Total(); i++) EXPECT_EQ(e.Cand(i).size(), 1u);
  EXPECT_EQ(e.t.pfnCandSetFilter(e.h, 0), 1u);
  e.opt.nTraditional = 1;
  e.SetOption();
  e.Prepare(5);
  EXPECT_EQ(Narrow(e.Cand(0)), "中國人");
}

// ---- Modes, syllable bar, assist, association -----------------------------

TEST(KQPinyinMethod, ModesAndStates) {
  Engine e;
  e.Type("v");
  EXPECT_EQ(e.t.pfnInputGetState(e.h), KQ_INPUT_STATE_V_MODE);
  EXPECT_EQ(e.t.pfnAuxGetItemTotal(e.h), 1u);
  u16 b[4];
  EXPECT_EQ(e.t.pfnAuxGetItemString(e.h, 0, b, 4), 1u);
  EXPECT_EQ(b[0], u'v');
  e.Reset();
  e.Type("iiii");
  EXPECT_EQ(e.t.pfnInputGetState(e.h) & KQ_INPUT_STATE_NO_PINYIN, KQ_INPUT_STATE_NO_PINYIN);
  // Under shuangpin "v" is an ordinary key.
  e.Reset();
  e.Scheme(PY_SCHEME_SHUANGPIN_FIRST);
  e.Type("v");
  EXPECT_EQ(e.t.pfnInputGetState(e.h) & KQ_INPUT_STATE_V_MODE, 0u);
}

// "v" followed by digits offers only the "v" kernel's readings, in its
// order; under shuangpin V starts the mode.
TEST(KQPinyinMethod, VModeReadings) {
  const char *want[] = {"二千零一十四", "贰仟零壹拾肆", "二〇一四", "贰零壹肆", "2,014"};
  Engine e;
  for (u32 scheme : {(u32)PY_SCHEME_FULL_PINYIN, 7u}) {
    SCOPED_TRACE(scheme);
    e.Reset();
    e.Scheme(scheme);
    e.Type(scheme == PY_SCHEME_FULL_PINYIN ? "v2014" : "V2014");
    EXPECT_EQ(e.t.pfnInputGetState(e.h), KQ_INPUT_STATE_V_MODE);
    EXPECT_EQ(e.Prepare(10), 5u);
    ASSERT_EQ(e.Total(), 5u);
    for (u16 i = 0; i < 5; i++) {
      EXPECT_EQ(Narrow(e.Cand(i)), want[i]);
      EXPECT_EQ(e.Info(i), 0x8100u);
    }
  }
  e.Reset();
  e.Scheme(PY_SCHEME_FULL_PINYIN);
  e.Type("v2014");
  e.Prepare(5);
  u32 complete = 0;
  ASSERT_EQ(e.Select(2, &complete), 1u);
  EXPECT_EQ(Narrow(e.Converted()), "二〇一四");
  // Three decimals are no amount: the keys go to Pinyin conversion.
  e.Reset();
  e.Type("v1.234");
  EXPECT_EQ(e.t.pfnInputGetState(e.h) & KQ_INPUT_STATE_V_MODE, 0u);
  e.Prepare(5);
  for (u16 i = 0; i < e.Total(); i++) EXPECT_EQ(e.Info(i) & 0x8000u, 0u);
}

TEST(KQPinyinMethod, SyllableBar) {
  Engine e;
  e.Type("zhuang");
  const char *want[] = {"英数", "zhuang", "zhuan", "zhua", "zhu", "zh", "z"};
  ASSERT_EQ(e.t.pfnAuxGetItemTotal(e.h), 7u);
  for (u16 i = 0; i < 7; i++) {
    u16 b[16];
    u16 n = e.t.pfnAuxGetItemString(e.h, i, b, 16);
    EXPECT_EQ(Narrow(std::u16string(b, b + n)), want[i]);
  }
  // Choosing zhu leaves "ang" to the candidates; the toggle twice drops it.
  ASSERT_EQ(e.t.pfnAuxSelItem(e.h, 4), 1u);
  e.Prepare(5);
  EXPECT_EQ(Narrow(e.Composition(0).text).rfind("zhu'", 0), 0u);
  ASSERT_EQ(e.t.pfnAuxSelItem(e.h, 0), 1u);
  EXPECT_EQ(e.t.pfnInputGetState(e.h) & KQ_INPUT_STATE_LETTERS, KQ_INPUT_STATE_LETTERS);
  u16 b[4];
  EXPECT_EQ(e.t.pfnAuxGetItemString(e.h, 0, b, 4), 2u);
  EXPECT_EQ(Narrow(std::u16string(b, b + 2)), "拼音");
  ASSERT_EQ(e.t.pfnAuxSelItem(e.h, 0), 1u);
  EXPECT_EQ(e.t.pfnInputGetState(e.h) & KQ_INPUT_STATE_LETTERS, 0u);
  EXPECT_EQ(e.t.pfnAuxGetItemTotal(e.h), 7u);
  // Under nine-key no bar exceeds 24 entries.
  e.Scheme(PY_SCHEME_NINE_KEY);
  for (const char *k : {"7426", "9264", "746", "94664", "742664", "946", "7464264"}) {
    SCOPED_TRACE(k);
    e.Reset();
    e.Type(k);
    EXPECT_LE(e.t.pfnAuxGetItemTotal(e.h), 24u);
    EXPECT_GT(e.t.pfnAuxGetItemTotal(e.h), 1u);
  }
}

// Assist type 2 hides what was shown, also when that was the whole page
// handed out.
TEST(KQPinyinMethod, AssistHidesTheShownCandidates) {
  Engine e;
  e.Type("zhongguoren");
  ASSERT_EQ(e.Prepare(6), 6u);
  std::vector<std::string> before;
  for (u16 i = 0; i < 6; i++) before.push_back(Narrow(e.Cand(i)));
  e.t.pfnCandReset(e.h);
  ASSERT_EQ(e.Prepare(5), 5u);
  EXPECT_EQ(e.t.pfnAstEntry(e.h, 2, 5), 1u);
  EXPECT_EQ(e.t.pfnAstIsActive(e.h), 1u);
  e.Prepare(5);
  ASSERT_GT(e.Total(), 0u);
  EXPECT_EQ(Narrow(e.Cand(0)), before[5]);
  for (u16 i = 0; i < e.Total() && i < 5; i++) {
    for (int j = 0; j < 5; j++) EXPECT_NE(Narrow(e.Cand(i)), before[j]);
  }
  EXPECT_EQ(e.t.pfnAstEntry(e.h, 1, 0), 0u);  // another type while active
  // The 33rd assist key is ignored.
  for (int i = 0; i < 40; i++) EXPECT_EQ(e.t.pfnAstAddKey(e.h, 'a'), 1u);
  EXPECT_EQ(e.t.pfnAstGetKeyString(e.h, nullptr, 0), 32u);
  Engine::Comp c = e.Composition(0);
  EXPECT_EQ(c.text.substr(c.text.size() - 36, 4), u"    ");
  EXPECT_EQ(e.t.pfnAstExit(e.h), 1u);
  e.Prepare(5);
  EXPECT_EQ(Narrow(e.Cand(0)), before[0]);
  // Type 1 twice: the second entry is refused.
  EXPECT_EQ(e.t.pfnAstEntry(e.h, 1, 0), 1u);
  EXPECT_EQ(e.t.pfnAstEntry(e.h, 1, 0), 0u);
}

// Shuangpin with assist letters: an odd key count reads the last key as an
// assist letter; when no full match fits it, the keys are read as Pinyin.
TEST(KQPinyinMethod, DirectAssistFallsBackToPinyin) {
  Engine e;
  e.Scheme(PY_SCHEME_SHUANGPIN_FIRST);
  e.opt.nSPAssist = 1;
  e.SetOption();
  const std::string keys = SpKeys(PY_SCHEME_SHUANGPIN_FIRST, {"zhong", "guo", "ren"});
  e.Type(keys.substr(0, 5));
  e.Prepare(5);
  ASSERT_GT(e.Total(), 0u);
  Engine::Comp c = e.Composition(0, 0);
  EXPECT_EQ(Narrow(c.text), keys.substr(0, 5));
  e.Type(keys.substr(5));
  e.Prepare(5);
  EXPECT_EQ(Narrow(e.Cand(0)), "中国人");
}

TEST(KQPinyinMethod, AssociationAfterACompleteCommitClearsTheInput) {
  Engine e;
  e.opt.nAsnAfterCommit = 1;
  e.SetOption();
  e.Type("zhongguo");
  e.Prepare(5);
  ASSERT_EQ(e.Select(0), 1u);
  ASSERT_EQ(Narrow(e.Converted()), "中国");
  e.t.pfnAsnPrepareItems(e.h);
  EXPECT_TRUE(e.Keys().empty());
  EXPECT_TRUE(e.Converted().empty());
  EXPECT_EQ(e.t.pfnAsnSelItem(e.h, e.t.pfnAsnGetItemTotal(e.h)), 0u);
}

TEST(KQPinyinMethod, AssociationOffLeavesTheInput) {
  Engine e;
  e.opt.nAsnAfterCommit = 0;
  e.SetOption();
  e.Type("zhongguo");
  EXPECT_EQ(e.t.pfnAsnPrepareItems(e.h), 0u);
  EXPECT_EQ(e.Keys(), u"zhongguo");
  EXPECT_EQ(e.t.pfnAsnSelItem(e.h, 0), 0u);
}

TEST(KQPinyinMethod, InitializeRefusesOneByteLess) {
  Engine e;
  std::vector<u64> mem(e.size / 8 + 1, 0);
  const u32 ids[] = {KQ_METHOD_PINYIN};
  EXPECT_EQ(e.t.pfnInitialize(mem.data(), e.size - 1, 0, ids, 1, e.blocks.data(), (u16)e.blocks.size()), nullptr);
  _KQ_METHOD_INTERFACE m;
  g_aKQMethodProvider[KQ_METHOD_PINYIN].pfnGetInterface(&m);
  EXPECT_EQ(m.nSize, 488u);
  EXPECT_EQ(m.pfnGetInstanceSize, nullptr);
  const void *const *slot = reinterpret_cast<const void *const *>(&m.pfnInitialize);
  for (int i = 0; i < 59; i++) EXPECT_NE(slot[i], nullptr) << "slot " << i + 1;
}

}  // namespace
