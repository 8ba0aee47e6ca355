// Stroke dictionaries: sizes and layout, building and the one-pass writer,
// seeding, learning with eviction, the input cache, deleted lists, corrupt
// blocks one field at a time, a random edit sequence against a model, the
// registry entries and the dictionary the build writes.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "BHDict.h"
#include "BHDictFixture.h"
#include "BHDictInt.h"
#include "KQBlockView.h"
#include "KQDict.h"
#include "KQStrokeDictWriter.h"

namespace {

using kq_test::BHBlock;
using kq_test::BHBrokenInvariant;
using kq_test::BHPhrase;
using kq_test::BHState;
using kq_test::BHSystemDict;
using kq_test::BHUserDict;
using kq_test::HanIds;

constexpr u32 k64K = 65536;

// The plain unit formula, which ignores the padding of two sections.
u32 PlainUnits(u32 size) { return (size - BH_DICT_USER_FIXED) / BH_DICT_USER_UNIT; }

// Passes the length as u8, so texts here stay below 256 units. Without a group argument the phrase
// goes in as every-group learning, which the tests below treat apart from a numbered group: a new
// phrase then gets no median weight.
u32 Learn(BHBlock &b, const std::u16string &text, u16 group = BH_DICT_GROUP_EVERY) {
  std::vector<u16> ids = HanIds(text);
  return BHDict_Insert(&b.dict, ids.data(), (u8)ids.size(), group);
}

// The slot of a text in its class, or -1; and how many slots hold it.
int SlotOf(BHBlock &b, const std::u16string &text, int *pCopies = nullptr) {
  // The text must not be empty: its length less one picks the class, and zero would wrap round.
  std::vector<u16> ids = HanIds(text);
  const u32 L = (u32)ids.size();
  int slot = -1, copies = 0;
  // Walks the whole capacity rather than the used count, because eviction can leave a free slot
  // below an occupied one. A free slot yields no text and is passed over. The scan goes on after
  // the first hit so that a phrase stored twice shows up in the copy count.
  for (u32 s = 0; s < b.dict.pClass[L - 1].nCapacity; s++) {
    const u16 *p = BHDict_GetPhraseData(&b.dict, L << 24 | s);
    if (p && std::equal(ids.begin(), ids.end(), p)) {
      if (slot < 0) slot = (int)s;
      copies++;
    }
  }
  if (pCopies) *pCopies = copies;
  return slot;
}

// An id carries the phrase length in its top byte and the slot below it, so slot 3 of the
// two-character class is 0x02000003. Zero can stand for "not found" because a real phrase has a
// length of at least 1.
u32 IdOf(BHBlock &b, const std::u16string &text) {
  const int s = SlotOf(b, text);
  return s < 0 ? 0 : (u32)text.size() << 24 | (u32)s;
}

u32 WeightOf(BHBlock &b, const std::u16string &text) {
  return BHDict_GetPhraseWeight(&b.dict, IdOf(b, text));
}

// Returns a copy, not the pointer into the block, so a list taken before a learn can still be
// compared after entries have moved.
std::vector<u32> Group(BHBlock &b, u16 g) {
  u32 n;
  const u32 *e = BHDict_GetGroupEntries(&b.dict, g, &n);
  return std::vector<u32>(e, e + n);
}

// The length needed to read the text comes from the id's top byte. An id whose slot holds no text
// gives an empty string.
std::u16string TextOf(BHBlock &b, u32 id) {
  const u16 *p = BHDict_GetPhraseData(&b.dict, id);
  return p ? kq_test::HanText(p, id >> 24) : u"";
}

// Characters whose strokes begin 2 5 (group 27), and others.
const std::u16string kMouth = u"口日目田由甲申电中国四回因困园";

// Gives 15 characters of group 27 at weights 1000, 990 and so on down to 860, seven other
// characters at 500, and one phrase each of two and three characters. That makes 22 single
// characters in three classes, numbers that the seeding, corruption and registry tests rely on.
std::vector<BHPhrase> MouthPhrases() {
  std::vector<BHPhrase> p;
  for (size_t i = 0; i < kMouth.size(); i++) p.push_back({kMouth.substr(i, 1), (u32)(1000 - 10 * i)});
  for (const char16_t *t : {u"人", u"一", u"大", u"天", u"出", u"二", u"十"}) p.push_back({t, 500});
  p.push_back({u"中国", 900});
  p.push_back({u"中国人", 800});
  return p;
}

// ---- Sizes and layout -------------------------------------------------------

TEST(BHDict, UserUnitsAndCapacities) {
  // The sizes sit on both sides of each boundary. A unit counts when its padded sections fit, so
  // three units without the 10 padding bytes yield 2, while four units need no padding and yield 4
  // at once.
  struct {
    const char *name;
    u32 size, units;
  } const cases[] = {
      {"64 KiB", k64K, 15},
      {"the fixed part alone", BH_DICT_USER_FIXED, 0},
      {"one unit short of a byte", BH_DICT_USER_FIXED + BH_DICT_USER_UNIT - 1, 0},
      {"one unit exactly, padded 6 bytes over", BH_DICT_USER_FIXED + BH_DICT_USER_UNIT, 0},
      {"three units exactly, padded 10 bytes over", BH_DICT_USER_FIXED + 3 * BH_DICT_USER_UNIT, 2},
      {"three units and the padding", BH_DICT_USER_FIXED + 3 * BH_DICT_USER_UNIT + 10, 3},
      {"four units exactly (no padding)", BH_DICT_USER_FIXED + 4 * BH_DICT_USER_UNIT, 4},
      {"below the fixed part", BH_DICT_USER_FIXED - 1, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BHDict_GetUserUnits(c.size), c.units);
  }
  // The plain formula overran: three units' sections need 10 bytes more.
  u32 sizes[BH_DICT_USER_SECTIONS + 1];
  // The two formulas are set side by side: the plain one accepts three units at this size, while
  // the laid-out sections end 10 bytes later.
  EXPECT_EQ(PlainUnits(BH_DICT_USER_FIXED + 3 * BH_DICT_USER_UNIT), 3u);
  EXPECT_EQ(BHDict_Pte_UserLayout(3, sizes), BH_DICT_USER_FIXED + 3ull * BH_DICT_USER_UNIT + 10);

  auto u = BHUserDict(k64K);
  ASSERT_EQ(u->Check(), KQ_BLOCK_OK);
  const _BH_DICT &d = u->dict;
  // With 15 units the entry limit is 15 x 100 = 1500, and the first class, whose ratio is 30, gets
  // 15 x 30 = 450 slots. The ratios of the 16 classes add up to 100, so slots and entries come to
  // the same total.
  EXPECT_EQ(d.pHeader->nEntryLimit, 1500u);
  EXPECT_EQ(d.pClass[0].nCapacity, 450u);
  u32 phrases = 0;
  for (u32 L = 1; L <= 16; L++) {
    EXPECT_EQ(d.pClass[L - 1].nCapacity, nPhraseRatio[L - 1] * 15u) << L;
    phrases += d.pClass[L - 1].nCapacity;
    // The deleted lists depend on the ratio alone and not on the number of units: a ratio of 30
    // gives 150 places in a block of any size.
    EXPECT_EQ(d.pDeleted[L - 1].nCapacity, 5u * nPhraseRatio[L - 1]) << L;
  }
  EXPECT_EQ(phrases, 1500u);
  // The last list must end exactly at the end of the pool, its 16 units per phrase included; this
  // ties the pool constant to the ratios.
  EXPECT_EQ(d.pDeleted[15].nPoolAt + 16 * d.pDeleted[15].nCapacity, BH_DICT_DELETED_POOL);
}

TEST(BHDict, EveryUserSizeKeepsItsSectionsInside) {
  // Room for one unit more than the largest size tried, plus 128 bytes, so the 64 guard bytes
  // behind the block stay inside the buffer. Words of 64 bits give the alignment the builder asks
  // for.
  std::vector<u64> words((BH_DICT_USER_FIXED + 21 * BH_DICT_USER_UNIT) / 8 + 16);
  u8 *p = reinterpret_cast<u8 *>(words.data());
  // Goes up byte by byte, so sizes that are no multiple of 4 or 8 are tried as well. The buffer is
  // not cleared in between, so each build formats over what the last one left.
  for (u32 size = BH_DICT_USER_FIXED; size <= BH_DICT_USER_FIXED + 20 * BH_DICT_USER_UNIT; size++) {
    std::memset(p + size, kq_test::kBHPoison, 64);
    _KQ_BLOCK b = {p, size};
    ASSERT_EQ(BHDict_UserBuild(&b, nullptr, nullptr), 1u) << size;
    ASSERT_EQ(BHDict_CheckBlock(&b), KQ_BLOCK_OK) << size;
    for (u32 i = 0; i < 64; i++)
      ASSERT_EQ(p[size + i], kq_test::kBHPoison) << "written past a block of " << size;
    // The last section ends inside the block.
    const u32 *h = reinterpret_cast<const u32 *>(p);
    // The section table starts at byte 64 with 12 bytes a record: type, offset, length. Record 10
    // is the last of the eleven. Offsets count from the data area, whose start is the header's
    // fifth word, so all three numbers are added to find the end.
    const u32 *last = reinterpret_cast<const u32 *>(p + 64 + 12 * 10);
    ASSERT_LE((u64)h[4] + last[1] + last[2], size);
  }
}

TEST(BHDict, UserBuildWritesTheHeaderAndRefusesWhatItCannotFormat) {
  auto u = BHUserDict(k64K);
  struct {
    u32 at, value;
  } const header[] = {
      {0, BH_DICT_MAGIC}, {4, k64K}, {8, 11}, {12, 64}, {16, 196}, {32, KQ_DICT_ID_BH_USER}, {36, 1}, {44, 0},
      {48, 1500},         {52, 16},  {56, 0}, {60, 0}};
  // The data area starts at 196 because the table of 11 records of 12 bytes follows the 64-byte
  // header: 64 + 132 = 196.
  for (const auto &f : header) EXPECT_EQ(u->Word(f.at), f.value) << "word at " << f.at;
  // Checks the magic as bytes, which pins the byte order in memory and not just the value of the
  // word.
  EXPECT_EQ(std::memcmp(u->data(), "B\0H\0", 4), 0);
  for (u32 i = 0; i < 11; i++) EXPECT_EQ(u->Word(64 + 12 * i), i + 1) << "section types ascending";
  EXPECT_EQ(u->Word(64 + 12 * 10 + 8), 3240u);
  EXPECT_EQ(u->Word(64 + 12 * 9 + 8), 6000u);
  EXPECT_EQ(u->dict.pText[0], BH_DICT_FREE) << "text slots start free";
  EXPECT_TRUE(u->GuardIntact());

  struct {
    const char *name;
    u32 size;
    size_t misalign;
  } const refused[] = {{"below the fixed part", BH_DICT_USER_FIXED - 1, 0},
                       {"of unknown length", KQ_BLOCK_SIZE_UNKNOWN, 0},
                       {"misaligned", k64K, 2}};
  // Filled with ones so that any write shows. The eight spare words leave room for the block that
  // starts two bytes in, whose first bytes still fall in the first word checked below.
  std::vector<u64> words(k64K / 8 + 8, ~0ull);
  for (const auto &r : refused) {
    SCOPED_TRACE(r.name);
    _KQ_BLOCK b = {reinterpret_cast<u8 *>(words.data()) + r.misalign, r.size};
    EXPECT_EQ(BHDict_UserBuild(&b, nullptr, nullptr), 0u);
    EXPECT_EQ(words[0], ~0ull) << "a refused block is not written";
  }
  // A source that does not open: nothing written.
  std::vector<u64> junk(64, 0x1234);
  _KQ_BLOCK source = {reinterpret_cast<u8 *>(junk.data()), 512};
  _KQ_BLOCK b = {reinterpret_cast<u8 *>(words.data()), k64K};
  EXPECT_EQ(BHDict_UserBuild(&b, nullptr, &source), 0u);
  EXPECT_EQ(words[0], ~0ull);
}

TEST(BHDict, SystemBuildAndGetSize) {
  // The first value is the number of classes and the next ones are their phrase counts: two
  // classes with 3 single characters and 5 pairs. The text is then 3 x 1 + 5 x 2 = 13 units, and
  // the 5 pairs are the phrases that get a mask.
  _BH_DICT_BUILD_INFO info{};
  info.aInfo[0] = 2;
  info.aInfo[1] = 3;
  info.aInfo[2] = 5;
  info.aInfo[BH_BUILD_ENTRIES] = 9;
  info.aInfo[BH_BUILD_PHRASES2] = 5;
  info.aInfo[BH_BUILD_THRESHOLD] = 77;
  // 136 + text align8(2 x 13) + 16 x 2 + 3124 + 4 x (8 + 9) + align8(25 x 5)
  EXPECT_EQ(BHDict_GetSize(KQ_DICT_ID_BH_SYSTEM, &info), 136u + 32 + 32 + 3124 + 68 + 128);
  EXPECT_EQ(BHDict_GetSize(KQ_DICT_ID_BH_USER, &info), 0u);
  // With no classes only the header and table (136), the group starts (3124) and four entries of 4
  // bytes remain.
  _BH_DICT_BUILD_INFO none{};
  none.aInfo[BH_BUILD_ENTRIES] = 4;
  EXPECT_EQ(BHDict_GetSize(KQ_DICT_ID_BH_SYSTEM, &none), 3260u + 16);
  _BH_DICT_BUILD_INFO bad = info;
  // The second class still says 5 phrases, so 4 phrases of two or more characters cannot be right.
  // The size function answers 0 rather than choosing one of the counts.
  bad.aInfo[BH_BUILD_PHRASES2] = 4;
  EXPECT_EQ(BHDict_GetSize(KQ_DICT_ID_BH_SYSTEM, &bad), 0u) << "a record whose counts disagree";
  bad = info;
  bad.aInfo[0] = 66;
  EXPECT_EQ(BHDict_GetSize(KQ_DICT_ID_BH_SYSTEM, &bad), 0u);

  BHBlock s(BHDict_GetSize(KQ_DICT_ID_BH_SYSTEM, &info));
  _KQ_BLOCK b = s.Block();
  EXPECT_EQ(BHDict_Build(KQ_DICT_ID_BH_USER, &info, &b), 0u);
  // One byte less than the computed size must be refused, which shows that the size is exact and
  // not generous.
  _KQ_BLOCK small = {s.data(), s.size - 1};
  EXPECT_EQ(BHDict_Build(KQ_DICT_ID_BH_SYSTEM, &info, &small), 0u);
  ASSERT_EQ(BHDict_Build(KQ_DICT_ID_BH_SYSTEM, &info, &b), 1u);
  ASSERT_EQ(s.Check(), KQ_BLOCK_OK);
  ASSERT_TRUE(s.Open());
  EXPECT_FALSE(BHDict_IsUser(&s.dict));
  EXPECT_EQ(s.Word(8), 6u);
  EXPECT_EQ(s.Word(16), 136u);
  // A system block has six sections, and the sixth has type 9. Position and type therefore part
  // ways, which is why the corruption test finds system sections by index and user sections by
  // type.
  const u32 types[] = {1, 2, 3, 4, 5, 9};
  for (u32 i = 0; i < 6; i++) EXPECT_EQ(s.Word(64 + 12 * i), types[i]);
  EXPECT_EQ(BHDict_GetThreshold(&s.dict), 77u);
  // The second class starts after the three single characters: unit 3 in the text, since each
  // takes one unit, and index 3 in the arrays that run across all classes.
  EXPECT_EQ(s.dict.pClass[1].nTextAt, 3u);
  EXPECT_EQ(s.dict.pClass[1].nIndexAt, 3u);
  EXPECT_TRUE(s.GuardIntact());
}

// ---- Building ----------------------------------------------------------------

TEST(BHDict, AppendFilesUnderEveryGroupAtTheEndAndChecksFirst) {
  auto s = BHSystemDict(MouthPhrases(), 600);
  ASSERT_EQ(BHBrokenInvariant(*s), "");
  // 出 has two sequences starting 5 2 and 2 5: groups 15 and 27.
  const u32 out = IdOf(*s, u"出");
  ASSERT_NE(out, 0u);
  // Counts exactly one, so a phrase filed twice under the same group fails as well as a missing
  // one.
  auto in = [&](u16 g) {
    auto e = Group(*s, g);
    return std::count(e.begin(), e.end(), out) == 1;
  };
  // A group number is the first stroke plus five times the second: 5 + 5 x 2 = 15 and 2 + 5 x 5 =
  // 27.
  EXPECT_TRUE(in(15));
  EXPECT_TRUE(in(27));
  // Group 27 holds the "2 5" characters heaviest first, 出 last.
  auto g27 = Group(*s, 27);
  ASSERT_GE(g27.size(), kMouth.size() + 1);
  EXPECT_EQ(TextOf(*s, g27[0]), u"口");
  // 出 weighs 500 and the lightest of the other characters in the group 860, so it must come last.
  EXPECT_EQ(g27.back(), out);
  EXPECT_EQ(s->dict.pHeader->nHighest, 1000u);
  // Masks are kept for phrases of two characters and up; a single character has none and gives
  // null.
  EXPECT_NE(BHDict_GetPhraseMask(&s->dict, IdOf(*s, u"中国")), nullptr);
  EXPECT_EQ(BHDict_GetPhraseMask(&s->dict, IdOf(*s, u"中")), nullptr);

  // Full: every class and the entries are at their capacity.
  std::vector<u16> ids = HanIds(u"人");
  const std::vector<u8> before = s->Bytes();
  EXPECT_EQ(BHDict_Append(&s->dict, BHState(), ids.data(), 1, 1, 0), BH_DICT_FULL);
  struct {
    const char *name;
    std::vector<u16> ids;
    u16 group;
  } const bad[] = {{"empty", {}, 0},
                   {"longer than the classes", HanIds(u"中国人民"), 0},
                   {"an unknown Han id", {HanIds(u"中")[0], 0xFFFE}, 0},
                   {"a group above 780", HanIds(u"人"), 781}};
  // The dictionary is already full at this point. Getting a bad-input result and not the full one
  // shows that the input is checked before the capacity.
  for (const auto &c : bad) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BHDict_Append(&s->dict, BHState(), c.ids.data(), (u8)c.ids.size(), 1, c.group),
              BH_DICT_BAD_INPUT);
  }
  EXPECT_EQ(s->Bytes(), before) << "nothing is written by a refused append";
  const u16 x[] = {u'x'};
  EXPECT_EQ(BHDict_AppendByUnicode(&s->dict, BHState(), x, 1, 1, 0), BH_DICT_BAD_INPUT);
}

// The one-pass writer makes the same bytes as appending phrase by phrase.
TEST(BHDict, TheOnePassWriterEqualsAppending) {
  std::mt19937 rng(51);
  const _BH_ENCODE_DATA *t = BHState()->pData;
  std::vector<KQStrokePhrase> list;
  std::set<std::vector<u16>> seen;
  // Single characters come first, their ids taken in steps of 7 so that they spread over the
  // table. The product is wrapped to stay a valid Han id.
  for (u16 h = 0; h < 2500; h++) list.push_back({{(u16)(h * 7 % t->nHanTotal)}, (u32)(rng() % 5000 + 1)});
  // Fills up to 6000 with phrases of two to four characters. The set keeps out repeats among
  // these, since the random draw can give the same text twice.
  while (list.size() < 6000) {
    std::vector<u16> ids(2 + rng() % 3);
    for (u16 &h : ids) h = (u16)(rng() % t->nHanTotal);
    if (seen.insert(ids).second) list.push_back({ids, (u32)(rng() % 5000 + 1)});
  }
  // Both ways of building take this same heaviest-first list. The stable sort keeps equal weights
  // in the order they were made, so the list is fully determined by the seed.
  std::stable_sort(list.begin(), list.end(),
                   [](const KQStrokePhrase &a, const KQStrokePhrase &b) { return a.nWeight > b.nWeight; });
  KQStrokeDictWriter writer;
  KQStrokeImage fast;
  ASSERT_TRUE(writer.write(list, 1234, &fast)) << writer.error();

  // The build record comes from the finished write and sizes the second block, so both
  // dictionaries have the same capacities. It has to be read after the write.
  _BH_DICT_BUILD_INFO info = writer.info();
  BHBlock slow(BHDict_GetSize(KQ_DICT_ID_BH_SYSTEM, &info));
  _KQ_BLOCK b = slow.Block();
  ASSERT_EQ(BHDict_Build(KQ_DICT_ID_BH_SYSTEM, &info, &b), 1u);
  ASSERT_TRUE(slow.Open());
  u32 appended = 0;
  for (const KQStrokePhrase &p : list)
    appended += BHDict_Append(&slow.dict, BHState(), p.aHanIds.data(), (u8)p.aHanIds.size(), p.nWeight, 0) ==
                BH_DICT_OK;
  // The writer may leave phrases out. Appending must refuse just as many, or the two would not
  // agree on what can be stored.
  EXPECT_EQ(appended, list.size() - writer.skipped());
  ASSERT_EQ(fast.stBlock.nSize, slow.size);
  // Compares the whole block, so padding and header have to match too, not only the phrases.
  EXPECT_EQ(std::memcmp(fast.stBlock.pAddress, slow.data(), slow.size), 0);
  EXPECT_EQ(BHBrokenInvariant(slow), "");
}

// ---- Seeding ------------------------------------------------------------------

TEST(BHDict, SeedingTakesTheHeaviestCharactersOnce) {
  auto s = BHSystemDict(MouthPhrases());
  const u32 seeds = 12;
  auto u = BHUserDict(k64K, s.get(), seeds);
  ASSERT_EQ(BHBrokenInvariant(*u), "");
  const _BH_DICT &d = u->dict;
  // The source has 22 single characters, so asking for 12 cuts the list short. Twelve seeds give
  // 36 for the heaviest and 33 for the next; the threshold is the weight at k = 9, which is 3 x
  // (12 - 9) = 9.
  EXPECT_EQ(d.pClass[0].nUsed, seeds);
  // The heaviest first at 3s, then 3 (s - k); the threshold at k = 3s / 4.
  EXPECT_EQ(WeightOf(*u, u"口"), 3 * seeds);
  EXPECT_EQ(WeightOf(*u, u"日"), 3 * (seeds - 1));
  EXPECT_EQ(d.pHeader->nThreshold, 3 * (seeds - 3 * seeds / 4));
  EXPECT_EQ(d.pHeader->nHighest, 3 * seeds);

  // 出 is filed under two of the source's groups: it is seeded once.
  auto all = BHUserDict(k64K, s.get(), 100);
  int copies = 0;
  EXPECT_GE(SlotOf(*all, u"出", &copies), 0);
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(all->dict.pClass[0].nUsed, (u32)kMouth.size() + 7);
  EXPECT_EQ(BHBrokenInvariant(*all), "");
}

// ---- Learning -------------------------------------------------------------------

struct Seeded {
  // Declared before the user block because members are initialised in this order and the seeding
  // reads the system block.
  std::unique_ptr<BHBlock> sys = BHSystemDict(MouthPhrases());
  std::unique_ptr<BHBlock> user;
  explicit Seeded(u32 size = k64K, u32 seeds = 100) : user(BHUserDict(size, sys.get(), seeds)) {}
  BHBlock &u() { return *user; }
};

TEST(BHDict, RelearningTheTopEntryRaisesItByAQuarterOfTheDistance) {
  Seeded f;
  // 人 tops group 3 + 5 x 4 = 23 but weighs less than 口.
  const u16 g = 23;
  auto e = Group(f.u(), g);
  ASSERT_FALSE(e.empty());
  // Weight and highest are read before the learn, which may change both. The first entry is the
  // heaviest, as a group's entries are kept in falling order of weight.
  const u32 top = e[0], w = BHDict_GetPhraseWeight(&f.u().dict, top), highest = f.u().dict.pHeader->nHighest;
  ASSERT_LT(w, highest);
  EXPECT_EQ(Learn(f.u(), TextOf(f.u(), top), g), BH_DICT_OK);
  // An entry at 200 under a highest of 300 would go to 200 + 100 / 4 = 225. It closes in on the
  // highest without passing it, so the highest still stands for the next step.
  EXPECT_EQ(BHDict_GetPhraseWeight(&f.u().dict, top), w + (highest - w) / 4);
  // At the highest weight the step is 1, and the threshold follows the
  // new highest.
  const u32 mouth = IdOf(f.u(), u"口");
  EXPECT_EQ(Learn(f.u(), u"口", 27), BH_DICT_OK);
  // A quarter of a distance of zero would be no gain at all, hence the step of 1. The top entry
  // passes the old highest, and the header's highest and threshold must move with it.
  EXPECT_EQ(BHDict_GetPhraseWeight(&f.u().dict, mouth), highest + 1);
  EXPECT_EQ(f.u().dict.pHeader->nHighest, highest + 1);
  EXPECT_EQ(f.u().dict.pHeader->nThreshold, (highest + 1) * 3 / 4);
  EXPECT_EQ(BHBrokenInvariant(f.u()), "");
}

TEST(BHDict, RelearningTheSeventhEntryGivesItTheFourthsWeightPlusOne) {
  Seeded f;
  auto e = Group(f.u(), 27);
  ASSERT_GE(e.size(), 8u);
  // Ids are kept instead of positions: a change of weight reorders the group's entries but leaves
  // the phrase in its slot, so the id still names it afterwards.
  const u32 seventh = e[6], fourth = e[3];
  const u32 w3 = BHDict_GetPhraseWeight(&f.u().dict, fourth);
  EXPECT_EQ(Learn(f.u(), TextOf(f.u(), seventh), 27), BH_DICT_OK);
  EXPECT_EQ(BHDict_GetPhraseWeight(&f.u().dict, seventh), w3 + 1);
  auto after = Group(f.u(), 27);
  // One more than the fourth's weight is just enough to take its place at index 3, and the old
  // fourth slides to index 4.
  EXPECT_EQ(after[3], seventh) << "it moves up before the entry it outweighs";
  EXPECT_EQ(after[4], fourth);
  EXPECT_EQ(BHBrokenInvariant(f.u()), "");
}

TEST(BHDict, ANewPhraseTakesTheMedianOrAQuarterOfTheHighest) {
  Seeded f;
  const u32 highest = f.u().dict.pHeader->nHighest;
  auto g27 = Group(f.u(), 27);
  // The median is the entry in the middle of the falling list: with 16 entries, the one at index
  // 8.
  const u32 median = BHDict_GetPhraseWeight(&f.u().dict, g27[g27.size() / 2]);
  // The precondition for the next check: if the median were below a quarter of the highest, the
  // weight of 团 would not show that the median rule was used.
  ASSERT_GE(median, highest / 4);
  EXPECT_EQ(Learn(f.u(), u"团", 27), BH_DICT_OK);
  EXPECT_EQ(WeightOf(f.u(), u"团"), median + 1);
  EXPECT_EQ(Learn(f.u(), u"中国", BH_DICT_GROUP_EVERY), BH_DICT_OK);
  EXPECT_EQ(WeightOf(f.u(), u"中国"), highest / 4) << "every group: no median";
  // A phrase of two characters gets its mask.
  EXPECT_NE(BHDict_GetPhraseMask(&f.u().dict, IdOf(f.u(), u"中国")), nullptr);
  // The mask is worked out again from the Han ids and compared byte by byte, so a mask that exists
  // but belongs to another phrase fails.
  const u8 *m = BHDict_GetPhraseMask(&f.u().dict, IdOf(f.u(), u"中国"));
  u8 want[BH_MASK_SIZE];
  std::vector<u16> ids = HanIds(u"中国");
  BHEncode_GetBihuaMask(BHState(), ids.data(), 2, want);
  EXPECT_EQ(std::memcmp(m, want, BH_MASK_SIZE), 0);
  EXPECT_EQ(BHBrokenInvariant(f.u()), "");
}

// A phrase filed under one group and learned under another is the same
// phrase: it is filed there too, not stored again.
TEST(BHDict, APhraseLearnedUnderAnotherGroupIsNotStoredTwice) {
  Seeded f;
  EXPECT_EQ(Learn(f.u(), u"中国", 531), BH_DICT_OK);
  // The id is taken after the first learn and compared after the second: the phrase must stay in
  // its slot while a second entry points to it.
  const u32 id = IdOf(f.u(), u"中国"), w = WeightOf(f.u(), u"中国");
  EXPECT_EQ(Learn(f.u(), u"中国", 600), BH_DICT_OK);
  int copies = 0;
  SlotOf(f.u(), u"中国", &copies);
  EXPECT_EQ(copies, 1);
  EXPECT_GT(WeightOf(f.u(), u"中国"), w);
  EXPECT_EQ(Group(f.u(), 531), std::vector<u32>{id});
  EXPECT_EQ(Group(f.u(), 600), std::vector<u32>{id});
  // The counters run across all classes in one array, so the id is first turned into an index. Two
  // entries must give a count of 2.
  EXPECT_EQ(f.u().dict.pGroupCount[BHDict_Pte_Index(&f.u().dict, id)], 2u);
  EXPECT_EQ(BHBrokenInvariant(f.u()), "");
}

// A user block of one unit: 30 slots of two characters, 100 entries.
constexpr u32 kOneUnit = BH_DICT_USER_FIXED + BH_DICT_USER_UNIT + 6;

// Gives distinct pairs for the numbers used here. The string has 23 characters: 0 gives 中国, and 23
// starts over with the partner one place further on, giving 中人.
std::u16string TwoChars(u32 i) {
  const std::u16string a = u"中国人大天出口日目田由甲申电四回因困园团一二十";
  return std::u16string(1, a[i % a.size()]) + a[(i / a.size() + 1 + i) % a.size()];
}

// Eviction at the group walk's first phrase of the length needed: above an
// eviction hole, a phrase is still found by every-group lookup.
TEST(BHDict, APhraseAboveAnEvictionHoleIsFoundNotLearnedTwice) {
  auto u = BHUserDict(kOneUnit);
  ASSERT_EQ(u->dict.pHeader->nEntryLimit, 100u);
  EXPECT_EQ(Learn(*u, u"中国", 400), BH_DICT_OK);  // slot 0
  EXPECT_EQ(Learn(*u, u"人大", 401), BH_DICT_OK);  // slot 1
  // One character under 98 groups takes a single slot but 98 entries. With the two phrases above
  // that makes 100, the limit, while slots remain free, so the next learn runs short of entries
  // and not of slots.
  for (u16 g = 500; g < 598; g++) ASSERT_EQ(Learn(*u, u"口", g), BH_DICT_OK);
  ASSERT_EQ(u->dict.pHeader->nEntryUsed, 100u);
  // One more entry: the walk after group 399 evicts 中国 from group 400.
  EXPECT_EQ(Learn(*u, u"日", 399), BH_DICT_OK);
  EXPECT_LT(SlotOf(*u, u"中国"), 0);
  EXPECT_EQ(SlotOf(*u, u"人大"), 1) << "above the hole at slot 0";
  // One phrase is in use and it sits in slot 1. A search that stopped at the used count would look
  // at slot 0 alone, miss it, and store it again.
  EXPECT_EQ(u->dict.pClass[1].nUsed, 1u);
  const u32 w = WeightOf(*u, u"人大");
  EXPECT_EQ(Learn(*u, u"人大"), BH_DICT_OK);
  int copies = 0;
  EXPECT_EQ(SlotOf(*u, u"人大", &copies), 1);
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(u->dict.pClass[1].nUsed, 1u);
  EXPECT_GT(WeightOf(*u, u"人大"), w);
  EXPECT_EQ(BHBrokenInvariant(*u), "");
}

TEST(BHDict, EvictionFreesASlotOfTheLengthNeededByOneWholePhrase) {
  auto u = BHUserDict(kOneUnit);
  // Fills all 30 two-character slots with only 30 of the 100 entries. The shortage further down is
  // therefore one of slots, which a phrase of another length cannot relieve.
  for (u32 i = 0; i < 30; i++) ASSERT_EQ(Learn(*u, TwoChars(i), 600), BH_DICT_OK) << i;
  for (const char16_t *c : {u"口", u"日", u"目", u"人", u"大"}) ASSERT_EQ(Learn(*u, c, 100), BH_DICT_OK);
  ASSERT_EQ(u->dict.pClass[1].nUsed, 30u);
  const u32 lightest = Group(*u, 600).back();
  // The text is saved before the learn, because the freed slot may be given to the new phrase and
  // the old id would then name that one.
  const std::u16string victim = TextOf(*u, lightest);
  // The walk after group 99 meets the single characters of group 100 first:
  // they are not of the length needed and stay.
  EXPECT_EQ(Learn(*u, u"一大", 99), BH_DICT_OK);
  EXPECT_EQ(u->dict.pClass[0].nUsed, 5u);
  EXPECT_EQ(Group(*u, 100).size(), 5u);
  EXPECT_EQ(u->dict.pClass[1].nUsed, 30u);
  EXPECT_LT(SlotOf(*u, victim), 0);
  EXPECT_GE(SlotOf(*u, u"一大"), 0);
  // The victim's entry has left group 600, and the new phrase is under group 99, so 29 remain here
  // while the class is back at 30.
  EXPECT_EQ(Group(*u, 600).size(), 29u);
  EXPECT_EQ(BHBrokenInvariant(*u), "");
}

TEST(BHDict, AFailedLearnChangesNothing) {
  // Needed only for its system block, which is tried at the end.
  Seeded f(kOneUnit, 20);
  auto u = BHUserDict(kOneUnit);
  // 口 filed under all 100 entries the limit allows: one more group cannot
  // be made room for, however much is evicted.
  for (u16 g = 100; g < 200; g++) ASSERT_EQ(Learn(*u, u"口", g), BH_DICT_OK);
  struct {
    const char *name;
    std::vector<u16> ids;
    u16 group;
    u32 result;
  } const cases[] = {
      {"no text", {}, 27, BH_DICT_BAD_INPUT},
      {"longer than 16", std::vector<u16>(17, HanIds(u"口")[0]), 27, BH_DICT_BAD_INPUT},
      {"a group above every-group", HanIds(u"口"), 782, BH_DICT_BAD_INPUT},
      {"an unknown Han id", {HanIds(u"口")[0], 0xFFFE}, 27, BH_DICT_BAD_INPUT},
      {"a sentence end", {0xFFFF}, 27, BH_DICT_BAD_INPUT},
      {"more entries than the limit", HanIds(u"口"), BH_DICT_GROUP_EVERY, BH_DICT_FULL},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The snapshot is taken anew for each case, so a failure points to the case that changed the
    // block.
    const std::vector<u8> before = u->Bytes();
    EXPECT_EQ(BHDict_Insert(&u->dict, c.ids.data(), (u8)c.ids.size(), c.group), c.result);
    EXPECT_EQ(u->Bytes(), before);
  }
  const std::vector<u8> before = f.sys->Bytes();
  EXPECT_EQ(Learn(*f.sys, u"口"), BH_DICT_BAD_INPUT) << "a system dictionary learns nothing";
  EXPECT_EQ(f.sys->Bytes(), before);
}

TEST(BHDict, LearningWithNoUnitsFailsCleanly) {
  // A hundred bytes above the fixed part are not enough for a unit: the block is valid, yet it has
  // no slots and no entries.
  auto u = BHUserDict(BH_DICT_USER_FIXED + 100);
  ASSERT_EQ(u->Check(), KQ_BLOCK_OK);
  const std::vector<u8> before = u->Bytes();
  EXPECT_EQ(Learn(*u, u"口"), BH_DICT_FULL);
  EXPECT_EQ(Learn(*u, u"中国", 531), BH_DICT_FULL);
  std::vector<u16> ids = HanIds(u"口");
  EXPECT_EQ(BHDict_Append(&u->dict, BHState(), ids.data(), 1, 5, 27), BH_DICT_FULL);
  EXPECT_EQ(BHDict_Delete(&u->dict, ids.data(), 1), 1u) << "the deleted lists do not depend on the units";
  EXPECT_EQ(BHBrokenInvariant(*u), "");
  // The refused learns leave no trace, but the deletion must have been written, so the block has
  // to differ from the start.
  EXPECT_NE(u->Bytes(), before);
}

TEST(BHDict, APhraseIsFiledUnderAtMost255Groups) {
  // Four units allow 400 entries, so the 260 groups tried run into the limit per phrase and not
  // into that of the block.
  auto u = BHUserDict(BH_DICT_USER_FIXED + 4 * BH_DICT_USER_UNIT);
  // Each learn past the 255th still succeeds. The counts below show that the phrase's entries stay
  // at 255 all the same.
  for (u16 g = 300; g < 560; g++) ASSERT_EQ(Learn(*u, u"口", g), BH_DICT_OK) << g;
  const u32 id = IdOf(*u, u"口");
  u32 entries = 0;
  for (u16 g = 0; g < BH_GROUP_TOTAL; g++) {
    auto e = Group(*u, g);
    entries += (u32)std::count(e.begin(), e.end(), id);
  }
  EXPECT_EQ(entries, 255u);
  EXPECT_EQ(u->dict.pGroupCount[BHDict_Pte_Index(&u->dict, id)], 255u);
  EXPECT_EQ(BHBrokenInvariant(*u), "");
}

// ---- Deleted lists ------------------------------------------------------------------

TEST(BHDict, DeletedListsDropTheOldestAndLearningTakesAPhraseOff) {
  auto u = BHUserDict(k64K);
  std::vector<std::vector<u16>> texts;
  // The list for pairs holds 5 x 30 = 150, so 151 texts push out exactly one. Each number gives
  // another pair: 100 becomes (1, 103).
  for (u32 i = 0; texts.size() < 151; i++) {
    std::vector<u16> ids = {(u16)(i / 97), (u16)(i % 97 + 100)};
    texts.push_back(ids);
  }
  for (const auto &t : texts) EXPECT_EQ(BHDict_Delete(&u->dict, t.data(), 2), 1u);
  EXPECT_EQ(u->dict.pDeleted[1].nUsed, 150u);
  EXPECT_EQ(BHDict_IsDeleted(&u->dict, texts[0].data(), 2), 0u) << "the first was dropped";
  for (size_t i = 1; i < texts.size(); i++)
    EXPECT_EQ(BHDict_IsDeleted(&u->dict, texts[i].data(), 2), 1u) << i;
  // Deleting again reports 0 and adds no second copy, so it cannot push out another phrase.
  EXPECT_EQ(BHDict_Delete(&u->dict, texts[5].data(), 2), 0u) << "already listed";
  EXPECT_EQ(BHDict_Delete(&u->dict, texts[5].data(), 0), 0u);
  std::vector<u16> seventeen(17, 1);
  EXPECT_EQ(BHDict_Delete(&u->dict, seventeen.data(), 17), 0u);
  EXPECT_EQ(BHDict_IsDeleted(&u->dict, nullptr, 2), 0u);

  // Learning takes a phrase off its list; the last one off clears the pool.
  std::vector<u16> one = HanIds(u"口");
  EXPECT_EQ(BHDict_Delete(&u->dict, one.data(), 1), 1u);
  const u16 text[] = {u'口'};
  EXPECT_EQ(BHDict_IsDeletedByUnicode(&u->dict, BHState(), text, 1), 1u);
  EXPECT_EQ(Learn(*u, u"口", 27), BH_DICT_OK);
  EXPECT_EQ(BHDict_IsDeleted(&u->dict, one.data(), 1), 0u);
  EXPECT_EQ(u->dict.pDeleted[0].nUsed, 0u);
  const u16 *pool = u->dict.pDeletedPool + u->dict.pDeleted[0].nPoolAt;
  EXPECT_EQ(std::count(pool, pool + u->dict.pDeleted[0].nCapacity, 0),
            (std::ptrdiff_t)u->dict.pDeleted[0].nCapacity);
  const u16 unknown[] = {u'x'};
  EXPECT_EQ(BHDict_DeleteByUnicode(&u->dict, BHState(), unknown, 1), 0u);
  EXPECT_EQ(BHDict_DeleteByUnicode(&u->dict, BHState(), text, 1), 1u);
  EXPECT_EQ(BHBrokenInvariant(*u), "");
}

// ---- Input cache ------------------------------------------------------------------------

std::vector<u16> Cache(BHBlock &b) {
  return std::vector<u16>(b.dict.pCache, b.dict.pCache + *b.dict.pCacheLength);
}

// Returns nonzero when the commit led to something being learned. The length goes through u8, so
// one commit can carry at most 255 units.
u32 Commit(BHBlock &b, const std::vector<u16> &ids) {
  return BHDict_ProcessInputCache(&b.dict, ids.data(), (u8)ids.size());
}

u32 EndSentence(BHBlock &b) { return Commit(b, {BH_DICT_SENTENCE_END}); }

TEST(BHDict, ARepeatedPairOfCommitsIsLearned) {
  auto u = BHUserDict(k64K);
  const u16 A = HanIds(u"中")[0], B = HanIds(u"国")[0];
  EXPECT_EQ(Commit(*u, {A}), 0u);
  EXPECT_EQ(Commit(*u, {B}), 0u);
  EXPECT_EQ(Commit(*u, {A}), 0u);
  EXPECT_LT(SlotOf(*u, u"中国"), 0);
  EXPECT_EQ(Commit(*u, {B}), 1u) << "AB is learned at the fourth";
  EXPECT_GE(SlotOf(*u, u"中国"), 0);
  // The units were A B A B. Once the pair is learned, the repeat goes from the cache and a single
  // A B is left.
  EXPECT_EQ(Cache(*u), (std::vector<u16>{A, B}));
  // A text longer than 15 is cached but never sought.
  std::vector<u16> long16(16, A);
  EXPECT_EQ(Commit(*u, long16), 0u);
  // Two units were left and 16 are added: the long text is stored whole.
  EXPECT_EQ(Cache(*u).size(), 18u);
  // A sentence end stops the search for repeats.
  auto v = BHUserDict(k64K);
  // Here A B is followed by A B again, but with a sentence end in between, so the repeat is not
  // learned and both copies stay.
  EXPECT_EQ(Commit(*v, {A, B}), 0u);
  EndSentence(*v);
  EXPECT_EQ(Commit(*v, {A, B}), 0u);
  EXPECT_EQ(Commit(*v, {0x7000}), 0u) << "a unit that is no Han id is refused";
  EXPECT_EQ(Cache(*v), (std::vector<u16>{A, B, BH_DICT_SENTENCE_END, A, B}));
  EXPECT_EQ(BHBrokenInvariant(*u), "");
}

TEST(BHDict, AFullCacheDropsItsOldestUnits) {
  auto u = BHUserDict(k64K);
  std::vector<u16> old;
  for (u32 i = 0; i < 510; i++) old.push_back((u16)(i % 300 + 1));
  // Splits the 510 units in two, since a commit takes no more than 255. Texts of this length are
  // not sought, so nothing is learned and the cache holds them unchanged.
  for (size_t at = 0; at < old.size(); at += 255)
    Commit(*u, std::vector<u16>(old.begin() + at, old.begin() + std::min(old.size(), at + 255)));
  ASSERT_EQ(Cache(*u), old);
  const std::vector<u16> five = {2000, 2001, 2002, 2003, 2004};
  Commit(*u, five);
  // 510 + 5 is three more than the 512 units the cache holds, so the three oldest go and 507 stay.
  std::vector<u16> want(old.end() - 507, old.end());
  want.insert(want.end(), five.begin(), five.end());
  EXPECT_EQ(Cache(*u), want);
}

TEST(BHDict, ASentenceEndLearnsWhatEarlierSentencesRepeat) {
  auto u = BHUserDict(k64K);
  // The second sentence sets 大 before the phrase and 天 after it, so the stretch it shares with the
  // first is exactly the three characters.
  const std::vector<u16> abc = HanIds(u"中国人"), d = HanIds(u"大"), e = HanIds(u"天");
  Commit(*u, abc);
  EXPECT_EQ(EndSentence(*u), 0u) << "one sentence repeats nothing";
  Commit(*u, d);
  Commit(*u, abc);
  Commit(*u, e);
  EXPECT_EQ(EndSentence(*u), 1u);
  EXPECT_GE(SlotOf(*u, u"中国人"), 0);
  std::vector<u16> want = {BH_DICT_SENTENCE_END, d[0]};
  want.insert(want.end(), abc.begin(), abc.end());
  want.push_back(e[0]);
  want.push_back(BH_DICT_SENTENCE_END);
  EXPECT_EQ(Cache(*u), want) << "the earlier occurrence goes";

  // Two characters need two earlier occurrences.
  auto v = BHUserDict(k64K);
  const std::vector<u16> ab = HanIds(u"口日");
  Commit(*v, ab);
  EndSentence(*v);
  // The same pair follows a different neighbour in each sentence, so that only the pair itself
  // recurs.
  Commit(*v, d);
  Commit(*v, ab);
  EXPECT_EQ(EndSentence(*v), 0u) << "one earlier occurrence";
  EXPECT_LT(SlotOf(*v, u"口日"), 0);
  Commit(*v, ab);
  Commit(*v, d);
  EXPECT_EQ(EndSentence(*v), 1u) << "two earlier occurrences";
  EXPECT_GE(SlotOf(*v, u"口日"), 0);
  EXPECT_EQ(BHBrokenInvariant(*v), "");
}

// The sentence step reads the newest 64 sentences and removes the newest
// 64 occurrences.
TEST(BHDict, TheSentenceStepKeepsToTheNewest64) {
  const std::vector<u16> piece = HanIds(u"中国人"), other = HanIds(u"大");
  // The piece's own two sentences count as well: 62 between make 64 and the first is still in
  // reach, 63 make 65 and it is not.
  for (u32 between : {62u, 63u}) {
    SCOPED_TRACE(between);
    auto u = BHUserDict(k64K);
    Commit(*u, piece);
    EndSentence(*u);
    for (u32 i = 0; i < between; i++) {
      Commit(*u, other);
      // The end mark is written straight into the cache. Committing it would run the sentence step
      // each time, while here it is to run once, on the finished cache.
      u->dict.pCache[*u->dict.pCacheLength] = BH_DICT_SENTENCE_END;
      ++*u->dict.pCacheLength;
    }
    Commit(*u, piece);
    u->dict.pCache[*u->dict.pCacheLength] = BH_DICT_SENTENCE_END;
    ++*u->dict.pCacheLength;
    // The piece's first sentence is the 64th newest with 62 between.
    EXPECT_EQ(_BHDict_ProcessPhraseInCacheSentences(&u->dict), between == 62 ? 1u : 0u);
  }
  auto u = BHUserDict(k64K);
  const std::vector<u16> ab = HanIds(u"口日");
  std::vector<u16> cache;
  // 70 occurrences in one sentence, then the pair alone in the next: 210 + 1 + 2 + 1 = 214 units.
  // They are copied in directly, since committing them could already learn repeats along the way.
  for (int i = 0; i < 70; i++) cache.insert(cache.end(), {ab[0], ab[1], other[0]});
  cache.push_back(BH_DICT_SENTENCE_END);
  cache.insert(cache.end(), ab.begin(), ab.end());
  cache.push_back(BH_DICT_SENTENCE_END);
  std::copy(cache.begin(), cache.end(), u->dict.pCache);
  *u->dict.pCacheLength = (u32)cache.size();
  EXPECT_EQ(_BHDict_ProcessPhraseInCacheSentences(&u->dict), 1u);
  // Of the 70 earlier occurrences 64 go, two units each: 214 - 128 = 86 units stay. That leaves
  // six of the old ones and the one in the last sentence.
  EXPECT_EQ(*u->dict.pCacheLength, cache.size() - 64 * 2);
  std::vector<u16> left = Cache(*u);
  EXPECT_EQ(left[0], ab[0]) << "the oldest occurrences stay";
  EXPECT_EQ(std::count(left.begin(), left.end(), ab[1]), 6 + 1);
}

// ---- Corrupt blocks ------------------------------------------------------------------

struct Patch {
  const char *name;
  bool user;
  u32 reason;
  std::function<void(BHBlock &)> apply;
};

TEST(BHDict, RefusesCorruptBlocksOneFieldAtATime) {
  auto sys = BHSystemDict(MouthPhrases());
  // Ten seeds leave most of the 450 single-character slots free, so the last one, 449, can serve
  // as the free slot in the cases below.
  Seeded f(k64K, 10);
  ASSERT_EQ(Learn(f.u(), u"中国"), BH_DICT_OK);
  // Section offsets by type: user types are their table index + 1.
  auto userAt = [](BHBlock &b, u32 type) { return b.SectionAt(type - 1); };
  auto sysAt = [](BHBlock &b, u32 index) { return b.SectionAt(index); };
  // Most values lie just past a limit. Slot 450 is one beyond the class and 449 is inside it but
  // free; length 4 is one more than the three system classes; slot 30 is beyond the 22 used. Class
  // records take 16 bytes with used count, capacity and first unit in front; deleted lists take 12
  // bytes with start, capacity and used count.
  const std::vector<Patch> cases = {
      {"wrong magic", true, KQ_BLOCK_ERR_MAGIC, [](BHBlock &b) { b.Put(0, 0x00480043); }},
      {"wrong version", true, KQ_BLOCK_ERR_VERSION, [](BHBlock &b) { b.Put(36, 2); }},
      {"size is not the block's", true, KQ_BLOCK_ERR_SIZE, [](BHBlock &b) { b.Put(4, b.size - 4); }},
      {"another dict id", true, KQ_BLOCK_ERR_LAYOUT, [](BHBlock &b) { b.Put(32, 0xb000003); }},
      {"a user id with six sections", true, KQ_BLOCK_ERR_LAYOUT, [](BHBlock &b) { b.Put(8, 6); }},
      {"table elsewhere", true, KQ_BLOCK_ERR_LAYOUT, [](BHBlock &b) { b.Put(12, 68); }},
      {"data area elsewhere", false, KQ_BLOCK_ERR_LAYOUT, [](BHBlock &b) { b.Put(16, 196); }},
      {"a section type out of order", true, KQ_BLOCK_ERR_LAYOUT, [](BHBlock &b) { b.Put(64 + 12 * 2, 4); }},
      {"a section past the end", true, KQ_BLOCK_ERR_BOUNDS,
       [](BHBlock &b) { b.Put(64 + 12 * 10 + 4, b.size); }},
      {"sections overlapping", false, KQ_BLOCK_ERR_ORDER, [](BHBlock &b) { b.Put(64 + 12 * 1 + 4, 0); }},
      {"a text section of another size", false, KQ_BLOCK_ERR_LAYOUT,
       [](BHBlock &b) { b.Put(64 + 8, b.Word(64 + 8) - 8); }},
      {"class count 17 in a user block", true, KQ_BLOCK_ERR_LENGTH, [](BHBlock &b) { b.Put(52, 17); }},
      {"class count 66", false, KQ_BLOCK_ERR_LENGTH, [](BHBlock &b) { b.Put(52, 66); }},
      {"a class's first unit moved", false, KQ_BLOCK_ERR_LAYOUT,
       [&](BHBlock &b) { b.Put(sysAt(b, 1) + 16 + 8, 99); }},
      {"a capacity that is no ratio", true, KQ_BLOCK_ERR_LAYOUT,
       [&](BHBlock &b) { b.Put(userAt(b, 2) + 16 * 2 + 4, 211); }},
      {"more slots used than the capacity", false, KQ_BLOCK_ERR_COUNT,
       [&](BHBlock &b) { b.Put(sysAt(b, 1), 1000); }},
      {"a used count that is not the occupied slots", true, KQ_BLOCK_ERR_COUNT,
       [&](BHBlock &b) { b.Put(userAt(b, 2), b.Word(userAt(b, 2)) + 1); }},
      {"a limit that is not 100 units", true, KQ_BLOCK_ERR_LAYOUT, [](BHBlock &b) { b.Put(48, 1501); }},
      {"more entries in use than the section", false, KQ_BLOCK_ERR_COUNT,
       [](BHBlock &b) { b.Put(44, b.Word(48) + 1); }},
      {"group 0 starting late", true, KQ_BLOCK_ERR_OFFSET, [&](BHBlock &b) { b.Put(userAt(b, 3), 1); }},
      {"group starts going back", true, KQ_BLOCK_ERR_OFFSET,
       [&](BHBlock &b) { b.Put(userAt(b, 3) + 4 * 780, 0); }},
      {"the last group beyond the entries", false, KQ_BLOCK_ERR_OFFSET,
       [&](BHBlock &b) { b.Put(sysAt(b, 2) + 4 * 780, b.Word(44) + 1); }},
      {"an entry of length 0", true, KQ_BLOCK_ERR_LENGTH, [&](BHBlock &b) { b.Put(userAt(b, 4), 5); }},
      {"an entry longer than the classes", false, KQ_BLOCK_ERR_LENGTH,
       [&](BHBlock &b) { b.Put(sysAt(b, 3), 4u << 24); }},
      {"an entry beyond its class", true, KQ_BLOCK_ERR_OFFSET,
       [&](BHBlock &b) { b.Put(userAt(b, 4), 1u << 24 | 450); }},
      {"an entry at a free slot", true, KQ_BLOCK_ERR_OFFSET,
       [&](BHBlock &b) { b.Put(userAt(b, 4), 1u << 24 | 449); }},
      {"a system entry beyond the used slots", false, KQ_BLOCK_ERR_OFFSET,
       [&](BHBlock &b) { b.Put(sysAt(b, 3), 1u << 24 | 30); }},
      {"a cache of 513 units", true, KQ_BLOCK_ERR_COUNT, [&](BHBlock &b) { b.Put(userAt(b, 7), 513); }},
      {"a deleted list moved", true, KQ_BLOCK_ERR_LAYOUT,
       [&](BHBlock &b) { b.Put(userAt(b, 10) + 12, 149); }},
      {"a deleted list of another capacity", true, KQ_BLOCK_ERR_LAYOUT,
       [&](BHBlock &b) { b.Put(userAt(b, 10) + 4, 151); }},
      {"more deleted entries than the list holds", true, KQ_BLOCK_ERR_COUNT,
       [&](BHBlock &b) { b.Put(userAt(b, 10) + 12 + 8, 151); }},
  };
  for (const Patch &c : cases) {
    SCOPED_TRACE(c.name);
    BHBlock &src = c.user ? f.u() : *sys;
    // Each case gets a fresh copy, so one patch cannot hide or cause the failure of the next.
    BHBlock b(src.size);
    std::memcpy(b.data(), src.data(), src.size);
    // The copy must pass before it is patched; otherwise the refusal below would prove nothing
    // about the patch.
    ASSERT_EQ(b.Check(), KQ_BLOCK_OK);
    c.apply(b);
    const std::vector<u8> patched = b.Bytes();
    // Compares names and not numbers, so that a failure prints the reason in words. The
    // std::string makes it a comparison of text and not of pointers.
    EXPECT_EQ(KQBlockView_ReasonName(b.Check()), std::string(KQBlockView_ReasonName(c.reason)));
    _BH_DICT d;
    // Filled with a pattern so that the null header below must come from the call and not from the
    // variable's first contents.
    std::memset(&d, 0x5A, sizeof d);
    _KQ_BLOCK blk = b.Block();
    EXPECT_EQ(BHDict_Initialize(&d, &blk), 0u);
    EXPECT_EQ(d.pHeader, nullptr) << "a refused block binds nothing";
    EXPECT_EQ(b.Bytes(), patched) << "a refused block is not written";
  }
  // Short, misaligned and missing blocks.
  _KQ_BLOCK none = {nullptr, 100};
  EXPECT_EQ(BHDict_CheckBlock(&none), KQ_BLOCK_ERR_NONE);
  // One byte less than the 64-byte header, so the check has to stop before it trusts any field.
  _KQ_BLOCK shortBlock = {f.u().data(), 63};
  EXPECT_EQ(BHDict_CheckBlock(&shortBlock), KQ_BLOCK_ERR_SHORT);
  _KQ_BLOCK odd = {f.u().data() + 2, f.u().size};
  EXPECT_EQ(BHDict_CheckBlock(&odd), KQ_BLOCK_ERR_ALIGN);
  _KQ_BLOCK unknown = {f.u().data(), KQ_BLOCK_SIZE_UNKNOWN};
  EXPECT_EQ(BHDict_CheckBlock(&unknown), KQ_BLOCK_OK) << "an unknown length takes the header's";
}

// ---- A random edit sequence against a model ------------------------------------------------

// The deleted lists as a plain model: per length, oldest first.
struct DeletedModel {
  std::map<u32, std::vector<std::vector<u16>>> lists;
  void Delete(const std::vector<u16> &t) {
    // Lists are per length, as in the block, so a full list of pairs does not touch the single
    // characters. The text needs 1 to 16 units, because its length picks the ratio.
    auto &l = lists[(u32)t.size()];
    // A phrase already listed keeps its place; moving it to the end would change which one is
    // dropped next.
    if (std::count(l.begin(), l.end(), t)) return;
    if (l.size() == 5u * nPhraseRatio[t.size() - 1]) l.erase(l.begin());
    l.push_back(t);
  }
  void Learned(const std::vector<u16> &t) {
    auto &l = lists[(u32)t.size()];
    l.erase(std::remove(l.begin(), l.end(), t), l.end());
  }
  // Drops what the block no longer lists: the cache learns lengths of two
  // and more.
  void Resync(BHBlock &b) {
    for (u32 L = 2; L <= 16; L++) {
      auto &l = lists[L];
      l.erase(std::remove_if(l.begin(), l.end(),
                             [&](const std::vector<u16> &x) {
                               return !BHDict_IsDeleted(&b.dict, x.data(), (u8)x.size());
                             }),
              l.end());
    }
  }
  // Returns an empty string when model and block agree, otherwise where they part. The counts are
  // compared first, which keeps the index into the model's list in range; the order counts too,
  // since it decides what is dropped next.
  std::string Differs(BHBlock &b) {
    for (u32 L = 1; L <= 16; L++) {
      const _BH_DICT_DELETED &d = b.dict.pDeleted[L - 1];
      const auto &l = lists[L];
      if (d.nUsed != l.size()) return "deleted list " + std::to_string(L) + " holds another count";
      for (u32 i = 0; i < d.nUsed; i++)
        if (!std::equal(l[i].begin(), l[i].end(), b.dict.pDeletedPool + d.nPoolAt + i * L))
          return "deleted list " + std::to_string(L) + " differs at " + std::to_string(i);
    }
    return "";
  }
};

// Returns nothing because the ASSERT macros leave the function with a bare return. They end this
// run only; the caller goes on.
void RunModel(BHBlock &u, u32 seed, u32 steps) {
  std::mt19937 rng(seed);
  // A small vocabulary, so that phrases recur, are evicted and come back.
  const std::u16string chars = u"中国人大天出口日目田由甲申电四回因困园团一二十";
  auto pick = [&]() {
    // Six draws in ten give one character and the rest one to four, so single characters make up
    // 70 percent and lengths two, three and four 10 percent each.
    std::vector<u16> t(1 + (rng() % 10 < 6 ? 0 : rng() % 4));
    for (u16 &h : t) h = HanIds(std::u16string(1, chars[rng() % chars.size()]))[0];
    return t;
  };
  // Starts from what the block already lists, so a block with deleted phrases can be handed in
  // too.
  DeletedModel deleted;
  for (u32 L = 1; L <= 16; L++) {
    const _BH_DICT_DELETED &d = u.dict.pDeleted[L - 1];
    for (u32 i = 0; i < d.nUsed; i++)
      deleted.lists[L].push_back(std::vector<u16>(u.dict.pDeletedPool + d.nPoolAt + i * L,
                                                  u.dict.pDeletedPool + d.nPoolAt + (i + 1) * L));
  }
  for (u32 step = 0; step < steps; step++) {
    const std::vector<u16> t = pick();
    // Of ten draws five insert, two delete, two commit the text to the cache and one ends a
    // sentence.
    const u32 op = rng() % 10;
    const std::vector<u8> before = u.Bytes();
    std::string what;
    if (op < 5) {
      // Two inserts in three use every-group lookup; the others take a group from 0 to 780,
      // whether or not it suits the strokes, so phrases also gather entries under several groups.
      const u16 group = rng() % 3 ? BH_DICT_GROUP_EVERY : (u16)(rng() % 781);
      // Read before the insert. For a phrase not stored the id is 0, and the check below asks for
      // more than the weight reported for that.
      const u32 old = BHDict_GetPhraseWeight(&u.dict, IdOf(u, kq_test::HanText(t.data(), t.size())));
      const u32 r = BHDict_Insert(&u.dict, t.data(), (u8)t.size(), group);
      what = "insert under " + std::to_string(group);
      if (r == BH_DICT_OK) {
        const std::u16string text = kq_test::HanText(t.data(), t.size());
        int copies = 0;
        ASSERT_GE(SlotOf(u, text, &copies), 0) << what;
        ASSERT_EQ(copies, 1) << what;
        ASSERT_GT(WeightOf(u, text), old) << what;
        ASSERT_EQ(BHDict_IsDeleted(&u.dict, t.data(), (u8)t.size()), 0u) << what;
        deleted.Learned(t);
      } else {
        // A refused insert must leave every byte alone, so the model is not told of it either.
        ASSERT_EQ(u.Bytes(), before) << what << " failed with " << r << " and changed the block";
      }
    } else if (op < 7) {
      BHDict_Delete(&u.dict, t.data(), (u8)t.size());
      deleted.Delete(t);
      ASSERT_EQ(BHDict_IsDeleted(&u.dict, t.data(), (u8)t.size()), 1u);
      what = "delete";
    } else {
      const std::vector<u16> text = op < 9 ? t : std::vector<u16>{BH_DICT_SENTENCE_END};
      // What the cache learned is off the deleted lists.
      if (BHDict_ProcessInputCache(&u.dict, text.data(), (u8)text.size())) deleted.Resync(u);
      what = op < 9 ? "cache" : "sentence end";
    }
    ASSERT_LE(*u.dict.pCacheLength, BH_DICT_CACHE_MAX) << what;
    const std::string broken = BHBrokenInvariant(u);
    ASSERT_EQ(broken, "") << "step " << step << ", " << what;
    ASSERT_EQ(deleted.Differs(u), "") << "step " << step << ", " << what;
    ASSERT_TRUE(u.GuardIntact()) << what;
  }
}

TEST(BHDict, RandomEditsKeepEveryInvariant) {
  for (u32 seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    // This is the fixed part, three units and 6 bytes. Three units need 10 bytes of padding, so
    // the block has two: 200 entries and 60 single-character slots, few enough for 1500 steps to
    // press on the limits.
    Seeded f(kOneUnit + 2 * BH_DICT_USER_UNIT, 40);
    RunModel(f.u(), seed, 1500);
  }
}

// ---- The registry ------------------------------------------------------------------

TEST(BHDict, RegistryEntries) {
  auto sys = BHSystemDict(MouthPhrases());
  Seeded f;
  // Rounds the size up to whole words of 64 bits, which also aligns the memory for the registry.
  std::vector<u64> mem(KQDict_GetInstanceSize(0) / 8 + 1);
  _KQ_DICT_REGISTRY *reg = KQDict_Initialize(mem.data(), (u32)(mem.size() * 8), 0);
  ASSERT_NE(reg, nullptr);
  std::vector<u64> junk(64, 0);
  // The third block uses the same id as the second but holds only zeros. It must neither be
  // counted nor take the place of the good one.
  _KQ_DICT_BLOCK list[] = {{KQ_DICT_ID_BH_SYSTEM, 0, sys->Block()},
                           {KQ_DICT_ID_BH_USER, 0, f.u().Block()},
                           {KQ_DICT_ID_BH_USER, 0, {reinterpret_cast<u8 *>(junk.data()), 512}}};
  ASSERT_EQ(KQDict_AddDict(reg, list, 3), 1u);
  EXPECT_EQ(KQDict_GetDictTotal(reg), 2u) << "a refused block is not registered";
  _KQ_DICT_ITEM *s = KQDict_FindDictInfoPtr(reg, KQ_DICT_ID_BH_SYSTEM);
  _KQ_DICT_ITEM *u = KQDict_FindDictInfoPtr(reg, KQ_DICT_ID_BH_USER);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(u, nullptr);
  const _BH_DICT *sd = static_cast<const _BH_DICT *>(s->pState);
  const _BH_DICT *ud = static_cast<const _BH_DICT *>(u->pState);
  // The state points into the caller's own memory: the registry binds blocks in place, so they
  // must outlive it.
  EXPECT_EQ(reinterpret_cast<u8 *>(sd->pHeader), sys->data());
  EXPECT_FALSE(BHDict_IsUser(sd));
  EXPECT_TRUE(BHDict_IsUser(ud));
  u16 out[4];
  EXPECT_EQ(BHDict_GetUnicodeByPhraseId(sd, IdOf(*sys, u"中国人"), out, 4), 3u);
  EXPECT_EQ(std::u16string(out, out + 3), u"中国人");
  // With room for two units the text is cut to two, and the result is the number written, not the
  // full length.
  EXPECT_EQ(BHDict_GetUnicodeByPhraseId(sd, IdOf(*sys, u"中国人"), out, 2), 2u);
  // The source has a single three-character phrase, so slot 7 is out of use; length 9 on the next
  // line has no class at all.
  EXPECT_EQ(BHDict_GetUnicodeByPhraseId(sd, 3u << 24 | 7, out, 4), 0u) << "beyond the used slots";
  EXPECT_EQ(BHDict_GetUnicodeByPhraseId(sd, 9u << 24, out, 4), 0u);
  EXPECT_EQ(BHDict_GetUnicodeByPhraseId(ud, 1u << 24 | 449, out, 4), 0u) << "a free slot";
}

// ---- The dictionary the build writes ----------------------------------------------------

struct Generated {
  // Null when the dictionary cannot be read, so a test has to check the pointer before anything
  // else. The block must also be opened before its dict is used.
  std::unique_ptr<BHBlock> sys = kq_test::BHReadDict(KQ_STROKE_DICT_FILE);
};

TEST(BHDictGenerated, AttachesAndSeedsAUserDictionaryThatLearns) {
  Generated g;
  ASSERT_TRUE(g.sys) << KQ_STROKE_DICT_FILE;
  ASSERT_EQ(g.sys->Check(), KQ_BLOCK_OK);
  ASSERT_TRUE(g.sys->Open());
  const _BH_DICT &d = g.sys->dict;
  EXPECT_EQ(d.pHeader->nDictId, KQ_DICT_ID_BH_SYSTEM);
  EXPECT_EQ(d.pClass[0].nUsed, BHState()->pData->nHanTotal) << "every character is a phrase";
  EXPECT_GT(d.pHeader->nThreshold, 1u);
  EXPECT_GE(SlotOf(*g.sys, u"中国"), 0);
  // The heaviest character is the core's: 的.
  EXPECT_EQ(TextOf(*g.sys, 1u << 24), u"的");

  auto u = BHUserDict(256 << 10, g.sys.get(), 1000);
  ASSERT_EQ(BHBrokenInvariant(*u), "");
  EXPECT_EQ(u->dict.pClass[0].nUsed, 1000u);
  // 1000 seeds give the first one 3 x 1000.
  EXPECT_EQ(WeightOf(*u, u"的"), 3000u);
  // Comes last because it edits the block, after which the seeded counts and weights no longer
  // hold.
  RunModel(*u, 7, 500);
}

}  // namespace
