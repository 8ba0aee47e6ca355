// The Pinyin kernel over the built-in dictionaries: what its operations
// list for typical keys, the composition string and its caret mapping both
// ways, the shown list, and the weight under which a commit is learned
// (over user images built here, so that the shown user phrases and their
// weights are known).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KQDict.h"
#include "KQText.h"
#include "PYKernel.h"
#include "PYSearchFixture.h"

using namespace pyfix;

namespace {

// ---- Fixture ------------------------------------------------------------------

struct UserPhrase {
  std::u16string text;
  const char *pinyin;
  u32 weight;
};

// The built-in images, a user image (none, zeroed for the registry to seed,
// or built here with the given phrases), the registry and one kernel.
class Kernel {
 public:
  enum UserKind { kNoUser, kSeeded, kBuilt };

  explicit Kernel(UserKind kind = kSeeded, const std::vector<UserPhrase> &phrases = {},
                  bool components = false) {
    KQOption_SetDefault(&option);
    blocks.push_back({KQ_DICT_ID_PY_BASE, 0, {KQDict_GetPYBasePtr(), KQDict_GetPYBaseSize()}});
    blocks.push_back({KQ_DICT_ID_PY_BIGRAM, 0, {KQDict_GetPYGramPtr(), KQDict_GetPYGramSize()}});
    blocks.push_back({KQ_DICT_ID_PY_CORE, 0, {KQDict_GetPYCorePtr(), KQDict_GetPYCoreSize()}});
    if (components) {
      // The component image the build writes, read into 8-aligned memory.
      FILE *f = fopen(KQ_CHAIZI_IMAGE, "rb");
      EXPECT_NE(f, nullptr) << KQ_CHAIZI_IMAGE;
      if (f) {
        fseek(f, 0, SEEK_END);
        long size = ftell(f);
        fseek(f, 0, SEEK_SET);
        chaizi.assign(((size_t)size + 7) / 8, 0);
        EXPECT_EQ(fread(chaizi.data(), 1, (size_t)size, f), (size_t)size);
        fclose(f);
        blocks.push_back({KQ_DICT_ID_PY_CHAIZI, 0, {reinterpret_cast<u8 *>(chaizi.data()), (u32)size}});
      }
    }
    if (kind != kNoUser) {
      const u32 bytes = 4u << 20;
      user.assign(bytes / 8, 0);
      _KQ_BLOCK b = {reinterpret_cast<u8 *>(user.data()), bytes};
      if (kind == kBuilt) {
        _KQ_DICT_USER_INFO ui{0, 20261219, {}, {}};
        EXPECT_EQ(PYDict_UserBuild(&b, &ui, nullptr, 1), 1u);
        _PY_DICT_STATE s{};
        EXPECT_EQ(PYDict_Initialize(&s, &b), 1u);
        for (const UserPhrase &p : phrases) {
          std::vector<u16> ids = Ids(p.text, p.pinyin);
          EXPECT_EQ(PYDict_InsertByEncodeString(&s, 0, ids.data(), (u8)ids.size(), p.weight, 0), PY_DICT_OK);
        }
      }
      blocks.push_back({KQ_DICT_ID_PY_USER, 0, b});
    }
    reg.assign(KQDict_GetInstanceSize(0) / 8 + 1, 0);
    registry = KQDict_Initialize(reg.data(), KQDict_GetInstanceSize(0), 0);
    EXPECT_NE(registry, nullptr);
    EXPECT_EQ(KQDict_AddDict(registry, blocks.data(), (u16)blocks.size()), 1u);
    mem.assign(PYKernel_GetInstanceSize(0) / 8, 0);
    k = PYKernel_Initialize(mem.data(), PYKernel_GetInstanceSize(0), 0, registry, &option);
    EXPECT_NE(k, nullptr);
  }

  // ---- Input ----

  void Type(const std::string &s, int caret = -1) {
    keys.assign(s.begin(), s.end());
    flags.assign(keys.size(), 0);
    Search(caret < 0 ? (u8)keys.size() : (u8)caret);
  }
  void Search(u8 caret) {
    PYKernel_Input_Search(k, keys.data(), flags.data(), (u8)keys.size(), caret, segs.data(), (u8)segs.size(),
                          syls.data(), (u8)syls.size(), context.data(), (u8)context.size(), letters);
  }
  void Select(const std::u16string &text, const char *pinyin, u8 first, u8 count) {
    _PY_METHOD_FIXED_ITEM s{};
    std::vector<u16> ids = Ids(text, pinyin);
    std::copy(ids.begin(), ids.end(), s.aData);
    std::copy(text.begin(), text.end(), s.aPhrase);
    s.nFirstKey = first;
    s.nKeyCount = count;
    s.nLength = (u8)text.size();
    segs.push_back(s);
  }
  void Choose(const char *letters8, u8 first, u8 count) {
    _PY_METHOD_AUX_FIXED_ITEM s{};
    for (u32 i = 0; i < PY_SPLIT_FIXED_TEXT_MAX && letters8[i]; i++) s.szText[i] = (u16)letters8[i];
    s.nFirstKey = first;
    s.nKeyCount = count;
    syls.push_back(s);
  }

  // ---- Candidates ----

  // Hands out until n items are out (or the list ends); their texts.
  std::vector<std::u16string> List(u16 n) {
    while (PYKernel_Cand_GetItemTotal(k) < n) {
      if (PYKernel_Cand_PrepareItems(k, (u16)(n - PYKernel_Cand_GetItemTotal(k))) == 0) break;
    }
    std::vector<std::u16string> out;
    for (u16 i = 0; i < PYKernel_Cand_GetItemTotal(k) && i < n; i++) out.push_back(Phrase(i));
    return out;
  }
  int Find(const std::u16string &text, u16 n = 60) {
    std::vector<std::u16string> l = List(n);
    auto it = std::find(l.begin(), l.end(), text);
    return it == l.end() ? -1 : (int)(it - l.begin());
  }
  std::u16string Phrase(u16 i) {
    u16 buf[128];
    u8 n = PYKernel_Cand_GetItemPhrase(k, i, buf, 128);
    return std::u16string(reinterpret_cast<char16_t *>(buf), n);
  }
  std::u16string Display(u16 i) {
    u16 buf[256];
    u16 n = PYKernel_Cand_GetItemDisplay(k, i, buf, 256);
    return std::u16string(reinterpret_cast<char16_t *>(buf), n);
  }
  u32 Info(u16 i) { return PYKernel_Cand_GetItemInfo(k, i); }

  // ---- Composition ----

  struct Comp {
    std::u16string text;
    u8 caret = 0;
    _KQ_COMP_SEGMENTS seg{};
  };
  Comp Composition(u16 i, u32 separators = 1) {
    Comp c;
    u16 buf[256];
    u8 n = PYKernel_Cand_GetCompString(k, i, buf, 255, &c.caret, &c.seg, separators);
    c.text.assign(reinterpret_cast<char16_t *>(buf), n);
    return c;
  }

  // ---- The user dictionary ----

  _PY_DICT_STATE *UserState() { return k->stSearch.pList[k->stSearch.nUserSlot].pState; }
  u32 Weight(const std::u16string &text, const char *pinyin) {
    std::vector<u16> ids = Ids(text, pinyin);
    u32 id = PYKernel_FindUsrPhraseId(k, ids.data(), (u8)ids.size());
    if (id == PY_PHRASE_ID_NONE) return 0xFFFFFFFFu;
    _PY_PHRASE_REF r = {id, k->stSearch.nUserSlot};
    return PYCandSearch_GetUserWeight(&k->stSearch, &r);
  }
  u32 Learn(const std::u16string &text, const char *pinyin, u16 hint = PY_KERNEL_HINT_AUTO) {
    std::vector<u16> ids = Ids(text, pinyin);
    return PYKernel_AddPhraseByPhraseData(k, ids.data(), (u8)ids.size(), hint);
  }

  _KQ_ENGINE_OPTION option;
  std::vector<_KQ_DICT_BLOCK> blocks;
  std::vector<u64> user, chaizi, reg, mem;
  _KQ_DICT_REGISTRY *registry = nullptr;
  _PY_KERNEL *k = nullptr;
  std::vector<u16> keys, flags, context;
  std::vector<_PY_METHOD_FIXED_ITEM> segs;
  std::vector<_PY_METHOD_AUX_FIXED_ITEM> syls;
  u32 letters = 0;
};

bool Regions(const _KQ_COMP_SEGMENTS &s, u8 c0, u8 l0, u8 c1, u8 l1, u8 c2, u8 l2, u8 c3, u8 l3) {
  return s.stChosen.nStart == c0 && s.stChosen.nLength == l0 && s.stConverted.nStart == c1 &&
         s.stConverted.nLength == l1 && s.stCandidate.nStart == c2 && s.stCandidate.nLength == l2 &&
         s.stRemain.nStart == c3 && s.stRemain.nLength == l3;
}

std::string Show(const _KQ_COMP_SEGMENTS &s) {
  char b[96];
  snprintf(b, sizeof b, "chosen {%u,%u} converted {%u,%u} candidate {%u,%u} remain {%u,%u}",
           s.stChosen.nStart, s.stChosen.nLength, s.stConverted.nStart, s.stConverted.nLength,
           s.stCandidate.nStart, s.stCandidate.nLength, s.stRemain.nStart, s.stRemain.nLength);
  return b;
}

// ---- Lifecycle ------------------------------------------------------------------

TEST(PYKernelLifecycle, InitializeRefusesWhatItCannotUse) {
  Kernel t;
  u32 size = PYKernel_GetInstanceSize(0);
  EXPECT_EQ(size % 8, 0u);
  std::vector<u64> mem(size / 8 + 1, 0);
  EXPECT_EQ(PYKernel_Initialize(mem.data(), size - 1, 0, t.registry, &t.option), nullptr);
  EXPECT_EQ(PYKernel_Initialize(reinterpret_cast<u8 *>(mem.data()) + 4, size, 0, t.registry, &t.option),
            nullptr);
  EXPECT_EQ(PYKernel_Initialize(mem.data(), size, 0, nullptr, &t.option), nullptr);
  EXPECT_EQ(PYKernel_Initialize(nullptr, size, 0, t.registry, &t.option), nullptr);
  EXPECT_EQ(PYKernel_Initialize(mem.data(), size, 0, t.registry, &t.option), (_PY_KERNEL *)mem.data());

  // Without the core the search, and so the kernel, refuses.
  std::vector<_KQ_DICT_BLOCK> base = {t.blocks[0]};
  std::vector<u64> reg(KQDict_GetInstanceSize(0) / 8 + 1, 0);
  _KQ_DICT_REGISTRY *r = KQDict_Initialize(reg.data(), KQDict_GetInstanceSize(0), 0);
  ASSERT_NE(r, nullptr);
  KQDict_AddDict(r, base.data(), 1);
  EXPECT_EQ(PYKernel_Initialize(mem.data(), size, 0, r, &t.option), nullptr);
}

TEST(PYKernelLifecycle, SchemeAndPinyinNodes) {
  Kernel t;
  EXPECT_EQ(PYKernel_GetSchemeType(t.k), PY_KEYBOARD_LETTERS);
  EXPECT_EQ(PYKernel_GetPinyinData(t.k), &t.k->stPinyin);
  ASSERT_NE(PYKernel_GetScheme(t.k), nullptr);
  EXPECT_EQ(PYKernel_GetScheme(t.k)->nId, PY_SCHEME_FULL_PINYIN);
  ASSERT_EQ(PYKernel_SetScheme(t.k, G_PY_KEYMAP_SCHEMES[PY_SCHEME_SHUANGPIN_FIRST]), 1u);
  EXPECT_EQ(PYKernel_GetSchemeType(t.k), PY_KEYBOARD_SHUANGPIN);
  ASSERT_EQ(PYKernel_SetScheme(t.k, G_PY_KEYMAP_SCHEMES[PY_SCHEME_FULL_PINYIN]), 1u);
  EXPECT_EQ(PYKernel_GetSchemeType(t.k), PY_KEYBOARD_LETTERS);

  // Key flags may be left out.
  std::vector<u16> keys = {'x', 'i', 'a', 'n'};
  PYKernel_Input_Search(t.k, keys.data(), nullptr, 4, 4, nullptr, 0, nullptr, 0, nullptr, 0, 0);
  EXPECT_GT(PYKernel_Cand_PrepareItems(t.k, 5), 0);
  EXPECT_EQ(PYKernel_Input_HasPinyinNode(t.k), 1u);

  t.Type("iiii");
  EXPECT_EQ(PYKernel_Input_HasPinyinNode(t.k), 0u);
  t.Type("xian");
  EXPECT_EQ(PYKernel_Input_HasPinyinNode(t.k), 1u);
  EXPECT_EQ(PYKernel_Input_IsQuanpinPath(t.k), 1u);
}

// ---- What the kernel lists --------------------------------------------------------

// Conversions of every key come first; shorter ones only behind them.
TEST(PYKernelList, FullConversionsBeforeShorterOnes) {
  Kernel t;
  t.option.nPageSize = 5;
  t.Type("zhongguoren");
  std::vector<std::u16string> l = t.List(15);
  ASSERT_GE(l.size(), 5u);
  EXPECT_EQ(l[0], u"中国人");
  EXPECT_TRUE(t.Info(0) & KQ_CAND_INFO_FULL);
  bool shorter = false;
  for (u16 i = 0; i < l.size(); i++) {
    SCOPED_TRACE(i);
    bool full = t.Info(i) & KQ_CAND_INFO_FULL;
    if (shorter) {
      EXPECT_FALSE(full) << "a full conversion behind a shorter one";
    }
    shorter = shorter || !full;
  }
  EXPECT_TRUE(shorter);
  int zg = t.Find(u"中国");
  EXPECT_GT(zg, 0);
  if (zg > 0) {
    EXPECT_FALSE(t.Info((u16)zg) & KQ_CAND_INFO_FULL);
  }
}

// Moving the caret back into the keys keeps the best candidate's text
// before the caret; its rest is offered first.
TEST(PYKernelList, CaretBackKeepsTheRest) {
  Kernel t;
  ASSERT_NE(t.option.nKeepPrefix, 0u);
  t.Type("zhongguoren");
  t.List(5);
  t.Search(8);
  ASSERT_GE(t.List(5).size(), 1u);
  EXPECT_EQ(t.Phrase(0), u"人");
  EXPECT_TRUE(t.Info(0) & KQ_CAND_INFO_PREFIX);
  u16 buf[64];
  u8 n = PYKernel_Cand_GetPrefixPhrase(t.k, buf, 64);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(buf), n), u"中国");
  n = PYKernel_Cand_GetPrefixData(t.k, buf, 64);
  EXPECT_EQ(std::vector<u16>(buf, buf + n), Ids(u"中国", "zhong'guo"));
  _PY_CHAR_RANGE r[8];
  ASSERT_EQ(PYKernel_Cand_GetPrefixMatchRange(t.k, r, 8), 2);
  EXPECT_EQ(r[0].nFirstKey, 0);
  EXPECT_EQ(r[0].nKeyCount, 5);
  EXPECT_EQ(r[1].nFirstKey, 5);
  EXPECT_EQ(r[1].nKeyCount, 3);
  // The composition shows the kept part and the rest; the caret after guo.
  Kernel::Comp c = t.Composition(0);
  EXPECT_EQ(c.text, u"zhong'guo'ren");
  EXPECT_EQ(c.caret, 9);
  EXPECT_EQ(PYKernel_Cand_SetCompCaret(t.k, 0, 9), 8);
  // Without nKeepPrefix the readers give nothing.
  t.option.nKeepPrefix = 0;
  EXPECT_EQ(PYKernel_Cand_GetPrefixPhrase(t.k, buf, 64), 0);
  EXPECT_EQ(PYKernel_Cand_GetPrefixData(t.k, buf, 64), 0);
  EXPECT_EQ(PYKernel_Cand_GetPrefixMatchRange(t.k, r, 8), 0);
}

// Leading capitals are offered as typed; the letters stay unbroken in the
// composition.
TEST(PYKernelList, CapitalsOfferedRaw) {
  Kernel t;
  t.Type("ABCni");
  int i = t.Find(u"ABC", 20);
  ASSERT_GE(i, 0);
  EXPECT_TRUE(t.Info((u16)i) & KQ_CAND_INFO_RAW);
  EXPECT_EQ(t.Composition((u16)i).text, u"ABC'ni");
  EXPECT_EQ(t.Composition((u16)i, 0).text, u"ABCni");
}

// A candidate found through a fuzzy pair shows the syllable it really has.
TEST(PYKernelList, FuzzyCandidateShowsItsPinyin) {
  Kernel t;
  t.option.nFuzzy = PY_FUZZY_AN_ANG;
  struct Case {
    const char *keys;
    std::u16string text, display;
  } cases[] = {
      {"shanhai", u"上海", u"上(shang)海"},
      {"fanan", u"方案", u"方(fang)案"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keys);
    t.Type(c.keys);
    int i = t.Find(c.text, 10);
    ASSERT_GE(i, 0);
    EXPECT_EQ(t.Display((u16)i), c.display);
    EXPECT_EQ(t.Phrase((u16)i), c.text);
  }
}

// An often-misread phrase typed with the misread syllable shows the right
// one, tone-marked.
TEST(PYKernelList, MisreadPhraseShowsTheRightReading) {
  Kernel t;
  // The built-in images hold 一刹那 only under yi'cha'na; a user who typed
  // the misreading has it learned under yi'sha'na.
  std::u16string text = u"一刹那", sha = A("yi'sha'na");
  ASSERT_NE(PYKernel_AddPhrase(t.k, W(text), 3, W(sha), (u32)sha.size()), PY_KERNEL_PHRASE_NONE);
  t.Type("yi'sha'na");
  int i = t.Find(text, 20);
  ASSERT_GE(i, 0);
  EXPECT_EQ(t.Display((u16)i), u"一刹(chà)那");
  EXPECT_EQ(t.Phrase((u16)i), text);
  // Typed by its right reading it shows its plain text.
  t.Type("yichana");
  i = t.Find(text, 20);
  ASSERT_GE(i, 0);
  EXPECT_EQ(t.Display((u16)i), text);
}

// Under traditional output two candidates whose traditional texts agree
// are one.
TEST(PYKernelList, TraditionalOutputMergesEqualTexts) {
  struct Case {
    const char *keys;
    std::u16string a, b;  // simplified texts with one traditional form
  } cases[] = {
      {"hou", u"后", u"後"},
      {"zhong", u"钟", u"鍾"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keys);
    Kernel t;
    t.Type(c.keys);
    ASSERT_GE(t.Find(c.a), 0);
    ASSERT_GE(t.Find(c.b), 0);
    t.option.nTraditional = 1;
    t.Type(c.keys);
    std::vector<std::u16string> l = t.List(60);
    std::vector<std::u16string> trad;
    for (const std::u16string &s : l) {
      u16 b[64];
      u16 n = KQSimpToTrad(W(s), (u16)s.size(), b, 64);
      trad.emplace_back(reinterpret_cast<char16_t *>(b), n);
    }
    std::vector<std::u16string> sorted = trad;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "two items of one text";
    u16 b[8];
    u16 n = KQSimpToTrad(W(c.a), (u16)c.a.size(), b, 8);
    EXPECT_EQ(std::count(trad.begin(), trad.end(), std::u16string(reinterpret_cast<char16_t *>(b), n)), 1);
  }
}

// After a commit, with learning on, what follows it comes first; learning
// off offers no context candidates.
TEST(PYKernelList, ContextFollowsACommit) {
  Kernel t;
  t.option.nLearn = 1;
  t.option.nContextItem = 1;
  u32 a = t.Learn(u"中国", "zhong'guo");
  u32 b = t.Learn(u"人民", "ren'min");
  ASSERT_NE(a, PY_KERNEL_PHRASE_NONE);
  ASSERT_NE(b, PY_KERNEL_PHRASE_NONE);
  EXPECT_NE(PYKernel_AddContextPhrase(t.k, a, b), 0u);
  t.context = Ids(u"中国", "zhong'guo");
  t.Type("renmin");
  ASSERT_FALSE(t.List(5).empty());
  EXPECT_EQ(t.Phrase(0), u"人民");
  EXPECT_TRUE(t.Info(0) & KQ_CAND_INFO_CONTEXT);
  t.option.nLearn = 0;
  t.Type("renmin");
  std::vector<std::u16string> l = t.List(10);
  for (u16 i = 0; i < l.size(); i++) EXPECT_FALSE(t.Info(i) & KQ_CAND_INFO_CONTEXT) << i;
}

TEST(PYKernelList, CompletionOfALongPhrase) {
  Kernel t;
  t.Type("zhonghuarenmin");
  int i = t.Find(u"中华人民共和国", 10);
  ASSERT_GE(i, 0);
  EXPECT_TRUE(t.Info((u16)i) & KQ_CAND_INFO_COMPLETION);
  EXPECT_LT(i, (int)t.option.nPageSize);
}

// The first candidate, its kind and its composition.
TEST(PYKernelList, FirstCandidateAndItsComposition) {
  struct Case {
    const char *keys;
    std::u16string text;
    u32 info;  // bits that must be set
    std::u16string comp;
  } cases[] = {
      {"woshiyigexuesheng", u"我是一个学生", KQ_CAND_INFO_SENTENCE | KQ_CAND_INFO_FULL,
       u"wo'shi'yi'ge'xue'sheng"},
      {"jintiantianqihenhao", u"今天天气很好", KQ_CAND_INFO_SENTENCE, u"jin'tian'tian'qi'hen'hao"},
      {"zhongguoren", u"中国人", KQ_CAND_INFO_FULL, u"zhong'guo'ren"},
      {"xianzai", u"现在", KQ_CAND_INFO_FULL, u"xian'zai"},
  };
  Kernel t;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keys);
    t.Type(c.keys);
    ASSERT_FALSE(t.List(3).empty());
    EXPECT_EQ(t.Phrase(0), c.text);
    EXPECT_EQ(t.Info(0) & c.info, c.info);
    EXPECT_EQ(t.Composition(0).text, c.comp);
  }
}

// Selecting a segment and taking it back gives the list of the fresh input.
TEST(PYKernelList, UndoneSelectionRestoresTheList) {
  struct Case {
    const char *keys;
    std::u16string text;
    const char *pinyin;
    u8 count;
  } cases[] = {
      {"woshiyigexuesheng", u"我", "wo", 2},
      {"zhongguoren", u"中国", "zhong'guo", 8},
  };
  Kernel t;
  for (const Case &c : cases) {
    const char *input = c.keys;
    SCOPED_TRACE(input);
    t.segs.clear();
    t.Type(input);
    std::vector<std::u16string> fresh = t.List(10);
    t.Select(c.text, c.pinyin, 0, c.count);
    t.Type(input);
    t.List(10);
    t.segs.clear();
    t.Type(input);
    EXPECT_EQ(t.List(10), fresh);
  }
}

// A component candidate shows its reading and composes its components.
TEST(PYKernelList, ComponentCandidate) {
  Kernel t(Kernel::kSeeded, {}, true);
  t.Type("mumu");
  int i = t.Find(u"林", 20);
  ASSERT_GE(i, 0);
  EXPECT_TRUE(t.Info((u16)i) & KQ_CAND_INFO_CHAIZI);
  EXPECT_EQ(t.Display((u16)i).substr(0, 2), u"林(");
  u16 ids[8];
  EXPECT_EQ(PYKernel_Cand_GetChaiziItemData(t.k, (u16)i, ids, 8), 2);
  EXPECT_EQ(PYKernel_Cand_GetChaiziItemMatchRange(t.k, (u16)i, nullptr, nullptr, 0), 2);
  Kernel::Comp c = t.Composition((u16)i);
  EXPECT_EQ(c.text, u"mu'mu");
  EXPECT_EQ(PYKernel_Cand_SetCompCaret(t.k, (u16)i, 3), 2);
}

// ---- Composition ----------------------------------------------------------------

// x i a n as one syllable and as two; the caret both ways.
TEST(PYKernelComp, OneSyllableOrTwo) {
  Kernel t;
  t.option.nKeepPrefix = 0;
  t.Type("xian", 2);
  int one = t.Find(u"先"), two = t.Find(u"西安");
  ASSERT_GE(one, 0);
  ASSERT_GE(two, 0);
  struct Case {
    int item;
    u32 separators;
    std::u16string text;
    u8 caret;
  } cases[] = {
      {one, 1, u"xian", 2},
      {one, 0, u"xian", 2},
      {two, 1, u"xi'an", 2},
      {two, 0, u"xian", 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.item) + (c.separators ? " with separators" : " without"));
    Kernel::Comp got = t.Composition((u16)c.item, c.separators);
    EXPECT_EQ(got.text, c.text);
    EXPECT_EQ(got.caret, c.caret);
    u8 n = (u8)c.text.size();
    EXPECT_TRUE(Regions(got.seg, 0, 0, 0, 0, 0, n, n, 0)) << Show(got.seg);
  }
  // Positions of xi'an back to keys: the separator belongs to both sides.
  u8 expect[] = {0, 1, 2, 2, 3, 4, 255};
  for (u8 p = 0; p < sizeof expect; p++) {
    SCOPED_TRACE(p);
    EXPECT_EQ(PYKernel_Cand_SetCompCaret(t.k, (u16)two, p), expect[p]);
  }
  // A typed separator is shown once.
  t.Type("xi'an");
  ASSERT_GE(t.List(1).size(), 1u);
  EXPECT_EQ(t.Phrase(0), u"西安");
  EXPECT_EQ(t.Composition(0).text, u"xi'an");
  EXPECT_EQ(t.Composition(0, 0).text, u"xi'an");
}

// The selected segments' text comes first (region 1) and the caret
// mapping counts it; a key caret inside the segments stays at their end.
TEST(PYKernelComp, SelectedSegmentFirst) {
  Kernel t;
  t.Select(u"中国", "zhong'guo", 0, 8);
  t.Type("zhongguoren");
  ASSERT_GE(t.List(1).size(), 1u);
  EXPECT_EQ(t.Phrase(0), u"人");
  Kernel::Comp c = t.Composition(0);
  EXPECT_EQ(c.text, u"中国ren");
  EXPECT_EQ(c.caret, 5);
  EXPECT_TRUE(Regions(c.seg, 2, 0, 0, 2, 2, 3, 5, 0)) << Show(c.seg);
  struct Map {
    u8 position, key;
  } maps[] = {{0, 255}, {1, 255}, {2, 8}, {3, 9}, {5, 11}, {6, 255}};
  for (const Map &m : maps) {
    SCOPED_TRACE(m.position);
    EXPECT_EQ(PYKernel_Cand_SetCompCaret(t.k, 0, m.position), m.key);
  }
  // A key caret before the converted end is taken as that end.
  t.Type("zhongguoren", 3);
  ASSERT_GE(t.List(1).size(), 1u);
  c = t.Composition(0);
  EXPECT_EQ(c.text, u"中国ren");
  EXPECT_EQ(c.caret, 2);

  // The rest behind a shorter candidate.
  t.segs.clear();
  t.Select(u"中", "zhong", 0, 5);
  t.Type("zhongguoren");
  int i = t.Find(u"国");
  ASSERT_GE(i, 0);
  c = t.Composition((u16)i);
  EXPECT_EQ(c.text, u"中guo'ren");
  EXPECT_TRUE(Regions(c.seg, 1, 0, 0, 1, 1, 3, 4, 4)) << Show(c.seg);
  EXPECT_EQ(c.caret, 8);
}

// Under the platform-2 layout the rest is spelt syllable by syllable.
TEST(PYKernelComp, RestSpeltByDefaultSyllables) {
  Kernel t;
  t.option.nPlatformMode = 1;
  t.Type("zhongguoren");
  int i = t.Find(u"中");
  ASSERT_GE(i, 0);
  Kernel::Comp c = t.Composition((u16)i);
  EXPECT_EQ(c.text, u"zhong'guo'ren");
  EXPECT_TRUE(Regions(c.seg, 0, 0, 0, 0, 0, 5, 5, 8)) << Show(c.seg);
  EXPECT_EQ(c.caret, 13);
  EXPECT_EQ(PYKernel_Cand_SetCompCaret(t.k, (u16)i, 9), 8);
  EXPECT_EQ(PYKernel_Cand_SetCompCaret(t.k, (u16)i, 13), 11);
  // Otherwise the rest shows the keys as typed.
  t.option.nPlatformMode = 0;
  c = t.Composition((u16)i);
  EXPECT_EQ(c.text, u"zhong'guoren");
}

// A chosen syllable ends region 0.
TEST(PYKernelComp, ChosenSyllableRegion) {
  Kernel t;
  t.Choose("xi", 0, 2);
  t.Type("xian");
  int i = t.Find(u"西安");
  ASSERT_GE(i, 0);
  Kernel::Comp c = t.Composition((u16)i);
  EXPECT_EQ(c.text, u"xi'an");
  EXPECT_TRUE(Regions(c.seg, 0, 2, 0, 0, 0, 5, 5, 0)) << Show(c.seg);

  // A chosen syllable behind a shorter candidate follows it, with its own
  // letters, and ends region 0.
  t.Choose("an", 2, 2);
  t.Type("xian");
  i = t.Find(u"西");
  ASSERT_GE(i, 0);
  c = t.Composition((u16)i);
  EXPECT_EQ(c.text, u"xi'an");
  EXPECT_TRUE(Regions(c.seg, 0, 5, 0, 0, 0, 2, 5, 0)) << Show(c.seg);
  EXPECT_EQ(c.caret, 5);
  EXPECT_EQ(PYKernel_Cand_SetCompCaret(t.k, (u16)i, 3), 2);

  // Chosen syllables that claim keys past the end change nothing beyond them.
  t.syls.clear();
  t.Choose("xian", 0, 200);
  t.Type("xian");
  u16 n = (u16)t.List(5).size();
  for (u16 q = 0; q < n; q++) {
    SCOPED_TRACE(q);
    c = t.Composition(q);
    EXPECT_LE(c.caret, c.text.size());
    for (u32 p = 0; p < 256; p++) {
      u8 key = PYKernel_Cand_SetCompCaret(t.k, q, (u8)p);
      if (key != PY_KERNEL_CARET_NONE) {
        ASSERT_LE(key, 4) << p;
      }
    }
  }
}

// Ids and ranges that disagree, or no candidate, give nothing.
TEST(PYKernelComp, EmptyWhenIdsAndRangesDisagree) {
  Kernel t;
  t.Type("xian");
  int i = t.Find(u"西安");
  ASSERT_GE(i, 0);
  // A phrase item moved to an end node where it no longer matches keeps its
  // ids but has no ranges.
  _PY_CAND_PRI_ITEM *it = const_cast<_PY_CAND_PRI_ITEM *>(PYCandPri_GetItem(&t.k->stPri, (u16)i));
  ASSERT_NE(it, nullptr);
  ASSERT_EQ(it->nType, PY_CAND_TYPE_PHRASE);
  it->nEndNode = 0;
  u16 ids[8];
  ASSERT_EQ(PYKernel_Cand_GetItemData(t.k, (u16)i, ids, 8), 2);
  ASSERT_EQ(PYKernel_Cand_GetItemMatchRange(t.k, (u16)i, nullptr, nullptr, 0), 0);
  for (u16 idx : {(u16)i, (u16)60000}) {
    SCOPED_TRACE(idx);
    u16 buf[8] = {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
    u8 caret = 77;
    _KQ_COMP_SEGMENTS s;
    memset(&s, 0xEE, sizeof s);
    EXPECT_EQ(PYKernel_Cand_GetCompString(t.k, idx, buf, 8, &caret, &s, 1), 0);
    EXPECT_EQ(caret, 0);
    EXPECT_TRUE(Regions(s, 0, 0, 0, 0, 0, 0, 0, 0)) << Show(s);
    EXPECT_EQ(buf[0], 0x55);
    EXPECT_EQ(PYKernel_Cand_SetCompCaret(t.k, idx, 0), PY_KERNEL_CARET_NONE);
  }
}

// Long segment texts are cut at 168 units; nothing is written beyond the
// maximum; the regions stay inside the string.
TEST(PYKernelComp, NeverLongerThan168) {
  Kernel t;
  const std::u16string word = u"中国";
  for (u8 s = 0; s < 3; s++) {
    _PY_METHOD_FIXED_ITEM seg{};
    for (u32 q = 0; q < PY_KERNEL_SEGMENT_MAX; q++) seg.aPhrase[q] = word[q % 2];
    seg.nLength = 200;  // more than the record holds: only its 64 count
    seg.nFirstKey = s;
    seg.nKeyCount = 1;
    t.segs.push_back(seg);
  }
  t.Type("zhongguoren");
  ASSERT_GE(t.List(1).size(), 1u);
  struct Case {
    u8 max;
    u8 expect;
  } cases[] = {{255, PY_KERNEL_COMP_MAX}, {10, 10}, {0, PY_KERNEL_COMP_MAX}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.max);
    std::vector<u16> buf(300, 0x7777);
    u8 caret = 0;
    _KQ_COMP_SEGMENTS s{};
    EXPECT_EQ(PYKernel_Cand_GetCompString(t.k, 0, buf.data(), c.max, &caret, &s, 1), c.expect);
    u32 written = c.max ? c.expect : 0;
    for (u32 q = written; q < buf.size(); q++) ASSERT_EQ(buf[q], 0x7777) << q;
    EXPECT_LE(caret, PY_KERNEL_COMP_MAX);
    EXPECT_TRUE(Regions(s, 168, 0, 0, 168, 168, 0, 168, 0)) << Show(s);
  }
}

// Over many inputs, carets and candidates: the string and its regions stay
// in bounds, and a key caret maps to a position that maps back to it.
TEST(PYKernelComp, CaretRoundTrip) {
  struct Case {
    const char *keys;
    u32 platform;
    u8 selected;  // keys of a selected first segment (its text: one character)
  } cases[] = {
      {"zhongguoren", 0, 0},       {"zhongguoren", 1, 0}, {"xi'an", 0, 0},       {"xi'an", 1, 0},
      {"woshiyigexuesheng", 0, 0}, {"ABCni", 0, 0},       {"zhongguoren", 0, 5}, {"shanghai''", 1, 0},
  };
  for (const Case &c : cases) {
    Kernel t;
    t.option.nPlatformMode = c.platform;
    if (c.selected) t.Select(u"中", "zhong", 0, c.selected);
    std::string keys = c.keys;
    for (u8 caret = c.selected; caret <= keys.size(); caret++) {
      t.Type(keys, caret);
      u16 n = (u16)t.List(10).size();
      for (u16 i = 0; i < n; i++) {
        SCOPED_TRACE(std::string(c.keys) + " platform " + std::to_string(c.platform) + " caret " +
                     std::to_string(caret) + " item " + std::to_string(i));
        Kernel::Comp comp = t.Composition(i);
        u32 len = (u32)comp.text.size();
        ASSERT_GT(len, 0u);
        ASSERT_LE(comp.caret, len);
        const _KQ_COMP_REGION *r = &comp.seg.stChosen;
        for (u32 q = 0; q < 4; q++) ASSERT_LE((u32)r[q].nStart + r[q].nLength, len) << q;
        EXPECT_EQ((u32)comp.seg.stRemain.nStart + comp.seg.stRemain.nLength, len);
        EXPECT_EQ(PYKernel_Cand_SetCompCaret(t.k, i, comp.caret), caret) << "at " << (int)comp.caret;
        for (u32 p = 0; p <= 255; p++) {
          u8 key = PYKernel_Cand_SetCompCaret(t.k, i, (u8)p);
          if (key != PY_KERNEL_CARET_NONE) {
            ASSERT_LE(key, keys.size());
          }
          if (p > len) {
            ASSERT_EQ(key, PY_KERNEL_CARET_NONE) << p;
          }
        }
      }
    }
  }
}

// Nine-key digits: every range is spelt or shown as typed, padded to its
// keys; nothing runs past the keys.
TEST(PYKernelComp, DigitScheme) {
  Kernel t;
  ASSERT_EQ(PYKernel_SetScheme(t.k, G_PY_KEYMAP_SCHEMES[PY_SCHEME_NINE_KEY]), 1u);
  t.Type("94264");  // xian + g: 9 4 2 6 4
  u16 n = (u16)t.List(10).size();
  ASSERT_GT(n, 0u);
  for (u16 i = 0; i < n; i++) {
    SCOPED_TRACE(i);
    Kernel::Comp c = t.Composition(i);
    ASSERT_GE(c.text.size(), 5u);
    EXPECT_LE(c.caret, c.text.size());
    for (char16_t ch : c.text)
      EXPECT_TRUE((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '\'');
  }
}

// Seeded random keys, segments, chosen syllables, carets and options: the
// composition and the caret map stay inside their bounds (run under the
// sanitizers).
TEST(PYKernelComp, RandomInputsStayInBounds) {
  Kernel t;
  u32 seed = 20261219;
  auto next = [&](u32 n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  const char alphabet[] = "abcdefghijklmnopqrstuvwxyz'ABZ19";
  for (u32 round = 0; round < 80; round++) {
    SCOPED_TRACE(round);
    std::string keys;
    u32 len = 1 + next(64);
    for (u32 q = 0; q < len; q++) keys += alphabet[next(sizeof alphabet - 1)];
    t.option.nPlatformMode = next(2);
    t.option.nKeepPrefix = next(2);
    t.segs.clear();
    t.syls.clear();
    u32 segs = next(3), at = 0;
    for (u32 q = 0; q < segs && at < len; q++) {
      u8 count = (u8)(1 + next(8));
      t.Select(u"中国", "zhong'guo", (u8)at, count);
      t.segs.back().nLength = (u8)(next(3) ? 2 : 255);  // a record longer than it can be
      at += count;
    }
    u32 syls = next(3);
    for (u32 q = 0; q < syls; q++) t.Choose(next(2) ? "xi" : "zhuang", (u8)next(len + 2), (u8)next(10));
    t.Type(keys, (int)next(len + 3));
    u16 n = (u16)t.List(8).size();
    for (u16 i = 0; i <= n; i++) {
      for (u32 sep = 0; sep < 2; sep++) {
        Kernel::Comp c = t.Composition(i, sep);
        u32 size = (u32)c.text.size();
        ASSERT_LE(size, PY_KERNEL_COMP_MAX);
        ASSERT_LE(c.caret, size);
        const _KQ_COMP_REGION *r = &c.seg.stChosen;
        for (u32 q = 0; q < 4; q++) ASSERT_LE((u32)r[q].nStart + r[q].nLength, size) << q;
      }
      for (u32 p = 0; p < 256; p += 7) {
        u8 key = PYKernel_Cand_SetCompCaret(t.k, i, (u8)p);
        if (key != PY_KERNEL_CARET_NONE) {
          ASSERT_LE(key, len);
        }
      }
    }
  }
}

// ---- The shown list ---------------------------------------------------------------

TEST(PYKernelShown, HoldsAtMost30FullConversions) {
  Kernel t;
  t.Type("shi");
  ASSERT_GE(t.List(60).size(), 40u);
  EXPECT_EQ(PYKernel_Cand_GetShownTotal(t.k), PY_KERNEL_SHOWN_MAX);
  EXPECT_EQ(PYKernel_Cand_GetShownItem(t.k, PY_KERNEL_SHOWN_MAX), nullptr);

  t.Type("zhongguoren");
  std::vector<std::u16string> l = t.List(30);
  u16 full = 0;
  for (u16 i = 0; i < l.size(); i++)
    if (t.Info(i) & KQ_CAND_INFO_FULL) full++;
  EXPECT_EQ(PYKernel_Cand_GetShownTotal(t.k), full);
  for (u16 i = 0; i < PYKernel_Cand_GetShownTotal(t.k); i++)
    EXPECT_EQ(PYKernel_Cand_GetShownItem(t.k, i)->nPass, 0);
  // Paging back and forth does not add them twice.
  PYKernel_Cand_Reset(t.k);
  t.List(30);
  EXPECT_EQ(PYKernel_Cand_GetShownTotal(t.k), full);
  // Nor does a filter switched on and off again.
  EXPECT_NE(PYKernel_Cand_SetFilter(t.k, PY_CANDPRI_FILTER_SINGLE), 0u);
  t.List(30);
  EXPECT_EQ(PYKernel_Cand_GetFilter(t.k), PY_CANDPRI_FILTER_SINGLE);
  PYKernel_Cand_SetFilter(t.k, 0);
  t.List(30);
  EXPECT_EQ(PYKernel_Cand_GetShownTotal(t.k), full);
  // With a segment selected the list of the whole input stays.
  t.Select(u"中国", "zhong'guo", 0, 8);
  t.Type("zhongguoren");
  t.List(30);
  EXPECT_EQ(PYKernel_Cand_GetShownTotal(t.k), full);
}

// ---- The user weight rule -----------------------------------------------------------

const std::vector<UserPhrase> kXian = {
    {u"西安", "xi'an", 600}, {u"先", "xian", 500}, {u"县", "xian", 400},         {u"线", "xian", 300},
    {u"现", "xian", 200},    {u"仙", "xian", 100}, {u"中国", "zhong'guo", 2000},  // the top weight
};

TEST(PYKernelWeight, FirstMovesAQuarterTowardTheTop) {
  Kernel t(Kernel::kBuilt, kXian);
  t.Type("xian");
  t.List(10);
  ASSERT_EQ(t.Phrase(0), u"西安");
  ASSERT_NE(t.Learn(u"西安", "xi'an"), PY_KERNEL_PHRASE_NONE);
  EXPECT_EQ(t.Weight(u"西安", "xi'an"), 600u + (2000u - 600u) / 4u);
}

// A stored top below the phrase's own weight (a stale top) does not wrap.
TEST(PYKernelWeight, StaleTopWeight) {
  Kernel t(Kernel::kBuilt, kXian);
  u32 *top = const_cast<u32 *>(PYDict_GetFixedBlock(t.UserState(), PY_BLOCK_MAX_WEIGHT, nullptr));
  ASSERT_NE(top, nullptr);
  *top = 100;
  t.Type("xian");
  t.List(10);
  ASSERT_EQ(t.Phrase(0), u"西安");
  t.Learn(u"西安", "xi'an");
  EXPECT_EQ(t.Weight(u"西安", "xi'an"), 601u);
}

TEST(PYKernelWeight, SecondNeedsTwoSelectionsToPassTheFirst) {
  Kernel t(Kernel::kBuilt, kXian);
  t.Type("xian");
  std::vector<std::u16string> l = t.List(10);
  ASSERT_GE(l.size(), 2u);
  ASSERT_EQ(l[0], u"西安");
  ASSERT_EQ(l[1], u"先");
  t.Learn(u"先", "xian");
  EXPECT_EQ(t.Weight(u"先", "xian"), 599u);
  t.Type("xian");
  l = t.List(10);
  EXPECT_EQ(l[0], u"西安");
  EXPECT_EQ(l[1], u"先");
  t.Learn(u"先", "xian");
  EXPECT_EQ(t.Weight(u"先", "xian"), 602u);
  t.Type("xian");
  l = t.List(10);
  EXPECT_EQ(l[0], u"先");
  EXPECT_EQ(l[1], u"西安");
}

// A phrase that was not shown aims at the last place of the first page,
// not at place 0.
TEST(PYKernelWeight, NewPhraseAimsAtTheLastPlaceOfThePage) {
  Kernel t(Kernel::kBuilt, kXian);
  t.option.nPageSize = 5;
  t.Type("xian");
  t.List(10);
  ASSERT_EQ(t.Weight(u"乡", "xiang"), 0xFFFFFFFFu);
  ASSERT_NE(t.Learn(u"乡", "xiang"), PY_KERNEL_PHRASE_NONE);
  EXPECT_EQ(t.Weight(u"乡", "xiang"), 201u);  // just above the fifth shown user phrase
}

// Places further down move up by a share of their distance; a target
// place takes the weight just above the phrase there.
TEST(PYKernelWeight, PlacesAndTargets) {
  struct Case {
    const char *name;
    std::u16string text;
    const char *pinyin;
    u16 hint;
    u16 page;
    u32 expect;
  } cases[] = {
      {"third of six: to place 1", u"县", "xian", PY_KERNEL_HINT_AUTO, 5, 501},
      {"sixth, page 5: to place 2", u"仙", "xian", PY_KERNEL_HINT_AUTO, 5, 401},
      {"sixth, page 2: to place 3", u"仙", "xian", PY_KERNEL_HINT_AUTO, 2, 301},
      {"target 0", u"仙", "xian", 0, 5, 601},
      {"target 4", u"乡", "xiang", 4, 5, 201},
      {"target beyond: below the last", u"乡", "xiang", 9, 5, 99},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Kernel t(Kernel::kBuilt, kXian);
    t.option.nPageSize = c.page;
    t.Type("xian");
    t.List(20);
    ASSERT_NE(t.Learn(c.text, c.pinyin, c.hint), PY_KERNEL_PHRASE_NONE);
    EXPECT_EQ(t.Weight(c.text, c.pinyin), c.expect);
  }
}

TEST(PYKernelWeight, NothingShownOrNoUserDictionary) {
  Kernel t(Kernel::kBuilt, kXian);
  t.Type("renmin");
  t.List(10);
  ASSERT_EQ(PYKernel_Cand_GetShownTotal(t.k) > 0, true);
  t.Learn(u"人民", "ren'min");
  EXPECT_EQ(t.Weight(u"人民", "ren'min"), PY_KERNEL_WEIGHT_EMPTY);
  t.Learn(u"仁民", "ren'min", 2);
  EXPECT_EQ(t.Weight(u"仁民", "ren'min"), PY_KERNEL_WEIGHT_FIRST);

  Kernel none(Kernel::kNoUser);
  none.Type("xian");
  none.List(10);
  EXPECT_EQ(none.Learn(u"西安", "xi'an"), PY_KERNEL_PHRASE_NONE);
  std::u16string text = u"西安", pinyin = A("xi'an");
  EXPECT_EQ(PYKernel_AddPhrase(none.k, W(text), 2, W(pinyin), (u32)pinyin.size()), PY_KERNEL_PHRASE_NONE);
}

// Adding, finding, rolling back and deleting phrases by text.
TEST(PYKernelWeight, AddFindRollbackDelete) {
  Kernel t(Kernel::kBuilt, kXian);
  std::u16string text = u"西红柿", pinyin = A("xi'hong'shi");
  std::vector<u16> ids = Ids(text, "xi'hong'shi");
  EXPECT_EQ(PYKernel_IsUsrPhrase(t.k, ids.data(), 3), 0u);
  u32 id = PYKernel_AddPhrase(t.k, W(text), 3, W(pinyin), (u32)pinyin.size());
  ASSERT_NE(id, PY_KERNEL_PHRASE_NONE);
  EXPECT_EQ(PYKernel_FindUsrPhraseId(t.k, ids.data(), 3), id);
  EXPECT_EQ(PYKernel_IsUsrPhrase(t.k, ids.data(), 3), 1u);
  EXPECT_NE(PYKernel_RollbackPhraseAdd(t.k), 0u);
  EXPECT_EQ(PYKernel_IsUsrPhrase(t.k, ids.data(), 3), 0u);
  // Text and Pinyin that disagree in length are refused.
  std::u16string two = A("xi'hong");
  EXPECT_EQ(PYKernel_AddPhrase(t.k, W(text), 3, W(two), (u32)two.size()), PY_KERNEL_PHRASE_NONE);
  // Deleting a shown phrase ranks the stored input again without it.
  t.Type("xian");
  ASSERT_EQ(t.List(5)[0], u"西安");
  std::u16string xa = u"西安", xp = A("xi'an");
  EXPECT_NE(PYKernel_DelPhrase(t.k, W(xa), 2, W(xp), (u32)xp.size()), 0u);
  std::vector<u16> xids = Ids(xa, "xi'an");
  EXPECT_EQ(PYKernel_IsUsrPhrase(t.k, xids.data(), 2), 0u);
  std::vector<std::u16string> l = t.List(5);
  ASSERT_FALSE(l.empty());
  EXPECT_NE(l[0], u"西安");
}

}  // namespace
