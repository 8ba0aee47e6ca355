// Pinyin dictionary container: group indexes, attaching and the strict
// validator, building, appending and trimming, bigram pairs, the user
// dictionary (capacities, seeding, editing against a model, rollback, the
// deleted lists, context pairs) and list walks that meet a loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "PYDict.h"
#include "PYDictInt.h"
#include "PYEncode.h"

namespace {

// The handle is set up once, on the first call, and then shared by all callers below. The stored
// result is checked again on each call, so a failed set-up is reported by each test that asks for
// the handle and not just by the first one.
const _PY_ENCODE_HANDLE *Enc() {
  static _PY_ENCODE_HANDLE h;
  static bool ready = PYEncode_Initialize(&h, PYEncode_GetEncodeData()) != 0;
  EXPECT_TRUE(ready);
  return &h;
}

// Reinterprets the string's own storage, with no copy, so the pointer is good only while the
// string lives and stays unchanged. Callers therefore keep the text and the reading in named
// strings, or let a temporary last to the end of the same call.
const u16 *W(const std::u16string &s) { return reinterpret_cast<const u16 *>(s.data()); }
// Widens byte by byte, one char to one char16_t, so it is right for ASCII text such as readings.
// Chinese text has to be written as a u"" literal instead.
std::u16string A(const char *s) { return std::u16string(s, s + strlen(s)); }

// Encode ids of a text read with syllables joined by "'".
std::vector<u16> Ids(const std::u16string &text, const char *pinyin) {
  // The result holds one id for each UTF-16 unit of the text, and the encoder's count has to match
  // that. A mismatch is reported with the reading but does not stop the test, so the caller still
  // gets a vector of the full length, with zeros where nothing was written. Lengths are narrowed
  // to u8, which limits the text to 255 units.
  std::u16string p = A(pinyin);
  std::vector<u16> ids(text.size());
  u8 n = PYEncode_GetEncodeString(Enc(), ids.data(), (u8)ids.size(), W(text), (u8)text.size(), W(p), (u16)p.size(), '\'');
  EXPECT_EQ(n, text.size()) << pinyin;
  return ids;
}

u16 PinyinId(const char *s) { return PYEncode_GetPinyinIdByAsciiString(Enc(), s, (u16)strlen(s)); }

// An image in 8-aligned memory.
struct Image {
  // The storage is made of u64 so that the image starts on an 8-byte boundary, and block points
  // into it. Moving an Image carries the buffer along and the pointer stays right. Copying one
  // duplicates the words, but the copied block still points at the source, so a copy must have its
  // block set again before use.
  std::vector<u64> words;
  _KQ_BLOCK block{};
  // The storage is rounded up to whole words while nSize keeps the exact byte count: 220 bytes
  // take 28 words, or 224 bytes, and size() still says 220. The words start at zero, which matters
  // where a test relies on an unbuilt block being blank.
  explicit Image(u32 bytes) : words((bytes + 7) / 8, 0) { block = {reinterpret_cast<u8 *>(words.data()), bytes}; }
  u8 *data() { return block.pAddress; }
  u32 size() const { return block.nSize; }
};

// Entry i of caps is the room for phrases of i + 1 characters, so {8, 12, 4} means 8 single
// characters, 12 pairs and 4 triples. The other capacities stay zero. The class count is at least
// 32, even when caps is shorter, and a test that needs another count sets it afterwards.
_PY_DICT_BUILD_INFO Info(std::vector<u32> caps, u32 pairs = 0) {
  _PY_DICT_BUILD_INFO info{};
  info.nClassCount = caps.size() > 32 ? (u32)caps.size() : 32;
  for (size_t i = 0; i < caps.size(); i++) info.anCapacity[i] = caps[i];
  info.nPairCapacity = pairs;
  info.nDate = 20261219;
  return info;
}

// Asks the library for the size first and builds into exactly that much memory. A failed build is
// reported without stopping, so the caller gets the image back either way.
Image Built(u32 dictId, const _PY_DICT_BUILD_INFO &info, u32 extra = 0) {
  Image img(PYDict_GetSize(dictId, &info) + extra);
  EXPECT_EQ(PYDict_Build(dictId, &info, &img.block), 1u);
  return img;
}

// The state must start as all zeros, because initialising looks at what it already holds: a bigram
// image given to a blank state becomes that state's own image, while one given to a state with a
// base is joined to the base.
struct State {
  _PY_DICT_STATE s;
  State() { memset(&s, 0, sizeof s); }
  _PY_DICT_STATE *operator->() { return &s; }
  _PY_DICT_STATE *get() { return &s; }
};

// A handful of phrases with readings, for fixtures.
struct Phrase {
  // The reading is a bare pointer, so it has to refer to a string literal or to something else
  // that outlives the phrase.
  std::u16string text;
  const char *pinyin;
};
// The order matters, since BaseAndBigram::ids runs parallel to this table and tests use fixed
// indexes: 13 and 14 are the two readings of 长, and 10 is 中. The table has 6 single characters, 8
// pairs and 2 triples, which fits the {8, 12, 4} fixture and leaves spare slots for trimming to
// remove.
const Phrase kPhrases[] = {
    {u"中国", "zhong'guo"}, {u"中华", "zhong'hua"}, {u"人民", "ren'min"}, {u"北京", "bei'jing"},
    {u"天安门", "tian'an'men"}, {u"我", "wo"}, {u"你", "ni"}, {u"今天", "jin'tian"},
    {u"天气", "tian'qi"}, {u"很好", "hen'hao"}, {u"中", "zhong"}, {u"国", "guo"},
    {u"长城", "chang'cheng"}, {u"长", "zhang"}, {u"长", "chang"}, {u"一刹那", "yi'sha'na"},
};

// ---- Groups ----------------------------------------------------------------

TEST(PYDictGroups, PinyinRWAndRW2) {
  const std::u16string a = u"a", b = u"bc", comma = u",";
  std::vector<u16> letterA = {97}, letterBc = {98, 99}, punct = {44};
  std::vector<u16> zg = Ids(u"中国", "zhong'guo");
  std::vector<u16> tam = Ids(u"天安门", "tian'an'men");
  std::vector<u16> zgr = Ids(u"中国人", "zhong'guo'ren");
  std::vector<u16> four = Ids(u"中华人民", "zhong'hua'ren'min");
  // A group index is built in base 26 from the first letters of the last three syllables at most,
  // with a = 1 and the last syllable lowest. For tian an men that is 13 + 26 * 1 + 676 * 20 =
  // 13559. For zhong hua ren min the leading zhong drops out, leaving 13 + 26 * 18 + 676 * 8 =
  // 5889. The RW index depends on the first syllable, and RW2 adds the letter of the second: zhong
  // guo gives the id of zhong times 7.
  struct Case {
    const char *name;
    std::vector<u16> ids;
    u16 group, rw, rw2;
  } cases[] = {
      {"zhong guo", zg, 7 + 26 * 26, PinyinId("zhong"), (u16)(PinyinId("zhong") * 7)},
      {"letter a", letterA, 1, 420, 420},
      {"letters b c", letterBc, 3 + 26 * 2, 421, 421 * 3},
      {"tian an men", tam, 13 + 26 * 1 + 676 * 20, PinyinId("tian"), (u16)(PinyinId("tian") * 1)},
      {"three of four count", four, 13 + 26 * 18 + 676 * 8, PinyinId("zhong"), (u16)(PinyinId("zhong") * 8)},
      {"punctuation", punct, 0, 0, 0},
      {"zhong guo ren", zgr, 18 + 26 * 7 + 676 * 26, PinyinId("zhong"), (u16)(PinyinId("zhong") * 7)},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PYDict_GetPinyinGroupIndex(Enc(), c.ids.data(), (u8)c.ids.size()), c.group);
    EXPECT_EQ(PYDict_GetRWPinyinGroupIndex(Enc(), c.ids.data(), 0), c.rw);
    EXPECT_EQ(PYDict_GetRW2PinyinGroupIndex(Enc(), c.ids.data(), (u8)c.ids.size()), c.rw2);
  }
  // With one syllable the second letter is still open, so the list has 26 groups, the last being
  // the id of zhong times 26. With two syllables the letter is known and one group remains.
  u16 list[30];
  std::vector<u16> zhong = Ids(u"中", "zhong");
  EXPECT_EQ(PYDict_GetRW2PinyinGroupIdList(Enc(), zhong.data(), 1, list, 30), 26);
  EXPECT_EQ(list[25], PinyinId("zhong") * 26);
  EXPECT_EQ(PYDict_GetRW2PinyinGroupIdList(Enc(), zg.data(), 2, list, 30), 1);
  // These two extend an index by one letter, adding the letter times 26 to the power of the
  // position given. Here 7 at position 1 gives 7 + 7 * 26 = 189, and z at position 2 gives 26 *
  // 676 = 17576. A character without a letter value, such as '#', yields group 0.
  EXPECT_EQ(PYDict_GetPinyinGroupIndexAscii(Enc(), 7, 1, 'g'), 7 + 26 * 7);
  EXPECT_EQ(PYDict_GetPinyinGroupIndexByPinyinId(Enc(), 0, 2, PinyinId("zhong")), 676 * 26);
  EXPECT_EQ(PYDict_GetPinyinGroupIndexAscii(Enc(), 0, 0, '#'), 0);
  // Letters are matched without regard to case at least as far as Z, which is 26 like z. The digit
  // 0 counts as 1, and a character with no place in a group gives 255, which callers must tell
  // apart from a real letter value.
  EXPECT_EQ(PYDict_GetPyGroupSubIndex('Z'), 26);
  EXPECT_EQ(PYDict_GetPyGroupSubIndex('0'), 1);
  EXPECT_EQ(PYDict_GetPyGroupSubIndex('-'), 255);
}

// ---- Attaching ---------------------------------------------------------------

TEST(PYDictAttach, SizeMustMatchTheHeaderOrBeUnknown) {
  // The header records the size of the block handed to the builder, here 1000 bytes. Attaching
  // then compares that total with the block's size, so one byte less or more is refused, while the
  // unknown size skips the comparison and relies on the header.
  _PY_DICT_BUILD_INFO info = Info({10}, 10);
  info.nClassCount = 1;
  Image img(1000);
  ASSERT_EQ(PYDict_Build(KQ_DICT_ID_PY_BIGRAM, &info, &img.block), 1u);
  EXPECT_EQ(PYDict_Pte_U32(img.data(), PY_HEAD_TOTAL), 1000u);
  struct Case {
    u32 size;
    u32 ok;
  } cases[] = {{1000, 1}, {KQ_BLOCK_SIZE_UNKNOWN, 1}, {999, 0}, {1001, 0}};
  for (auto &c : cases) {
    State s;
    _KQ_BLOCK b = {img.data(), c.size};
    EXPECT_EQ(PYDict_IsValidBlock(&b), c.ok) << c.size;
    EXPECT_EQ(PYDict_Initialize(s.get(), &b), c.ok) << c.size;
  }
  // A null block and a block with a null address are both refused, and the state stays unattached:
  // it still fails the validity check after both calls.
  State s;
  EXPECT_EQ(PYDict_Initialize(s.get(), nullptr), 0u);
  _KQ_BLOCK null = {nullptr, 1000};
  EXPECT_EQ(PYDict_Initialize(s.get(), &null), 0u);
  EXPECT_EQ(PYDict_IsValidDict(s.get()), 0u);
}

// A base image with a few phrases and its bigram image.
struct BaseAndBigram {
  // Both images start empty and are replaced by moves in the constructor, which keeps their block
  // pointers right. Copies of these members need their block set again.
  Image base{0}, bigram{0};
  std::vector<u32> ids;
  BaseAndBigram() {
    _PY_DICT_BUILD_INFO info = Info({8, 12, 4});
    base = Built(KQ_DICT_ID_PY_BASE, info);
    State s;
    EXPECT_EQ(PYDict_Initialize(s.get(), &base.block), 1u);
    // Costs rise by 7 from 107 onwards, so no two phrases share a cost. The base kind takes its
    // ranking from the cost argument here, and the frequency argument is passed as 0.
    u16 cost = 100;
    for (auto &p : kPhrases) {
      std::u16string pin = A(p.pinyin);
      EXPECT_EQ(PYDict_Append(s.get(), W(p.text), (u8)p.text.size(), W(pin), (u16)pin.size(), 0, cost += 7, 0),
                PY_DICT_OK);
    }
    for (auto &p : kPhrases) {
      std::u16string pin = A(p.pinyin);
      ids.push_back(PYDict_FindPhraseId(s.get(), W(p.text), (u8)p.text.size(), W(pin), (u16)pin.size()));
    }
    _PY_DICT_BUILD_INFO binfo{};
    binfo.nClassCount = 1;
    // The pair starts are indexed by phrase position in the base, so this must be the sum of the
    // base's capacities, 8 + 12 + 4 = 24. A bigram built for 25 is refused when it is attached.
    binfo.anCapacity[0] = 24;  // the base's capacity
    binfo.nPairCapacity = 40;
    bigram = Built(KQ_DICT_ID_PY_BIGRAM, binfo);
  }
};

TEST(PYDictAttach, BigramJoinsTheBaseAndNothingElse) {
  BaseAndBigram f;
  // The same call has two outcomes. On a blank state the bigram becomes the image and its header
  // is used. On a state that already holds the base, the base's header stays in charge and the
  // bigram's blocks are added to the state's pointers, with the base's cost block still in place.
  State fresh;
  ASSERT_EQ(PYDict_Initialize(fresh.get(), &f.bigram.block), 1u);
  EXPECT_EQ(fresh->pHead, f.bigram.data());  // alone it is its own header

  State s;
  ASSERT_EQ(PYDict_Initialize(s.get(), &f.base.block), 1u);
  ASSERT_EQ(PYDict_Initialize(s.get(), &f.bigram.block), 1u);
  EXPECT_EQ(s->pHead, f.base.data());
  for (u32 id : {9u, 11u, 14u, 15u, 16u}) EXPECT_NE(s->apBlock[id], nullptr) << id;
  EXPECT_NE(s->apBlock[PY_BLOCK_COST], nullptr);

  // A core image under the bigram id leaves the base state as it was.
  Image core = Built(KQ_DICT_ID_PY_CORE, Info({4}));
  State base;
  PYDict_Initialize(base.get(), &f.base.block);
  // The whole state is compared byte for byte after each refusal. An attach that set a few
  // pointers before it noticed the mismatch would leave the base half joined, and this comparison
  // would catch it.
  _PY_DICT_STATE before = base.s;
  EXPECT_EQ(PYDict_AttachBigram(base.get(), &core.block), 0u);
  EXPECT_EQ(memcmp(&before, base.get(), sizeof before), 0);
  // A bigram sized for another base is refused as well.
  _PY_DICT_BUILD_INFO other{};
  // One more than the 24 phrases the base has room for, so this image is well formed in itself and
  // is refused for its capacity alone.
  other.nClassCount = 1;
  other.anCapacity[0] = 25;
  other.nPairCapacity = 4;
  Image wrong = Built(KQ_DICT_ID_PY_BIGRAM, other);
  EXPECT_EQ(PYDict_AttachBigram(base.get(), &wrong.block), 0u);
  EXPECT_EQ(memcmp(&before, base.get(), sizeof before), 0);
}

TEST(PYDictAttach, SentinelsAndLookups) {
  BaseAndBigram f;
  State s;
  ASSERT_EQ(PYDict_Initialize(s.get(), &f.base.block), 1u);
  // The two sentence marks are recognised by their text, before any image is consulted, which is
  // why the lookup of <BOS> answers even with a null state. They take no phrase slot.
  std::u16string bos = u"<BOS>", eos = u"<EOS>";
  EXPECT_EQ(PYDict_FindPhraseId(s.get(), W(bos), 5, W(bos), 5), PY_PHRASE_ID_BOS);
  EXPECT_EQ(PYDict_FindPhraseId(s.get(), W(eos), 5, W(eos), 5), PY_PHRASE_ID_EOS);
  EXPECT_EQ(PYDict_FindPhraseId(nullptr, W(bos), 5, W(bos), 5), PY_PHRASE_ID_BOS);
  for (size_t i = 0; i < f.ids.size(); i++) {
    SCOPED_TRACE(i);
    ASSERT_NE(f.ids[i], PY_PHRASE_ID_NONE);
    u16 text[8], pin[64];
    // The two lengths go in as the room in the buffers and come back as the lengths written, so
    // they must be set again before each call. Without that, the second phrase would be limited by
    // the length of the first.
    u8 tl = 8;
    u16 pl = 64;
    ASSERT_EQ(PYDict_GetUnicodeAndPinyinByPhraseId(s.get(), f.ids[i], text, &tl, pin, &pl), 1u);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(text), tl), kPhrases[i].text);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(pin), pl), A(kPhrases[i].pinyin));
  }
  // 长 zhang and 长 chang are two phrases.
  EXPECT_NE(f.ids[13], f.ids[14]);
  // The text exists but not with this reading, so the lookup finds nothing: a phrase is identified
  // by text and reading together. The id below it names slot 9 of a class with room for 4, and is
  // refused with all outputs null.
  std::u16string wrong = A("zhong'gu");
  EXPECT_EQ(PYDict_FindPhraseId(s.get(), W(kPhrases[0].text), 2, W(wrong), (u16)wrong.size()), PY_PHRASE_ID_NONE);
  EXPECT_EQ(PYDict_GetUnicodeAndPinyinByPhraseId(s.get(), PY_PHRASE_MAKE(3, 9), nullptr, nullptr, nullptr, nullptr), 0u);
}

// ---- Bigram pairs ------------------------------------------------------------

TEST(PYDictBigram, AppendedPairsReadBackBeforeAndAfterTrimming) {
  BaseAndBigram f;
  State s;
  ASSERT_EQ(PYDict_Initialize(s.get(), &f.base.block), 1u);
  ASSERT_EQ(PYDict_AttachBigram(s.get(), &f.bigram.block), 1u);

  // Pairs by first phrase in position order, then <BOS>; no <EOS> pairs.
  std::vector<std::pair<u32, u32>> firsts;
  // Appending pairs demands first phrases in ascending position. Positions are paired with ids and
  // sorted, so that the loop below can feed them in the order the pair table is laid out.
  for (u32 id : f.ids) firsts.push_back({PYDict_GetPhrasePos(s.get(), id), id});
  std::sort(firsts.begin(), firsts.end());
  std::map<std::pair<u32, u32>, u16> pairs;
  u16 w = 10;
  auto checkRanges = [&]() {
    for (u32 id : f.ids) {
      const u32 *succ;
      u32 n;
      if (PYDict_GetBigramPhrase(s.get(), id, &succ, &n)) {
        EXPECT_LE(n, 40u);
      }
    }
    // No range of block 14 ends before it begins.
    const u32 *start = PYDict_Pte_Words(s.get(), PY_BLOCK_PAIR_START);
    // The table has 24 positions and two more entries, so start[0] to start[25] are compared.
    // 0xFFFFFFFF marks an entry that is not filled yet. Only an unfilled right-hand entry is
    // skipped: an unfilled entry standing before a filled one is the larger number and fails, so
    // gaps left by phrases without pairs must be closed as soon as a later phrase gets one.
    for (u32 e = 0; e + 1 < 24 + 2; e++) {
      if (start[e + 1] != 0xFFFFFFFFu) {
        ASSERT_LE(start[e], start[e + 1]) << e;
      }
    }
  };
  // Steps by two, so that every other phrase in position order has no pairs and its empty range
  // lies between filled ones. That is the case in which the starts of skipped phrases have to be
  // filled in.
  for (size_t i = 0; i < firsts.size(); i += 2) {
    // The second phrases are sorted by id because the pairs of one first phrase are appended in
    // ascending order of the second. With 8 first phrases and 3 seconds each, plus the <BOS> pair,
    // 25 of the 40 reserved pairs are used.
    std::vector<u32> seconds = {f.ids[(i + 1) % f.ids.size()], f.ids[(i + 5) % f.ids.size()], PY_PHRASE_ID_EOS};
    std::sort(seconds.begin(), seconds.end());
    seconds.erase(std::unique(seconds.begin(), seconds.end()), seconds.end());
    for (u32 sec : seconds) {
      ASSERT_EQ(PYDict_BigramAppend(s.get(), firsts[i].second, sec, ++w), PY_DICT_OK);
      pairs[{firsts[i].second, sec}] = w;
      checkRanges();
    }
  }
  // <BOS> ranks after all stored phrases, so its pair comes last. Once it is in, going back to the
  // first phrase breaks the order and is refused. The verify step afterwards shows that the
  // earlier pairs are still intact.
  ASSERT_EQ(PYDict_BigramAppend(s.get(), PY_PHRASE_ID_BOS, f.ids[0], 77), PY_DICT_OK);
  pairs[{PY_PHRASE_ID_BOS, f.ids[0]}] = 77;
  checkRanges();
  // Out of order: refused and nothing changes.
  EXPECT_EQ(PYDict_BigramAppend(s.get(), firsts[0].second, f.ids[3], 5), PY_DICT_ERR_INPUT);

  // The map is keyed by ids taken before trimming and is used again on the trimmed images, so
  // trimming must not renumber phrases. The last three lookups cover a pair that was never added,
  // <EOS> as a first phrase, and an id of a class with no room; all must give the same none value.
  auto verify = [&](_PY_DICT_STATE *st) {
    for (auto &[k, v] : pairs) EXPECT_EQ(PYDict_GetBigramWeight(st, k.first, k.second), v);
    EXPECT_EQ(PYDict_GetBigramWeight(st, f.ids[1], f.ids[1]), PY_BIGRAM_NONE);
    EXPECT_EQ(PYDict_GetBigramWeight(st, PY_PHRASE_ID_EOS, f.ids[1]), PY_BIGRAM_NONE);
    EXPECT_EQ(PYDict_GetBigramWeight(st, PY_PHRASE_MAKE(30, 0), f.ids[1]), PY_BIGRAM_NONE);
  };
  verify(s.get());

  // The bigram is trimmed against the untrimmed base, then the base.
  EXPECT_EQ(PYDict_TrimSubData(&f.base.block, &f.bigram.block), PY_DICT_OK);
  ASSERT_NE(PYDict_TrimData(&f.base.block), 0u);
  State t;
  ASSERT_EQ(PYDict_Initialize(t.get(), &f.base.block), 1u);
  ASSERT_EQ(PYDict_AttachBigram(t.get(), &f.bigram.block), 1u);
  // Both images have to shrink by the same amount to fit together again: the bigram's capacity
  // goes from 24 to the 16 phrases the base really holds. The header total must also agree with
  // the block's new size, or attaching would refuse it.
  EXPECT_EQ(PYDict_Pte_U32(f.bigram.data(), PY_HEAD_CAPACITY), PYDict_GetPhraseTotal(t.get()));
  EXPECT_EQ(PYDict_Pte_U32(f.bigram.data(), PY_HEAD_TOTAL), f.bigram.size());
  verify(t.get());
  u32 full = 0;
  State u;
  // This state holds the base without its bigram, so there are no pair blocks to write to. The
  // append reports an image error, which is distinct from the input error for pairs out of order.
  PYDict_Initialize(u.get(), &f.base.block);
  EXPECT_EQ(PYDict_BigramAppend(u.get(), f.ids[0], f.ids[1], 1), PY_DICT_ERR_IMAGE);  // no bigram attached
  (void)full;
}

// ---- Building, appending, trimming -------------------------------------------

TEST(PYDictBuild, SizesAndLayout) {
  _PY_DICT_BUILD_INFO user = Info({1, 1, 1});
  user.nClassCount = 31;
  EXPECT_EQ(PYDict_GetSize(KQ_DICT_ID_PY_USER, &user), 220u);
  EXPECT_EQ(PYDict_GetSize(0x3000009, &user), 0u + 220u);
  EXPECT_EQ(PYDict_GetSize(KQ_DICT_ID_PY_CORE, nullptr), 0u);

  // Supplying the count tables makes the builder add two more sections, 47 and 48, at the end of
  // the table, even though all counts are zero. Section entries are 12 bytes long and start right
  // after the header: the block id comes first, then its offset at 4 and its size at 8.
  std::vector<u32> groups(PY_DICT_PINYIN_GROUPS, 0), rw(64 * PY_DICT_RW_GROUPS, 0);
  _PY_DICT_BUILD_INFO cat = Info({3, 3});
  cat.pGroupCounts = groups.data();
  cat.pRWCounts = rw.data();
  Image img(PYDict_GetSize(KQ_DICT_ID_CATEGORY, &cat));
  // One byte short of the computed size has to be refused, since the last block would no longer
  // fit. This pins down the computed size as the exact minimum.
  Image small(img.size() - 1);
  EXPECT_EQ(PYDict_Build(KQ_DICT_ID_CATEGORY, &cat, &small.block), 0u);
  ASSERT_EQ(PYDict_Build(KQ_DICT_ID_CATEGORY, &cat, &img.block), 1u);
  EXPECT_EQ(PYDict_Pte_U32(img.data(), PY_HEAD_SECTIONS), 13u);
  EXPECT_EQ(PYDict_Pte_U32(img.data(), PY_DICT_HEAD_SIZE + 12 * 11), 47u);
  EXPECT_EQ(PYDict_Pte_U32(img.data(), PY_DICT_HEAD_SIZE + 12 * 12), 48u);
  EXPECT_EQ(PYDict_ValidateImage(img.data(), img.size()), 1u);
}

TEST(PYDictBuild, AppendResults) {
  // Room for one single character and two pairs. The cases below share this image and depend on
  // their order: the first two fill the class of pairs, and those after them run against the full
  // class.
  Image img = Built(KQ_DICT_ID_CATEGORY, Info({1, 2}));
  State s;
  ASSERT_EQ(PYDict_Initialize(s.get(), &img.block), 1u);
  std::u16string zg = u"中国", caps = A("ZHONG|GUO"), ok = A("zhong'guo");
  std::u16string rm = u"人民", rmp = A("ren'min"), bad = A("ren'mn"), comma = u"人,";
  // The 65-character text breaks the overall length limit. The 33-character text is within 64 but
  // one beyond the 32 classes that the image has. p33 joins 33 syllables with a separator before
  // each but the first, so that its reading is well formed and length is the sole reason for
  // refusal.
  std::u16string long65(65, u'中'), lp(65 * 6, u'a'), long33(33, u'中'), p33;
  for (int i = 0; i < 33; i++) p33 += A(i ? "'zhong" : "zhong");
  struct Case {
    const char *name;
    std::u16string text, pinyin;
    u32 result;
  } cases[] = {
      {"capitals and a bar", zg, caps, PY_DICT_OK},
      {"second two-character phrase", rm, rmp, PY_DICT_OK},
      {"class of two is full", u"北京", A("bei'jing"), PY_DICT_ERR_FULL},
      {"reading the text lacks", rm, bad, PY_DICT_ERR_INPUT},
      {"punctuation has no group", comma, A("ren',"), PY_DICT_ERR_INPUT},
      {"longer than 64", long65, lp, PY_DICT_ERR_INPUT},
      {"class without room", u"中华人", A("zhong'hua'ren"), PY_DICT_ERR_FULL},
      {"longer than the classes", long33, p33, PY_DICT_ERR_INPUT},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A snapshot of the whole image shows that a refusal writes nothing at all. Note that the bad
    // reading and the punctuation case run when the class of pairs is already full and must still
    // report an input error, so the input is checked before the room.
    std::vector<u64> before = img.words;
    u32 r = PYDict_Append(s.get(), W(c.text), (u8)c.text.size(), W(c.pinyin), (u16)c.pinyin.size(), 5, 0, 0);
    EXPECT_EQ(r, c.result);
    if (r != PY_DICT_OK) {
      EXPECT_EQ(before, img.words) << "a failed append changed the image";
    }
  }
  // The phrase went in as ZHONG|GUO and is found as zhong'guo, so capitals and the bar are
  // normalised when the reading is parsed and are not kept as written.
  EXPECT_NE(PYDict_FindPhraseId(s.get(), W(zg), 2, W(ok), (u16)ok.size()), PY_PHRASE_ID_NONE);
}

TEST(PYDictBuild, TrimKeepsEveryPhraseAndShrinks) {
  // Only pairs are appended, 3 into room for 10, so trimming has to shrink one class and reduce
  // two others to zero in the same pass.
  Image img = Built(KQ_DICT_ID_CATEGORY, Info({5, 10, 2}));
  State s;
  ASSERT_EQ(PYDict_Initialize(s.get(), &img.block), 1u);
  const Phrase two[] = {{u"中国", "zhong'guo"}, {u"人民", "ren'min"}, {u"北京", "bei'jing"}};
  for (auto &p : two) {
    std::u16string pin = A(p.pinyin);
    ASSERT_EQ(PYDict_Append(s.get(), W(p.text), 2, W(pin), (u16)pin.size(), 9, 0, 0), PY_DICT_OK);
  }
  // Trimming works in place: it returns the new total and stores it in the block as well. A state
  // attached before that still describes the old layout, so a fresh one is attached to look at the
  // result.
  u32 total = PYDict_TrimData(&img.block);
  ASSERT_NE(total, 0u);
  EXPECT_EQ(img.size(), total);
  State t;
  ASSERT_EQ(PYDict_Initialize(t.get(), &img.block), 1u);
  EXPECT_EQ(PYDict_GetClass(t.get(), 2)->nCapacity, 3u);
  EXPECT_EQ(PYDict_GetClass(t.get(), 1)->nCapacity, 0u);
  // Block 1 holds the three texts: 12 bytes.
  u32 n = PYDict_Pte_U32(img.data(), PY_HEAD_SECTIONS);
  for (u32 i = 0; i < n; i++) {
    if (PYDict_Pte_U32(img.data(), PY_DICT_HEAD_SIZE + 12 * i) == PY_BLOCK_TEXT) {
      EXPECT_EQ(PYDict_Pte_U32(img.data(), PY_DICT_HEAD_SIZE + 12 * i + 8), 12u);
    }
  }
  for (auto &p : two) {
    std::u16string pin = A(p.pinyin);
    u32 id = PYDict_FindPhraseId(t.get(), W(p.text), 2, W(pin), (u16)pin.size());
    ASSERT_NE(id, PY_PHRASE_ID_NONE);
    // The frequency is read through the position in the new layout. Positions shift when classes
    // ahead of the phrase shrink, here from five single characters to none, so a frequency column
    // that was moved by the wrong amount would show a value other than 9.
    EXPECT_EQ(PYDict_Pte_Words(t.get(), PY_BLOCK_FREQUENCY)[PYDict_GetPhrasePos(t.get(), id)], 9u);
  }
}

// The section of a block in an image, or -1.
int SectionOf(const u8 *image, u32 blockId) {
  // Returns the index in the section table and not an offset, and gives the first match if an id
  // occurs twice. Callers check for -1 before turning the index into an address.
  u32 n = PYDict_Pte_U32(image, PY_HEAD_SECTIONS);
  for (u32 i = 0; i < n; i++) {
    if (PYDict_Pte_U32(image, PY_DICT_HEAD_SIZE + 12 * i) == blockId) return (int)i;
  }
  return -1;
}

// The validator lets blocks overlap or stand out of section order; trimming
// moves blocks down in section order and would then write past them (a
// fuzzer found a class block whose size reached over the next blocks). Such
// images are refused and left as they were.
TEST(PYDictBuild, TrimRefusesOverlappingSections) {
  BaseAndBigram f;
  struct Case {
    const char *name;
    bool bigram;  // patch the bigram image, trim both
    u32 blockId;
    u32 extra;    // bytes added to the block's section size
  } cases[] = {
      {"class block reaching over the group table", false, PY_BLOCK_CLASS, 4000},
      {"cost block reaching over the next", false, PY_BLOCK_COST, 8},
      {"pair starts reaching over the seconds", true, PY_BLOCK_PAIR_START, 8},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Image base = f.base, bigram = f.bigram;
    // The copied blocks still point at the fixture's memory, so they are aimed at the copied words
    // here. Without this, the patches would be written into f and carry over to the next case.
    base.block = {reinterpret_cast<u8 *>(base.words.data()), f.base.size()};
    bigram.block = {reinterpret_cast<u8 *>(bigram.words.data()), f.bigram.size()};
    Image &target = c.bigram ? bigram : base;
    int sec = SectionOf(target.data(), c.blockId);
    ASSERT_GE(sec, 0);
    // Offset 8 of a section entry is the block's size. Growing the size alone leaves the data as
    // it is and makes the block run into its neighbour, which the validator accepts, as the
    // assertion below confirms.
    u32 at = PY_DICT_HEAD_SIZE + 12 * (u32)sec + 8;
    PYDict_Pte_SetU32(target.data(), at, PYDict_Pte_U32(target.data(), at) + c.extra);
    ASSERT_EQ(PYDict_ValidateImage(target.data(), target.size()), 1u);  // still attaches
    std::vector<u64> before = target.words;
    if (c.bigram) {
      EXPECT_EQ(PYDict_TrimSubData(&base.block, &bigram.block), PY_DICT_ERR_IMAGE);
    } else {
      EXPECT_EQ(PYDict_TrimData(&base.block), 0u);
    }
    // The refusal has to come before the first byte is moved, and the block's size must not change
    // either, so that the caller can go on using the untrimmed image.
    EXPECT_EQ(before, target.words);
    EXPECT_EQ(target.block.nSize, c.bigram ? f.bigram.size() : f.base.size());
  }
}

// An image may end with its flags block unrounded. Trimming a full image
// keeps the rounding inside the image.
TEST(PYDictBuild, TrimOfAFullImageEndingUnroundedStaysInside) {
  // Five slots for five phrases, so trimming has nothing to remove. The flags block holds one byte
  // for each phrase, 5 in all, and the builder rounds it up to 8; those 3 rounding bytes are what
  // the code below cuts off.
  _PY_DICT_BUILD_INFO info = Info({0, 5});
  Image built = Built(KQ_DICT_ID_CATEGORY, info);
  State s;
  ASSERT_EQ(PYDict_Initialize(s.get(), &built.block), 1u);
  const Phrase five[] = {{u"中国", "zhong'guo"}, {u"人民", "ren'min"}, {u"北京", "bei'jing"},
                         {u"今天", "jin'tian"}, {u"天气", "tian'qi"}};
  for (auto &p : five) {
    std::u16string pin = A(p.pinyin);
    ASSERT_EQ(PYDict_Append(s.get(), W(p.text), 2, W(pin), (u16)pin.size(), 9, 0, 0), PY_DICT_OK);
  }
  // The flags block is last: drop its 3 rounding bytes from the image.
  int sec = SectionOf(built.data(), PY_BLOCK_FLAGS);
  ASSERT_EQ((u32)sec + 1, PYDict_Pte_U32(built.data(), PY_HEAD_SECTIONS));
  u32 size = built.size() - 3;
  PYDict_Pte_SetU32(built.data(), PY_DICT_HEAD_SIZE + 12 * (u32)sec + 8, 5);
  PYDict_Pte_SetU32(built.data(), PY_HEAD_TOTAL, size);
  // The shortened image is copied into a buffer with 16 marker bytes behind it. If trimming
  // rounded the flags from 5 to 8 bytes again and cleared the gap, the first 3 markers would be
  // overwritten.
  std::vector<u64> words((size + 16 + 7) / 8, 0);
  u8 *bytes = reinterpret_cast<u8 *>(words.data());
  memcpy(bytes, built.data(), size);
  memset(bytes + size, 0xAB, 16);
  _KQ_BLOCK b = {bytes, size};
  ASSERT_EQ(PYDict_TrimData(&b), size);
  for (u32 i = 0; i < 16; i++) ASSERT_EQ(bytes[size + i], 0xAB) << i;
  State t;
  ASSERT_EQ(PYDict_Initialize(t.get(), &b), 1u);
  EXPECT_EQ(PYDict_GetPhraseTotal(t.get()), 5u);
}

// Many phrases through the fast (count-table) path, then trimmed.
TEST(PYDictBuild, CountTablesBuildAppendAndTrim) {
  // The seed is fixed, so the same phrases come up in each run. They have 1 to 4 characters drawn
  // from the Han ids that follow the alphabetic ones, and the set drops repeats, so the 1500
  // phrases are distinct and each can be looked up on its own.
  std::mt19937 rng(3);
  const _PY_ENCODE_DATA *data = PYEncode_GetEncodeData();
  std::set<std::vector<u16>> seen;
  std::vector<std::vector<u16>> phrases;
  while (phrases.size() < 1500) {
    u8 len = 1 + rng() % 4;
    std::vector<u16> ids(len);
    for (auto &id : ids) id = data->nAlphaItemTotal + rng() % data->nHanItemTotal;
    if (seen.insert(ids).second) phrases.push_back(ids);
  }
  std::vector<u32> groups(PY_DICT_PINYIN_GROUPS, 0), rw(64 * PY_DICT_RW_GROUPS, 0);
  _PY_DICT_BUILD_INFO info = Info({});
  for (auto &p : phrases) {
    // The counts are taken with the same group functions that decide where a phrase is filed, and
    // each phrase is counted once in both tables. They must agree exactly with what is appended
    // later, because a group's range is reserved from its count and cannot grow.
    groups[PYDict_GetPinyinGroupIndex(Enc(), p.data(), (u8)p.size())]++;
    rw[PYDict_GetRW2PinyinGroupIndex(Enc(), p.data(), (u8)p.size())]++;
    info.anCapacity[p.size() - 1]++;
  }
  info.anCapacity[1] += 7;  // room to spare, closed by trimming
  info.pGroupCounts = groups.data();
  info.pRWCounts = rw.data();
  for (u32 kind : {KQ_DICT_ID_CATEGORY, KQ_DICT_ID_PY_CORE}) {
    SCOPED_TRACE(kind);
    Image img = Built(kind, info);
    State s;
    ASSERT_EQ(PYDict_Initialize(s.get(), &img.block), 1u);
    // Frequencies fall from 100000 by one for each phrase, so the order of appending is also the
    // order of rank within a group.
    u32 freq = 100000;
    for (auto &p : phrases) ASSERT_EQ(PYDict_AppendByEncodeString(s.get(), p.data(), (u8)p.size(), freq--, 0, 0), PY_DICT_OK);
    ASSERT_EQ(PYDict_ValidateImage(img.data(), img.size()), 1u);
    for (auto &p : phrases) ASSERT_NE(PYDict_FindPhraseIdByData(s.get(), p.data(), (u8)p.size()), PY_PHRASE_ID_NONE);
    ASSERT_NE(PYDict_TrimData(&img.block), 0u);
    State t;
    ASSERT_EQ(PYDict_Initialize(t.get(), &img.block), 1u);
    EXPECT_EQ(PYDict_GetPhraseTotal(t.get()), phrases.size());
    // The class of pairs had 7 spare slots, so the capacity was 1507 before trimming and must be
    // exactly the 1500 stored phrases afterwards.
    EXPECT_EQ(PYDict_Pte_Head(t.get(), PY_HEAD_CAPACITY), phrases.size());
    EXPECT_EQ(t->apBlock[PY_BLOCK_BUILD_GROUP_COUNT], nullptr);  // left behind, past the end
    for (auto &p : phrases) ASSERT_NE(PYDict_FindPhraseIdByData(t.get(), p.data(), (u8)p.size()), PY_PHRASE_ID_NONE);
    if (kind == KQ_DICT_ID_PY_CORE) {
      // Block 52 ranges hold each phrase under its RW2 group.
      const u32 *start = PYDict_Pte_Words(t.get(), PY_BLOCK_RW2_START);
      const u32 *ids = PYDict_Pte_Words(t.get(), PY_BLOCK_RW2_IDS);
      // Group g owns the ids from start[g] up to but not including start[g + 1], so the bound on g
      // keeps the read of the next start inside the table. Each phrase is encoded again from its
      // stored ids to confirm that it lies in the group it belongs to.
      for (u32 g = 1; g + 1 < PY_DICT_RW2_GROUPS; g++) {
        for (u32 i = start[g]; i < start[g + 1]; i++) {
          const u16 *text = PYDict_GetPhraseData(t.get(), ids[i]);
          ASSERT_EQ(PYDict_GetRW2PinyinGroupIndex(Enc(), text, (u8)PY_PHRASE_LEN(ids[i])), g);
        }
      }
    }
  }
}

// A reserved range that is too short refuses the phrase instead of
// overwriting the next group.
TEST(PYDictBuild, ShortCountTableIsRefused) {
  // The class has two free slots, so the class is not what limits the appends. The single
  // reservation is in the group of 人民: 中国 is refused because its own range is empty, the first 人民
  // fits, and the second is refused although one slot of the class is still free.
  std::vector<u32> groups(PY_DICT_PINYIN_GROUPS, 0), rw(64 * PY_DICT_RW_GROUPS, 0);
  std::vector<u16> zg = Ids(u"中国", "zhong'guo"), rm = Ids(u"人民", "ren'min");
  // Room for one phrase, counted under 人民's group.
  groups[PYDict_GetPinyinGroupIndex(Enc(), rm.data(), 2)] = 1;
  _PY_DICT_BUILD_INFO info = Info({0, 2});
  info.pGroupCounts = groups.data();
  info.pRWCounts = rw.data();
  Image img = Built(KQ_DICT_ID_CATEGORY, info);
  State s;
  ASSERT_EQ(PYDict_Initialize(s.get(), &img.block), 1u);
  std::vector<u64> before = img.words;
  EXPECT_EQ(PYDict_AppendByEncodeString(s.get(), zg.data(), 2, 1, 0, 0), PY_DICT_ERR_FULL);
  EXPECT_EQ(before, img.words);
  EXPECT_EQ(PYDict_AppendByEncodeString(s.get(), rm.data(), 2, 1, 0, 0), PY_DICT_OK);
  EXPECT_EQ(PYDict_AppendByEncodeString(s.get(), rm.data(), 2, 1, 0, 0), PY_DICT_ERR_FULL);
  EXPECT_EQ(PYDict_ValidateImage(img.data(), img.size()), 1u);
}

// ---- Readers for the search ------------------------------------------------------

// Each reader answers for the blocks the image has and refuses the rest: a
// state may hold an image of another kind than its registered id.
TEST(PYDictReaders, BlocksOfTheImageOnly) {
  // Room for 12 phrases, and for 2 pronunciation notes with 8 bytes between them. The note blocks
  // are what the later checks on the note reader work with.
  _PY_DICT_BUILD_INFO info = Info({4, 4, 4});
  info.nNoteCount = 2;
  info.nNoteBytes = 8;
  Image base = Built(KQ_DICT_ID_PY_BASE, info);
  State s;
  ASSERT_EQ(PYDict_Initialize(s.get(), &base.block), 1u);
  std::vector<u32> ids;
  u16 cost = 10;
  // The three phrases get costs 15, 20 and 25, which is where the expected 20 for ids[1] in the
  // table below comes from. The third phrase is a single character, so two classes are in use.
  for (auto &p : {kPhrases[0], kPhrases[1], kPhrases[10]}) {
    std::u16string pin = A(p.pinyin);
    ASSERT_EQ(PYDict_Append(s.get(), W(p.text), (u8)p.text.size(), W(pin), (u16)pin.size(), 0, cost += 5, 0),
              PY_DICT_OK);
    ids.push_back(PYDict_FindPhraseId(s.get(), W(p.text), (u8)p.text.size(), W(pin), (u16)pin.size()));
  }
  // The closing zero is part of the note: three bytes are stored and three are reported back. The
  // reader depends on it to find the end of a note.
  const u8 tones[] = {1, 2, 0};
  ASSERT_EQ(PYDict_CrtPronAppend(s.get(), ids[0], ids[0], tones, 3), PY_DICT_OK);

  EXPECT_EQ(PYDict_GetHeaderDictId(s.get()), KQ_DICT_ID_PY_BASE);
  EXPECT_EQ(PYDict_GetCapacity(s.get()), 12u);
  EXPECT_EQ(PYDict_HasBlock(s.get(), PY_BLOCK_COST), 1u);
  EXPECT_EQ(PYDict_HasBlock(s.get(), PY_BLOCK_FREQUENCY), 0u);
  EXPECT_EQ(PYDict_HasBlock(s.get(), 99), 0u);
  // 中国 and 中华 share no group; the group of 中国 holds it alone.
  const u32 *list;
  u32 n;
  std::vector<u16> zg = Ids(u"中国", "zhong'guo");
  ASSERT_EQ(PYDict_GetGroupPhrases(s.get(), PYDict_GetPinyinGroupIndex(Enc(), zg.data(), 2), &list, &n), 1u);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(list[0], ids[0]);
  // Group 0 stands for text without a Pinyin group, and the second index is one past the last
  // group. Both are turned down instead of being returned as an empty list.
  EXPECT_EQ(PYDict_GetGroupPhrases(s.get(), 0, &list, &n), 0u);
  EXPECT_EQ(PYDict_GetGroupPhrases(s.get(), PY_DICT_PINYIN_GROUPS, &list, &n), 0u);
  // The reader widens each column to u32 whatever its stored width is, so the first three cases
  // take one column of each width. The rest must be refused, and v is compared only where a value
  // is expected, as nothing is promised about it after a refusal.
  struct Case {
    const char *name;
    u32 block, id, ok, value;
  } cases[] = {
      {"cost, u16", PY_BLOCK_COST, ids[1], 1, 20},
      {"flags, u8", PY_BLOCK_FLAGS, ids[2], 1, PY_PHRASE_FLAG_HAN},
      {"note key, u32", PY_BLOCK_NOTE_KEY, ids[0], 1, ids[0]},
      {"a block the kind lacks", PY_BLOCK_FREQUENCY, ids[0], 0, 0},
      {"a block that is not per phrase", PY_BLOCK_PARAMS, ids[0], 0, 0},
      {"an id the image lacks", PY_BLOCK_COST, PY_PHRASE_MAKE(3, 7), 0, 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    u32 v = 0;
    EXPECT_EQ(PYDict_GetPhraseValue(s.get(), k.block, k.id, &v), k.ok);
    if (k.ok) {
      EXPECT_EQ(v, k.value);
    }
  }
  // The size comes back in 32-bit words, not bytes. A block that the kind lacks gives null, and so
  // does the cost block, which is present but has one entry for each phrase and so does not count
  // as fixed.
  u32 words = 0;
  EXPECT_NE(PYDict_GetFixedBlock(s.get(), PY_BLOCK_CURVE, &words), nullptr);
  EXPECT_EQ(words, 1000u);
  EXPECT_NE(PYDict_GetFixedBlock(s.get(), PY_BLOCK_PARAMS, &words), nullptr);
  EXPECT_EQ(words, 8u);
  EXPECT_EQ(PYDict_GetFixedBlock(s.get(), PY_BLOCK_MAX_WEIGHT, &words), nullptr);
  EXPECT_EQ(PYDict_GetFixedBlock(s.get(), PY_BLOCK_COST, &words), nullptr);
  const u8 *note;
  u32 bytes;
  ASSERT_EQ(PYDict_GetCrtPronNote(s.get(), ids[0], &note, &bytes), 1u);
  EXPECT_EQ(bytes, 3u);
  EXPECT_EQ(memcmp(note, tones, 3), 0);
  EXPECT_EQ(PYDict_GetCrtPronNote(s.get(), ids[1], &note, &bytes), 0u);
  // A note whose terminator lies beyond the bytes used is not handed out.
  PYDict_Pte_Words(s.get(), PY_BLOCK_NOTE_COUNT)[1] = 2;
  EXPECT_EQ(PYDict_GetCrtPronNote(s.get(), ids[0], &note, &bytes), 0u);
  EXPECT_EQ(PYDict_GetUserGroupHead(s.get(), 1), PY_DICT_NODE_NONE);
  u32 cap;
  EXPECT_EQ(PYDict_GetUserGroupNodes(s.get(), &cap), nullptr);

  // A user image: heads and nodes, its largest weight and its record.
  Image user(1u << 20);
  _KQ_DICT_USER_INFO ui{0, 20261219, {}, {}};
  ASSERT_EQ(PYDict_UserBuild(&user.block, &ui, nullptr, 1), 1u);
  State us;
  ASSERT_EQ(PYDict_Initialize(us.get(), &user.block), 1u);
  ASSERT_EQ(PYDict_InsertByEncodeString(us.get(), 0, zg.data(), 2, 300, 0), PY_DICT_OK);
  u32 uid = PYDict_FindPhraseIdByData(us.get(), zg.data(), 2);
  u16 g = PYDict_GetPinyinGroupIndex(Enc(), zg.data(), 2);
  _PY_DICT_NODE *nodes = PYDict_GetUserGroupNodes(us.get(), &cap);
  ASSERT_NE(nodes, nullptr);
  EXPECT_EQ(cap, PYDict_GetCapacity(us.get()));
  // A head is an index into the node array, so it is checked against the capacity before it is
  // used. An empty group gives the none value, which is not a valid index.
  u32 head = PYDict_GetUserGroupHead(us.get(), g);
  ASSERT_LT(head, cap);
  EXPECT_EQ(nodes[head].nPhraseId, uid);
  EXPECT_EQ(PYDict_GetUserGroupHead(us.get(), (u16)(g + 1)), PY_DICT_NODE_NONE);
  EXPECT_EQ(*PYDict_GetFixedBlock(us.get(), PY_BLOCK_MAX_WEIGHT, &words), 300u);
  EXPECT_EQ(PYDict_GetFixedBlock(us.get(), PY_BLOCK_LAST_INSERT, &words)[0], uid);
  EXPECT_EQ(words, 14u);
  EXPECT_EQ(PYDict_GetGroupPhrases(us.get(), g, &list, &n), 0u);  // no group tables

  // With nothing attached, or with a null state, the readers answer with zero instead of reading
  // through missing pointers.
  State none;
  EXPECT_EQ(PYDict_GetHeaderDictId(none.get()), 0u);
  EXPECT_EQ(PYDict_GetCapacity(none.get()), 0u);
  EXPECT_EQ(PYDict_HasBlock(nullptr, PY_BLOCK_TEXT), 0u);
  u32 v;
  EXPECT_EQ(PYDict_GetPhraseValue(none.get(), PY_BLOCK_COST, ids[0], &v), 0u);
}

// ---- User dictionary: build and seeding ----------------------------------------

TEST(PYDictUser, FourMiBCapacities) {
  _PY_DICT_KIND_DATA kind;
  u32 version;
  ASSERT_EQ(PYDict_GetLatestPyVersionData(KQ_DICT_ID_PY_USER, &kind, &version), 1u);
  _PY_DICT_BUILD_INFO info;
  u32 del[32];
  ASSERT_EQ(PYDict_GetUserDictBuildInfo(4u << 20, &kind, &info, del), 1u);
  // The capacities are shares of whole thousands. Here 125 thousands fit, and 18750, 36250 and
  // 12500 are 125 times 150, 290 and 100. The deleted lists do not grow in that way: for the same
  // lengths they hold 149, 289 and 99 texts.
  u32 total = 0;
  for (u32 c = 0; c < 32; c++) total += info.anCapacity[c];
  EXPECT_EQ(total, 125000u);
  EXPECT_EQ(info.anCapacity[0], 18750u);
  EXPECT_EQ(info.anCapacity[1], 36250u);
  EXPECT_EQ(info.anCapacity[3], 12500u);
  const u32 wantDel[] = {149, 289, 289, 99, 59, 39, 24, 15, 1, 1};
  for (u32 c = 0; c < 10; c++) EXPECT_EQ(del[c], wantDel[c]) << c;

  Image user(4u << 20);
  _KQ_DICT_USER_INFO ui{10000, 20261219, {}, {}};
  ASSERT_EQ(PYDict_UserBuild(&user.block, &ui, nullptr, 1), 1u);
  EXPECT_EQ(PYDict_Pte_U32(user.data(), PY_HEAD_TOTAL), 4u << 20);
  EXPECT_EQ(PYDict_Pte_U32(user.data(), PY_HEAD_CAPACITY), 125000u);
  State s;
  ASSERT_EQ(PYDict_Initialize(s.get(), &user.block), 1u);
  EXPECT_EQ(PYDict_IsUsableUsrDict(s.get()), 1u);
}

TEST(PYDictUser, BlocksThatCannotHoldAUserDictionary) {
  _KQ_DICT_USER_INFO ui{10, 20261219, {}, {}};
  struct Case {
    const char *name;
    u32 size;
    bool unknown;
  } cases[] = {
      {"below the minimum", 102399, false},
      {"minimum but below the fixed part", 102400, false},
      {"fixed part without a thousand phrases", 170000, false},
      {"size unknown", 4u << 20, true},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    Image img(c.size + 64);
    // The buffer is 64 bytes longer than the block it is offered as, and is filled with a marker,
    // so a write beyond the stated size shows up. The case with an unknown size has memory enough,
    // but the capacities are worked out from the block size and none is given.
    memset(img.data(), 0x5A, img.size());
    _KQ_BLOCK b = {img.data(), c.unknown ? KQ_BLOCK_SIZE_UNKNOWN : c.size};
    EXPECT_EQ(PYDict_UserBuild(&b, &ui, nullptr, 1), 0u);
    // Nothing past the caller's block was written.
    for (u32 i = c.size; i < img.size(); i++) ASSERT_EQ(img.data()[i], 0x5A);
  }
}

// The smallest block size that gives the user kind m = 1 (1000 phrases).
u32 SmallestUserBlock() {
  _PY_DICT_KIND_DATA kind;
  u32 version;
  PYDict_GetLatestPyVersionData(KQ_DICT_ID_PY_USER, &kind, &version);
  // A binary search that relies on capacity growing with block size. The upper bound is known to
  // be large enough, and lo rises only past sizes that are too small, so the loop ends at the
  // smallest size that works. The class of 32 characters is the test because it gets its first
  // slot with the first thousand phrases.
  u32 lo = 102400, hi = 4u << 20;
  while (lo < hi) {
    u32 mid = lo + (hi - lo) / 2;
    _PY_DICT_BUILD_INFO info;
    u32 del[32];
    PYDict_GetUserDictBuildInfo(mid, &kind, &info, del);
    if (info.anCapacity[31] >= 1) hi = mid; else lo = mid + 1;
  }
  return lo;
}

TEST(PYDictUser, SmallestBlockFitsItsLayout) {
  u32 size = SmallestUserBlock();
  Image img(size + 64);
  memset(img.data() + size, 0x5A, 64);
  _KQ_BLOCK b = {img.data(), size};
  _KQ_DICT_USER_INFO ui{0, 20261219, {}, {}};
  ASSERT_EQ(PYDict_UserBuild(&b, &ui, nullptr, 1), 1u);
  for (u32 i = size; i < size + 64; i++) ASSERT_EQ(img.data()[i], 0x5A);
  State s;
  ASSERT_EQ(PYDict_Initialize(s.get(), &b), 1u);
  EXPECT_EQ(PYDict_Pte_Head(s.get(), PY_HEAD_CAPACITY), 1000u);
  // Four bytes less than the smallest size can no longer take a thousand phrases, so the build
  // refuses it. This runs last because a build may write to the same memory that was checked
  // above.
  _KQ_BLOCK shorter = {img.data(), size - 4};
  EXPECT_EQ(PYDict_UserBuild(&shorter, &ui, nullptr, 1), 0u);
}

// A core image of one- and two-character phrases with frequencies.
Image SmallCore(std::vector<std::pair<Phrase, u32>> items) {
  // There are two classes only, so items must have one or two characters: a longer text would
  // index past the end of caps.
  std::vector<u32> caps(2, 0);
  for (auto &[p, f] : items) caps[p.text.size() - 1]++;
  Image img = Built(KQ_DICT_ID_PY_CORE, Info(caps));
  State s;
  PYDict_Initialize(s.get(), &img.block);
  // Within a group the supplied order is the ranking: most frequent first.
  std::stable_sort(items.begin(), items.end(), [](auto &a, auto &b) { return a.second > b.second; });
  for (auto &[p, f] : items) {
    std::u16string pin = A(p.pinyin);
    EXPECT_EQ(PYDict_Append(s.get(), W(p.text), (u8)p.text.size(), W(pin), (u16)pin.size(), f, 0, 0), PY_DICT_OK);
  }
  return img;
}

TEST(PYDictUser, SeedsTheMostFrequentCorePhrases) {
  // Seven phrases compete for the 4 places asked for in ui. Ordered by frequency, 900, 800, 700
  // and 500 win and get weights in steps of 100, from 400 down to 100, so the order of rank is
  // kept but the core's frequencies are not.
  Image core = SmallCore({{{u"中国", "zhong'guo"}, 500}, {{u"人民", "ren'min"}, 900}, {{u"我", "wo"}, 700},
                          {{u"你", "ni"}, 300}, {{u"北京", "bei'jing"}, 800}, {{u"中华", "zhong'hua"}, 100},
                          {{u"国", "guo"}, 0}});
  Image user(1u << 20);
  _KQ_DICT_USER_INFO ui{4, 20261219, {}, {}};
  ASSERT_EQ(PYDict_UserBuild(&user.block, &ui, &core.block, 1), 1u);
  State s;
  ASSERT_EQ(PYDict_Initialize(s.get(), &user.block), 1u);
  EXPECT_EQ(PYDict_GetPhraseTotal(s.get()), 4u);
  struct Seed {
    Phrase p;
    u32 weight;
  } seeds[] = {{{u"人民", "ren'min"}, 400}, {{u"北京", "bei'jing"}, 300}, {{u"我", "wo"}, 200}, {{u"中国", "zhong'guo"}, 100}};
  for (auto &sd : seeds) {
    std::vector<u16> ids = Ids(sd.p.text, sd.p.pinyin);
    u32 id = PYDict_FindPhraseIdByData(s.get(), ids.data(), (u8)ids.size());
    ASSERT_NE(id, PY_PHRASE_ID_NONE);
    u32 pos = PYDict_GetPhrasePos(s.get(), id);
    EXPECT_EQ(PYDict_Pte_Words(s.get(), PY_BLOCK_WEIGHT)[pos], sd.weight);
    EXPECT_EQ(PYDict_Pte_Words(s.get(), PY_BLOCK_FREQUENCY)[pos], 0u);  // imports are not typed
    EXPECT_TRUE(s->apBlock[PY_BLOCK_FLAGS][pos] & PY_PHRASE_FLAG_IMPORT);
  }
  // The largest weight follows the seeds. The largest count stays at 1 although all counts are 0,
  // so 1 is its lowest value.
  EXPECT_EQ(*PYDict_Pte_Words(s.get(), PY_BLOCK_MAX_WEIGHT), 400u);
  EXPECT_EQ(*PYDict_Pte_Words(s.get(), PY_BLOCK_MAX_COUNT), 1u);
  EXPECT_EQ(PYDict_IsUsableUsrDict(s.get()), 1u);

  // A rebuild-less build clears the phrases but keeps the deleted list.
  std::vector<u16> ni = Ids(u"你", "ni");
  // 你 was not among the four seeds, so this also shows that a text can be on the deleted list
  // without being stored. The last argument of the build decides whether that list survives: 0
  // keeps it, while the earlier builds pass 1.
  ASSERT_EQ(PYDict_DeleteByEncodeString(s.get(), ni.data(), 1), PY_DICT_OK);
  ASSERT_EQ(PYDict_UserBuild(&user.block, &ui, nullptr, 0), 1u);
  State t;
  ASSERT_EQ(PYDict_Initialize(t.get(), &user.block), 1u);
  EXPECT_EQ(PYDict_GetPhraseTotal(t.get()), 0u);
  EXPECT_EQ(PYDict_IsDeletedPhrase(t.get(), ni.data(), 1), 1u);
}

// ---- User dictionary: editing --------------------------------------------------

class PYDictEdit : public ::testing::Test {
 protected:
  void SetUp() override { Make(1u << 20); }
  // Replacing the image frees the old buffer, and s_ points into it, so the state has to be
  // cleared and attached again straight away. Clearing matters too, because initialising treats a
  // state that is already attached differently.
  void Make(u32 size) {
    img_ = Image(size);
    _KQ_DICT_USER_INFO ui{0, 20261219, {}, {}};
    ASSERT_EQ(PYDict_UserBuild(&img_.block, &ui, nullptr, 1), 1u);
    memset(&s_, 0, sizeof s_);
    ASSERT_EQ(PYDict_Initialize(&s_, &img_.block), 1u);
  }
  // By the tests below, mode 0 raises the weight to w if w is larger, mode 1 keeps the weight of a
  // stored phrase, and mode 2 ignores w and moves the phrase up one step. A non-zero imp marks an
  // import, which adds nothing to the typing count and leaves a deleted text deleted.
  u32 Insert(const std::u16string &t, const char *p, u32 w, u32 mode = 0, u32 imp = 0) {
    std::vector<u16> ids = Ids(t, p);
    return PYDict_InsertByEncodeString(&s_, mode, ids.data(), (u8)ids.size(), w, imp);
  }
  u32 Id(const std::u16string &t, const char *p) {
    std::vector<u16> ids = Ids(t, p);
    return PYDict_FindPhraseIdByData(&s_, ids.data(), (u8)ids.size());
  }
  // Meant for stored phrases only: check the id against the none value first, because the position
  // is used as an index without a further check.
  u32 Weight(u32 id) { return PYDict_Pte_Words(&s_, PY_BLOCK_WEIGHT)[PYDict_GetPhrasePos(&s_, id)]; }
  u32 Count(u32 id) { return PYDict_Pte_Words(&s_, PY_BLOCK_FREQUENCY)[PYDict_GetPhrasePos(&s_, id)]; }
  // Phrase ids of a Pinyin group list, in list order.
  std::vector<u32> GroupList(const std::u16string &t, const char *p) {
    std::vector<u16> ids = Ids(t, p);
    u16 g = PYDict_GetPinyinGroupIndex(Enc(), ids.data(), (u8)ids.size());
    return Walk(PY_BLOCK_USER_GROUP_NODE, PYDict_Pte_Words(&s_, PY_BLOCK_USER_GROUP_HEAD)[g]);
  }
  std::vector<u32> Walk(u32 block, u32 head) {
    // Follows the raw links without any repair, so a test can see exactly what the image holds.
    // The limit of 200000 stops the walk if the links form a loop.
    std::vector<u32> out;
    _PY_DICT_NODE *nodes = PYDict_Pte_Nodes(&s_, block);
    for (u32 k = head; k != PY_DICT_NODE_NONE && out.size() < 200000; k = nodes[k].nNext) out.push_back(nodes[k].nPhraseId);
    return out;
  }
  Image img_{0};
  _PY_DICT_STATE s_;
};

TEST_F(PYDictEdit, InsertWeightsAndModes) {
  ASSERT_EQ(Insert(u"中国", "zhong'guo", 300), PY_DICT_OK);
  u32 zg = Id(u"中国", "zhong'guo");
  EXPECT_EQ(PYDict_GetPhraseTotal(&s_), 1u);
  EXPECT_EQ(GroupList(u"中国", "zhong'guo"), std::vector<u32>{zg});
  EXPECT_EQ(Count(zg), 1u);
  // The lower weight does not replace 300, yet the phrase was typed once more, so the count rises
  // to 2. Weight and count are kept apart: mode 0 moves the weight up only.
  ASSERT_EQ(Insert(u"中国", "zhong'guo", 200), PY_DICT_OK);
  EXPECT_EQ(Weight(zg), 300u);
  EXPECT_EQ(Count(zg), 2u);
  ASSERT_EQ(Insert(u"中国", "zhong'guo", 500), PY_DICT_OK);
  EXPECT_EQ(Weight(zg), 500u);
  ASSERT_EQ(Insert(u"中国", "zhong'guo", 900, 1), PY_DICT_OK);
  EXPECT_EQ(Weight(zg), 500u);  // mode 1 keeps

  // Mode 2 steps over the nearest better homophone: 中华 zhong'hua is not
  // one; 钟国 is not a word but shares the reading.
  ASSERT_EQ(Insert(u"中华", "zhong'hua", 900), PY_DICT_OK);
  ASSERT_EQ(Insert(u"忠国", "zhong'guo", 800), PY_DICT_OK);
  u32 other = Id(u"忠国", "zhong'guo");
  // 忠国 shares the reading and stands ahead with 800, so 中国 gets 800 + 1 = 801 and moves in front
  // of it. The 0 passed as weight plays no part.
  ASSERT_EQ(Insert(u"中国", "zhong'guo", 0, 2), PY_DICT_OK);
  EXPECT_EQ(Weight(zg), 801u);
  std::vector<u32> list = GroupList(u"中国", "zhong'guo");
  EXPECT_LT(std::find(list.begin(), list.end(), zg) - list.begin(),
            std::find(list.begin(), list.end(), other) - list.begin());

  // Mode 2 on the first phrase never lowers it.
  u32 zh = Id(u"中华", "zhong'hua");
  ASSERT_EQ(Insert(u"中华", "zhong'hua", 0, 2), PY_DICT_OK);
  EXPECT_EQ(Weight(zh), 900u);
  // A new phrase in mode 2 enters at 100.
  ASSERT_EQ(Insert(u"人民", "ren'min", 5000, 2), PY_DICT_OK);
  EXPECT_EQ(Weight(Id(u"人民", "ren'min")), 100u);
  EXPECT_EQ(*PYDict_Pte_Words(&s_, PY_BLOCK_MAX_WEIGHT), 900u);
  EXPECT_EQ(PYDict_IsUsableUsrDict(&s_), 1u);
}

TEST_F(PYDictEdit, InvalidInput) {
  // The first four inputs fail on the phrase itself: no Pinyin group, a mode past 2, ids outside
  // the table, and 33 characters against 32 classes. An unattached state is told apart by the
  // image error. In the last pair only the reading differs, zhong'gu against zhong'guo.
  std::vector<u16> punct = {44, 45};
  EXPECT_EQ(PYDict_InsertByEncodeString(&s_, 0, punct.data(), 2, 1, 0), PY_DICT_ERR_INPUT);
  std::vector<u16> zg = Ids(u"中国", "zhong'guo");
  EXPECT_EQ(PYDict_InsertByEncodeString(&s_, 3, zg.data(), 2, 1, 0), PY_DICT_ERR_INPUT);
  std::vector<u16> big = {0xFFF0, 0xFFF1};
  EXPECT_EQ(PYDict_InsertByEncodeString(&s_, 0, big.data(), 2, 1, 0), PY_DICT_ERR_INPUT);
  std::vector<u16> long33(33, zg[0]);
  EXPECT_EQ(PYDict_InsertByEncodeString(&s_, 0, long33.data(), 33, 1, 0), PY_DICT_ERR_INPUT);
  _PY_DICT_STATE none;
  memset(&none, 0, sizeof none);
  EXPECT_EQ(PYDict_InsertByEncodeString(&none, 0, zg.data(), 2, 1, 0), PY_DICT_ERR_IMAGE);
  std::u16string t = u"中国", p = A("zhong'gu");
  EXPECT_EQ(PYDict_Insert(&s_, 0, W(t), 2, W(p), (u16)p.size(), 1, 0), PY_DICT_ERR_INPUT);
  p = A("zhong'guo");
  EXPECT_EQ(PYDict_Insert(&s_, 0, W(t), 2, W(p), (u16)p.size(), 1, 0), PY_DICT_OK);
}

TEST_F(PYDictEdit, RollbackOfNewAndRelinkedPhrases) {
  ASSERT_EQ(Insert(u"中国", "zhong'guo", 300), PY_DICT_OK);
  ASSERT_EQ(PYDict_RollbackInsert(&s_), 1u);
  EXPECT_EQ(Id(u"中国", "zhong'guo"), PY_PHRASE_ID_NONE);
  EXPECT_EQ(PYDict_GetPhraseTotal(&s_), 0u);
  // There is one level of undo. The first rollback uses up the record, so a second one finds
  // nothing to take back and returns 0.
  EXPECT_EQ(PYDict_RollbackInsert(&s_), 0u);

  ASSERT_EQ(Insert(u"中国", "zhong'guo", 300), PY_DICT_OK);
  ASSERT_EQ(Insert(u"中华", "zhong'hua", 400), PY_DICT_OK);
  ASSERT_EQ(Insert(u"忠国", "zhong'guo", 350), PY_DICT_OK);
  // The list is 忠国 with 350 and then 中国 with 300. Raising 中国 to 1000 moves it to the front, and
  // the rollback has to put back its old place between its neighbours as well as its weight of 300
  // and its count of 1.
  std::vector<u32> before = GroupList(u"中国", "zhong'guo");
  u32 zg = Id(u"中国", "zhong'guo");
  ASSERT_EQ(Insert(u"中国", "zhong'guo", 1000), PY_DICT_OK);
  EXPECT_EQ(GroupList(u"中国", "zhong'guo")[0], zg);
  ASSERT_EQ(PYDict_RollbackInsert(&s_), 1u);
  EXPECT_EQ(GroupList(u"中国", "zhong'guo"), before);
  EXPECT_EQ(Weight(zg), 300u);
  EXPECT_EQ(Count(zg), 1u);
  EXPECT_EQ(PYDict_IsUsableUsrDict(&s_), 1u);
}

TEST_F(PYDictEdit, RollbackRefusesARecordThatDoesNotHold) {
  ASSERT_EQ(Insert(u"中国", "zhong'guo", 300), PY_DICT_OK);
  ASSERT_EQ(Insert(u"人民", "ren'min", 300), PY_DICT_OK);
  // The record lies inside the image, so spoiling it here acts like damage in a saved file. A good
  // copy is kept, because a refused rollback drops the record and each case has to start from a
  // whole one.
  auto *rec = reinterpret_cast<_PY_DICT_INSERT_RECORD *>(s_.apBlock[PY_BLOCK_LAST_INSERT]);
  const _PY_DICT_INSERT_RECORD good = *rec;
  struct Case {
    const char *name;
    void (*spoil)(_PY_DICT_INSERT_RECORD *);
  } cases[] = {
      {"node out of range", [](_PY_DICT_INSERT_RECORD *r) { r->nNode = 0x7FFFFFFF; }},
      {"node of another phrase", [](_PY_DICT_INSERT_RECORD *r) { r->nNode ^= 1; }},
      {"id names a free slot", [](_PY_DICT_INSERT_RECORD *r) { r->nPhraseId = PY_PHRASE_MAKE(2, 77); }},
      {"id of another length", [](_PY_DICT_INSERT_RECORD *r) { r->nPhraseId = PY_PHRASE_MAKE(5, 0); }},
      {"wrong group", [](_PY_DICT_INSERT_RECORD *r) { r->nPinyinGroup++; }},
      {"predecessor free", [](_PY_DICT_INSERT_RECORD *r) { r->nGroupPrevNow = 500; }},
      {"predecessor out of range", [](_PY_DICT_INSERT_RECORD *r) { r->nRWPrevNow = 0xFFFFFF00; }},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    *rec = good;
    c.spoil(rec);
    std::vector<u64> before = img_.words;
    // Only the record itself may change: it is dropped.
    EXPECT_EQ(PYDict_RollbackInsert(&s_), 0u);
    // The record is allowed to change, so its bytes are put back from the snapshot before the
    // comparison. The offset is the record's distance from the start of the image, and whatever
    // still differs after that would be a change the rollback made elsewhere.
    memcpy(s_.apBlock[PY_BLOCK_LAST_INSERT], reinterpret_cast<u8 *>(before.data()) + (s_.apBlock[PY_BLOCK_LAST_INSERT] - img_.data()),
           sizeof good);
    EXPECT_EQ(before, img_.words);
    EXPECT_EQ(PYDict_GetPhraseTotal(&s_), 2u);
  }
  *rec = good;
  // With the good record restored, the rollback works and removes 人民, the last phrase inserted.
  // This shows that the seven refusals left the lists fit for use.
  EXPECT_EQ(PYDict_RollbackInsert(&s_), 1u);
  EXPECT_EQ(PYDict_GetPhraseTotal(&s_), 1u);
}

TEST_F(PYDictEdit, ClearForgetsTheRecordAndTheMaxima) {
  // The very large weight would stay behind as the maximum if clearing touched only the phrases.
  // Afterwards the maxima are back at their starting values, 100 for weight and 1 for count.
  ASSERT_EQ(Insert(u"中国", "zhong'guo", 1000000), PY_DICT_OK);
  ASSERT_EQ(PYDict_ClearUserData(&s_), 1u);
  EXPECT_EQ(PYDict_RollbackInsert(&s_), 0u);
  EXPECT_EQ(PYDict_GetPhraseTotal(&s_), 0u);
  EXPECT_EQ(*PYDict_Pte_Words(&s_, PY_BLOCK_MAX_WEIGHT), 100u);
  EXPECT_EQ(*PYDict_Pte_Words(&s_, PY_BLOCK_MAX_COUNT), 1u);
  ASSERT_EQ(Insert(u"中国", "zhong'guo", 300), PY_DICT_OK);
  EXPECT_EQ(PYDict_IsUsableUsrDict(&s_), 1u);
}

TEST_F(PYDictEdit, DeletedListsAndFlags) {
  // The list of one-character phrases holds 1 text in a 1 MiB block's
  // smallest class; fill the class of length 14 whose capacity is 1.
  std::u16string fourteen = u"中华人民共和国中华人民共和国";
  const char *p14 = "zhong'hua'ren'min'gong'he'guo'zhong'hua'ren'min'gong'he'guo";
  std::u16string other14 = u"人民共和国中华人民共和国中华";
  const char *o14 = "ren'min'gong'he'guo'zhong'hua'ren'min'gong'he'guo'zhong'hua";
  // The table has three words for each phrase length, and the second is how many texts the list
  // can hold. Length 14 is record 13, so its words start at 39. The assertion makes sure that the
  // list holds one text, which the replacement below depends on.
  u32 *rec = PYDict_Pte_Words(&s_, PY_BLOCK_DELETED_CLASS) + 3 * 13;
  ASSERT_EQ(rec[1], 1u);
  ASSERT_EQ(Insert(fourteen, p14, 300), PY_DICT_OK);
  u32 id = Id(fourteen, p14);
  std::vector<u16> a = Ids(fourteen, p14), b = Ids(other14, o14);
  ASSERT_EQ(PYDict_DeleteByEncodeString(&s_, a.data(), 14), PY_DICT_OK);
  EXPECT_TRUE(s_.apBlock[PY_BLOCK_FLAGS][PYDict_GetPhrasePos(&s_, id)] & PY_PHRASE_FLAG_DELETED);
  EXPECT_EQ(PYDict_IsDeletedPhraseId(&s_, id), 1u);
  // The full list drops its oldest text, and that phrase loses its flag.
  ASSERT_EQ(PYDict_DeleteByEncodeString(&s_, b.data(), 14), PY_DICT_OK);
  EXPECT_EQ(PYDict_IsDeletedPhrase(&s_, a.data(), 14), 0u);
  EXPECT_FALSE(s_.apBlock[PY_BLOCK_FLAGS][PYDict_GetPhrasePos(&s_, id)] & PY_PHRASE_FLAG_DELETED);
  EXPECT_EQ(PYDict_IsDeletedPhrase(&s_, b.data(), 14), 1u);

  // Typing a deleted phrase again brings it back; rollback deletes it again.
  std::vector<u16> zg = Ids(u"中国", "zhong'guo");
  ASSERT_EQ(PYDict_DeleteByEncodeString(&s_, zg.data(), 2), PY_DICT_OK);
  ASSERT_EQ(PYDict_DeleteByEncodeString(&s_, zg.data(), 2), PY_DICT_OK);  // already there
  // The insert does two things, storing the phrase and taking the text off the deleted list, and
  // the rollback must reverse both. Deleting the text twice beforehand makes sure that it was not
  // entered twice, in which case one copy would still be found after the insert.
  ASSERT_EQ(Insert(u"中国", "zhong'guo", 100), PY_DICT_OK);
  EXPECT_EQ(PYDict_IsDeletedPhrase(&s_, zg.data(), 2), 0u);
  ASSERT_EQ(PYDict_RollbackInsert(&s_), 1u);
  EXPECT_EQ(PYDict_IsDeletedPhrase(&s_, zg.data(), 2), 1u);
  // An import does not undelete.
  ASSERT_EQ(Insert(u"中国", "zhong'guo", 100, 0, 1), PY_DICT_OK);
  EXPECT_EQ(PYDict_IsDeletedPhrase(&s_, zg.data(), 2), 1u);
  std::vector<u16> none;
  EXPECT_EQ(PYDict_DeleteByEncodeString(&s_, zg.data(), 0), PY_DICT_ERR_INPUT);
}

TEST_F(PYDictEdit, ContextPairs) {
  // The list holds 4000 pairs, so this fills it exactly. A pair takes two words, the first phrase
  // and then the second, so the second phrase of entry i is at 2 * i + 1.
  for (u32 i = 0; i < 4000; i++) ASSERT_EQ(PYDict_InsertUserContext(&s_, 1, 1000 + i), 1u);
  u32 *pairs = PYDict_Pte_Words(&s_, PY_BLOCK_CONTEXT);
  EXPECT_EQ(*PYDict_Pte_Words(&s_, PY_BLOCK_CONTEXT_COUNT), 4000u);
  u32 at3999 = pairs[2 * 3999 + 1], at100 = pairs[2 * 100 + 1];
  // On a full list a new pair enters at index 3000, not at the end, and the pair that was at index
  // 3999 is dropped. The count stays at 4000.
  ASSERT_EQ(PYDict_InsertUserContext(&s_, 1, 99999), 1u);
  EXPECT_EQ(*PYDict_Pte_Words(&s_, PY_BLOCK_CONTEXT_COUNT), 4000u);
  EXPECT_EQ(pairs[2 * 3000 + 1], 99999u);
  for (u32 i = 0; i < 4000; i++) ASSERT_NE(pairs[2 * i + 1], at3999);
  // A pair that is seen again is moved forward instead of being stored twice: from index 100 to
  // 25, a quarter of its old index. Frequent pairs thus work their way away from the end where
  // pairs are dropped.
  ASSERT_EQ(PYDict_InsertUserContext(&s_, 1, at100), 1u);
  EXPECT_EQ(pairs[2 * 25 + 1], at100);
  EXPECT_EQ(PYDict_InsertUserContext(&s_, PY_PHRASE_ID_NONE, 3), 0u);
  // An empty list takes a new pair at index 0.
  ASSERT_EQ(PYDict_ClearUserData(&s_), 1u);
  ASSERT_EQ(PYDict_InsertUserContext(&s_, 7, 8), 1u);
  EXPECT_EQ(pairs[0], 7u);
  EXPECT_EQ(pairs[1], 8u);
}

TEST_F(PYDictEdit, FullClassEvictsAndImportsFail) {
  Make(SmallestUserBlock());  // classes 14 and above hold one phrase each
  std::u16string a14 = u"中华人民共和国中华人民共和国";
  const char *pa = "zhong'hua'ren'min'gong'he'guo'zhong'hua'ren'min'gong'he'guo";
  std::u16string b14 = u"人民共和国中华人民共和国中华";
  const char *pb = "ren'min'gong'he'guo'zhong'hua'ren'min'gong'he'guo'zhong'hua";
  ASSERT_EQ(Insert(a14, pa, 300), PY_DICT_OK);
  // An import into the full class reports it and stores nothing.
  std::vector<u64> before = img_.words;
  EXPECT_EQ(Insert(b14, pb, 300, 0, 1), PY_DICT_ERR_FULL);
  EXPECT_EQ(before, img_.words);
  // A typed phrase evicts the lowest of its length.
  ASSERT_EQ(Insert(b14, pb, 300), PY_DICT_OK);
  EXPECT_EQ(Id(a14, pa), PY_PHRASE_ID_NONE);
  EXPECT_NE(Id(b14, pb), PY_PHRASE_ID_NONE);
  EXPECT_EQ(PYDict_IsUsableUsrDict(&s_), 1u);
}

// A damaged image may link a free node (phrase id 0) at the end of a list;
// the validator lets it pass. Evicting from that list takes the free node
// and must not count it against a class (a fuzzer found it indexing the
// class records with length 0).
TEST_F(PYDictEdit, EvictingAFreeNodeLinkedIntoAList) {
  ASSERT_EQ(Insert(u"中国", "zhong'guo", 300), PY_DICT_OK);
  std::vector<u16> ids = Ids(u"中国", "zhong'guo");
  // The RW lists are kept by phrase length and first syllable, so the head of a list is at (length
  // - 1) * PY_DICT_RW_GROUPS + rw. For two characters that is one full row further on.
  u16 rw = PYDict_GetRWPinyinGroupIndex(Enc(), ids.data(), 2);
  u32 head = PYDict_Pte_Words(&s_, PY_BLOCK_USER_RW_HEAD)[PY_DICT_RW_GROUPS + rw];
  _PY_DICT_NODE *b = PYDict_Pte_Nodes(&s_, PY_BLOCK_USER_RW_NODE);
  ASSERT_NE(head, PY_DICT_NODE_NONE);
  // With a single phrase stored, the next node is free, and it is linked behind the real one by
  // hand. The list then ends in a node with phrase id 0, which is what eviction will pick as the
  // lowest entry.
  u32 freeNode = head + 1;
  ASSERT_EQ(b[freeNode].nPhraseId, 0u);
  b[head].nNext = freeNode;
  b[freeNode].nNext = PY_DICT_NODE_NONE;
  ASSERT_EQ(PYDict_ValidateImage(img_.data(), img_.size()), 1u);
  // A copy of the class records taken before the eviction. The used counts must all be the same
  // afterwards: taking out a node that stands for no phrase frees no slot.
  std::vector<_PY_DICT_CLASS> classes(PYDict_Pte_Classes(&s_), PYDict_Pte_Classes(&s_) + 32);
  EXPECT_EQ(PYDict_DeleteLast(&s_, 2, 0, rw), 1u);
  EXPECT_EQ(b[head].nNext, PY_DICT_NODE_NONE);  // unlinked
  EXPECT_EQ(PYDict_GetPhraseTotal(&s_), 1u);
  for (u32 c = 0; c < 32; c++) EXPECT_EQ(PYDict_Pte_Classes(&s_)[c].nUsed, classes[c].nUsed) << c;
  EXPECT_NE(Id(u"中国", "zhong'guo"), PY_PHRASE_ID_NONE);
  EXPECT_EQ(PYDict_IsUsableUsrDict(&s_), 1u);
}

TEST_F(PYDictEdit, EvictionRotationBelongsToTheState) {
  // Two states are attached to the same image, each with its own cursor. The value 300 in the
  // second one would change if the cursor lived in the image or in a shared variable.
  _PY_DICT_STATE other;
  memset(&other, 0, sizeof other);
  ASSERT_EQ(PYDict_Initialize(&other, &img_.block), 1u);
  other.nEvictCursor = 300;
  ASSERT_EQ(Insert(u"中国", "zhong'guo", 300), PY_DICT_OK);
  // An empty (length, RW) list makes eviction search the others, moving only
  // this state's index.
  EXPECT_EQ(PYDict_DeleteLast(&s_, 2, 0, 5), 1u);
  // The search stops at the list that held the phrase and remembers its RW index there. The next
  // call finds all lists of the image empty and returns 0 instead of searching on for ever.
  EXPECT_EQ(s_.nEvictCursor, PYDict_GetRWPinyinGroupIndex(Enc(), Ids(u"中国", "zhong'guo").data(), 2));
  EXPECT_EQ(other.nEvictCursor, 300u);
  EXPECT_EQ(PYDict_DeleteLast(&s_, 2, 0, 5), 0u);
}

TEST_F(PYDictEdit, ListLoopsAreCutKeepingEveryPhrase) {
  const Phrase same[] = {{u"中国", "zhong'guo"}, {u"忠国", "zhong'guo"}, {u"中果", "zhong'guo"},
                         {u"钟国", "zhong'guo"}, {u"种果", "zhong'guo"}};
  // Weights run from 490 down to 450, so each phrase is added behind the ones before it, and the
  // five homophones form one list in the order of insertion.
  u32 w = 500;
  for (auto &p : same) ASSERT_EQ(Insert(p.text, p.pinyin, w -= 10), PY_DICT_OK);
  std::vector<u32> list = GroupList(u"中国", "zhong'guo");
  ASSERT_EQ(list.size(), 5u);
  // Close the list onto its second node.
  std::vector<u16> ids = Ids(u"中国", "zhong'guo");
  u16 g = PYDict_GetPinyinGroupIndex(Enc(), ids.data(), 2);
  _PY_DICT_NODE *nodes = PYDict_Pte_Nodes(&s_, PY_BLOCK_USER_GROUP_NODE);
  u32 head = PYDict_Pte_Words(&s_, PY_BLOCK_USER_GROUP_HEAD)[g];
  u32 second = nodes[head].nNext, last = head;
  while (nodes[last].nNext != PY_DICT_NODE_NONE) last = nodes[last].nNext;
  // The last node now leads back to the second, which makes a loop of four nodes with the head
  // outside it. A check that only compares against the head would never notice it.
  nodes[last].nNext = second;
  // The walk visits each phrase once and leaves the list as it was before.
  _PY_DICT_LIST_CURSOR c;
  PYDict_ListBegin(&c, head);
  std::vector<u32> seen;
  // ListNext is given the capacity, the head and the cursor so that it can notice the loop and cut
  // it. The limit of 50 keeps a walk that fails to do so from running on, and turns it into a
  // failed comparison.
  for (u32 k = c.nNode; k != PY_DICT_NODE_NONE && seen.size() < 50; k = PYDict_ListNext(nodes, PYDict_Pte_Head(&s_, PY_HEAD_CAPACITY), head, &c))
    seen.push_back(nodes[k].nPhraseId);
  EXPECT_EQ(seen, list);
  // GroupList follows the raw links, so an equal result means that the faulty link was mended in
  // the image and not merely stepped over by the cursor.
  EXPECT_EQ(GroupList(u"中国", "zhong'guo"), list);
  // Self loop on the head.
  nodes[head].nNext = head;
  // When the head points to itself, the link to the second node is lost, so the other four phrases
  // can no longer be reached through this list. The walk must give the head once and then end.
  PYDict_ListBegin(&c, head);
  seen.clear();
  for (u32 k = c.nNode; k != PY_DICT_NODE_NONE && seen.size() < 50; k = PYDict_ListNext(nodes, PYDict_Pte_Head(&s_, PY_HEAD_CAPACITY), head, &c))
    seen.push_back(nodes[k].nPhraseId);
  EXPECT_EQ(seen, std::vector<u32>{list[0]});
}

// Random insert (all modes), delete, undelete, context pairs and rollback
// against a model; after each step both lists are sorted, hold the same
// phrases as the model, and the image passes the deep check.
TEST_F(PYDictEdit, RandomEditsMatchAModel) {
  // The pool is chosen for collisions: 中, 种 and 钟 share a reading, 中国 and 忠国 do as well, and 长
  // appears with two readings that must be kept as separate phrases. Its small size means that the
  // same phrases come up again and again.
  const Phrase pool[] = {
      {u"中国", "zhong'guo"}, {u"忠国", "zhong'guo"}, {u"中华", "zhong'hua"}, {u"人民", "ren'min"},
      {u"中", "zhong"},       {u"种", "zhong"},       {u"钟", "zhong"},       {u"我", "wo"},
      {u"北京", "bei'jing"},  {u"天安门", "tian'an'men"}, {u"长", "zhang"},    {u"长", "chang"},
      {u"长城", "chang'cheng"}, {u"今天", "jin'tian"}, {u"天气", "tian'qi"},    {u"很好", "hen'hao"},
  };
  const size_t n = sizeof pool / sizeof pool[0];
  struct M {
    bool stored = false;
    u32 weight = 0, count = 0;
    bool deleted = false;
  };
  std::vector<M> model(n);
  std::vector<std::vector<u16>> ids;
  for (auto &p : pool) ids.push_back(Ids(p.text, p.pinyin));
  // A copy of the model from just before the last insert, matching the single level of undo in the
  // image. It is valid only while canRollback is set.
  std::vector<M> undo;
  bool canRollback = false;
  std::mt19937 rng(2024);

  auto check = [&](int step) {
    SCOPED_TRACE(step);
    u32 stored = 0;
    for (size_t i = 0; i < n; i++) {
      u32 id = PYDict_FindPhraseIdByData(&s_, ids[i].data(), (u8)ids[i].size());
      ASSERT_EQ(id != PY_PHRASE_ID_NONE, model[i].stored) << i;
      ASSERT_EQ(PYDict_IsDeletedPhrase(&s_, ids[i].data(), (u8)ids[i].size()), model[i].deleted ? 1u : 0u) << i;
      if (!model[i].stored) continue;
      stored++;
      ASSERT_EQ(Weight(id), model[i].weight) << i;
      ASSERT_EQ(Count(id), model[i].count) << i;
      // The deleted state is held twice, as a text in the deleted list and as a flag on the stored
      // phrase. Both are compared with the model, so they cannot drift apart.
      ASSERT_EQ((s_.apBlock[PY_BLOCK_FLAGS][PYDict_GetPhrasePos(&s_, id)] & PY_PHRASE_FLAG_DELETED) != 0, model[i].deleted);
    }
    ASSERT_EQ(PYDict_GetPhraseTotal(&s_), stored);
    // Every list sorted by weight, largest first; both indexes hold the same set.
    std::multiset<u32> inGroups, inRW;
    // Goes through all groups and not just those of the pool, so a phrase that was filed in the
    // wrong list is found too. The sets allow repeats, so a phrase linked twice makes the size
    // differ from the number stored.
    for (u32 g = 0; g < PY_DICT_PINYIN_GROUPS; g++) {
      std::vector<u32> l = Walk(PY_BLOCK_USER_GROUP_NODE, PYDict_Pte_Words(&s_, PY_BLOCK_USER_GROUP_HEAD)[g]);
      for (size_t k = 0; k < l.size(); k++) {
        inGroups.insert(l[k]);
        if (k) {
          ASSERT_GE(Weight(l[k - 1]), Weight(l[k]));
        }
      }
    }
    for (u32 h = 0; h < 32 * PY_DICT_RW_GROUPS; h++) {
      std::vector<u32> l = Walk(PY_BLOCK_USER_RW_NODE, PYDict_Pte_Words(&s_, PY_BLOCK_USER_RW_HEAD)[h]);
      for (size_t k = 0; k < l.size(); k++) {
        inRW.insert(l[k]);
        if (k) {
          ASSERT_GE(Weight(l[k - 1]), Weight(l[k]));
        }
      }
    }
    ASSERT_EQ(inGroups, inRW);
    ASSERT_EQ(inGroups.size(), stored);
    ASSERT_EQ(PYDict_IsUsableUsrDict(&s_), 1u);
  };

  for (int step = 0; step < 1500; step++) {
    size_t i = rng() % n;
    u8 len = (u8)ids[i].size();
    switch (rng() % 6) {
      case 0:
      case 1:
      case 2: {
        // Weights run from 100 to 1099, and about one insert in four is an import. The draws are
        // made in a fixed order, so a failing step number leads to the same case when the test is
        // run again.
        u32 mode = rng() % 3, w = 100 + rng() % 1000, imp = rng() % 4 == 0;
        undo = model;
        M &m = model[i];
        u32 target = w;
        if (m.stored) {
          // Covers the two cases in which a stored phrase keeps its weight: mode 1 in general, and
          // mode 0 when the new weight is no larger. Otherwise target remains w.
          if (mode == 1 || (mode == 0 && m.weight >= w)) target = m.weight;
          if (mode == 2) {
            // One above the nearest better homophone (else same length) in
            // the Pinyin group list; never lower.
            std::vector<u32> list = GroupList(pool[i].text, pool[i].pinyin);
            u32 self = PYDict_FindPhraseIdByData(&s_, ids[i].data(), len);
            u32 homo = 0, same = 0;
            bool hasHomo = false, hasSame = false;
            for (u32 id : list) {
              // The list runs from the largest weight down, so whatever was noted last before
              // reaching the phrase itself is its nearest better neighbour. With homophones of 900
              // and 700 ahead, the result is 701. Phrases of another length are passed over, since
              // they can share the group.
              if (id == self) break;
              if (PY_PHRASE_LEN(id) != len) continue;
              same = Weight(id);
              hasSame = true;
              if (PYEncode_IsSamePinyinString(Enc(), PYDict_GetPhraseData(&s_, id), len, ids[i].data(), len)) {
                homo = Weight(id);
                hasHomo = true;
              }
            }
            // A homophone is preferred, then any phrase of the same length, and 100 applies when
            // nothing stands ahead. The maximum on the next line keeps a leading phrase at its own
            // weight.
            u32 stepped = hasHomo ? homo + 1 : (hasSame ? same + 1 : 100);
            target = std::max(stepped, m.weight);
          }
        } else if (mode == 2) {
          target = 100;
        }
        ASSERT_EQ(PYDict_InsertByEncodeString(&s_, mode, ids[i].data(), len, w, imp), PY_DICT_OK);
        if (!m.stored) m.count = 0;
        m.stored = true;
        m.weight = target;
        // An import changes the weight but is not typing, so the count and the deleted mark stay
        // as they were.
        if (!imp) {
          m.count++;
          m.deleted = false;
        }
        canRollback = true;
        break;
      }
      case 3:
        ASSERT_EQ(PYDict_DeleteByEncodeString(&s_, ids[i].data(), len), PY_DICT_OK);
        // One text per length class fits only when capacities allow; the
        // 1 MiB image keeps every list below its capacity here.
        model[i].deleted = true;
        // The snapshot in undo does not know about this deletion, so going back to it would
        // wrongly clear the mark. Rollback is therefore not tried again until the next insert.
        canRollback = false;
        break;
      case 4:
        // Context pairs are not part of the model, and canRollback is left alone, so a rollback
        // must still work after pairs have been added in between. The step number makes each pair
        // new.
        ASSERT_EQ(PYDict_InsertUserContext(&s_, PY_PHRASE_MAKE(len, i), PY_PHRASE_MAKE(2, step)), 1u);
        break;
      default:
        if (canRollback) {
          ASSERT_EQ(PYDict_RollbackInsert(&s_), 1u);
          model = undo;
          canRollback = false;
        }
        break;
    }
    check(step);
    // A failed ASSERT inside the lambda returns from the lambda only. Without this line the loop
    // would go on with an image and a model that already disagree.
    if (HasFatalFailure()) return;
  }
}

// ---- The registry's Pinyin specials ------------------------------------------

TEST(PYDictRegistry, BuiltInsBigramAndANewUserDictionary) {
  BaseAndBigram f;
  Image core = SmallCore({{{u"中国", "zhong'guo"}, 500}, {{u"人民", "ren'min"}, 900}, {{u"我", "wo"}, 700}});
  Image user(4u << 20);  // zeroed
  std::vector<u8> regMem(KQDict_GetInstanceSize(0));
  _KQ_DICT_REGISTRY *reg = KQDict_Initialize(regMem.data(), (u32)regMem.size(), 0);
  ASSERT_NE(reg, nullptr);
  // The bigram is listed before the base on purpose of coverage: joining the two must not depend
  // on the base coming first. The bigram keeps its own entry in the registry, but its blocks
  // appear in the state of the base.
  const _KQ_DICT_BLOCK list[] = {{KQ_DICT_ID_PY_CORE, 0, core.block},
                                 {KQ_DICT_ID_PY_BIGRAM, 0, f.bigram.block},
                                 {KQ_DICT_ID_PY_BASE, 0, f.base.block},
                                 {KQ_DICT_ID_PY_USER, 0, user.block}};
  ASSERT_EQ(KQDict_AddDict(reg, list, 4), 1u);
  ASSERT_EQ(KQDict_GetDictTotal(reg), 4);
  EXPECT_EQ(KQDict_GetDictItemType(reg, 1), KQ_DICT_ID_PY_BIGRAM);
  auto *base = static_cast<_PY_DICT_STATE *>(KQDict_FindDictInfoPtr(reg, KQ_DICT_ID_PY_BASE)->pState);
  EXPECT_EQ(base->pHead, f.base.data());
  for (u32 id : {9u, 11u, 14u, 15u, 16u}) EXPECT_NE(base->apBlock[id], nullptr) << id;
  auto *u = static_cast<_PY_DICT_STATE *>(KQDict_FindDictInfoPtr(reg, KQ_DICT_ID_PY_USER)->pState);
  ASSERT_EQ(PYDict_IsValidDict(u), 1u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(u->pHead + PY_HEAD_NAME)), u"用户词库");
  // The user block was all zeros and so not a valid image. It has been built anew and seeded from
  // the core image, whose 3 phrases get the weights 300, 200 and 100, with 人民 first because its
  // frequency of 900 is the highest.
  EXPECT_EQ(PYDict_GetPhraseTotal(u), 3u);
  std::vector<u16> rm = Ids(u"人民", "ren'min");
  u32 id = PYDict_FindPhraseIdByData(u, rm.data(), 2);
  ASSERT_NE(id, PY_PHRASE_ID_NONE);
  EXPECT_EQ(PYDict_Pte_Words(u, PY_BLOCK_WEIGHT)[PYDict_GetPhrasePos(u, id)], 300u);
  EXPECT_EQ(PYDict_IsUsableUsrDict(u), 1u);

  // Without a core image the invalid user block is dropped, untouched.
  Image user2(4u << 20);
  std::vector<u8> regMem2(KQDict_GetInstanceSize(0));
  _KQ_DICT_REGISTRY *reg2 = KQDict_Initialize(regMem2.data(), (u32)regMem2.size(), 0);
  // AddDict still succeeds here and leaves the user item out, so a caller has to look at the total
  // to learn that one is missing. The check for all zeros shows that no half-built image was left
  // in the caller's memory.
  const _KQ_DICT_BLOCK noCore[] = {{KQ_DICT_ID_PY_BASE, 0, f.base.block}, {KQ_DICT_ID_PY_USER, 0, user2.block}};
  ASSERT_EQ(KQDict_AddDict(reg2, noCore, 2), 1u);
  EXPECT_EQ(KQDict_GetDictTotal(reg2), 1);
  EXPECT_EQ(std::count(user2.words.begin(), user2.words.end(), 0u), (long)user2.words.size());

  // A bigram image registered as a category dictionary after the base left
  // is its own image, with no other item's blocks.
  KQDict_DelDict(reg, KQ_DICT_ID_PY_BASE);
  const _KQ_DICT_BLOCK asCategory = {KQ_DICT_ID_CATEGORY, 0, f.bigram.block};
  ASSERT_EQ(KQDict_AddDict(reg, &asCategory, 1), 1u);
  _KQ_DICT_ITEM *cat = KQDict_FindDictInfoPtr(reg, KQ_DICT_ID_CATEGORY);
  ASSERT_NE(cat, nullptr);
  auto *cs = static_cast<_PY_DICT_STATE *>(cat->pState);
  // The state is keyed by the id it was registered under, yet its contents come from the image
  // itself. Cost and text must be null, as the image has no such blocks and the pointers must not
  // be left over from the base.
  EXPECT_EQ(cs->pHead, f.bigram.data());
  EXPECT_EQ(cs->apBlock[PY_BLOCK_COST], nullptr);
  EXPECT_EQ(cs->apBlock[PY_BLOCK_TEXT], nullptr);
}

// ---- The strict validator ------------------------------------------------------------

// Offset of a block inside an image, by id.
u32 BlockAt(const u8 *img, u32 id) {
  // Offsets in the section table count from the body, whose start is in the header, so both are
  // added. The result 0 for a missing id is also the address of the header, so ask only for blocks
  // that the image has.
  u32 n = PYDict_Pte_U32(img, PY_HEAD_SECTIONS), body = PYDict_Pte_U32(img, PY_HEAD_BODY);
  for (u32 i = 0; i < n; i++) {
    if (PYDict_Pte_U32(img, PY_DICT_HEAD_SIZE + 12 * i) == id) return body + PYDict_Pte_U32(img, PY_DICT_HEAD_SIZE + 12 * i + 4);
  }
  return 0;
}
// Gives the offset of the table entry itself, not of the block. The cases below add 4 to reach the
// block's offset and 8 to reach its size, or write at the entry to change the id.
u32 SectionAt(const u8 *img, u32 id) {
  u32 n = PYDict_Pte_U32(img, PY_HEAD_SECTIONS);
  for (u32 i = 0; i < n; i++) {
    if (PYDict_Pte_U32(img, PY_DICT_HEAD_SIZE + 12 * i) == id) return PY_DICT_HEAD_SIZE + 12 * i;
  }
  return 0;
}

TEST(PYDictValidate, EveryStructuralFaultIsRefused) {
  // A small category image with two phrases, and a user image with two.
  Image cat = Built(KQ_DICT_ID_CATEGORY, Info({1, 2}));
  {
    State s;
    PYDict_Initialize(s.get(), &cat.block);
    std::u16string a = u"中国", ap = A("zhong'guo"), b = u"我", bp = A("wo");
    PYDict_Append(s.get(), W(a), 2, W(ap), (u16)ap.size(), 1, 0, 0);
    PYDict_Append(s.get(), W(b), 1, W(bp), (u16)bp.size(), 1, 0, 0);
  }
  Image user(1u << 20);
  _KQ_DICT_USER_INFO ui{0, 20261219, {}, {}};
  ASSERT_EQ(PYDict_UserBuild(&user.block, &ui, nullptr, 1), 1u);
  {
    State s;
    PYDict_Initialize(s.get(), &user.block);
    std::vector<u16> zg = Ids(u"中国", "zhong'guo"), wo = Ids(u"我", "wo");
    PYDict_InsertByEncodeString(s.get(), 0, zg.data(), 2, 300, 0);
    PYDict_InsertByEncodeString(s.get(), 0, wo.data(), 1, 300, 0);
  }
  using Spoil = void (*)(u8 *img);
  struct Case {
    const char *name;
    bool onUser;
    // Each function breaks one rule. "User nodes disagree" changes the phrase id in one of the two
    // node arrays, while "user node names no class" writes the same bad id to both, so that the
    // arrays still agree and the class check has to catch it.
    Spoil spoil;
  } cases[] = {
      {"bad magic", false, [](u8 *p) { p[0] ^= 1; }},
      {"version 2", false, [](u8 *p) { PYDict_Pte_SetU32(p, PY_HEAD_VERSION, 2); }},
      {"unknown dict id", false, [](u8 *p) { PYDict_Pte_SetU32(p, PY_HEAD_DICT_ID, 0x9000001); }},
      {"section table elsewhere", false, [](u8 *p) { PYDict_Pte_SetU32(p, PY_HEAD_TABLE, 224); }},
      {"too many sections", false, [](u8 *p) { PYDict_Pte_SetU32(p, PY_HEAD_SECTIONS, 0x10000000); }},
      {"no classes", false, [](u8 *p) { PYDict_Pte_SetU32(p, PY_HEAD_CLASSES, 0); }},
      {"used beyond capacity", false, [](u8 *p) { PYDict_Pte_SetU32(p, PY_HEAD_USED, 99); }},
      {"block past the end", false, [](u8 *p) { PYDict_Pte_SetU32(p, SectionAt(p, 19) + 4, 0x7FFFFFF0); }},
      {"block size past the end", false, [](u8 *p) { PYDict_Pte_SetU32(p, SectionAt(p, 1) + 8, 0xFFFFFFF0); }},
      {"misaligned block", false, [](u8 *p) { PYDict_Pte_SetU32(p, SectionAt(p, 5) + 4, PYDict_Pte_U32(p, SectionAt(p, 5) + 4) + 2); }},
      {"required block missing", false, [](u8 *p) { PYDict_Pte_SetU32(p, SectionAt(p, 5), 31); }},
      {"block too small", false, [](u8 *p) { PYDict_Pte_SetU32(p, SectionAt(p, 4) + 8, 100); }},
      {"duplicate section", false, [](u8 *p) { PYDict_Pte_SetU32(p, SectionAt(p, 27), 4); }},
      {"class record off", false, [](u8 *p) { PYDict_Pte_SetU32(p, BlockAt(p, 2) + 16 + 8, 5); }},
      {"class used beyond capacity", false, [](u8 *p) { PYDict_Pte_SetU32(p, BlockAt(p, 2), 9); }},
      {"group starts not monotone", false, [](u8 *p) { PYDict_Pte_SetU32(p, BlockAt(p, 4) + 4 * 5, 2); }},
      {"phrase id of no class", false, [](u8 *p) { PYDict_Pte_SetU32(p, BlockAt(p, 5), PY_PHRASE_MAKE(40, 0)); }},
      {"phrase id of a free slot", false, [](u8 *p) { PYDict_Pte_SetU32(p, BlockAt(p, 5) + 4, PY_PHRASE_MAKE(2, 1)); }},
      {"user class count", true, [](u8 *p) { PYDict_Pte_SetU32(p, PY_HEAD_CLASSES, 31); }},
      {"user group head out of range", true, [](u8 *p) { PYDict_Pte_SetU32(p, BlockAt(p, 20) + 4 * 9, 0x00FFFFFF); }},
      {"user RW head out of range", true, [](u8 *p) { PYDict_Pte_SetU32(p, BlockAt(p, 32) + 4 * 9, 1u << 30); }},
      {"user link out of range", true, [](u8 *p) { PYDict_Pte_SetU32(p, BlockAt(p, 21) + 4, 0x7FFFFFFF); }},
      {"user nodes disagree", true, [](u8 *p) { PYDict_Pte_SetU32(p, BlockAt(p, 33), PY_PHRASE_MAKE(1, 0)); }},
      {"user node names no class", true, [](u8 *p) { PYDict_Pte_SetU32(p, BlockAt(p, 21) + 8, PY_PHRASE_MAKE(33, 0)); PYDict_Pte_SetU32(p, BlockAt(p, 33) + 8, PY_PHRASE_MAKE(33, 0)); }},
      {"deleted list overflows", true, [](u8 *p) { PYDict_Pte_SetU32(p, BlockAt(p, 37) + 8, 1000); }},
      {"deleted lists not tiled", true, [](u8 *p) { PYDict_Pte_SetU32(p, BlockAt(p, 37) + 12, 7); }},
      {"context count", true, [](u8 *p) { PYDict_Pte_SetU32(p, BlockAt(p, 44), 4001); }},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    Image &src = c.onUser ? user : cat;
    // Each case works on a fresh copy that is first shown to be valid, so the refusal can come
    // only from the one change. Initialising must then refuse it as well and leave the header
    // pointer null, with no part of the image attached.
    std::vector<u64> copy = src.words;
    u8 *p = reinterpret_cast<u8 *>(copy.data());
    ASSERT_EQ(PYDict_ValidateImage(p, src.size()), 1u);
    c.spoil(p);
    EXPECT_EQ(PYDict_ValidateImage(p, src.size()), 0u);
    State s;
    _KQ_BLOCK b = {p, src.size()};
    EXPECT_EQ(PYDict_Initialize(s.get(), &b), 0u);
    EXPECT_EQ(s->pHead, nullptr);  // nothing attached
  }
  // A truncated image.
  EXPECT_EQ(PYDict_ValidateImage(cat.data(), cat.size() - 4), 0u);
  EXPECT_EQ(PYDict_ValidateImage(cat.data(), 100), 0u);
  // A section of an id the kind does not use may point anywhere.
  std::vector<u64> copy = cat.words;
  u8 *p = reinterpret_cast<u8 *>(copy.data());
  PYDict_Pte_SetU32(p, SectionAt(p, 27), 31);
  PYDict_Pte_SetU32(p, SectionAt(p, 31) + 4, 0xFFFFFF00);
  EXPECT_EQ(PYDict_ValidateImage(p, cat.size()), 0u);  // 27 is now missing
}

}  // namespace
