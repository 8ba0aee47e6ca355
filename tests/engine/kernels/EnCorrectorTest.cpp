// English corrector: the keyboard neighbour table, the alternative lists,
// the corrected search with its variants and the fixed position, the
// keypad search, long inputs, and the same over the trie the build writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "EnCorrector.h"
#include "EnDict.h"
#include "EnDictFixture.h"
#include "EnSearchExpect.h"
#include "EnSearchFixture.h"

namespace {

using kq_test::EnFind;
using kq_test::EnFound;
using kq_test::EnImage;
using kq_test::EnSearcher;

// Owns the block and the dictionary opened over it. The dictionary points into img, so both live
// in one object and img is built before Open runs.
struct Trie {
  EnImage img;
  _EN_SYSTEM_DICT dict{};
  Trie() : img(kq_test::EnSystemBlock(kq_test::EnSearchWords())) { Open(); }
  void Open() {
    _KQ_BLOCK b = img.Block();
    EXPECT_EQ(EnDict_InitializeSystem(&dict, &b), 1u);
  }
  // Casts away const so a test can change single costs. The searches read the same bytes, so an
  // edit takes effect even for a searcher built earlier, as the data-cost checks in
  // CorrectedSearch rely on.
  u8 *Correction() { return const_cast<u8 *>(dict.pCorrection); }
};

TEST(EnCorrector, InstanceInCallerMemory) {
  EXPECT_EQ(EnCorrector_GetInstanceSize(), 16696u);
  EXPECT_EQ(EnCorrector_GetItemBufferSize(), 16672u);
  EXPECT_EQ(EnCorrector_Initialize(nullptr, nullptr), nullptr);
  // The u64 elements give the instance 8-byte alignment, and the fill past its end acts as a
  // guard: the word at EN_CORRECTOR_SIZE / 8 is the first one that Initialize must leave alone.
  std::vector<u64> mem(EN_CORRECTOR_SIZE / 8 + 2, 0xA5A5A5A5A5A5A5A5ull);
  alignas(8) u8 op[EN_DAT_OPERATOR_SIZE];
  _EN_DAT_OPERATOR *o = EnDATOperator_Initialize(op, nullptr);
  _EN_CORRECTOR *c = EnCorrector_Initialize(mem.data(), o);
  ASSERT_EQ((void *)c, (void *)mem.data());
  EXPECT_EQ(c->pOperator, o);
  EXPECT_EQ(c->pCorrection, nullptr);
  EXPECT_EQ(mem[EN_CORRECTOR_SIZE / 8], 0xA5A5A5A5A5A5A5A5ull) << "wrote past the instance";
  // No trie: nothing found, nothing walked.
  std::vector<_EN_RESULT> items(7);
  _EN_HEAP h;
  EnDATOperator_InitResultHeap(&h, items.data(), 5);
  // The operator was initialized without a trie, so the call must return 0 steps and leave the
  // heap empty instead of following a null node array.
  EXPECT_EQ(
      EnCorretor_SearchString(c, reinterpret_cast<const u8 *>("hello"), 5, EN_CORRECT_ALL, 0, 0, 0, 0, 1, &h),
      0u);
  EXPECT_EQ(h.nCount, 0u);
}

TEST(EnCorrector, KeyboardNeighbours) {
  const u8 *t = EnCorrector_GetTypeCorData();
  // The table is 26 x 26, with the typed letter choosing the row and the read letter the column.
  // Typed b read as v is at 1 x 26 + 21 = 47.
  auto at = [&](char typed, char read) { return t[(typed - 'a') * 26 + (read - 'a')]; };
  // Keys beside the typed one on its own row hold 2, keys touching it from another row hold 1.
  // AlternativeLists shows what they cost: 120 for the row, 180 for the others, as in "d180 e0
  // r120 s180 w120".
  struct Row {
    char typed;
    const char *row, *touching;
  };
  const Row rows[] = {
      {'a', "s", "qwz"}, {'g', "fh", "btvy"}, {'q', "w", "a"},    {'p', "o", "l"},
      {'l', "k", "op"},  {'z', "x", "as"},    {'m', "n", "jk"},   {'t', "ry", "fg"},
      {'e', "wr", "sd"}, {'b', "vn", "gh"},   {'k', "jl", "iom"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.typed);
    // Goes through the whole alphabet, not just the listed keys, so a stray neighbour fails too.
    // The typed letter itself is in neither string and must hold 0.
    for (char read = 'a'; read <= 'z'; read++) {
      const u8 want = strchr(r.row, read) ? 2 : strchr(r.touching, read) ? 1 : 0;
      EXPECT_EQ(at(r.typed, read), want) << read;
    }
  }
  // Symmetry is checked over all 26 letters, which also covers the ones that have no row above.
  for (char x = 'a'; x <= 'z'; x++)
    for (char y = 'a'; y <= 'z'; y++) {
      EXPECT_EQ(at(x, y), at(y, x)) << x << y;
    }
}

// A list as text: each item its character and cost, in code order.
std::string List(const _EN_SEARCH_INPUT *in, u32 position) {
  // "(none)" means the position does not exist, while an empty string means it exists with an
  // empty list. The cases need both: a text cut at a 0 byte gives the first, a first-position cost
  // of 255 the second.
  if (!in || position >= in->nLength) return "(none)";
  std::string s;
  for (u32 i = 0; i < in->pCounts[position]; i++) {
    const _EN_ALT_ITEM &it = in->ppItems[position][i];
    if (!s.empty()) s += ' ';
    // Codes are turned back into characters. Small letters have lower codes than capitals, so an
    // expected list puts every small letter before the capital, as in "h10 H0".
    s += (char)EnLayout_Char(it.nCode);
    s += std::to_string(it.nCost);
  }
  return s;
}

TEST(EnCorrector, AlternativeLists) {
  Trie t;
  EnSearcher s(t.dict);
  // Data substitutions for typed r: read as e 100 (below the row's 120), as
  // t 150 (above it), as l 150 (no neighbour).
  t.Correction()[EnLayout_ReplaceAt('r' - 'a', 'e' - 'a')] = 100;
  t.Correction()[EnLayout_ReplaceAt('r' - 'a', 't' - 'a')] = 150;
  t.Correction()[EnLayout_ReplaceAt('r' - 'a', 'l' - 'a')] = 150;
  struct Case {
    const char *name, *text;
    u8 length;  // 0: the text's
    u32 flags, caseClass;
    u8 firstCost;
    u32 position;
    const char *list;
  };
  const u32 all = EN_CORRECT_ALL;
  // The case class prices the other case of a letter: 0 in classes 0 and 1, 10 in class 2, 60 in
  // class 3, and in class 4 10 at the first position and 60 after it. The first-position cost is
  // added on top for position 0 alone: Help in class 2 with 120 gives h at 10 + 120 = 130 and H at
  // 0 + 120.
  const Case cases[] = {
      {"capital first letter, small at 10", "Help", 0, all, 2, 0, 0, "h10 H0"},
      {"neighbours of a small letter", "Help", 0, all, 2, 0, 1, "d180 e0 r120 s180 w120 E10"},
      {"the data's cost where lower, the row's where lower", "hrllo", 0, all, 1, 0, 1,
       "d180 e100 f180 l150 r0 t120 R0"},
      {"a letter without data", "hrllo", 0, all, 1, 0, 2, "k120 l0 o180 p180 L0"},
      {"neighbours only", "hrllo", 0, EN_CORRECT_NEIGHBOUR, 1, 0, 1, "d180 e120 f180 r0 t120 R0"},
      {"data only", "hrllo", 0, EN_CORRECT_SUBSTITUTE, 1, 0, 1, "e100 l150 r0 t150 R0"},
      {"flags 0: the character alone", "Help", 0, 0, 2, 0, 1, "e0"},
      {"flag 32: the letter and its other case", "Help", 0, EN_CORRECT_CASE_ONLY, 2, 0, 1, "e0 E10"},
      {"no substitutions under 3 characters", "He", 0, all, 2, 0, 1, "e0 E10"},
      {"no substitutions at the first position", "hrllo", 0, all, 1, 0, 0, "h0 H0"},
      {"the first-position cost", "Help", 0, all, 2, 120, 0, "h130 H120"},
      {"only at the first position", "Help", 0, all, 2, 120, 1, "d180 e0 r120 s180 w120 E10"},
      {"class 4: 60 past the first; capitals keep their letter", "HeLp", 0, all, 4, 0, 2, "l60 L0"},
      {"class 4 at the first position: 10", "HeLp", 0, all, 4, 0, 0, "h10 H0"},
      {"class 3: 60", "heLp", 0, all, 3, 0, 2, "l60 L0"},
      {"class 0: capitals take small substitutions", "HELP", 0, all, 0, 0, 1, "d180 e0 r120 s180 w120 E0"},
      {"an apostrophe alone", "it's", 0, all, 1, 0, 2, "'0"},
      {"a hyphen alone", "x-ray", 0, all, 1, 0, 1, "-0"},
      {"a digit alone", "a9", 0, all, 1, 0, 1, "90"},
      {"an '@' first pays the first-position cost", "@gm", 0, all, 1, 120, 0, "@120"},
      {"a space is left out", "a b", 0, EN_CORRECT_CASE_ONLY, 1, 0, 1, "b0 B0"},
      {"a 0 ends the text", "ab\0cd", 5, 0, 1, 0, 2, "(none)"},
      {"a first-position cost of 255 lists nothing", "ab", 0, 0, 1, 255, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // strlen stops at the first 0 byte, so the text with a 0 in its middle has to give its length
    // of 5 itself.
    const u8 length = c.length ? c.length : (u8)strlen(c.text);
    const _EN_SEARCH_INPUT *in = EnCorretor_GetSearchItem(s.pCorr, reinterpret_cast<const u8 *>(c.text),
                                                          length, c.flags, c.caseClass, c.firstCost);
    EXPECT_EQ(List(in, c.position), c.list);
  }
  const _EN_SEARCH_INPUT *in =
      EnCorretor_GetSearchItem(s.pCorr, reinterpret_cast<const u8 *>("a b"), 3, 1, 1, 0);
  // The space takes no position: three characters give two lists, and b moves up to position 1.
  EXPECT_EQ(in->nLength, 2u);
  const std::string longText(60, 'q');
  in = EnCorretor_GetSearchItem(s.pCorr, reinterpret_cast<const u8 *>(longText.data()), 60, all, 1, 0);
  EXPECT_EQ(in->nLength, EN_CORRECT_POSITIONS) << "the lists hold 32 positions";
  EXPECT_EQ(EnCorretor_GetSearchItem(s.pCorr, nullptr, 3, 0, 1, 0), nullptr);
}

struct Found {
  const char *name, *typed;
  u32 flags;
  // Index of the first key that corrections may touch; 0 leaves the whole text open.
  u8 fixed;
  const char *word;
  u32 cost;  // 0: not found
};

void Expect(EnSearcher &s, const Found &c) {
  SCOPED_TRACE(std::string(c.name) + ": " + c.typed);
  // Mode 0 ends where the typed string does.
  kq_test::EnExpectFound(s.Search(c.typed, c.flags, c.fixed), c.word, c.cost, (int)strlen(c.typed));
}

// Costs: the fixture's words (EnSearchFixture.h), a missing letter 130, an
// extra one 120, a completion in mode 0 w x (d + 1) / (5 x end) + 20.
TEST(EnCorrector, CorrectedSearch) {
  Trie t;
  EnSearcher s(t.dict);
  const u32 all = EN_CORRECT_ALL;
  // Divisions are whole-number ones, and d + 1 is the length of the word. For dont, don't costs 55
  // + 55 x 5 / 20 + 20 = 55 + 13 + 20 = 88. An apostrophe put in has no price of its own, but it
  // makes the word longer than the text, so the word pays as a completion. A swap or an extra
  // letter ends on the whole word and pays no completion.
  const Found cases[] = {
      {"the typed word", "hello", all, 0, "hello", 40},
      {"a neighbour on its row", "hrllo", all, 0, "hello", 120 + 40},
      {"no neighbours without flag 16", "hrllo", all & ~EN_CORRECT_NEIGHBOUR, 0, "hello", 0},
      {"an apostrophe before the final s", "its", all, 0, "it's", 45 + 45 * 4 / 15 + 20},
      {"the typed word beside it", "its", all, 0, "its", 60},
      {"an apostrophe after the prefix Im", "Im", all, 0, "I'm", 50 + 50 * 3 / 10 + 20},
      {"n't", "dont", all, 0, "don't", 55 + 55 * 5 / 20 + 20},
      {"'ll", "youll", all, 0, "you'll", 65 + 65 * 6 / 25 + 20},
      {"'ve", "weve", all, 0, "we've", 75 + 75 * 5 / 20 + 20},
      {"no apostrophes without flag 64", "dont", all & ~EN_CORRECT_APOSTROPHE, 0, "don't", 0},
      {"a missing letter", "helo", all, 0, "hello", 130 + 40 + 40 * 5 / 20 + 20},
      // Without flag 2 hello is still reached as "hell" completed, o read as
      // l: 180 + 40 + 40 x 5 / 20 + 20.
      {"no missing letter without flag 2", "helo", all & ~EN_CORRECT_INSERT, 0, "hello", 250},
      {"nor without neighbours", "helo", all & ~(EN_CORRECT_INSERT | EN_CORRECT_NEIGHBOUR), 0, "hello", 0},
      {"swapped neighbours", "hlelo", all, 0, "hello", 120 + 40},
      {"no swaps without flag 128", "hlelo", all & ~EN_CORRECT_SWAP, 0, "hello", 0},
      {"an extra letter typed twice", "helllo", all, 0, "hello", 120 - 30 + 40},
      {"an extra letter", "hexllo", all, 0, "hello", 120 + 40},
      {"no extra letters without flag 4", "hexllo", all & ~EN_CORRECT_DELETE, 0, "hello", 0},
      {"3 characters: a missing letter", "hlp", all, 0, "help", 130 + 50 + 50 * 4 / 15 + 20},
      {"3 characters: no swap", "teh", all, 0, "the", 0},
      {"4 characters: a swap", "thier", all, 0, "their", 120 + 35},
      {"3 characters: no extra letter", "aan", all, 0, "an", 0},
      {"4 characters: an extra letter", "aand", all, 0, "and", 120 - 30 + 15},
      {"a capital reads small at 10", "Help", all, 0, "help", 10 + 50},
      {"capitals read small at 0", "HE", all, 0, "he", 30},
      {"capitals complete", "HE", all, 0, "hello", 40 + 40 * 5 / 10 + 20},
      {"capitals take small substitutions", "HRLLO", all, 0, "hello", 120 + 40},
      {"capitals put capitals in", "NSA", all, 0, "NASA", 130 + 90 + 90 * 4 / 15 + 20},
      {"small letters put small letters in", "nsa", all, 0, "NASA", 0},
      {"an extra hyphen costs 150", "x--ray", all, 0, "x-ray", 150 + 120},
      {"'@' may start a text", "@gmail.com", all, 0, "@gmail.com", 60},
      {"an '@' first keeps the swap's cost", "@gmial.com", all, 0, "@gmail.com", 120 + 60},
      {"no extra '.' taken out", "@gmail..com", all, 0, "@gmail.com", 0},
  };
  for (const Found &c : cases) Expect(s, c);
  // Texts that start with neither a letter nor '@' are not searched.
  for (const char *typed : {"9am", "-he", "'its", " he"}) {
    SCOPED_TRACE(typed);
    EXPECT_TRUE(s.Search(typed).empty());
    // An empty result could also come from a walk that met no word; 0 steps shows that the walk
    // never began.
    EXPECT_EQ(s.nSteps, 0u);
  }
  // The row's cost unless the data's is lower.
  t.Correction()[EnLayout_ReplaceAt('r' - 'a', 'e' - 'a')] = 100;
  // 100 from the data is below the row's 120, so hello costs 140.
  Expect(s, {"the data's lower cost", "hrllo", all, 0, "hello", 100 + 40});
  t.Correction()[EnLayout_ReplaceAt('r' - 'a', 'e' - 'a')] = 150;
  // With 150 in the data the row's 120 wins again and hello is back at 160.
  Expect(s, {"the row's lower cost", "hrllo", all, 0, "hello", 120 + 40});
  t.Correction()[EnLayout_ReplaceAt('r' - 'a', 'e' - 'a')] = EN_CORRECTION_NONE;
  // A letter typed twice whose cost is 30 or less costs 1.
  t.Correction()[EN_CORRECTION_DELETE + 'l' - 'a'] = 25;
  // 25 less the 30 taken off for a doubled letter would fall below zero, so the cost stops at 1
  // and hello comes to 41.
  Expect(s, {"a cheap letter typed twice", "helllo", all, 0, "hello", 1 + 40});
}

// No correction changes, moves or puts anything between the keys before
// the fixed position.
TEST(EnCorrector, FixedPosition) {
  Trie t;
  EnSearcher s(t.dict);
  const u32 all = EN_CORRECT_ALL;
  // Most cases come in pairs, the last fixed position that still allows a correction and the next
  // one that forbids it. In hrllo the r has index 1, so fixed 1 lets it change and fixed 2 does
  // not. A letter put in before key 3 of helo leaves keys 0 to 2 together, which fixed 3 allows;
  // fixed 4 would need keys 0 to 3 unbroken.
  const Found cases[] = {
      {"a substitution at the fixed position", "hrllo", all, 1, "hello", 160},
      {"none before it", "hrllo", all, 2, "hello", 0},
      {"a swap of the fixed key and the next", "hlelo", all, 1, "hello", 160},
      {"no swap before it", "hlelo", all, 2, "hello", 0},
      {"a letter put in before the fixed key", "helo", all, 3, "hello", 200},
      {"none before the key before it", "helo", all, 4, "hello", 0},
      {"the fixed key taken out", "helllo", all, 4, "hello", 130},
      {"none before it taken out", "helllo", all, 5, "hello", 0},
      {"an apostrophe before the fixed key", "dont", all, 3, "don't", 88},
      {"none before the key before it", "dont", all, 4, "don't", 0},
      {"the typed word whatever is fixed", "hello", all, 5, "hello", 40},
  };
  for (const Found &c : cases) Expect(s, c);
}

// Mode 2 searches the rest of a text for the words a sentence may start
// with: every prefix from the minimum depth on, apostrophes wherever a
// suffix stands.
TEST(EnCorrector, SplitWords) {
  Trie t;
  EnSearcher s(t.dict);
  struct Case {
    const char *typed;
    // The tag is added to the end position, which places the rest of a text within the whole:
    // world searched with tag 5 ends at 10. The minimum depth drops short prefixes, so he is gone
    // at 3.
    u8 tag, minDepth;
    const char *word;
    u32 cost;
    u8 end;
  };
  // Words cost their plain cost plus corrections, with no completion charge: hrlpme gives help at
  // 120 + 50 = 170. Ends count typed keys, not letters of the word, so don't from dontgo ends at 4
  // although it has 5 characters.
  const Case cases[] = {
      {"helloworld", 0, 0, "hello", 40, 5}, {"helloworld", 0, 0, "he", 30, 2},
      {"helloworld", 0, 0, "hell", 90, 4},  {"helloworld", 0, 3, "he", 0, 0},
      {"world", 5, 0, "world", 70, 10},     {"dontgo", 0, 0, "don't", 55, 4},
      {"youllgo", 0, 0, "you'll", 65, 5},   {"itsago", 0, 0, "it's", 45, 3},
      {"helpme", 0, 0, "help", 50, 4},      {"hrlpme", 0, 0, "help", 170, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    kq_test::EnExpectFound(s.Search(c.typed, EN_CORRECT_ALL, 0, EN_SEARCH_MODE_SPLIT, c.tag, c.minDepth),
                           c.word, c.cost, c.end, c.tag);
  }
}

TEST(EnCorrector, KeypadSearch) {
  Trie t;
  EnSearcher s(t.dict);
  struct Case {
    const char *name, *keys;
    u8 attr;
    u32 caseClass;
    const char *word;
    u32 cost;
  };
  // 4, 3, 5, 5, 6 carry h, e, l, l, o on a phone keypad. With EN_KEY_KEYPAD_UPPER each digit
  // stands for capitals first, so in class 2 the five small letters of hello add 10 each and make
  // 90. The search runs in plain mode, so completing 435 to hello adds nothing to its 40.
  const Case cases[] = {
      {"digits for their letters", "43556", EN_KEY_KEYPAD, 1, "hello", 40},
      {"and for the other words they spell", "4357", EN_KEY_KEYPAD, 1, "help", 50},
      {"capitals free, small letters at the class's cost", "43556", EN_KEY_KEYPAD | EN_KEY_KEYPAD_UPPER, 2,
       "hello", 40 + 5 * 10},
      {"small letters free in class 2", "43556", EN_KEY_KEYPAD, 2, "hello", 40},
      {"a typed letter among digits", "4355o", EN_KEY_KEYPAD, 1, "hello", 40},
      {"a typed capital reads small at the class's cost", "H3556", EN_KEY_KEYPAD, 3, "hello", 60 + 40},
      {"digits without the keypad attribute are digits", "43556", 0, 1, "hello", 0},
      {"the keypad completes", "435", EN_KEY_KEYPAD, 1, "hello", 40},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const u8 n = (u8)strlen(c.keys);
    std::vector<u8> attrs(n, c.attr);
    // Runs on the searcher's own heap, so Take collects the results just as it does after Search.
    s.nSteps = EnCorretor_DigitSearchString(s.pCorr, reinterpret_cast<const u8 *>(c.keys), attrs.data(), n,
                                            EN_SEARCH_MODE_PLAIN, 0, 0, c.caseClass, &s.stHeap);
    kq_test::EnExpectFound(s.Take(), c.word, c.cost);
  }
  // No attributes: every key stands for itself.
  EnCorretor_DigitSearchString(s.pCorr, reinterpret_cast<const u8 *>("hel"), nullptr, 3, 1, 0, 0, 1,
                               &s.stHeap);
  EXPECT_NE(EnFind(s.Take(), "hello"), nullptr);
  EXPECT_EQ(EnCorretor_DigitSearchString(s.pCorr, nullptr, nullptr, 3, 1, 0, 0, 1, &s.stHeap), 0u);
}

// Long inputs: every variant is built over the first 31 characters, so
// nothing passes the lists or the walk's stack (ASan watches).
TEST(EnCorrector, LongInputsStayInBounds) {
  Trie t;
  EnSearcher s(t.dict);
  std::mt19937 rng(48);
  // The lengths lie on both sides of the 32 list positions and the 64 levels of the walk, up to
  // 255, the largest a u8 length can hold.
  for (u32 n : {31u, 32u, 40u, 63u, 64u, 255u}) {
    SCOPED_TRACE(n);
    // Each text begins with hel because one that starts with neither a letter nor '@' is turned
    // away before the walk, and then nothing would be tested.
    for (int rep = 0; rep < 20; rep++) {
      std::string typed = "hel";
      while (typed.size() < n) typed += "helo'-.@xyzHEL"[rng() % 14];
      std::vector<EnFound> found = s.Search(typed, EN_CORRECT_ALL, (u8)(rng() % 3), rng() % 4);
      for (const EnFound &f : found) {
        EXPECT_FALSE(f.sWord.empty());
        // In split mode the end also counts the letters of a completion, so it is held to the
        // walk's 64 levels and not to the length typed.
        EXPECT_LE(f.nEnd, 64u);
      }
      // One attribute for each key, since the keypad search takes the two arrays side by side with
      // a single length.
      std::vector<u8> attrs(n, EN_KEY_KEYPAD);
      EnCorretor_DigitSearchString(s.pCorr, reinterpret_cast<const u8 *>(typed.data()), attrs.data(), (u8)n,
                                   0, 0, 0, 1, &s.stHeap);
    }
  }
  // A 31-character prefix of a long text finds what its first 31 find.
  const std::string text = std::string("hello") + std::string(26, 'o');
  // The text is 5 + 26 = 31 characters, so the z's fall wholly past the part that is searched and
  // both calls must give the same nodes in the same order.
  const std::vector<EnFound> a = s.Search(text), b = s.Search(text + "zzzzzzzzz");
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); i++) {
    EXPECT_EQ(a[i].nNode, b[i].nNode);
  }
}

// ---- The trie the build writes ----

struct Built {
  EnImage img;
  _EN_SYSTEM_DICT dict{};
  Built() {
    // Opening at the end makes tellg return the file's size, which sizes the image before the
    // read; the seek back to 0 must come before that read.
    std::ifstream f(KQ_EN_SYSTEM_FILE, std::ios::binary | std::ios::ate);
    // Without the file the dictionary stays zeroed, and the tests notice by its null pNodes, which
    // they assert on before searching.
    if (!f) return;
    img.Make((u32)f.tellg());
    f.seekg(0);
    f.read(reinterpret_cast<char *>(img.data()), img.nSize);
    _KQ_BLOCK b = img.Block();
    EXPECT_EQ(EnDict_InitializeSystem(&dict, &b), 1u);
  }
};

// The file is read once, on the first call, and both tests below share the result, so a change
// made to it in one would be seen by the other.
Built &Generated() {
  static Built b;
  return b;
}

TEST(EnCorrectorFiles, CorrectsTypingSlips) {
  Built &g = Generated();
  ASSERT_NE(g.dict.pNodes, nullptr);
  // Room for 64 results, so that cheaper words do not push the expected one out before its rank is
  // counted.
  EnSearcher s(g.dict, 64);
  struct Case {
    const char *typed, *word;
    u32 rank;  // at most this many cheaper distinct words
  };
  const Case cases[] = {
      {"hrllo", "hello", 0},
      {"Hrllo", "hello", 0},
      {"hlelo", "hello", 0},
      {"helllo", "hello", 0},
      {"its", "it's", 0},
      {"Im", "I'm", 0},
      {"dont", "don't", 0},
      {"youll", "you'll", 0},
      {"weve", "we've", 0},
      {"recieve", "receive", 0},
      {"wrold", "world", 0},
      {"thrre", "three", 0},
      {"becuase", "because", 0},
      {"thier", "their", 1},
      {"internationalizatoin", "internationalization", 0},
      // Vowels and consonants the trie's data lets stand for one another.
      {"absolate", "absolute", 0},
      {"comparitive", "comparative", 0},
      {"authencicate", "authenticate", 0},
      // A missing letter pays for its letter and as a completion: help, o
      // read as p beside it, comes first.
      {"helo", "hello", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " -> " + c.word);
    const std::vector<EnFound> found = s.Search(c.typed);
    const EnFound *f = EnFind(found, c.word);
    // Has to be an ASSERT: f is dereferenced below.
    ASSERT_NE(f, nullptr);
    // One word can be reached by several corrections and so appear more than once; only distinct
    // words count. Words at the same cost do not count against the rank, nor do other results for
    // the expected word.
    std::vector<std::string> cheaper;
    for (const EnFound &o : found)
      if (o.nCost < f->nCost && o.sWord != c.word &&
          std::find(cheaper.begin(), cheaper.end(), o.sWord) == cheaper.end())
        cheaper.push_back(o.sWord);
    EXPECT_LE(cheaper.size(), c.rank);
  }
}

// Every result's node spells a word that walks back to it; no correction
// touches the keys before the fixed position; ends lie where the mode puts
// them. Random typed strings, fixed seed.
TEST(EnCorrectorFiles, ResultsSpellTheirWordsAndKeepTheFixedKeys) {
  Built &g = Generated();
  ASSERT_NE(g.dict.pNodes, nullptr);
  EnSearcher s(g.dict, 32);
  std::mt19937 rng(1102);
  const char *const seeds[] = {"the", "hello", "world", "becaus", "internat", "dont", "Its", "NASA", "qu"};
  u32 results = 0;
  for (int rep = 0; rep < 300; rep++) {
    std::string typed = seeds[rng() % 9];
    for (u32 k = rng() % 4; k > 0; k--) {
      // The position may equal the length, which appends the letter.
      const u32 at = rng() % (typed.size() + 1);
      typed.insert(typed.begin() + at, (char)('a' + rng() % 26));
    }
    const u32 mode = rng() % 3;
    // About one round in four fixes keys. The position stays below the length, so at least the
    // last key remains open to correction.
    const u8 fixed = (u8)(rng() % 4 == 0 ? rng() % typed.size() : 0);
    const std::vector<EnFound> found = s.Search(typed, EN_CORRECT_ALL, fixed, mode, 0, 0);
    for (const EnFound &f : found) {
      SCOPED_TRACE(typed + " -> " + f.sWord);
      results++;
      ASSERT_FALSE(f.sWord.empty());
      EXPECT_EQ(
          EnDict_System_FindNode(&g.dict, reinterpret_cast<const u8 *>(f.sWord.data()), (u32)f.sWord.size()),
          f.nNode);
      // A node with cost 0 is only a prefix, not a word. Split mode takes its costs from nCost2,
      // the other modes from nCost, so each is checked against its own field.
      EXPECT_NE(mode == 2 ? g.dict.pNodes[f.nNode].nCost2 : g.dict.pNodes[f.nNode].nCost, 0u);
      // Or-ing with 0x20 folds ASCII capitals onto small letters, since a fixed key may still be
      // read in its other case. Split mode can return words shorter than the fixed part, hence the
      // second bound.
      for (u32 i = 0; i < fixed && i < f.sWord.size(); i++) {
        EXPECT_EQ(f.sWord[i] | 0x20, typed[i] | 0x20) << "changed fixed key " << i;
      }
      // Modes 0 and 1 end where the typed text does, even for a longer, completed word.
      if (mode != 2) {
        EXPECT_EQ(f.nEnd, typed.size());
      }
      if (mode == 2) {
        // A completion moves the end past the typed text here: hel completed to hello ends at 5,
        // not 3.
        EXPECT_LE(f.nEnd, typed.size() + 31);
      }
    }
  }
  // The checks above run once for each result, so searches that found nothing would pass them all;
  // this makes sure there was enough to check.
  EXPECT_GT(results, 1000u);
}

}  // namespace
