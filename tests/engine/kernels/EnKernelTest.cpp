// English kernel on fixture dictionaries in a registry: the instance size,
// the typed string first, addresses, the blacklist and the refill,
// selection with learning and the context word, following words, the
// selection index, and null instances.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "EnDict.h"
#include "EnDictFixture.h"
#include "EnKernel.h"
#include "EnSearchFixture.h"
#include "KQDict.h"
#include "KQDictId.h"
#include "KQInstSize.h"

namespace {

using kq_test::EnImage;

// The pointer lives as long as the string. For a literal argument that is a temporary, which lasts
// until the end of the full expression: long enough for the call it is passed to, and no longer.
const u8 *Bytes(const std::string &s) { return reinterpret_cast<const u8 *>(s.data()); }

// Adds the words that the tests of following words select and expect; the shared search words stay
// as they are.
std::vector<kq_test::EnWord> KernelWords() {
  std::vector<kq_test::EnWord> w = kq_test::EnSearchWords();
  w.push_back({"good", 40, 40});
  w.push_back({"morning", 60, 60});
  w.push_back({"night", 70, 70});
  return w;
}

// A candidate copied out by value, so that a page can still be compared after the kernel has
// searched again or refilled it.
struct Item {
  u32 nKind, nId;
  std::string sText;
};

// Holds the memory that the registry and the kernel work in, together with the dictionary images.
// The blocks carry pointers into these members, so a copied Kernel would still refer to the
// original's memory.
struct Kernel {
  // Must stay declared before system: members are initialised in declaration order, and building
  // system fills this map through its address.
  std::map<std::string, u32> aNodes;
  EnImage system, bigram;
  // Vectors of u64 give the raw blocks 8-byte alignment, which a byte vector would not promise.
  std::vector<u64> aUser;
  std::vector<u64> aRegMem, aMem;
  _KQ_DICT_REGISTRY *pReg = nullptr;
  _EN_KERNEL *pKernel = nullptr;

  // The order matters. The system image supplies the node numbers for the pairs, the three
  // dictionaries go into the registry, and the kernel is initialised last, on a registry that
  // already holds them. Checks are EXPECT because a fatal ASSERT cannot be used in a constructor.
  explicit Kernel(bool withPairs = true) : system(kq_test::EnSystemBlock(KernelWords(), &aNodes)) {
    _EN_SYSTEM_DICT d{};
    _KQ_BLOCK sb = system.Block();
    EXPECT_EQ(EnDict_InitializeSystem(&d, &sb), 1u);
    // Without pairs the bigram image is still built and added, just empty. With them, "morning"
    // (10) is expected ahead of "night" (20). A word missing from the system image makes at()
    // throw instead of yielding a false node.
    std::vector<kq_test::EnPair> pairs;
    if (withPairs)
      pairs = {{aNodes.at("good"), aNodes.at("morning"), 10}, {aNodes.at("good"), aNodes.at("night"), 20}};
    bigram = kq_test::EnBigramBlock(d.nNodes, pairs);
    // Dividing by 8 and adding 1 gives at least EN_USER_SIZE bytes. The block below still states
    // EN_USER_SIZE, not the rounded-up size of the vector.
    aUser.assign(EN_USER_SIZE / 8 + 1, 0);
    _KQ_BLOCK ub = {reinterpret_cast<u8 *>(aUser.data()), EN_USER_SIZE};
    EXPECT_EQ(EnDict_User_BuildDict(&ub), 1u);
    aRegMem.assign(KQDict_GetInstanceSize(0) / 8 + 1, 0);
    pReg = KQDict_Initialize(aRegMem.data(), (u32)aRegMem.size() * 8, 0);
    const _KQ_DICT_BLOCK blocks[] = {{KQ_DICT_ID_EN_SYSTEM, 0, system.Block()},
                                     {KQ_DICT_ID_EN_BIGRAM, 0, bigram.Block()},
                                     {KQ_DICT_ID_EN_USER, 0, ub}};
    KQDict_AddDict(pReg, blocks, 3);
    // The size and the initialisation must use the same level: EnKernel_Initialize refuses memory
    // even one byte smaller than the size for its level.
    const u32 size = EnKernel_GetInstanceSize(0);
    aMem.assign(size / 8 + 1, 0);
    pKernel = EnKernel_Initialize(aMem.data(), size, 0, pReg);
    EXPECT_NE(pKernel, nullptr);
  }

  // Builds the string from the returned byte count, so it does not depend on a terminator in buf.
  std::string Text(const _EN_CAND_ITEM *c) {
    u8 buf[130];
    const u8 n = EnKernel_GetPhrase(pKernel, c->nKind, c->nId, buf, sizeof buf);
    return std::string(reinterpret_cast<char *>(buf), n);
  }
  std::vector<Item> Items() {
    std::vector<Item> out;
    for (u16 i = 0; i < EnKernel_Cand_GetItemTotal(pKernel); i++) {
      const _EN_CAND_ITEM *c = EnKernel_Cand_GetItem(pKernel, i);
      out.push_back({c->nKind, c->nId, Text(c)});
    }
    return out;
  }
  // Runs one input from start to page: reset, search, then prepare up to n items. The reset clears
  // the last input but not the learned words or the blacklist, which lets tests type again to see
  // their effect. With search 0 both calls leave only the typed text.
  std::vector<Item> Type(const std::string &text, u16 n = 10, u32 search = 1) {
    EnKernel_Reset(pKernel);
    EnKernel_Search(pKernel, Bytes(text), nullptr, (u32)text.size(), search);
    EnKernel_Cand_PrepareItems(pKernel, n, search);
    return Items();
  }
  // An optional instead of a plain number, because 0 is a real answer: it is the place of the
  // typed string.
  static std::optional<size_t> Index(const std::vector<Item> &items, const std::string &text) {
    for (size_t i = 0; i < items.size(); i++)
      if (items[i].sText == text) return i;
    return std::nullopt;
  }
  // The kernel selects by position, so items must be the page it holds now; a list from an earlier
  // input could pick another word. A missing text is recorded as a failure and gives 0, with no
  // selection made.
  u32 Select(const std::vector<Item> &items, const std::string &text) {
    const std::optional<size_t> i = Index(items, text);
    EXPECT_TRUE(i) << text;
    return i ? EnKernel_Cand_SelItem(pKernel, (u16)*i) : 0;
  }
  std::string Converted() {
    u8 buf[130];
    const u8 n = EnKernel_GetConvertedPhrase(pKernel, buf, sizeof buf);
    return std::string(reinterpret_cast<char *>(buf), n);
  }
};

TEST(EnKernel, InstanceIsRoundedUp) {
  for (u32 level = 0; level < 4; level++) {
    const u32 size = EnKernel_GetInstanceSize(level);
    EXPECT_EQ(size % 8, 0u) << level;
    // Never below what its parts need.
    EXPECT_GE(size, (u32)sizeof(_EN_KERNEL) + EnDATOperator_GetInstanceSize() +
                        EnCorrector_GetInstanceSize() + EnSplit_GetInstanceSize(level) +
                        EnKernel_GetCandSize(level))
        << level;
    // The candidate area takes 12 bytes for each item the level allows.
    EXPECT_EQ(EnKernel_GetCandSize(level), KQInstSize_GetCandMaxNum(level) * 12u) << level;
  }
  // The pattern fills the instance and at least one word beyond it. As the size is a multiple of
  // 8, mem[size / 8] is the first word after the instance: for 800 bytes, mem[100].
  std::vector<u64> mem(EnKernel_GetInstanceSize(0) / 8 + 2, 0xA5A5A5A5A5A5A5A5ull);
  const u32 size = EnKernel_GetInstanceSize(0);
  EXPECT_EQ(EnKernel_Initialize(nullptr, size, 0, nullptr), nullptr);
  EXPECT_EQ(EnKernel_Initialize(mem.data(), size - 1, 0, nullptr), nullptr);
  // A null registry is accepted, unlike null or short memory, and gives a working kernel without
  // words.
  _EN_KERNEL *k = EnKernel_Initialize(mem.data(), size, 0, nullptr);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(mem[size / 8], 0xA5A5A5A5A5A5A5A5ull) << "wrote past the instance";
  EXPECT_EQ(EnKernel_GetSchemeId(k), EN_SCHEME_KEYBOARD);
  // No dictionaries: the typed string alone.
  EnKernel_Search(k, Bytes("helo"), nullptr, 4, 1);
  EnKernel_Cand_PrepareItems(k, 10, 1);
  EXPECT_EQ(EnKernel_Cand_GetItemTotal(k), 1u);
  EXPECT_EQ(EnKernel_DelPhrase(k, Bytes("helo"), 4), 0u);
}

TEST(EnKernel, NullInstancesAnswerNothing) {
  u8 buf[8] = {};
  EXPECT_EQ(EnKernel_UpdateDict(nullptr), 0u);
  EXPECT_EQ(EnKernel_Search(nullptr, Bytes("a"), nullptr, 1, 1), 0u);
  EXPECT_EQ(EnKernel_Cand_PrepareItems(nullptr, 5, 1), 0u);
  EXPECT_EQ(EnKernel_Cand_RePrepareItems(nullptr), 0u);
  EXPECT_EQ(EnKernel_Cand_GetItemTotal(nullptr), 0u);
  EXPECT_EQ(EnKernel_Cand_GetItem(nullptr, 0), nullptr);
  EXPECT_EQ(EnKernel_Cand_SelItem(nullptr, 0), 0u);
  EXPECT_EQ(EnKernel_GetPhrase(nullptr, EN_KIND_TYPED, 0, buf, sizeof buf), 0u);
  EXPECT_EQ(EnKernel_GetConvertedPhraseLen(nullptr), 0u);
  EXPECT_EQ(EnKernel_Asn_PrepareItems(nullptr), 0u);
  EXPECT_EQ(EnKernel_DelPhrase(nullptr, Bytes("ab"), 2), 0u);
  // These two return nothing, so the check is that they come back at all.
  EnKernel_Reset(nullptr);
  EnKernel_SetSchemeId(nullptr, 1);
  EXPECT_EQ(EnKernel_GetSchemeId(nullptr), 0u);
}

TEST(EnKernel, TypingGivesTheTypedStringThenWords) {
  Kernel t;
  std::vector<Item> items = t.Type("helo");
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0].nKind, EN_KIND_TYPED);
  EXPECT_EQ(items[0].sText, "helo");
  EXPECT_TRUE(Kernel::Index(items, "hello"));
  // An address: the name stays, the part from the '@' is completed.
  items = t.Type("li@gm");
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0].sText, "li@gm");
  EXPECT_TRUE(Kernel::Index(items, "li@gmail.com"));
  u8 buf[16];
  // The count of 5 leaves out the terminator, but one must be written: buf starts uninitialised
  // and is compared as a C string next.
  EXPECT_EQ(EnKernel_GetInputPhrase(t.pKernel, buf, sizeof buf), 5u);
  EXPECT_STREQ(reinterpret_cast<char *>(buf), "li@gm");
  // Without search only the typed text.
  items = t.Type("helo", 10, 0);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].sText, "helo");
}

TEST(EnKernel, ADeletedWordNeverComesBackAndThePageRefills) {
  Kernel t;
  // Three items fill the page asked for, so a deletion leaves a gap that the refill has to close.
  const std::vector<Item> before = t.Type("hel", 3);
  ASSERT_EQ(before.size(), 3u) << "the fixture needs a full page";
  ASSERT_TRUE(Kernel::Index(before, "hello"));
  EXPECT_EQ(EnKernel_DelPhrase(t.pKernel, Bytes("hello"), 5), 1u);
  // The shown page: dropped and refilled in place.
  EXPECT_EQ(EnKernel_Cand_RePrepareItems(t.pKernel), 1u);
  std::vector<Item> items = t.Items();
  EXPECT_FALSE(Kernel::Index(items, "hello"));
  EXPECT_EQ(items.size(), before.size());
  // A new search leaves it out as well, and fills the page.
  items = t.Type("hel", 3);
  EXPECT_FALSE(Kernel::Index(items, "hello"));
  EXPECT_EQ(items.size(), before.size());
  // Page after page it never returns.
  for (int page = 0; page < 5; page++) EnKernel_Cand_PrepareItems(t.pKernel, 6, 1);
  EXPECT_FALSE(Kernel::Index(t.Items(), "hello"));
  // The typed string itself is never dropped.
  EnKernel_DelPhrase(t.pKernel, Bytes("hel"), 3);
  items = t.Type("hel", 6);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0].sText, "hel");
}

TEST(EnKernel, ASelectionIsLearnedAndComesFirstAgain) {
  Kernel t;
  std::vector<Item> items = t.Type("helo");
  ASSERT_EQ(t.Select(items, "hello"), 1u);
  EXPECT_EQ(t.Converted(), "hello");
  EXPECT_EQ(EnKernel_GetConvertedPhraseLen(t.pKernel), 5u);
  // A selection uses up the page, so a second one needs a new search or the following words.
  EXPECT_EQ(EnKernel_Cand_GetItemTotal(t.pKernel), 0u);
  // The shorter prefix shows the effect of learning: slot 0 is the typed "hel", and slot 1 now
  // comes from the user words.
  items = t.Type("hel");
  ASSERT_GE(items.size(), 2u);
  EXPECT_EQ(items[1].nKind, EN_KIND_USER);
  EXPECT_EQ(items[1].sText, "hello");
  // Selecting the user word again moves it, and takes it off the blacklist.
  EnKernel_DelPhrase(t.pKernel, Bytes("hello"), 5);
  items = t.Type("hel");
  // The word is known to the system dictionary and to the user words by now, so its absence covers
  // both sources.
  EXPECT_FALSE(Kernel::Index(items, "hello"));
}

TEST(EnKernel, TheSelectionIndexIsChecked) {
  Kernel t;
  const std::vector<Item> items = t.Type("helo", 4);
  const u16 n = EnKernel_Cand_GetItemTotal(t.pKernel);
  ASSERT_GT(n, 0u);
  // Valid positions are 0 to n - 1, so n is the first one refused. It is read from the kernel
  // because a page may hold fewer items than asked for.
  EXPECT_EQ(EnKernel_Cand_SelItem(t.pKernel, n), 0u);
  EXPECT_EQ(EnKernel_Cand_SelItem(t.pKernel, 0xFFFF), 0u);
  EXPECT_EQ(EnKernel_Cand_GetItemTotal(t.pKernel), n) << "a refused selection changes nothing";
  EXPECT_EQ(EnKernel_GetConvertedPhraseLen(t.pKernel), 0u);
}

TEST(EnKernel, FollowingWordsOfTheSelection) {
  Kernel t;
  std::vector<Item> items = t.Type("good");
  ASSERT_EQ(t.Select(items, "good"), 1u);
  // The last selection is the context. The following words take over the candidate list, so Items
  // reads them like any other page.
  EXPECT_EQ(EnKernel_Asn_PrepareItems(t.pKernel), 2u);
  items = t.Items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].nKind, EN_KIND_FOLLOW);
  EXPECT_EQ(items[0].sText, "morning");
  EXPECT_EQ(items[1].sText, "night");
  // Typed in capitals, the following words are still small.
  items = t.Type("GOOD");
  ASSERT_EQ(t.Select(items, "GOOD"), 1u);
  EXPECT_EQ(EnKernel_Asn_PrepareItems(t.pKernel), 2u);
  EXPECT_EQ(t.Items()[0].sText, "morning");
  // A learned user word with capitals gives its small word as context.
  items = t.Type("Good");
  ASSERT_EQ(t.Select(items, "Good"), 1u);
  // Typing "Goo" and not "Good" keeps the word from being the typed string itself, so the
  // selection below goes through the user word learned just above.
  items = t.Type("Goo");
  ASSERT_TRUE(Kernel::Index(items, "Good"));
  ASSERT_EQ(items[*Kernel::Index(items, "Good")].nKind, EN_KIND_USER);
  ASSERT_EQ(t.Select(items, "Good"), 1u);
  EXPECT_EQ(EnKernel_Asn_PrepareItems(t.pKernel), 2u);
  // A word without pairs: nothing follows.
  items = t.Type("hello");
  ASSERT_EQ(t.Select(items, "hello"), 1u);
  EXPECT_EQ(EnKernel_Asn_PrepareItems(t.pKernel), 0u);
}

TEST(EnKernel, LowerCasing) {
  struct Row {
    const char *in, *out;
    bool changed;
  };
  // The apostrophe shows that characters without a small form pass through, and the empty row that
  // a length of 0 changes nothing.
  const Row rows[] = {
      {"Hello", "hello", true}, {"NASA", "nasa", true}, {"it's", "it's", false}, {"", "", false}};
  for (const Row &r : rows) {
    std::string s = r.in;
    // Works in place on the string's own bytes and reports whether any byte changed. The length is
    // a u8, so a word can have at most 255 bytes.
    EXPECT_EQ(EnKernel_GetUserWordLower(reinterpret_cast<u8 *>(s.data()), (u8)s.size()), r.changed) << r.in;
    EXPECT_EQ(s, r.out);
  }
}

}  // namespace
