// English splitter on fixture dictionaries: the case classes, the typed
// string first, corrections and their case, the split into sentences with
// exact remaining costs, word pairs, the user's words, a full sentence list,
// and long inputs staying in bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "EnDict.h"
#include "EnDictFixture.h"
#include "EnSearchFixture.h"
#include "EnSplit.h"
#include "KQCand.h"

namespace {

using kq_test::EnImage;
using kq_test::EnWord;

std::vector<EnWord> SplitWords() {
  std::vector<EnWord> w = kq_test::EnSearchWords();
  w.push_back({"good", 40, 40});
  w.push_back({"morning", 60, 60});
  w.push_back({"helium", 200, 200});
  w.push_back({"pneumonoultramicroscopicsilicovolcanoconiosis", 100, 100});
  // x y z (15) completes before xy z (45), which is cheaper with the word
  // penalty (95 against 115).
  for (const char *one : {"x", "y", "z"}) w.push_back({one, 5, 5});
  w.push_back({"xy", 40, 40});
  return w;
}

const u8 *Bytes(const std::string &s) { return reinterpret_cast<const u8 *>(s.data()); }

struct Item {
  u32 nKind, nId;
  std::string sText;
};

struct Splitter {
  std::map<std::string, u32> aNodes;
  EnImage system, bigram;
  std::vector<u64> aUserBlock;
  _EN_SYSTEM_DICT stSystem{};
  _EN_BIGRAM_DICT stBigram{};
  _EN_USER_DICT stUser{};
  alignas(8) u8 aOperator[EN_DAT_OPERATOR_SIZE];
  alignas(8) u8 aCorrector[EN_CORRECTOR_SIZE];
  std::vector<u8> aCandBuf;
  _KQ_CAND stCand{};
  _EN_SPLIT_OWNER stOwner{};
  std::vector<u64> aMem;
  _EN_SPLIT *pSplit = nullptr;

  explicit Splitter(const std::vector<kq_test::EnPair> &pairs = {}, bool withUser = true)
      : system(kq_test::EnSystemBlock(SplitWords(), &aNodes)) {
    _KQ_BLOCK b = system.Block();
    EXPECT_EQ(EnDict_InitializeSystem(&stSystem, &b), 1u);
    bigram = kq_test::EnBigramBlock(stSystem.nNodes, pairs);
    _KQ_BLOCK bb = bigram.Block();
    EnDict_InitializeBigram(&stBigram, &bb);
    if (withUser) {
      aUserBlock.assign(EN_USER_SIZE / 8 + 1, 0);
      _KQ_BLOCK ub = {reinterpret_cast<u8 *>(aUserBlock.data()), EN_USER_SIZE};
      EXPECT_EQ(EnDict_User_BuildDict(&ub), 1u);
      EXPECT_EQ(EnDict_InitializeUser(&stUser, &ub), 1u);
    }
    _EN_DAT_OPERATOR *op = EnDATOperator_Initialize(aOperator, nullptr);
    EnDATOperator_AddSystemDictData(op, stSystem.pNodes, stSystem.nNodes);
    _EN_CORRECTOR *corr = EnCorrector_Initialize(aCorrector, op);
    EnCorrector_AddDictData(corr, stSystem.pCorrection);
    aCandBuf.assign(512 * sizeof(_EN_CAND_ITEM), 0);
    KQCand_Initialize(&stCand, aCandBuf.data(), (u32)aCandBuf.size(), sizeof(_EN_CAND_ITEM));
    stOwner = {op, corr, withUser ? &stUser : nullptr, &stBigram, &stCand, EN_SCHEME_KEYBOARD, 0};
    const u32 size = EnSplit_GetInstanceSize(0);
    aMem.assign(size / 8 + 2, 0xA5A5A5A5A5A5A5A5ull);
    pSplit = EnSplit_Initialize(aMem.data(), size, 0, &stOwner);
    EXPECT_NE(pSplit, nullptr);
  }

  void Search(const std::string &text) {
    KQCand_Reset(&stCand);
    EnSplit_Search(pSplit, Bytes(text), nullptr, (u32)text.size());
    CheckStarts();
  }

  std::string Text(u32 kind, u32 id) {
    u8 buf[80];
    const u8 n = EnSplit_GetPhrase(pSplit, kind, id, buf, sizeof buf);
    return std::string(reinterpret_cast<char *>(buf), n);
  }

  std::vector<Item> Prepare(u16 n = 20) {
    EnSplit_PrepareItems(pSplit, n);
    std::vector<Item> out;
    for (u16 i = 0; i < stCand.nCount; i++) {
      const _EN_CAND_ITEM *c = static_cast<const _EN_CAND_ITEM *>(KQCand_GetItemPtr(&stCand, i));
      out.push_back({c->nKind, c->nId, Text(c->nKind, c->nId)});
    }
    return out;
  }

  // Every start's list: lengths 1..31 ascending, the map pointing at the
  // first word longer than each entry.
  void CheckStarts() {
    for (u32 p = 0; p < EN_SPLIT_POSITIONS; p++) {
      const _EN_SPLIT_START &st = pSplit->aStarts[p];
      ASSERT_LE(st.nCount, EN_SPLIT_START_WORDS);
      u32 prev = 0;
      for (u32 i = 0; i < st.nCount; i++) {
        const u32 len = (u32)st.aWords[i].nEnd - p;
        ASSERT_GE(len, 1u) << p;
        ASSERT_LE(len, EN_SPLIT_WORD_MAX) << p;
        ASSERT_GE(len, prev) << p;
        prev = len;
      }
      for (u32 e = 0; e < EN_SPLIT_LENGTHS; e++) {
        const u32 at = st.aLengthMap[e];
        for (u32 i = 0; i < at; i++) ASSERT_LE((u32)st.aWords[i].nEnd - p, e);
        for (u32 i = at; i < st.nCount; i++) ASSERT_GT((u32)st.aWords[i].nEnd - p, e);
      }
    }
  }

  // The remaining costs by their definition, right to left.
  std::vector<u32> Dist() {
    const u32 n = pSplit->nLength;
    std::vector<u64> d(n + 1, EN_SPLIT_UNREACHED);
    d[n] = 0;
    for (u32 p = n; p-- > 0;) {
      const _EN_SPLIT_START &st = pSplit->aStarts[p];
      u64 best = EN_SPLIT_UNREACHED;
      bool reached = false;
      for (u32 i = 0; i < st.nCount; i++) {
        const u32 end = st.aWords[i].nEnd;
        if (end >= n && !reached && n - p <= EN_SPLIT_WORD_MAX) {
          best = std::min<u64>(best, st.aWords[i].nCost);
          reached = true;  // the shortest word that reaches the end
        } else if (end < n && d[end] != EN_SPLIT_UNREACHED) {
          best = std::min<u64>(best, d[end] + st.aWords[i].nCost);
        }
      }
      d[p] = best;
    }
    return std::vector<u32>(d.begin(), d.end());
  }

  std::vector<u32> CompleteCosts() {
    std::vector<u32> c;
    for (u32 i = 0; i < pSplit->nComplete; i++) c.push_back(pSplit->pHistory[pSplit->aComplete[i]].nCost);
    return c;
  }
};

// A copy: the lists are temporaries.
std::optional<Item> Find(const std::vector<Item> &items, const std::string &text) {
  for (const Item &i : items)
    if (i.sText == text) return i;
  return std::nullopt;
}

TEST(EnSplit, InstanceInCallerMemory) {
  const u32 size = EnSplit_GetInstanceSize(0);
  EXPECT_EQ(size % 8, 0u);
  EXPECT_GE(size, (u32)sizeof(_EN_SPLIT) + (64u * 256u + 1u) * 12u + 64u * 64u * 12u);
  std::vector<u64> mem(size / 8 + 2, 0xA5A5A5A5A5A5A5A5ull);
  _EN_SPLIT_OWNER owner{};
  EXPECT_EQ(EnSplit_Initialize(nullptr, size, 0, &owner), nullptr);
  EXPECT_EQ(EnSplit_Initialize(mem.data(), size, 0, nullptr), nullptr);
  EXPECT_EQ(EnSplit_Initialize(mem.data(), size - 8, 0, &owner), nullptr);
  _EN_SPLIT *s = EnSplit_Initialize(mem.data(), size, 0, &owner);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(mem[size / 8], 0xA5A5A5A5A5A5A5A5ull) << "wrote past the instance";
  EXPECT_EQ(s->bDone, 1u);
  EXPECT_EQ(s->nHistory, 1u);
  EXPECT_EQ(s->nCompleteMax, 256u);
  // Nothing lent: a search finds nothing and the merge has no array.
  EXPECT_EQ(EnSplit_Search(s, Bytes("hello"), nullptr, 5), 0u);
  EXPECT_EQ(s->nWhole, 0u);
  EXPECT_EQ(EnSplit_PrepareItems(s, 5), 0u);
  // Null instances answer nothing.
  EXPECT_EQ(EnSplit_Search(nullptr, Bytes("hello"), nullptr, 5), 0u);
  EXPECT_EQ(EnSplit_PrepareItems(nullptr, 5), 0u);
  u8 buf[8];
  EXPECT_EQ(EnSplit_GetPhrase(nullptr, EN_KIND_TYPED, 0, buf, sizeof buf), 0u);
}

TEST(EnSplit, CaseClasses) {
  struct Row {
    const char *text;
    u32 want;
  };
  const Row rows[] = {
      {"HE", EN_CASE_UPPER},
      {"NASA", EN_CASE_UPPER},
      {"hello", EN_CASE_LOWER},
      {"", EN_CASE_LOWER},
      {"'-.", EN_CASE_LOWER},
      {"Hello", EN_CASE_TITLE},
      {"A", EN_CASE_TITLE},
      {"'A", EN_CASE_TITLE},
      {"iPhone", EN_CASE_MIXED_SMALL},
      {"McDonald", EN_CASE_MIXED_CAPITAL},
      {"HEllo", EN_CASE_MIXED_CAPITAL},
  };
  for (const Row &r : rows) {
    const std::string s = r.text;
    EXPECT_EQ(EnSplit_GetStringCase(Bytes(s), (u32)s.size()), r.want) << s;
  }
}

TEST(EnSplit, TheTypedStringComesFirst) {
  Splitter t;
  // Misspelt: the typed string, then the correction among the words.
  t.Search("helo");
  std::vector<Item> items = t.Prepare();
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0].nKind, EN_KIND_TYPED);
  EXPECT_EQ(items[0].nId, 0u);
  EXPECT_EQ(items[0].sText, "helo");
  const std::optional<Item> hello = Find(items, "hello");
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->nKind, EN_KIND_WORD);
  // A word of the dictionary typed whole only lends the typed string its
  // node: it is not offered twice.
  t.Search("hello");
  items = t.Prepare();
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0].nKind, EN_KIND_TYPED);
  EXPECT_EQ(items[0].nId, t.aNodes.at("hello"));
  for (size_t i = 1; i < items.size(); i++) EXPECT_NE(items[i].sText, "hello") << i;
  // No text repeats.
  std::vector<std::string> texts;
  for (const Item &i : items) texts.push_back(i.sText);
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(std::adjacent_find(texts.begin(), texts.end()), texts.end());
}

TEST(EnSplit, CorrectionsFollowTheCaseTyped) {
  Splitter t;
  struct Row {
    const char *typed, *offered;
  };
  const Row rows[] = {{"HE", "HELLO"}, {"Hel", "Hello"}, {"HELO", "HELLO"}, {"wor", "world"}};
  for (const Row &r : rows) {
    t.Search(r.typed);
    const std::vector<Item> items = t.Prepare();
    EXPECT_TRUE(Find(items, r.offered)) << r.typed;
  }
  // After a selection the following words are shown small.
  t.Search("HE");
  EnSplit_Asn_Prepare(t.pSplit);
  EXPECT_EQ(t.Text(EN_KIND_FOLLOW, t.aNodes.at("morning")), "morning");
}

TEST(EnSplit, TwoWordsTypedTogetherGiveTheSentence) {
  Splitter t;
  t.Search("helloworld");
  EXPECT_EQ(t.pSplit->bSplit, 1u);
  EXPECT_LT(t.pSplit->nWhole, (u32)EN_SPLIT_GOOD_WORDS);
  const std::vector<Item> items = t.Prepare();
  const std::optional<Item> s = Find(items, "hello world");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->nKind, EN_KIND_SENTENCE);
  EXPECT_EQ(EnSplit_GetSentenceLastWordId(t.pSplit, s->nId), t.aNodes.at("world"));
  u8 buf[64];
  EXPECT_EQ(EnSplit_GetSentencePhraseString(t.pSplit, s->nId, buf, sizeof buf), 11u);
  // A sentence costs its words plus 50 for the second.
  EXPECT_EQ(t.pSplit->pHistory[s->nId].nCost, 40u + 70u + EN_SPLIT_WORD_PENALTY);
  // Capitals typed: the sentence starts with one.
  t.Search("Helloworld");
  EXPECT_TRUE(Find(t.Prepare(), "Hello world"));
  // Too short, or holding '.' or '@': no sentences at all.
  for (const char *typed : {"an", "hello.world", "he@world"}) {
    t.Search(typed);
    t.Prepare();
    EXPECT_EQ(t.pSplit->bSplit, 0u) << typed;
    EXPECT_EQ(t.pSplit->nComplete, 0u) << typed;
  }
}

TEST(EnSplit, GoodWholeStringWordsSkipTheSplit) {
  Splitter t;
  // "he" finds he, hello, help, hell, helium ... cheaply: five or more
  // good words and no sentence search.
  t.Search("hel");
  EXPECT_GE(t.pSplit->nWhole, (u32)EN_SPLIT_GOOD_WORDS);
  EXPECT_LT(t.pSplit->aWhole[0].nCost, EN_SPLIT_GOOD_COST);
  EXPECT_EQ(t.pSplit->bSplit, 0u);
  EXPECT_EQ(t.pSplit->bDone, 1u);
}

TEST(EnSplit, RemainingCostsAreExact) {
  Splitter t;
  for (const char *typed : {"helloworld", "theandgo", "itsthehelp", "anandthea", "goodmorning", "xyzhello",
                            "helloxyz", "worldhellgo"}) {
    SCOPED_TRACE(typed);
    t.Search(typed);
    if (!t.pSplit->bSplit) continue;
    const std::vector<u32> want = t.Dist();
    for (u32 p = 0; p <= t.pSplit->nLength; p++) EXPECT_EQ(t.pSplit->aDist[p], want[p]) << p;
  }
}

TEST(EnSplit, AKnownPairMakesTheSentenceCheaper) {
  Splitter plain;
  plain.Search("goodmorning");
  const std::optional<Item> a = Find(plain.Prepare(), "good morning");
  ASSERT_TRUE(a);
  const u32 without = plain.pSplit->pHistory[a->nId].nCost;
  // The pair cost 5 stands in for morning's own mode-2 cost of 60.
  Splitter paired({{plain.aNodes.at("good"), plain.aNodes.at("morning"), 5}});
  paired.Search("goodmorning");
  const std::optional<Item> b = Find(paired.Prepare(), "good morning");
  ASSERT_TRUE(b);
  EXPECT_EQ(paired.pSplit->pHistory[b->nId].nCost, without - 60u + 5u);
}

TEST(EnSplit, UserWordsComeByTheirCost) {
  Splitter t;
  const std::string learned = "helloworld";
  ASSERT_NE(EnDict_User_InsertPhrase(&t.stUser, Bytes(learned), (u32)learned.size()), EN_DICT_NONE);
  // A learned word that begins with the typed text costs nothing: it comes
  // right after the typed string.
  t.Search("hellowo");
  std::vector<Item> items = t.Prepare();
  ASSERT_GE(items.size(), 2u);
  EXPECT_EQ(items[1].nKind, EN_KIND_USER);
  EXPECT_EQ(items[1].sText, learned);
  // Typed whole, it stands in for the typed string itself.
  t.Search(learned);
  items = t.Prepare();
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0].nKind, EN_KIND_USER);
  EXPECT_EQ(items[0].sText, learned);
  EXPECT_EQ(std::count_if(items.begin(), items.end(), [&](const Item &i) { return i.sText == learned; }), 1);
  // A text holding '@' leaves out user words without one.
  t.Search("hello@");
  items = t.Prepare();
  for (const Item &i : items) EXPECT_NE(i.nKind, EN_KIND_USER) << i.sText;
}

TEST(EnSplit, SentencesAreAFifthOfTheList) {
  Splitter t({}, false);
  t.Search("theandgo");
  const std::vector<Item> items = t.Prepare(40);
  u32 sentences = 0;
  for (size_t i = 0; i < items.size(); i++) {
    if (items[i].nKind != EN_KIND_SENTENCE) continue;
    sentences++;
    // When it was taken the list held i items and sentences - 1 of them
    // were sentences.
    EXPECT_TRUE(sentences - 1 <= (i + 1) / 5 || sentences - 1 < 2) << i;
  }
  EXPECT_GE(sentences, 1u);
}

TEST(EnSplit, AFullSentenceListKeepsTheCheapest) {
  for (const char *typed : {"xyz", "theandgoanand", "xyzxyz"}) {
    SCOPED_TRACE(typed);
    Splitter all({}, false);
    all.Search(typed);
    EnSplit_ExtendSentenceResuilt(all.pSplit, 100000);
    const std::vector<u32> a = all.CompleteCosts();
    ASSERT_GE(a.size(), 2u) << "the fixture needs more sentences than the caps";
    EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
    // Sentences do not complete in cost order (the word penalty comes
    // last): a full list that kept the first ones would differ.
    for (u32 cap = 1; cap < a.size(); cap++) {
      Splitter capped({}, false);
      capped.Search(typed);
      capped.pSplit->nCompleteMax = cap;
      EnSplit_ExtendSentenceResuilt(capped.pSplit, 100000);
      EXPECT_EQ(capped.CompleteCosts(), std::vector<u32>(a.begin(), a.begin() + cap)) << cap;
    }
  }
  // The case the fixture was made for.
  Splitter t({}, false);
  t.Search("xyz");
  EnSplit_ExtendSentenceResuilt(t.pSplit, 100000);
  ASSERT_GE(t.pSplit->nComplete, 2u);
  u8 buf[16];
  EnSplit_GetSentencePhraseString(t.pSplit, t.pSplit->aComplete[0], buf, sizeof buf);
  EXPECT_STREQ(reinterpret_cast<char *>(buf), "xy z");
  EXPECT_EQ(t.CompleteCosts()[0], 95u);
}

TEST(EnSplit, TheSearchEndsAtItsBounds) {
  Splitter t({}, false);
  t.Search("theandgoanandtheandgo");
  EnSplit_ExtendSentenceResuilt(t.pSplit, 100000);
  EXPECT_EQ(t.pSplit->bDone, 1u);
  for (u32 p = 0; p <= t.pSplit->nLength; p++) EXPECT_LE(t.pSplit->aVisits[p], EN_SPLIT_VISITS + 0u) << p;
  EXPECT_LE(t.pSplit->nHistory, t.pSplit->nHistoryMax);
  for (u32 c : t.CompleteCosts()) EXPECT_LE(c, EN_SPLIT_COST_MAX + 30u + 10u * 64u + 50u * 64u);
  // Nothing further once done.
  EXPECT_EQ(EnSplit_ExtendSentenceResuilt(t.pSplit, 5), 0u);
}

TEST(EnSplit, LongInputsStayInBounds) {
  Splitter t;
  const std::string forty = "helloworldtheandgohelloworldtheandgohell";
  ASSERT_EQ(forty.size(), 40u);
  t.Search(forty);
  EXPECT_EQ(t.pSplit->nWhole, 0u) << "past 31 keys there is no whole-string search";
  std::vector<Item> items = t.Prepare(50);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0].sText, forty);
  // 63 keys, and more than that is cut to 63.
  const std::string longer = forty + forty;
  t.Search(longer);
  EXPECT_EQ(t.pSplit->nLength, EN_SPLIT_TEXT_MAX);
  items = t.Prepare(50);
  EXPECT_EQ(items[0].sText, longer.substr(0, EN_SPLIT_TEXT_MAX));
  EnSplit_ExtendSentenceResuilt(t.pSplit, 100000);
  // A word far longer than the length map: the whole-string search offers
  // it, the starts' lists leave it out (CheckStarts ran on each search).
  const std::string lung = "pneumonoultramicroscopicsilicovolcanoconiosis";
  for (const std::string typed : {"pneumonoultra", "apneumonoultra", "pneumonoultraxyz"}) {
    t.Search(typed);
    items = t.Prepare(50);
    EXPECT_EQ(Find(items, lung).has_value(), typed == "pneumonoultra") << typed;
  }
  // Typed whole it is past what a search looks at: no node is lent.
  t.Search(lung);
  items = t.Prepare(50);
  EXPECT_EQ(items[0].nId, 0u);
}

TEST(EnSplit, WithoutSearchOnlyTheTypedString) {
  Splitter t;
  EnSplit_SetInputStringWithoutSearch(t.pSplit, Bytes("helo"), 4);
  KQCand_Reset(&t.stCand);
  const std::vector<Item> items = t.Prepare();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].nKind, EN_KIND_TYPED);
  EXPECT_EQ(items[0].sText, "helo");
}

}  // namespace
