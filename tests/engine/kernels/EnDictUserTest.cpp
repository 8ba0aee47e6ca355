// English user words: a block formatted by EnDict_User_BuildDict, learning
// by the three-quarter rules, search, the blacklist, the registry entry, and
// corrupt blocks one field at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "EnDict.h"
#include "KQBlockView.h"
#include "KQDict.h"

namespace {

// A formatted user block, opened.
struct UserBlock {
  std::vector<u64> words;
  // Its pointers lead into words, so a UserBlock must not be copied or have its vector resized
  // while dict is in use.
  _EN_USER_DICT dict{};
  // The storage is filled with 0xA5, so any byte that the build leaves unset shows up. The extra
  // word gives room for a block that starts 2 bytes late, which the misalignment check uses.
  explicit UserBlock(u32 size = EN_USER_SIZE) : words(size / 8 + 1, 0xA5A5A5A5A5A5A5A5ull) {
    _KQ_BLOCK b = Block(size);
    EXPECT_EQ(EnDict_User_BuildDict(&b), 1u);
    EXPECT_EQ(EnDict_InitializeUser(&dict, &b), 1u);
  }
  u8 *data() { return reinterpret_cast<u8 *>(words.data()); }
  // The default is the full size whatever the constructor was given, so a block of another size
  // has to pass it again.
  _KQ_BLOCK Block(u32 size = EN_USER_SIZE) { return {data(), size}; }
  u32 Word(u32 at) { return EnLayout_U32(data(), at); }
  void Put(u32 at, u32 v) { EnLayout_SetU32(data(), at, v); }
  // Patches the 16-bit counters and index fields. The copy works at any byte offset, and the
  // neighbouring field in the same word stays as it was.
  void Put16(u32 at, u16 v) { std::memcpy(data() + at, &v, 2); }

  // Answers the index where a new word was put, or the index where a known word stood before it
  // moved, or EN_DICT_NONE for a refused length.
  u32 Learn(const std::string &w) { return EnDict_User_InsertPhrase(&dict, Bytes(w), (u32)w.size()); }
  static const u8 *Bytes(const std::string &w) { return reinterpret_cast<const u8 *>(w.data()); }
  u16 Count(u32 bucket) const { return dict.pCounters[bucket].nCount; }
  u16 Used(u32 bucket) const { return dict.pCounters[bucket].nUsed; }
  // An id is the bucket in the high 16 bits and the index in the low 16, so index 3 of bucket 1 is
  // 0x10003. Words have at most 32 bytes, so buf always holds the whole text.
  std::string At(u32 bucket, u32 index) {
    u8 buf[64];
    u8 n = EnDict_User_GetPhrase(&dict, bucket << 16 | index, buf, sizeof buf);
    return std::string(reinterpret_cast<char *>(buf), n);
  }
  std::vector<std::string> Bucket(u32 bucket) {
    std::vector<std::string> out;
    for (u32 i = 0; i < Count(bucket); i++) out.push_back(At(bucket, i));
    return out;
  }
  // Returns the raw text area up to the used mark. Its words stand in storage order, which need
  // not be the index order that Bucket() shows.
  std::string Text(u32 bucket) {
    return std::string(reinterpret_cast<char *>(dict.apText[bucket]), Used(bucket));
  }
  std::vector<_EN_USER_RESULT> Search(const std::string &w, u8 max = 32) {
    // Keeps one element even for max 0, so that the call gets a real pointer and the test shows
    // that the maximum, not a null buffer, stops the search.
    std::vector<_EN_USER_RESULT> r(max ? max : 1);
    u32 n = EnDict_User_SearchItem(&dict, r.data(), max, Bytes(w), (u8)w.size());
    r.resize(n);
    return r;
  }
  bool Listed(const std::string &w) {
    return EnDict_User_BlackList_CheckItem(&dict, Bytes(w), (u32)w.size());
  }
  void Blacklist(const std::string &w) {
    EXPECT_EQ(EnDict_User_BlackList_AddItem(&dict, Bytes(w), (u32)w.size()), 1u);
  }
  // Examines the stored bytes afresh and uses nothing from dict, so it finds edits that left the
  // block inconsistent.
  u32 Check() {
    _KQ_BLOCK b = Block();
    return EnDict_CheckUser(&b);
  }
};

// Distinct words of bucket 'b' (b + a two-letter suffix), in learning order.
std::string BWord(u32 i) { return std::string("b") + (char)('a' + i / 26) + (char)('a' + i % 26); }

// Learns n distinct words of bucket 'b' and answers the order the rules
// made of them.
std::vector<std::string> Fill(UserBlock &u, u32 n) {
  // Each word enters at count * 3 / 4, so the result is not the learning order: four words give
  // bab, bac, bad, baa. The cases therefore compare with the returned order.
  for (u32 i = 0; i < n; i++) EXPECT_NE(u.Learn(BWord(i)), EN_DICT_NONE);
  return u.Bucket(1);
}

TEST(EnDictUser, BuildsTheHeaderTheOpenerAgreesWith) {
  EXPECT_EQ(EnDict_User_GetSize(), 516272u);
  UserBlock u;
  // The areas add up to the size: 64 header bytes, 28 * 2048 = 57344 of index up to 57408, 28 *
  // 16384 = 458752 of text up to 516160, and 28 * 4 = 112 of counters up to 516272.
  struct {
    u32 at, value;
  } const header[] = {{0, 0x454E5544}, {4, 516272}, {8, 1},       {12, 64}, {16, 57408},
                      {20, 0},         {32, 1},     {36, 516160}, {40, 64}, {44, 57408}};
  for (const auto &h : header) EXPECT_EQ(u.Word(h.at), h.value) << "word at " << h.at;
  // The magic word is stored low byte first, so 0x454E5544 reads as these four letters.
  EXPECT_EQ(std::memcmp(u.data(), "DUNE", 4), 0);
  EXPECT_EQ(u.Check(), KQ_BLOCK_OK);
  EXPECT_EQ((u8 *)u.dict.pCounters, u.data() + 516160);
  EXPECT_EQ((u8 *)u.dict.apIndex[0], u.data() + 64);
  EXPECT_EQ((u8 *)u.dict.apIndex[27], u.data() + 64 + 27 * 2048);
  EXPECT_EQ(u.dict.apText[0], u.data() + 57408);
  EXPECT_EQ(u.dict.apText[27], u.data() + 57408 + 27 * 16384);
  for (u32 b = 0; b < EN_USER_BUCKETS; b++) EXPECT_EQ(u.Count(b), 0u);
}

TEST(EnDictUser, BuildZeroesTheWholeBlockAndRefusesAShortOne) {
  // Allocates 128 bytes more than a block needs but declares only 64 of them, so the bytes behind
  // the declared end can show a write that runs over.
  std::vector<u64> words(EN_USER_SIZE / 8 + 16, ~0ull);
  _KQ_BLOCK longer = {reinterpret_cast<u8 *>(words.data()), EN_USER_SIZE + 64};
  ASSERT_EQ(EnDict_User_BuildDict(&longer), 1u);
  const u8 *p = reinterpret_cast<const u8 *>(words.data());
  size_t nonzero = 0;
  // The last header word in use is at 44, so from 48 on everything must be zero, including the 64
  // bytes beyond the standard size.
  for (u32 i = 48; i < EN_USER_SIZE + 64; i++) nonzero += p[i] != 0;
  EXPECT_EQ(nonzero, 0u);
  EXPECT_EQ(p[EN_USER_SIZE + 64], 0xFF) << "nothing written past the block";
  _EN_USER_DICT d;
  EXPECT_EQ(EnDict_InitializeUser(&d, &longer), 1u) << "a longer block opens on its first 516272 bytes";

  std::vector<u64> small(EN_USER_SIZE / 8, ~0ull);
  // The buffer really has the full size and only the stated length is one short, so the refusal
  // must come from the length.
  _KQ_BLOCK shortBlock = {reinterpret_cast<u8 *>(small.data()), EN_USER_SIZE - 1};
  EXPECT_EQ(EnDict_User_BuildDict(&shortBlock), 0u);
  EXPECT_EQ(reinterpret_cast<u8 *>(small.data())[0], 0xFF) << "a refused block is not written";
  _KQ_BLOCK unknown = {reinterpret_cast<u8 *>(words.data()), KQ_BLOCK_SIZE_UNKNOWN};
  EXPECT_EQ(EnDict_User_BuildDict(&unknown), 0u);
  EXPECT_EQ(EnDict_User_BuildDict(nullptr), 0u);
  _KQ_BLOCK none = {nullptr, EN_USER_SIZE};
  EXPECT_EQ(EnDict_User_BuildDict(&none), 0u);
}

// The learning rules on small blocks, one case per rule.
TEST(EnDictUser, LearnsByTheThreeQuarterRules) {
  struct Case {
    const char *name;
    std::function<void(UserBlock &)> run;
  };
  const Case cases[] = {
      {"a new word enters at three quarters of the bucket",
       [](UserBlock &u) {
         Fill(u, 4);  // indexes 0..3
         // With four words the place is 4 * 3 / 4 = 3. The next word finds five, and 15 / 4 is 3
         // again, so it pushes "bzz" on to index 4.
         EXPECT_EQ(u.Learn("bzz"), 3u);
         EXPECT_EQ(u.Learn("Bzy"), 3u) << "either case goes to the letter's bucket";
         EXPECT_EQ(u.Count(1), 6u);
         EXPECT_EQ(u.At(1, 3), "Bzy");
         EXPECT_EQ(u.Learn("9am"), 0u);
         EXPECT_EQ(u.Count(EN_USER_BUCKET_OTHER), 1u) << "anything else in bucket 26";
       }},
      {"a 513th word drops the bucket's last word first",
       [](UserBlock &u) {
         std::vector<std::string> order = Fill(u, 512);
         ASSERT_EQ(order.size(), 512u);
         EXPECT_EQ(u.Used(1), 512u * 3);
         // The last word is dropped before the place is worked out, so it is 511 * 3 / 4 = 383 and
         // not 512 * 3 / 4 = 384. The text goes from 1536 bytes to 1533 and then, with the four
         // new letters, to 1537.
         EXPECT_EQ(u.Learn("bnew"), 511u * 3 / 4);
         std::vector<std::string> now = u.Bucket(1);
         ASSERT_EQ(now.size(), 512u);
         EXPECT_EQ(std::find(now.begin(), now.end(), order[511]), now.end()) << "the last word is gone";
         EXPECT_EQ(now[383], "bnew");
         EXPECT_EQ(u.Used(1), 511u * 3 + 4);
         EXPECT_EQ(u.Check(), KQ_BLOCK_OK);
       }},
      {"a word in a full bucket moves up and nothing is dropped",
       [](UserBlock &u) {
         std::vector<std::string> order = Fill(u, 512);
         // The answer is the old index 100, while the word itself now stands at 100 * 3 / 4 = 75.
         EXPECT_EQ(u.Learn(order[100]), 100u);
         std::vector<std::string> now = u.Bucket(1);
         EXPECT_EQ(now.size(), 512u);
         EXPECT_EQ(now[75], order[100]);
         EXPECT_EQ(now[511], order[511]) << "the last word stays";
       }},
      {"re-learning the word at index 8 moves it to 6 and returns 8",
       [](UserBlock &u) {
         std::vector<std::string> order = Fill(u, 10);
         EXPECT_EQ(u.Learn(order[8]), 8u);
         std::vector<std::string> now = u.Bucket(1);
         std::vector<std::string> expect = order;
         // Takes the word out before putting it back in, as the move does, so the words from 6 and
         // 7 slide to 7 and 8.
         expect.erase(expect.begin() + 8);
         expect.insert(expect.begin() + 6, order[8]);
         EXPECT_EQ(now, expect);
       }},
      {"selecting index 0 leaves it; index 3 goes to 2",
       [](UserBlock &u) {
         std::vector<std::string> order = Fill(u, 5);
         EXPECT_EQ(EnDict_User_SelectItem(&u.dict, 1u << 16 | 0), 0u);
         // Selecting answers the new index, 3 * 3 / 4 = 2, whereas learning a known word answers
         // the old one. A caller can't treat the two results alike.
         EXPECT_EQ(EnDict_User_SelectItem(&u.dict, 1u << 16 | 3), 2u);
         EXPECT_EQ(u.Bucket(1), (std::vector<std::string>{order[0], order[1], order[3], order[2], order[4]}));
       }},
      {"deleting word 3 of 10 keeps nine in order, the text compacted",
       [](UserBlock &u) {
         std::vector<std::string> order = Fill(u, 10);
         EXPECT_EQ(EnDict_User_DeleteItem(&u.dict, 1u << 16 | 3), 1u);
         std::vector<std::string> expect = order;
         expect.erase(expect.begin() + 3);
         EXPECT_EQ(u.Bucket(1), expect);
         // Ten words of three bytes fill 30; deleting one must close the gap in the text as well
         // as in the index, leaving 27.
         EXPECT_EQ(u.Used(1), 27u);
         std::string text = u.Text(1);
         for (u32 i = 0; i < 10; i++)
           EXPECT_EQ(text.find(BWord(i)) != std::string::npos, BWord(i) != order[3]) << BWord(i);
         EXPECT_EQ(u.dict.apText[1][27], 0) << "the freed text is cleared";
         EXPECT_EQ(u.Check(), KQ_BLOCK_OK);
       }},
      {"bad lengths and ids fail with values no word has",
       [](UserBlock &u) {
         Fill(u, 3);
         // Valid lengths run from 2 to 32 bytes, so 1 and 33 fail, and 32 enters at 3 * 3 / 4 = 2.
         EXPECT_EQ(u.Learn("b"), EN_DICT_NONE);
         EXPECT_EQ(u.Learn(std::string(33, 'b')), EN_DICT_NONE);
         EXPECT_EQ(u.Learn(std::string(32, 'b')), 2u);
         // The bucket now holds four words, so 4 is the first index out of range. Likewise 28 is
         // the first bucket out of range, since they run from 0 to 27.
         EXPECT_EQ(EnDict_User_DeleteItem(&u.dict, 1u << 16 | 4), 0u);
         EXPECT_EQ(EnDict_User_DeleteItem(&u.dict, 28u << 16), 0u);
         EXPECT_EQ(EnDict_User_DeleteItem(&u.dict, 0xFFFFFFFFu), 0u);
         EXPECT_EQ(EnDict_User_SelectItem(&u.dict, 1u << 16 | 4), EN_DICT_NONE);
         EXPECT_EQ(EnDict_User_SelectItem(&u.dict, 0u << 16), EN_DICT_NONE) << "bucket a is empty";
         // Three words from Fill and the one of 32 bytes: none of the refused calls changed the
         // count.
         EXPECT_EQ(u.Count(1), 4u);
         u8 buf[8];
         EXPECT_EQ(EnDict_User_GetPhrase(&u.dict, 1u << 16 | 4, buf, 8), 0u);
       }},
      {"a blacklisted word leaves the blacklist when it is learned",
       [](UserBlock &u) {
         u.Blacklist("hello");
         u.Blacklist("world");
         EXPECT_TRUE(u.Listed("hello"));
         EXPECT_FALSE(u.Listed("Hello")) << "exact bytes";
         // The 0 is the word's place in the bucket of its first letter; taking it off the
         // blacklist happens in the same call and leaves "world" listed.
         EXPECT_EQ(u.Learn("hello"), 0u);
         EXPECT_FALSE(u.Listed("hello"));
         EXPECT_TRUE(u.Listed("world"));
         EXPECT_EQ(u.Count(EN_USER_BLACKLIST), 1u);
       }},
      {"the blacklist lists a word once, newest first, and drops entry 0 when full",
       [](UserBlock &u) {
         u.Blacklist("hello");
         u.Blacklist("hello");
         EXPECT_EQ(u.Count(EN_USER_BLACKLIST), 1u);
         EnDict_User_BlackList_DeleteItem(&u.dict, UserBlock::Bytes("hello"), 5);
         EXPECT_FALSE(u.Listed("hello")) << "one removal takes it off";
         for (u32 i = 0; i < 512; i++) u.Blacklist(BWord(i));
         // The blacklist lookup answers a bare index without the bucket bits. The newest word is
         // at 0 and each later one pushes it down, so after 512 words the oldest is at 511.
         EXPECT_EQ(EnDict_User_BlackList_GetItemId(&u.dict, UserBlock::Bytes(BWord(511)), 3), 0u);
         EXPECT_EQ(EnDict_User_BlackList_GetItemId(&u.dict, UserBlock::Bytes(BWord(0)), 3), 511u);
         u.Blacklist("zzz");
         EXPECT_EQ(u.Count(EN_USER_BLACKLIST), 512u);
         // Entry 0 is the newest word, so a full blacklist gives up the word added last and keeps
         // the oldest.
         EXPECT_FALSE(u.Listed(BWord(511)));
         EXPECT_TRUE(u.Listed(BWord(0)));
         EXPECT_EQ(EnDict_User_BlackList_GetItemId(&u.dict, UserBlock::Bytes("zzz"), 3), 0u);
         EXPECT_EQ(EnDict_User_BlackList_AddItem(&u.dict, UserBlock::Bytes("z"), 1), 0u);
         EXPECT_EQ(EnDict_User_BlackList_GetItemId(&u.dict, UserBlock::Bytes("z"), 0), EN_DICT_NONE);
         EXPECT_EQ(u.Check(), KQ_BLOCK_OK);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from a fresh empty block, so the counts and indexes it expects don't
    // depend on the cases before it.
    UserBlock u;
    c.run(u);
  }
}

TEST(EnDictUser, SearchesByPrefixThenCommonSubsequence) {
  // Worked distances: "hallo" shares h, l, l, o with "hello", so 5 - 4 = 1. "bend" shares only b
  // and d with "bird", so 4 - 2 = 2, above its limit of 1. "hexagonl" is wholly contained in
  // "hexagonally", which has 3 letters more, so it pays 3 / 3 = 1. "Hel" finds only e and l in
  // "hello", so 3 - 2 = 1.
  struct {
    const char *name;
    std::vector<std::string> stored;
    const char *typed;
    std::vector<std::pair<std::string, u16>> found;  // in index order
  } const cases[] = {
      {"a stored word that begins with the typed one: distance 0", {"hello"}, "hel", {{"hello", 0}}},
      {"one wrong letter in 5: distance 1", {"hello"}, "hallo", {{"hello", 1}}},
      {"two wrong letters in 4 (limit 4 / 5 + 1 = 1): not found", {"bird"}, "bend", {}},
      {"a stored capital matches the small letter", {"Hello"}, "hell", {{"Hello", 0}}},
      {"a typed capital does not match a small letter", {"hello"}, "Hel", {{"hello", 1}}},
      {"spaces in the stored text are skipped", {"New York"}, "newy", {{"New York", 0}}},
      {"longer stored words pay a third of the extra length",
       {"hexagonally"},
       "hexagonl",
       {{"hexagonally", 1}}},
      {"a word shorter than n - 1 is skipped", {"help"}, "helloo", {}},
      {"below 4 letters a shorter word is skipped", {"he"}, "hex", {}},
      {"only the typed word's bucket", {"bat", "cat"}, "bat", {{"bat", 0}}},
      {"index order, newest at three quarters",
       {"hello", "helps", "help"},
       "help",
       {{"helps", 0}, {"help", 0}, {"hello", 1}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    UserBlock u;
    // The learning order decides the result order: "hello", "helps", "help" end up as helps, help,
    // hello, since the second enters at 0 and the third at 2 * 3 / 4 = 1.
    for (const auto &w : c.stored) u.Learn(w);
    std::vector<std::pair<std::string, u16>> got;
    for (const auto &r : u.Search(c.typed)) {
      // A result carries the full id, so it is split into bucket and index before the text is read
      // back.
      const std::string word = u.At(r.nId >> 16, r.nId & 0xFFFF);
      got.push_back({word, r.nDistance});
      EXPECT_EQ(r.nLength, word.size());
    }
    EXPECT_EQ(got, c.found);
  }
  UserBlock u;
  // All three words begin with "hel", so without the maximum the first search would return three.
  for (const char *w : {"hello", "helps", "helm"}) u.Learn(w);
  EXPECT_EQ(u.Search("hel", 2).size(), 2u) << "stops at the maximum";
  EXPECT_EQ(u.Search("hel", 0).size(), 0u);
  EXPECT_EQ(u.Search("").size(), 0u);
  EXPECT_EQ(u.Search(std::string(33, 'h')).size(), 0u);
}

TEST(EnDictUser, PrefixTest) {
  // The comparison isn't symmetric. A stored capital matches a typed small letter but not the
  // reverse, and spaces in the stored text may be left out when typing. Other marks count, so
  // "its" doesn't match "it's".
  struct {
    const char *stored, *typed;
    bool equal;
  } const cases[] = {
      {"hello", "hel", true},
      {"hello", "hello", true},
      {"hel", "hello", false},
      {"Hello", "hel", true},
      {"hello", "Hel", false},
      {"New York", "newyork", true},
      {"New York", "new york", true},
      {"New  York", "newy", true},
      {"New York", "new ", true},
      {"New ", "newy", false},
      {"it's", "its", false},
      {"", "a", false},
      {"abc", "", true},
      {"A-B", "a-b", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " / " + c.typed);
    EXPECT_EQ(EnDict_User_IsWordEqual(UserBlock::Bytes(c.stored), (u32)strlen(c.stored),
                                      UserBlock::Bytes(c.typed), (u8)strlen(c.typed)),
              c.equal);
  }
  // A null stored text must be refused even though its length says 3.
  EXPECT_FALSE(EnDict_User_IsWordEqual(nullptr, 3, UserBlock::Bytes("a"), 1));
}

TEST(EnDictUser, LastWordOfAPhraseAndCutCopies) {
  UserBlock u;
  u.Learn("New York");
  u.Learn("nowhere");  // enters at 0
  // Both words belong to the letter n, bucket 13 counted from a = 0. The second word entered at 1
  // * 3 / 4 = 0 and pushed the phrase to index 1.
  const u32 phrase = 13u << 16 | 1, word = 13u << 16 | 0;
  u8 buf[16];
  std::memset(buf, 0xA5, sizeof buf);
  // The last word comes with the space before it, and a zero follows it when there is room; a text
  // without a space comes whole.
  EXPECT_EQ(EnDict_User_GetLastWordPhrase(&u.dict, phrase, buf, sizeof buf), 5u);
  EXPECT_EQ(std::string((char *)buf, 5), " York");
  EXPECT_EQ(buf[5], 0);
  EXPECT_EQ(EnDict_User_GetLastWordPhrase(&u.dict, word, buf, sizeof buf), 7u);
  EXPECT_EQ(std::string((char *)buf, 7), "nowhere");
  EXPECT_EQ(EnDict_User_GetLastWordPhrase(&u.dict, phrase, buf, 2), 2u);
  EXPECT_EQ(std::string((char *)buf, 2), " Y");
  std::memset(buf, 0xA5, sizeof buf);
  // This copy, unlike the last-word one, puts no zero behind the text, so the caller has to go by
  // the returned length.
  EXPECT_EQ(EnDict_User_GetPhrase(&u.dict, phrase, buf, 3), 3u);
  EXPECT_EQ(std::string((char *)buf, 3), "New");
  EXPECT_EQ(buf[3], 0xA5) << "nothing past the maximum";
  EXPECT_EQ(EnDict_User_GetPhrase(&u.dict, phrase, buf, 0), 0u);
}

// Seeded edits keep every bucket a tiling of its text, so the block always
// opens again.
TEST(EnDictUser, EditsKeepTheBlockOpenable) {
  UserBlock u;
  std::mt19937 rng(47);
  for (int step = 0; step < 4000; step++) {
    // Lengths run from 2 to 32, the whole valid range, so inserts aren't turned away for their
    // length.
    std::string w(2 + rng() % 31, 'a');
    // The first character sends words to buckets 0, 1, 25 and 26. With few buckets and a
    // three-letter alphabet, short words come up again and exercise the move of a known word.
    w[0] = "abz9"[rng() % 4];
    for (size_t i = 1; i < w.size(); i++) w[i] = (char)('a' + rng() % 3);
    switch (rng() % 4) {
      case 0:
      case 1:
        u.Learn(w);
        break;
      case 2:
        // Indexes go up to 599 although a bucket holds at most 512, so many deletes hit nothing
        // and must leave the block alone. Bucket 27 is included, so blacklist entries are deleted
        // too.
        EnDict_User_DeleteItem(&u.dict, (u32)(rng() % 28) << 16 | (u32)(rng() % 600));
        break;
      default:
        u.Blacklist(w);
        break;
    }
  }
  EXPECT_EQ(u.Check(), KQ_BLOCK_OK);
  // Shows that the check above wasn't passed by an empty block.
  EXPECT_GT(u.Count(0), 0u);
}

// Corrupt blocks: one field per case, each refused with its reason and left
// as it was.
TEST(EnDictUser, RefusesCorruptBlocks) {
  struct Case {
    const char *name;
    std::function<void(UserBlock &)> corrupt;
    u32 reason;
  };
  const u32 counters = EN_USER_COUNTERS_AT, index = EN_USER_INDEX_AT;
  // Counters take 4 bytes per bucket, the count and then the used text length. Index entries take
  // 4 bytes too, text offset and then word length, with 512 per bucket, so bucket 1's entries
  // start 2048 bytes in.
  const u32 bucketB = counters + 4, entryB0 = index + 512 * 4;
  // Gives bucket 1 three words of three bytes, so count 3 and used text 9 are the valid values
  // that the cases then break.
  auto threeWords = [](UserBlock &u) {
    u.Learn("bat");
    u.Learn("bee");
    u.Learn("bus");
  };
  // The header keeps the offsets of counters, index and text at 36, 40 and 44. Counters need 112
  // bytes, so starting 108 before the end puts them 4 past it. Text at 64 + 57340 = 57404 still
  // fits the block but covers the last 4 bytes of the index, which ends at 57408, so it is an
  // ORDER fault.
  const Case cases[] = {
      {"wrong magic", [](UserBlock &u) { u.Put(0, 0x454E5545); }, KQ_BLOCK_ERR_MAGIC},
      {"wrong version", [](UserBlock &u) { u.Put(8, 2); }, KQ_BLOCK_ERR_VERSION},
      {"size word not the block's", [](UserBlock &u) { u.Put(4, EN_USER_SIZE + 4); }, KQ_BLOCK_ERR_SIZE},
      {"fixed header word changed", [](UserBlock &u) { u.Put(12, 0); }, KQ_BLOCK_ERR_LAYOUT},
      {"counters past the end", [](UserBlock &u) { u.Put(36, EN_USER_SIZE - 108); }, KQ_BLOCK_ERR_BOUNDS},
      {"index offset wrapping", [](UserBlock &u) { u.Put(40, 0xFFFFFFF0u); }, KQ_BLOCK_ERR_BOUNDS},
      {"text over the index", [](UserBlock &u) { u.Put(44, 64 + 57340); }, KQ_BLOCK_ERR_ORDER},
      {"index over the header (the offsets left 0)", [](UserBlock &u) { u.Put(40, 0); }, KQ_BLOCK_ERR_ORDER},
      {"index misaligned", [](UserBlock &u) { u.Put(40, 66); }, KQ_BLOCK_ERR_ALIGN},
      {"513 words in a bucket", [=](UserBlock &u) { u.Put16(bucketB, 513); }, KQ_BLOCK_ERR_COUNT},
      {"text used above 16384", [=](UserBlock &u) { u.Put16(bucketB + 2, 16385); }, KQ_BLOCK_ERR_COUNT},
      {"an entry past the used text",
       [=](UserBlock &u) {
         threeWords(u);
         // Offset 7 with length 3 ends at 10, one past the 9 bytes in use.
         u.Put16(entryB0, 7);
       },
       KQ_BLOCK_ERR_OFFSET},
      {"entries overlapping",
       [=](UserBlock &u) {
         threeWords(u);
         // Two entries now claim the bytes from 3 on, so although each lies inside the used text,
         // they no longer tile it.
         u.Put16(entryB0, 3);
         u.Put16(entryB0 + 4, 3);
       },
       KQ_BLOCK_ERR_OFFSET},
      {"used text beyond the entries",
       [=](UserBlock &u) {
         threeWords(u);
         // The entries cover 9 bytes, so a used length of 10 leaves a byte that belongs to no
         // word; the tiling must be exact.
         u.Put16(bucketB + 2, 10);
       },
       KQ_BLOCK_ERR_OFFSET},
      {"a word of 1 byte",
       [=](UserBlock &u) {
         threeWords(u);
         u.Put16(entryB0 + 2, 1);
       },
       KQ_BLOCK_ERR_LENGTH},
      {"a word of 33 bytes",
       [=](UserBlock &u) {
         threeWords(u);
         u.Put16(entryB0 + 2, 33);
       },
       KQ_BLOCK_ERR_LENGTH},
      {"a blacklist entry past its text",
       [=](UserBlock &u) {
         u.Blacklist("gone");
         // "gone" has 4 bytes, so from offset 1 it ends at 5. This is the first entry of bucket
         // 27, which shows that the blacklist is checked like the others.
         u.Put16(index + 27 * 2048, 1);
       },
       KQ_BLOCK_ERR_OFFSET},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    UserBlock u;
    c.corrupt(u);
    // Taken after the corruption, so the comparison below finds any write by the check, the
    // refused open or the insert on the cleared object.
    std::vector<u64> before = u.words;
    _KQ_BLOCK b = u.Block();
    EXPECT_EQ(EnDict_CheckUser(&b), c.reason) << KQBlockView_ReasonName(EnDict_CheckUser(&b));
    _EN_USER_DICT d;
    std::memset(&d, 0x5A, sizeof d);
    EXPECT_EQ(EnDict_InitializeUser(&d, &b), 0u);
    EXPECT_EQ(d.pCounters, nullptr) << "the object is cleared";
    EXPECT_EQ(EnDict_User_InsertPhrase(&d, UserBlock::Bytes("bob"), 3), EN_DICT_NONE);
    EXPECT_EQ(u.words, before) << "a refused block is not written";
  }
  UserBlock u;
  _KQ_BLOCK shortBlock = u.Block(EN_USER_SIZE - 4);
  EXPECT_EQ(EnDict_CheckUser(&shortBlock), KQ_BLOCK_ERR_SHORT);
  // Shifts the start by 2 and keeps the full length, which the constructor's extra word makes room
  // for; only the alignment is wrong.
  _KQ_BLOCK misaligned = {u.data() + 2, EN_USER_SIZE};
  EXPECT_EQ(EnDict_CheckUser(&misaligned), KQ_BLOCK_ERR_ALIGN);
  EXPECT_EQ(EnDict_CheckUser(nullptr), KQ_BLOCK_ERR_NONE);
}

// The sections may lie in any order that does not overlap.
TEST(EnDictUser, OpensAreasInAnyOrderWithoutOverlap) {
  UserBlock u;
  u.Learn("bat");
  // Counters first, then index, then text.
  std::vector<u8> copy(u.data(), u.data() + EN_USER_SIZE);
  // Source and target areas overlap, so the moves read from the copy. The counters' 112 bytes go
  // to 64, and index and text move up together to 176, ending exactly at the block's end.
  std::memcpy(u.data() + 64, copy.data() + EN_USER_COUNTERS_AT, EN_USER_COUNTER_BYTES);
  std::memcpy(u.data() + 64 + 112, copy.data() + 64, EN_USER_INDEX_BYTES + EN_USER_ALL_TEXT_BYTES);
  u.Put(36, 64);
  u.Put(40, 64 + 112);
  u.Put(44, 64 + 112 + EN_USER_INDEX_BYTES);
  EXPECT_EQ(u.Check(), KQ_BLOCK_OK);
  _KQ_BLOCK b = u.Block();
  // Opens a new object because u.dict still points to where the areas were before the move.
  _EN_USER_DICT d;
  ASSERT_EQ(EnDict_InitializeUser(&d, &b), 1u);
  u8 buf[8];
  EXPECT_EQ(EnDict_User_GetPhrase(&d, 1u << 16, buf, 8), 3u);
  EXPECT_EQ(std::string((char *)buf, 3), "bat");
}

// The registry opens the block under 0x6000003 and keeps the object in the
// item's state; a refused block registers nothing.
TEST(EnDictUser, RegistryEntry) {
  alignas(8) static u8 mem[1 << 16];
  ASSERT_LE(KQDict_GetInstanceSize(0), sizeof mem);
  _KQ_DICT_REGISTRY *reg = KQDict_Initialize(mem, sizeof mem, 0);
  ASSERT_NE(reg, nullptr);
  UserBlock good, bad;
  // An index offset of 0 puts the index over the header, so this block must be refused.
  bad.Put(40, 0);
  const std::vector<u64> badBefore = bad.words;
  // The refused block comes first under the same id, so finding the good one shows that the id was
  // left free for it.
  const _KQ_DICT_BLOCK blocks[] = {{KQ_DICT_ID_EN_USER, 0, bad.Block()},
                                   {KQ_DICT_ID_EN_USER, 0, good.Block()}};
  KQDict_AddDict(reg, blocks, 2);
  ASSERT_EQ(KQDict_GetDictTotal(reg), 1u);
  EXPECT_EQ(bad.words, badBefore) << "a refused user block is neither rebuilt nor written";
  _KQ_DICT_ITEM *item = KQDict_FindDictInfoPtr(reg, KQ_DICT_ID_EN_USER);
  ASSERT_NE(item, nullptr);
  _EN_USER_DICT *d = (_EN_USER_DICT *)item->pState;
  EXPECT_EQ(d->pBlock, good.data());
  // Learns through the registry's object, which works on good's own bytes, so the check after it
  // sees the edit. The word is the first in its bucket and gets index 0.
  EXPECT_EQ(EnDict_User_InsertPhrase(d, UserBlock::Bytes("kite"), 4), 0u);
  EXPECT_EQ(good.Check(), KQ_BLOCK_OK);
}

}  // namespace
