// The built-in Pinyin images as the engine library embeds them, and the
// component image the build writes for the bundle: each attaches through
// the strict validator, the registry joins base and bigram and seeds a user
// dictionary from the core, stored phrases are found by text and pinyin,
// groups rank best first, and the bigram prefers (中华, 人民) and pays back
// the end after 中华.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "KQDict.h"
#include "PYDict.h"
#include "PYDictInt.h"
#include "PYEncode.h"

namespace {

const u16 *W(const std::u16string &s) { return reinterpret_cast<const u16 *>(s.data()); }
std::u16string A(const char *s) { return std::u16string(s, s + strlen(s)); }

_KQ_BLOCK Base() { return {KQDict_GetPYBasePtr(), KQDict_GetPYBaseSize()}; }
_KQ_BLOCK Bigram() { return {KQDict_GetPYGramPtr(), KQDict_GetPYGramSize()}; }
_KQ_BLOCK Core() { return {KQDict_GetPYCorePtr(), KQDict_GetPYCoreSize()}; }

// The component image file, read into 8-aligned memory.
struct ComponentImage {
  std::vector<u64> words;
  _KQ_BLOCK block{};
  ComponentImage() {
    FILE *f = fopen(KQ_CHAIZI_IMAGE, "rb");
    if (!f) return;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    if (size > 0) words.assign(((size_t)size + 7) / 8, 0);
    if (size > 0 && fread(words.data(), 1, (size_t)size, f) == (size_t)size)
      block = {reinterpret_cast<u8 *>(words.data()), (u32)size};
    fclose(f);
  }
};

struct State {
  _PY_DICT_STATE s;
  State() { memset(&s, 0, sizeof s); }
  _PY_DICT_STATE *get() { return &s; }
};

u32 Find(_PY_DICT_STATE *s, const std::u16string &text, const char *pinyin) {
  std::u16string p = A(pinyin);
  return PYDict_FindPhraseId(s, W(text), (u8)text.size(), W(p), (u16)p.size());
}

TEST(KQBuiltinDict, AllFourAttach) {
  struct Case {
    const char *name;
    _KQ_BLOCK block;
    u32 dictId;
  } cases[] = {
      {"base", Base(), KQ_DICT_ID_PY_BASE},
      {"bigram", Bigram(), KQ_DICT_ID_PY_BIGRAM},
      {"core", Core(), KQ_DICT_ID_PY_CORE},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.block.pAddress, nullptr);
    EXPECT_EQ((uintptr_t)c.block.pAddress % 8, 0u);
    EXPECT_EQ(PYDict_ValidateImage(c.block.pAddress, c.block.nSize), 1u);
    EXPECT_EQ(PYDict_Pte_U32(c.block.pAddress, PY_HEAD_DICT_ID), c.dictId);
    State s;
    EXPECT_EQ(PYDict_Initialize(s.get(), &c.block), 1u);
  }
  State base;
  _KQ_BLOCK b = Base(), g = Bigram();
  ASSERT_EQ(PYDict_Initialize(base.get(), &b), 1u);
  ASSERT_EQ(PYDict_AttachBigram(base.get(), &g), 1u);
  EXPECT_EQ(PYDict_Pte_U32(g.pAddress, PY_HEAD_CAPACITY), PYDict_GetPhraseTotal(base.get()));

  ComponentImage chaizi;
  ASSERT_NE(chaizi.block.pAddress, nullptr) << KQ_CHAIZI_IMAGE;
  State s;
  ASSERT_EQ(PYDict_Initialize(s.get(), &chaizi.block), 1u);
  EXPECT_EQ(PYDict_Pte_Head(s.get(), PY_HEAD_DICT_ID), KQ_DICT_ID_PY_CHAIZI);
  // The image is trimmed: capacity is what it holds.
  EXPECT_EQ(PYDict_Pte_Head(s.get(), PY_HEAD_CAPACITY), PYDict_GetPhraseTotal(s.get()));
}

// The input method's descriptor list {base, bigram, core, zeroed user block}.
TEST(KQBuiltinDict, RegistryJoinsTheBigramAndSeedsAUserDictionary) {
  std::vector<u64> memory(KQDict_GetInstanceSize(0) / 8 + 1);
  _KQ_DICT_REGISTRY *reg = KQDict_Initialize(memory.data(), KQDict_GetInstanceSize(0), 0);
  ASSERT_NE(reg, nullptr);
  std::vector<u64> user((4u << 20) / 8, 0);
  _KQ_DICT_BLOCK list[] = {
      {KQ_DICT_ID_PY_BASE, 0, Base()},
      {KQ_DICT_ID_PY_BIGRAM, 0, Bigram()},
      {KQ_DICT_ID_PY_CORE, 0, Core()},
      {KQ_DICT_ID_PY_USER, 0, {reinterpret_cast<u8 *>(user.data()), 4u << 20}},
  };
  ASSERT_EQ(KQDict_AddDict(reg, list, 4), 1u);
  ASSERT_EQ(KQDict_GetDictTotal(reg), 4u);
  auto *base = (_PY_DICT_STATE *)KQDict_FindDictInfoPtr(reg, KQ_DICT_ID_PY_BASE)->pState;
  EXPECT_EQ(base->pBigramHead, KQDict_GetPYGramPtr());
  auto *u = (_PY_DICT_STATE *)KQDict_FindDictInfoPtr(reg, KQ_DICT_ID_PY_USER)->pState;
  // Ten thousand of the core's one- and two-character phrases, the most
  // frequent first with the highest weight.
  EXPECT_EQ(PYDict_GetPhraseTotal(u), (u32)KQ_DICT_USER_SEED_COUNT);
  u32 de = Find(u, u"的", "de");
  ASSERT_NE(de, PY_PHRASE_ID_NONE);
  EXPECT_EQ(PYDict_Pte_Words(u, PY_BLOCK_WEIGHT)[PYDict_GetPhrasePos(u, de)], KQ_DICT_USER_SEED_COUNT * 100u);
  EXPECT_EQ(PYDict_IsUsableUsrDict(u), 1u);
}

// Phrases everyday sentences need, in the base and in the core, and their
// text and pinyin read back.
TEST(KQBuiltinDict, FindsPhrasesByTextAndPinyin) {
  struct Case {
    std::u16string text;
    const char *pinyin;
  } cases[] = {
      {u"中华", "zhong'hua"},
      {u"人民", "ren'min"},
      {u"今天", "jin'tian"},
      {u"天气", "tian'qi"},
      {u"很", "hen"},
      {u"好", "hao"},
      {u"我", "wo"},
      {u"爱", "ai"},
      {u"北京", "bei'jing"},
      {u"天安门", "tian'an'men"},
      {u"长", "zhang"},
      {u"长", "chang"},
      {u"人工智能", "ren'gong'zhi'neng"},
      {u"输入法", "shu'ru'fa"},
      {u"中华人民共和国", "zhong'hua'ren'min'gong'he'guo"},
      {u"女", "nv"},
      {u"略", "lve"},
      {u"银行", "yin'hang"},
      {u"行长", "hang'zhang"},
  };
  State base, core;
  _KQ_BLOCK b = Base(), c = Core();
  ASSERT_EQ(PYDict_Initialize(base.get(), &b), 1u);
  ASSERT_EQ(PYDict_Initialize(core.get(), &c), 1u);
  for (const auto &k : cases) {
    SCOPED_TRACE(k.pinyin);
    for (_PY_DICT_STATE *s : {base.get(), core.get()}) {
      u32 id = Find(s, k.text, k.pinyin);
      ASSERT_NE(id, PY_PHRASE_ID_NONE);
      u16 text[64], pin[512];
      u8 tl = 64;
      u16 pl = 512;
      ASSERT_EQ(PYDict_GetUnicodeAndPinyinByPhraseId(s, id, text, &tl, pin, &pl), 1u);
      EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(text), tl), k.text);
      EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(pin), pl), A(k.pinyin));
    }
  }
  // A reading the character does not have is no phrase.
  EXPECT_EQ(Find(base.get(), u"中华", "zhong'guo"), PY_PHRASE_ID_NONE);
}

// A spread sample of every stored phrase is found again from its own text
// and pinyin, in each image.
TEST(KQBuiltinDict, StoredPhrasesAreFoundAgain) {
  ComponentImage chaizi;
  struct Case {
    const char *name;
    _KQ_BLOCK block;
  } cases[] = {{"base", Base()}, {"core", Core()}, {"components", chaizi.block}};
  for (const auto &k : cases) {
    SCOPED_TRACE(k.name);
    State s;
    ASSERT_EQ(PYDict_Initialize(s.get(), &k.block), 1u);
    u32 checked = 0;
    for (u32 len = 1; len <= PYDict_GetClassCount(s.get()); len++) {
      const _PY_DICT_CLASS *cls = PYDict_GetClass(s.get(), len);
      for (u32 i = 0; i < cls->nUsed; i += 1 + cls->nUsed / 400) {
        u32 id = PY_PHRASE_MAKE(len, i);
        u16 text[64], pin[512];
        u8 tl = 64;
        u16 pl = 512;
        ASSERT_EQ(PYDict_GetUnicodeAndPinyinByPhraseId(s.get(), id, text, &tl, pin, &pl), 1u);
        u32 found = PYDict_FindPhraseId(s.get(), text, tl, pin, pl);
        // The component image may hold one spelling for two characters.
        if (strcmp(k.name, "components") == 0) {
          ASSERT_NE(found, PY_PHRASE_ID_NONE);
        } else {
          ASSERT_EQ(found, id) << "length " << len << " index " << i;
        }
        checked++;
      }
    }
    EXPECT_GT(checked, 400u);
  }
}

// Within a group the stored order is the ranking: the single characters
// read with a "d" lead letter start with 的, and 的 reads de before di.
TEST(KQBuiltinDict, GroupsRankBestFirst) {
  State base;
  _KQ_BLOCK b = Base();
  ASSERT_EQ(PYDict_Initialize(base.get(), &b), 1u);
  _PY_DICT_STATE *s = base.get();
  u16 group = PYDict_GetPinyinGroupIndexAscii(&s->stEncode, 0, 0, 'd');
  const u32 *start = PYDict_Pte_Words(s, PY_BLOCK_GROUP_START);
  const u32 *ids = PYDict_Pte_Words(s, PY_BLOCK_GROUP_IDS);
  EXPECT_EQ(ids[start[group]], Find(s, u"的", "de"));
  // Pairs of one reading: the first ranks before the second.
  struct Case {
    std::u16string better, worse;
    const char *pinyin, *worsePinyin;
  } cases[] = {
      {u"的", u"的", "de", "di"}, {u"天气", u"天启", "tian'qi", "tian'qi"}, {u"长", u"长", "chang", "zhang"}};
  const u16 *cost = PYDict_Pte_Units(s, PY_BLOCK_COST);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.worsePinyin);
    u32 a = PYDict_GetPhrasePos(s, Find(s, c.better, c.pinyin)),
        z = PYDict_GetPhrasePos(s, Find(s, c.worse, c.worsePinyin));
    ASSERT_NE(a, PY_PHRASE_ID_NONE);
    ASSERT_NE(z, PY_PHRASE_ID_NONE);
    EXPECT_LT(cost[a], cost[z]);
  }
}

TEST(KQBuiltinDict, BigramPrefersRelatedPairs) {
  State base;
  _KQ_BLOCK b = Base(), g = Bigram();
  ASSERT_EQ(PYDict_Initialize(base.get(), &b), 1u);
  ASSERT_EQ(PYDict_AttachBigram(base.get(), &g), 1u);
  _PY_DICT_STATE *s = base.get();
  u32 zhonghua = Find(s, u"中华", "zhong'hua"), renmin = Find(s, u"人民", "ren'min");
  u32 tianqi = Find(s, u"天气", "tian'qi");
  u32 w = PYDict_GetBigramWeight(s, zhonghua, renmin);
  ASSERT_NE(w, PY_BIGRAM_NONE);
  EXPECT_LT(w, PYDict_GetBigramWeight(s, zhonghua, tianqi));
  // On the engine's scale the pair costs less than the back-off mix of the
  // second phrase alone would.
  u32 unigram = PYDict_Pte_Units(s, PY_BLOCK_COST)[PYDict_GetPhrasePos(s, renmin)];
  u32 backoff = PYDict_Pte_Words(s, PY_BLOCK_PARAMS)[3];
  EXPECT_LT(0.2 * unigram + 0.8 * w, 0.8 * unigram + 0.2 * backoff);
  // The sentence end carries pairs: after a phrase the language model backs
  // off from heavily (中华 is mostly followed by 人民), ending the sentence
  // costs less than the back-off mix of the end, which pays back what the
  // phrase's stored cost holds for that back-off. Nothing follows the
  // begin: the first phrase pays its back-off mix.
  u32 end = PYDict_Pte_Words(s, PY_BLOCK_PARAMS)[0];
  u32 e = PYDict_GetBigramWeight(s, zhonghua, PY_PHRASE_ID_EOS);
  ASSERT_NE(e, PY_BIGRAM_NONE);
  EXPECT_LT(0.2 * end + 0.8 * e, 0.8 * end + 0.2 * backoff);
  const u32 *succ;
  u32 n = 0;
  PYDict_GetBigramPhrase(s, PY_PHRASE_ID_BOS, &succ, &n);
  EXPECT_EQ(n, 0u);
}

// The component image: 好 is spelt 女子 and names 好 with its reading.
TEST(KQBuiltinDict, ComponentsNameTheCharacterTheyForm) {
  ComponentImage chaizi;
  State s;
  ASSERT_EQ(PYDict_Initialize(s.get(), &chaizi.block), 1u);
  struct Case {
    std::u16string parts;
    const char *pinyin;
    char16_t formed;
    const char *reading;
  } cases[] = {{u"女子", "nv'zi", u'好', "hao"},
               {u"日月", "ri'yue", u'明', "ming"},
               {u"口口口", "kou'kou'kou", u'品', "pin"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pinyin);
    u32 id = Find(s.get(), c.parts, c.pinyin);
    ASSERT_NE(id, PY_PHRASE_ID_NONE);
    u16 formed = PYDict_Pte_Units(s.get(), PY_BLOCK_COMPONENT)[PYDict_GetPhrasePos(s.get(), id)];
    u16 pinyin = PYEncode_GetPinyinIdByAsciiString(&s.get()->stEncode, c.reading, (u16)strlen(c.reading));
    EXPECT_EQ(formed, PYEncode_GetEncodeId(&s.get()->stEncode, (u16)c.formed, pinyin));
  }
}

}  // namespace
