// English word trie and word pairs: small blocks laid out with the stored
// layout, corrupt blocks one field at a time, the registry entries, and the
// two files the build writes.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "EnDict.h"
#include "EnDictFixture.h"
#include "KQBlockView.h"
#include "KQDict.h"

namespace {

using kq_test::EnImage;
using kq_test::EnPair;
using kq_test::EnWord;

// Checks the English system and pair dictionaries from their stored bytes up to lookups. The first
// tests lay out small blocks from kWords, open them and compare node ids, spellings and costs; the
// corrupt-block tests edit a fresh fixture and expect a given reason from the checker and a
// harmless object from the opener. The registry test mixes bad and good blocks, and the last group
// opens the two built files through Built. A cost of 0 means no word in that mode, so "its" and
// "@gmail.com" are words by nCost but not by nCost2.
const std::vector<EnWord> kWords = {
    {"a", 20, 20},  {"an", 40, 40},  {"and", 15, 15}, {"I'm", 50, 50},    {"it's", 45, 45},
    {"its", 60, 0}, {"New", 90, 90}, {"new", 70, 70}, {"York", 130, 130}, {"@gmail.com", 60, 0},
};

// Holds a fixture together with the dictionary opened on it. The dictionary's pointers lead into
// img's buffer, so an Opened must not be copied: the copy's dict would still read the source's
// bytes.
struct Opened {
  std::map<std::string, u32> nodes;  // before img, which fills it
  EnImage img;
  _EN_SYSTEM_DICT dict{};
  Opened() : img(kq_test::EnSystemBlock(kWords, &nodes)) {
    _KQ_BLOCK b = img.Block();
    EXPECT_EQ(EnDict_CheckSystem(&b), KQ_BLOCK_OK);
    EXPECT_EQ(EnDict_InitializeSystem(&dict, &b), 1u);
  }
  u32 Find(const std::string &w) {
    return EnDict_System_FindNode(&dict, reinterpret_cast<const u8 *>(w.data()), (u32)w.size());
  }
  // max may not exceed the 64 bytes of buf. The string is cut by the returned length, so a refused
  // node, which returns 0, reads as "".
  std::string Text(u32 node, u8 max = 64) {
    u8 buf[64];
    u8 n = EnDict_System_GetNodeString(&dict, node, buf, max);
    return std::string(reinterpret_cast<char *>(buf), n);
  }
};

TEST(EnDictSystem, WalksAndSpellsTheFixtureTrie) {
  Opened o;
  EXPECT_EQ(o.dict.nNodes, o.img.Word(EN_SYSTEM_HEAD_NODES));
  EXPECT_EQ(o.dict.pCorrection, o.img.data() + o.img.Word(EN_SYSTEM_HEAD_CORRECTION_AT));
  for (const EnWord &w : kWords) {
    SCOPED_TRACE(w.sText);
    const u32 node = o.Find(w.sText);
    EXPECT_EQ(node, o.nodes[w.sText]);
    EXPECT_EQ(o.dict.pNodes[node].nCost, w.nCost);
    EXPECT_EQ(o.dict.pNodes[node].nCost2, w.nCost2);
    EXPECT_EQ(o.Text(node), w.sText);
  }
  EXPECT_EQ(o.Find(""), EN_SYSTEM_ROOT);
  // Node 0 can stand for "not found" because the root is node 1 and the fixture's bases start at
  // 1, so no word or prefix ever gets slot 0.
  EXPECT_EQ(o.Find("nex"), 0u);
  EXPECT_EQ(o.Find("caf\xe9"), 0u) << "a character outside the codes";
  EXPECT_EQ(o.Find("ands"), 0u) << "past a leaf";
  EXPECT_NE(o.Find("Yor"), 0u) << "a prefix is a node, not a word";
  EXPECT_EQ(o.dict.pNodes[o.Find("Yor")].nCost, 0u);
  // Subtree minima: "a" is below the root, "and" below "an".
  EXPECT_EQ(o.dict.pNodes[EN_SYSTEM_ROOT].nMinCost, 15u);
  EXPECT_EQ(o.dict.pNodes[o.Find("an")].nMinCost, 15u);
  // The only word below "@gma" is "@gmail.com", whose second cost is 0, so nothing lowers the
  // minimum from its starting value.
  EXPECT_EQ(o.dict.pNodes[o.Find("@gma")].nMinCost2, EN_NO_WORD_BELOW) << "no mode-2 word below";
  EXPECT_EQ(o.Text(o.Find("York"), 5), "York");
  EXPECT_EQ(o.Text(o.Find("York"), 4), "") << "a chain longer than max - 1";
  EXPECT_EQ(o.Text(EN_SYSTEM_ROOT), "");
  // Neither 0 nor nNodes is a usable id: 0 means no node, and the last valid index is nNodes - 1.
  EXPECT_EQ(o.Text(0), "");
  EXPECT_EQ(o.Text(o.dict.nNodes), "");
  EXPECT_EQ(o.Text(o.Find("a"), 0), "");
}

// Corrupt system blocks: one field per case, each refused with its reason.
TEST(EnDictSystem, RefusesCorruptBlocks) {
  // The cases address the header by byte offset: the node count at 4, the node array's offset at
  // 12 and the correction data's at 16. Nodes follow the 20-byte header at 12 bytes each, base
  // first and check at +4, so the root, node 1, has its base at 20 + 12.
  struct Case {
    const char *name;
    std::function<void(EnImage &)> corrupt;
    u32 reason;
  };
  // kWords makes 24 nodes with children, so the fixture has 1 + 25 * 67 = 1676 nodes. A root base
  // of 1676 - 66 = 1610 puts the highest code, 66, at 1676, one past the array. The count
  // 0x15555556 times 12 is 2^32 + 8, which would pass as 8 bytes if multiplied in 32 bits. One
  // node too many still fits the block but runs into the correction data, hence ORDER and not
  // BOUNDS.
  const Case cases[] = {
      {"the valid fixture", [](EnImage &) {}, KQ_BLOCK_OK},
      {"correction data before the nodes",
       [](EnImage &i) {
         const u32 n = i.Word(4), nodeBytes = n * 12;
         // The two sections trade places over the same bytes, so both are read from a copy; moving
         // them in place would overwrite one before it is read.
         std::vector<u8> copy(i.data(), i.data() + i.nSize);
         std::memcpy(i.data() + 20, copy.data() + 20 + nodeBytes, EN_CORRECTION_SIZE);
         std::memcpy(i.data() + 20 + EN_CORRECTION_SIZE, copy.data() + 20, nodeBytes);
         i.Put(12, 20 + EN_CORRECTION_SIZE);
         i.Put(16, 20);
       },
       KQ_BLOCK_OK},
      {"a negative base reads as its magnitude",
       [](EnImage &i) {
         i32 b;
         std::memcpy(&b, i.data() + 20 + 12, 4);
         // The root's base is 1 in the fixture, so this stores -1; the lookup of "and" further
         // down must still work through it.
         b = -b;
         std::memcpy(i.data() + 20 + 12, &b, 4);
       },
       KQ_BLOCK_OK},
      {"a node count whose 12 N wraps in 32 bits", [](EnImage &i) { i.Put(4, 0x15555556u); },
       KQ_BLOCK_ERR_BOUNDS},
      {"one node more than the block holds", [](EnImage &i) { i.Put(4, i.Word(4) + 1); }, KQ_BLOCK_ERR_ORDER},
      {"the node array past the end", [](EnImage &i) { i.Put(12, 0xFFFFFFF0u); }, KQ_BLOCK_ERR_BOUNDS},
      {"the correction data past the end", [](EnImage &i) { i.Put(16, i.nSize - 2079); },
       KQ_BLOCK_ERR_BOUNDS},
      {"the correction data inside the nodes", [](EnImage &i) { i.Put(16, 200); }, KQ_BLOCK_ERR_ORDER},
      {"the nodes over the header", [](EnImage &i) { i.Put(12, 8); }, KQ_BLOCK_ERR_ORDER},
      {"the nodes misaligned", [](EnImage &i) { i.Put(12, 22); }, KQ_BLOCK_ERR_ALIGN},
      {"no room for node 0 and the root", [](EnImage &i) { i.Put(4, 1); }, KQ_BLOCK_ERR_COUNT},
      {"the root's base out of the array", [](EnImage &i) { i.Put(20 + 12, i.Word(4) - 66); },
       KQ_BLOCK_ERR_OFFSET},
      {"a base of INT32_MIN", [](EnImage &i) { i.Put(20 + 12 * 2, 0x80000000u); }, KQ_BLOCK_ERR_OFFSET},
      {"a check that is no node", [](EnImage &i) { i.Put(20 + 12 * 3 + 4, i.Word(4)); }, KQ_BLOCK_ERR_OFFSET},
      {"the root under a parent", [](EnImage &i) { i.Put(20 + 12 + 4, 2); }, KQ_BLOCK_ERR_LAYOUT},
      {"no letter may be put in",
       [](EnImage &i) { std::memset(i.data() + i.Word(16) + EN_CORRECTION_INSERT, 255, 26); },
       KQ_BLOCK_ERR_KIND},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EnImage img = kq_test::EnSystemBlock(kWords);
    c.corrupt(img);
    _KQ_BLOCK b = img.Block();
    EXPECT_EQ(EnDict_CheckSystem(&b), c.reason) << KQBlockView_ReasonName(EnDict_CheckSystem(&b));
    _EN_SYSTEM_DICT d;
    // The fill makes sure that a null pNodes after a refusal was written by the opener and was not
    // there by chance.
    std::memset(&d, 0x5A, sizeof d);
    EXPECT_EQ(EnDict_InitializeSystem(&d, &b), c.reason == KQ_BLOCK_OK ? 1u : 0u);
    if (c.reason != KQ_BLOCK_OK) {
      EXPECT_EQ(d.pNodes, nullptr) << "the object is cleared";
      EXPECT_EQ(EnDict_System_FindNode(&d, reinterpret_cast<const u8 *>("an"), 2), 0u);
    } else {
      // Accepted variants must also work, not just pass the check, so a word three levels down is
      // looked up.
      EXPECT_NE(EnDict_System_FindNode(&d, reinterpret_cast<const u8 *>("and"), 3), 0u);
    }
  }
  // These cases leave the bytes valid and vary only the stated length. The header is 20 bytes, so
  // 19 is too short to read it; one byte less than the full size cuts the correction data, which
  // comes last.
  EnImage img = kq_test::EnSystemBlock(kWords);
  struct {
    const char *name;
    _KQ_BLOCK block;
    u32 reason;
  } const lengths[] = {
      {"an unknown length", {img.data(), KQ_BLOCK_SIZE_UNKNOWN}, KQ_BLOCK_ERR_SIZE},
      {"shorter than the header", {img.data(), 19}, KQ_BLOCK_ERR_SHORT},
      {"one byte short", {img.data(), img.nSize - 1}, KQ_BLOCK_ERR_BOUNDS},
      {"no block", {nullptr, 0}, KQ_BLOCK_ERR_NONE},
  };
  for (const auto &l : lengths) {
    SCOPED_TRACE(l.name);
    EXPECT_EQ(EnDict_CheckSystem(&l.block), l.reason);
  }
}

TEST(EnDictBigram, FindsPairsByFirstWord) {
  Opened o;
  const u32 n = o.dict.nNodes, a = o.nodes["a"], an = o.nodes["an"], nw = o.nodes["new"],
            york = o.nodes["York"];
  // First words must ascend. Slots are handed out breadth-first, so "a", "an" and "new" at depths
  // 1, 2 and 3 have rising ids. Second words need no order: "York" stands before "a" among the
  // pairs of "new".
  EnImage img =
      kq_test::EnBigramBlock(n, {{a, nw, 30}, {an, york, 9}, {nw, york, 1}, {nw, a, 40}, {nw, an, 40}});
  _KQ_BLOCK b = img.Block();
  ASSERT_EQ(EnDict_CheckBigram(&b), KQ_BLOCK_OK);
  _EN_BIGRAM_DICT d;
  EXPECT_EQ(EnDict_InitializeBigram(&d, &b), 1u);
  EXPECT_EQ(d.nCount, 5u);
  EXPECT_EQ(d.nNodes, n);
  EXPECT_EQ(EnDict_Bigram_FindStartIdByFirst(&d, nw), 2u) << "the first of new's three pairs";
  EXPECT_EQ(EnDict_Bigram_FindStartIdByFirst(&d, a), 0u);
  // Index 0 is a real answer, as "a" shows, so a word without pairs is reported as EN_DICT_NONE
  // and not as 0.
  EXPECT_EQ(EnDict_Bigram_FindStartIdByFirst(&d, york), EN_DICT_NONE);
  EXPECT_EQ(EnDict_Bigram_GetFreq(&d, nw, york), 1u);
  EXPECT_EQ(EnDict_Bigram_GetFreq(&d, nw, an), 40u);
  EXPECT_EQ(EnDict_Bigram_GetFreq(&d, an, york), 9u);
  // Pairs are directed: "new" then "York" is stored, the reverse is not, and 0 means no such pair.
  EXPECT_EQ(EnDict_Bigram_GetFreq(&d, york, nw), 0u);
  EXPECT_EQ(EnDict_Bigram_GetFreq(&d, a, york), 0u);
  EXPECT_EQ(EnDict_Bigram_GetFreq(nullptr, a, nw), 0u);
}

// Corrupt pair blocks: refused with their reason, opened as an empty table.
TEST(EnDictBigram, OpensABadBlockEmpty) {
  struct Case {
    const char *name;
    std::function<void(EnImage &)> corrupt;
    u32 reason;
  };
  // Three pairs give 36 header bytes, ids from 36 to 59 and costs at 60 to 62, 63 bytes in all;
  // four pairs would need 72. The count 0x1C71C71D times 9 is 2^32 + 5, which would pass as 5
  // bytes if multiplied in 32 bits. The root case also breaks the order, 1 after 3, yet must be
  // reported as OFFSET.
  const Case cases[] = {
      {"wrong magic", [](EnImage &i) { i.Put(0, 0x454E4248); }, KQ_BLOCK_ERR_MAGIC},
      {"a pair count whose 9 M wraps in 32 bits", [](EnImage &i) { i.Put(32, 0x1C71C71Du); },
       KQ_BLOCK_ERR_BOUNDS},
      {"one pair more than the block holds", [](EnImage &i) { i.Put(32, 4); }, KQ_BLOCK_ERR_BOUNDS},
      {"a first word outside the trie", [](EnImage &i) { i.Put(36, 5000); }, KQ_BLOCK_ERR_OFFSET},
      {"a second word outside the trie", [](EnImage &i) { i.Put(36 + 12, 0xFFFFFFFFu); },
       KQ_BLOCK_ERR_OFFSET},
      {"the root as a word", [](EnImage &i) { i.Put(36 + 8, 1); }, KQ_BLOCK_ERR_OFFSET},
      {"first words out of order", [](EnImage &i) { i.Put(36 + 16, 2); }, KQ_BLOCK_ERR_ORDER},
      {"a trie of no nodes", [](EnImage &i) { i.Put(8, 0); }, KQ_BLOCK_ERR_OFFSET},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EnImage img = kq_test::EnBigramBlock(1000, {{3, 4, 10}, {3, 5, 20}, {7, 8, 30}});
    c.corrupt(img);
    _KQ_BLOCK b = img.Block();
    EXPECT_EQ(EnDict_CheckBigram(&b), c.reason) << KQBlockView_ReasonName(EnDict_CheckBigram(&b));
    _EN_BIGRAM_DICT d;
    std::memset(&d, 0x5A, sizeof d);
    // Unlike the system opener, this one succeeds on a refused block and leaves an empty table, so
    // lookups need no special case. Only the checker and the attach call tell that the block was
    // bad.
    EXPECT_EQ(EnDict_InitializeBigram(&d, &b), 1u) << "never fails";
    EXPECT_EQ(d.nCount, 0u);
    EXPECT_EQ(EnDict_Bigram_FindStartIdByFirst(&d, 3), EN_DICT_NONE);
    EXPECT_EQ(EnDict_Bigram_GetFreq(&d, 3, 4), 0u);
    alignas(8) u8 state[KQ_DICT_STATE_SIZE] = {};
    EXPECT_EQ(EnDict_AttachBigram(state, &b), 0u) << "the registry registers nothing";
  }
  // The smallest valid block is the 36-byte header and one more byte; the lengths below sit on
  // both sides of that limit.
  EnImage img = kq_test::EnBigramBlock(1000, {});
  struct {
    const char *name;
    _KQ_BLOCK block;
    u32 reason;
  } const lengths[] = {
      {"no pairs in 37 bytes", {img.data(), 37}, KQ_BLOCK_OK},
      {"36 bytes", {img.data(), 36}, KQ_BLOCK_ERR_SHORT},
      {"an unknown length", {img.data(), KQ_BLOCK_SIZE_UNKNOWN}, KQ_BLOCK_ERR_SIZE},
      {"no block", {nullptr, 0}, KQ_BLOCK_ERR_NONE},
  };
  for (const auto &l : lengths) {
    SCOPED_TRACE(l.name);
    EXPECT_EQ(EnDict_CheckBigram(&l.block), l.reason);
  }
}

TEST(EnDictSystem, RegistryEntries) {
  alignas(8) static u8 mem[1 << 16];
  _KQ_DICT_REGISTRY *reg = KQDict_Initialize(mem, sizeof mem, 0);
  ASSERT_NE(reg, nullptr);
  Opened o;
  EnImage gram = kq_test::EnBigramBlock(o.dict.nNodes, {{o.nodes["new"], o.nodes["York"], 1}});
  EnImage badGram = gram;
  // Overwrites the first word of the only pair with the node count, the lowest id outside the
  // trie.
  badGram.Put(36, o.dict.nNodes);
  EnImage badSystem = o.img;
  badSystem.Put(4, 1);
  // The bad blocks come first under the same ids as the good ones, so a refused block must not
  // take the id or stop the blocks behind it.
  const _KQ_DICT_BLOCK blocks[] = {
      {KQ_DICT_ID_EN_SYSTEM, 0, badSystem.Block()},
      {KQ_DICT_ID_EN_BIGRAM, 0, badGram.Block()},
      {KQ_DICT_ID_EN_SYSTEM, 0, o.img.Block()},
      {KQ_DICT_ID_EN_BIGRAM, 0, gram.Block()},
  };
  KQDict_AddDict(reg, blocks, 4);
  ASSERT_EQ(KQDict_GetDictTotal(reg), 2u) << "the bad blocks register nothing";
  const _EN_SYSTEM_DICT *sd =
      (const _EN_SYSTEM_DICT *)KQDict_FindDictInfoPtr(reg, KQ_DICT_ID_EN_SYSTEM)->pState;
  const _EN_BIGRAM_DICT *bd =
      (const _EN_BIGRAM_DICT *)KQDict_FindDictInfoPtr(reg, KQ_DICT_ID_EN_BIGRAM)->pState;
  // The system block is opened in place, not copied, so o and gram have to outlive the use of the
  // registry.
  EXPECT_EQ(sd->pHeader, o.img.data());
  EXPECT_EQ(EnDict_Bigram_GetFreq(bd, o.nodes["new"], o.nodes["York"]), 1u);
}

// ---- The files the build writes ----

struct BuiltFile {
  EnImage img;
  // Opens at the end so that tellg gives the size, then rewinds to read. If the file can't be
  // opened, img stays at size 0 and Built's checks fail.
  explicit BuiltFile(const char *path) {
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f) return;
    img.Make((u32)f.tellg());
    f.seekg(0);
    f.read(reinterpret_cast<char *>(img.data()), img.nSize);
  }
};

// The files are declared before the dictionaries and must live as long as them, because the opened
// objects point into the file images. After a refused system file sd.pNodes is null, which is why
// each test asserts it before reading nodes.
struct Built {
  BuiltFile system{KQ_EN_SYSTEM_FILE}, bigram{KQ_EN_BIGRAM_FILE};
  _EN_SYSTEM_DICT sd{};
  _EN_BIGRAM_DICT bd{};
  Built() {
    _KQ_BLOCK s = system.img.Block(), b = bigram.img.Block();
    EXPECT_EQ(EnDict_CheckSystem(&s), KQ_BLOCK_OK);
    EXPECT_EQ(EnDict_CheckBigram(&b), KQ_BLOCK_OK);
    EnDict_InitializeSystem(&sd, &s);
    EnDict_InitializeBigram(&bd, &b);
  }
  u32 Find(const std::string &w) {
    return EnDict_System_FindNode(&sd, reinterpret_cast<const u8 *>(w.data()), (u32)w.size());
  }
  // A word that isn't found gives node 0, so its cost is node 0's nCost. A result of 0 therefore
  // covers both a missing word and a prefix that is no word.
  u8 Cost(const std::string &w) { return sd.pNodes ? sd.pNodes[Find(w)].nCost : 0; }
};

TEST(EnDictFiles, HoldTheWordsAUserTypes) {
  Built f;
  ASSERT_NE(f.sd.pNodes, nullptr);
  ASSERT_GT(f.bd.nCount, 0u);
  // Pairs are stored as node ids, which mean nothing with another trie; equal node counts are the
  // link between the two files.
  EXPECT_EQ(f.bd.nNodes, f.sd.nNodes) << "the pairs name this trie";
  for (const char *w :
       {"London", "I'm", "it's", "@gmail.com", "hello", "the", "a", "I", "New", "York", "Mr", "don't"}) {
    SCOPED_TRACE(w);
    EXPECT_NE(f.Cost(w), 0u);
  }
  // "@gmail" is a prefix of a stored word and must have no cost of its own.
  for (const char *w : {"cafe\xcc", "hellox", "xq", "@gmail"}) {
    SCOPED_TRACE(w);
    EXPECT_EQ(f.Cost(w), 0u);
  }
  // Split words: a and I are the only single letters.
  for (char c = 'a'; c <= 'z'; c++) {
    const u32 node = f.Find(std::string(1, c));
    EXPECT_EQ(f.sd.pNodes[node].nCost2 != 0, c == 'a') << c;
  }
  EXPECT_NE(f.sd.pNodes[f.Find("I")].nCost2, 0u);
  EXPECT_EQ(f.sd.pNodes[f.Find("@gmail.com")].nCost2, 0u) << "mail domains are no split words";
}

TEST(EnDictFiles, EveryWordNodeSpellsAStoredWord) {
  Built f;
  ASSERT_NE(f.sd.pNodes, nullptr);
  u32 words = 0, spelt = 0;
  // Starts at 2 because 0 is no node and 1 is the root, which spells nothing.
  for (u32 node = 2; node < f.sd.nNodes; node++) {
    if (!f.sd.pNodes[node].nCost) continue;
    words++;
    u8 buf[40];
    const u8 n = EnDict_System_GetNodeString(&f.sd, node, buf, sizeof buf);
    // Spelling follows the parents up and the lookup follows the bases down, so a match shows that
    // both directions agree. A word of 40 or more letters would not fit buf, would give n = 0 and
    // would make the totals differ.
    spelt += n && EnDict_System_FindNode(&f.sd, buf, n) == node;
  }
  // Keeps the comparison below from passing on a nearly empty trie.
  EXPECT_GT(words, 100000u);
  EXPECT_EQ(spelt, words);
}

TEST(EnDictFiles, CommonWordsCostLessThanRareOnes) {
  Built f;
  ASSERT_NE(f.sd.pNodes, nullptr);
  const std::pair<const char *, const char *> cases[] = {
      {"the", "thee"},
      {"and", "anode"},
      {"hello", "halloo"},
      {"house", "housel"},
      {"you", "yew"},
      {"people", "peoples"},
      {"world", "whorled"},
      {"London", "Londoner"},
      // A possessive the model lacks comes behind its word.
      {"abbreviation", "abbreviation's"},
      {"accident", "accident's"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.first) + " < " + c.second);
    // A cost of 0 would mean that the rarer word isn't stored, not that it is cheap.
    ASSERT_NE(f.Cost(c.second), 0u);
    EXPECT_LT(f.Cost(c.first), f.Cost(c.second));
  }
}

TEST(EnDictFiles, NewYorkIsAStoredPair) {
  Built f;
  ASSERT_NE(f.sd.pNodes, nullptr);
  const u32 nw = f.Find("new"), york = f.Find("York");
  ASSERT_NE(f.sd.pNodes[york].nCost2, 0u);
  const u8 pair = EnDict_Bigram_GetFreq(&f.bd, nw, york);
  EXPECT_NE(pair, 0u);
  // The pair has to be cheaper than "York" alone, otherwise the stored pair would bring no gain.
  EXPECT_LT(pair, f.sd.pNodes[york].nCost2);
  // A word's pairs run from its first one, cheapest first.
  const u32 start = EnDict_Bigram_FindStartIdByFirst(&f.bd, nw);
  ASSERT_NE(start, EN_DICT_NONE);
  // pPairs is flat, with pair i's first word at 2 * i, so 2 * start - 2 is the first word of the
  // pair before. The test for 0 comes first because the subtraction would wrap there.
  EXPECT_TRUE(start == 0 || f.bd.pPairs[2 * start - 2] != nw);
  for (u32 i = start + 1; i < f.bd.nCount && f.bd.pPairs[2 * i] == nw; i++)
    EXPECT_LE(f.bd.pCost[i - 1], f.bd.pCost[i]);
}

}  // namespace
