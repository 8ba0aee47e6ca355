// Stroke method through the engine table, over the generated system
// dictionary, a user block of its own and the shipped phrase file: the key
// mapping, selections segment by segment, learning, Backspace, the
// composition, personal phrases, traditional output, association, the
// bounds on converted text and component picks, and switching methods.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BHDictFixture.h"
#include "BHKernel.h"
#include "BHMethod.h"
#include "KQDict.h"
#include "KQDictId.h"
#include "KQEngine.h"
#include "KQOption.h"
#include "KQText.h"

namespace {

using kq_test::BHBlock;
using kq_test::BHReadDict;
using kq_test::BHSystemDict;
using kq_test::BHUserDict;

// Eight is also a plain char, so a typed string can carry Backspace inline, as one case of
// KeysMapToStrokes does.
constexpr u16 kBackspace = 8;

// The generated system dictionary, read once.
BHBlock *GeneratedDict() {
  // The static keeps ownership and callers get a bare pointer, so every engine and kernel built
  // here shares this one block. A null result is kept as well, and the StrokeEngine constructor
  // reports it.
  static std::unique_ptr<BHBlock> d = BHReadDict(KQ_STROKE_DICT_FILE);
  return d.get();
}

// The shipped phrase file, read once.
const std::vector<u64> &PhraseFile() {
  // The bytes sit in 64-bit words, zero padded, with the byte count in the last word. A 20-byte
  // file takes 20 / 8 + 2 = 4 words: three hold the bytes and the fourth holds 20. An unreadable
  // file gives two zero words, which means a length of 0.
  static std::vector<u64> words = [] {
    std::ifstream in(KQ_PHRASE_FILE, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<u64> w(bytes.size() / 8 + 2, 0);
    std::memcpy(w.data(), bytes.data(), bytes.size());
    w.back() = bytes.size();
    return w;
  }();
  return words;
}

// Runs one engine instance on memory the fixture owns: the instance block, the user dictionaries
// and the phrase copy all live in its members. The usual order in a test is Type, then Prepare or
// Single to build the candidate list, then Cand, Info or Select with an index into that list. An
// index holds only until the list is built again.
class StrokeEngine {
 public:
  // system: the stroke system dictionary (the generated one when null).
  explicit StrokeEngine(std::vector<u32> ids = {KQ_METHOD_STROKE}, BHBlock *system = nullptr)
      : user(BHUserDict(256 << 10)) {
    KQEngine_GetInterface(&t);
    if (!system) system = GeneratedDict();
    // EXPECT records the failure but does not stop the constructor, so the block is pushed only
    // after a second null check below.
    EXPECT_NE(system, nullptr) << KQ_STROKE_DICT_FILE;
    std::vector<_KQ_DICT_BLOCK> blocks = {{KQ_DICT_ID_BH_USER, 0, user->Block()}};
    if (system) blocks.push_back({KQ_DICT_ID_BH_SYSTEM, 0, system->Block()});
    // The pinyin dictionaries join the list only when that method is asked for, so a stroke-only
    // engine runs without them.
    if (std::count(ids.begin(), ids.end(), (u32)KQ_METHOD_PINYIN)) {
      // The pinyin user block is 4 MiB, counted here in 8-byte words, and starts out zeroed. The
      // block entry below must give the same size in bytes.
      pinyinUser.assign((4u << 20) / 8, 0);
      blocks.push_back({KQ_DICT_ID_PY_BASE, 0, {KQDict_GetPYBasePtr(), KQDict_GetPYBaseSize()}});
      blocks.push_back({KQ_DICT_ID_PY_BIGRAM, 0, {KQDict_GetPYGramPtr(), KQDict_GetPYGramSize()}});
      blocks.push_back({KQ_DICT_ID_PY_CORE, 0, {KQDict_GetPYCorePtr(), KQDict_GetPYCoreSize()}});
      blocks.push_back({KQ_DICT_ID_PY_USER, 0, {reinterpret_cast<u8 *>(pinyinUser.data()), 4u << 20}});
    }
    // The size depends on the list of methods, so pfnInitialize must get the same ids that were
    // measured here.
    const u32 size = t.pfnGetInstanceSize(0, ids.data(), (u16)ids.size());
    // Words of u64 give the 8-byte alignment, and size / 8 + 1 of them cover size bytes even when
    // size is no multiple of 8.
    mem.assign(size / 8 + 1, 0);
    h = t.pfnInitialize(mem.data(), size, 0, ids.data(), (u16)ids.size(), blocks.data(), (u16)blocks.size());
    EXPECT_NE(h, nullptr);
    // The personal phrases come as the input method gives them: kind 2.
    const std::vector<u64> &p = PhraseFile();
    // The last word is the byte count and no part of the file, so it is left out of the copy and
    // passed as the block's size instead. The copy is a member, so it lives as long as the handle.
    phrases.assign(p.begin(), p.end() - 1);
    _KQ_DICT_BLOCK d = {KQ_DICT_ID_PERSONAL, 0, {reinterpret_cast<u8 *>(phrases.data()), (u32)p.back()}};
    t.pfnUpdateDict(h, 2, &d, 1);
    t.pfnInputReset(h);
  }
  // The body runs before the members are destroyed, so the engine ends while the dictionaries and
  // its own memory still exist.
  ~StrokeEngine() {
    if (h) t.pfnTerminate(h);
  }
  // A copy would hold the same handle, and both destructors would terminate it.
  StrokeEngine(const StrokeEngine &) = delete;
  StrokeEngine &operator=(const StrokeEngine &) = delete;

  // The engine answers 1 even for a key that changes nothing, such as a letter or a stroke beyond
  // the 64th. Tests therefore look at KeyString to see whether a key was taken.
  void Key(u16 key) { EXPECT_EQ(t.pfnInputAddKey(h, key, 0), 1u); }
  void Keys(const std::string &keys) {
    for (char c : keys) Key((u16)(unsigned char)c);
  }
  // The reset drops earlier input and selections, so one engine can serve many cases. Use Key or
  // Keys to go on with the current input.
  void Type(const std::string &keys) {
    t.pfnInputReset(h);
    Keys(keys);
  }
  std::string KeyString() {
    u16 buf[80];
    const u8 n = t.pfnInputGetKeyString(h, buf, 80);
    return std::string(buf, buf + n);
  }
  // The reset makes the list start over, so n is the size of a fresh list and not an addition to
  // the previous one.
  u16 Prepare(u16 n = 10) {
    t.pfnCandReset(h);
    return t.pfnCandPrepareItems(h, n);
  }
  std::u16string Cand(u16 i) {
    u16 buf[128];
    const u16 n = t.pfnCandGetItemPhrase(h, i, buf, 128);
    return std::u16string(buf, buf + n);
  }
  u32 Info(u16 i) { return t.pfnCandGetItemInfo(h, i); }
  // Reads what the last Prepare listed and prepares nothing itself.
  std::vector<std::u16string> Cands() {
    std::vector<std::u16string> out;
    for (u16 i = 0; i < t.pfnCandGetItemTotal(h); i++) out.push_back(Cand(i));
    return out;
  }
  // The index of the n-th single character of the list (after the phrases
  // that cover the input).
  int Single(int nth = 0, u16 page = 1000) {
    Prepare(page);
    // The size test comes first, so nth drops only on single characters. With nth = 1 the first
    // one compares 1 with 0 and leaves nth at 0, and the second one matches. The list stays
    // prepared, so the index can go straight to Cand or Select.
    for (u16 i = 0; i < t.pfnCandGetItemTotal(h); i++)
      if (Cand(i).size() == 1 && nth-- == 0) return i;
    return -1;
  }
  u32 Select(u16 i, u32 *completed = nullptr) {
    // A marker value: a caller that reads back 0xA5 knows that the call left the flag unwritten.
    u32 c = 0xA5;
    const u32 r = t.pfnCandSelItem(h, i, &c);
    if (completed) *completed = c;
    return r;
  }
  std::u16string Converted() {
    u16 buf[128];
    const u16 n = t.pfnInputGetConvertedPhrase(h, buf, 128);
    return std::u16string(buf, buf + n);
  }
  // Also checks on every call that the caret stands at the end of the composition.
  std::u16string Comp(_KQ_COMP_SEGMENTS *seg = nullptr) {
    u16 buf[128];
    u8 caret = 0;
    const u8 n = t.pfnCandGetCompString(h, 0, buf, 127, &caret, seg, 0);
    EXPECT_EQ(caret, n);
    return std::u16string(buf, buf + n);
  }
  u16 AuxTotal() { return t.pfnAuxGetItemTotal(h); }
  std::u16string Aux(u16 i) {
    u16 buf[4];
    const u16 n = t.pfnAuxGetItemString(h, i, buf, 4);
    return std::u16string(buf, buf + n);
  }
  std::u16string Asn(u16 i) {
    u16 buf[128];
    const u8 n = t.pfnAsnGetItemPhrase(h, i, buf, 128);
    return std::u16string(buf, buf + n);
  }
  // Reads the options, changes one field and writes them all back, so the other settings,
  // association among them, keep their values.
  void Traditional(bool on) {
    _KQ_ENGINE_OPTION o{};
    t.pfnGetOption(h, &o);
    o.nTraditional = on;
    EXPECT_EQ(t.pfnSetOption(h, &o), 1u);
  }

  _KQ_ENGINE_INTERFACE t{};
  KQ_ENGINE_HANDLE h = nullptr;
  std::unique_ptr<BHBlock> user;
  std::vector<u64> mem, pinyinUser, phrases;
};

std::u16string Trad(std::u16string s) {
  std::u16string out(s.size(), u'\0');
  // Output and input have the same length, so the conversion is taken to be one unit for one unit.
  // That is what lets the tests compare simplified and traditional texts item by item.
  KQSimpToTrad(reinterpret_cast<const u16 *>(s.data()), (u16)s.size(), reinterpret_cast<u16 *>(out.data()),
               (u16)out.size());
  return out;
}

TEST(BHMethod, TheEngineBuildsTheMethodWithItsSlots) {
  const u32 ids[] = {KQ_METHOD_STROKE};
  _KQ_ENGINE_INTERFACE t{};
  KQEngine_GetInterface(&t);
  // Asking with no methods gives the engine's own share. One method adds its instance size rounded
  // up to a multiple of 8.
  EXPECT_EQ(t.pfnGetInstanceSize(0, ids, 1), t.pfnGetInstanceSize(0, nullptr, 0) + KQ_Align8(BHMethod_GetInstanceSize(0)));
  _KQ_METHOD_INTERFACE m{};
  BHMethod_GetInterface(&m);
  EXPECT_EQ(m.nSize, sizeof m);
  EXPECT_NE(m.pfnAsnSelItem, nullptr);
  EXPECT_NE(m.pfnAuxSelItem, nullptr);
  // The slots expected to be null from here on are operations that the stroke method does not
  // offer.
  EXPECT_EQ(m.pfnSetScheme, nullptr);
  EXPECT_EQ(m.pfnAddPhrase, nullptr);
  EXPECT_EQ(m.pfnInputSetCaret, nullptr);
  EXPECT_EQ(m.pfnCandSetCloudItem, nullptr);
  // A block one byte short, or unaligned, is refused.
  std::vector<u64> mem(BHMethod_GetInstanceSize(0) / 8 + 2);
  EXPECT_EQ(BHMethod_Initialize(mem.data(), BHMethod_GetInstanceSize(0) - 1, 0, nullptr), nullptr);
  // The buffer has at least 8 bytes to spare, so a start 4 bytes in still leaves the full size.
  // Only the alignment can be the reason for the refusal.
  EXPECT_EQ(BHMethod_Initialize(reinterpret_cast<u8 *>(mem.data()) + 4, BHMethod_GetInstanceSize(0), 0, nullptr),
            nullptr);
  EXPECT_NE(BHMethod_Initialize(mem.data(), BHMethod_GetInstanceSize(0), 0, nullptr), nullptr);
}

TEST(BHMethod, KeysMapToStrokes) {
  StrokeEngine e;
  // With 63 keys there is room for exactly one more. The key 7 stands for two strokes and is
  // dropped whole rather than cut to one, while a single 1 still fits and makes 64.
  const std::string full63(63, '1');
  struct Case {
    const char *name;
    std::string typed;
    std::string keys;
  } cases[] = {
      {"strokes and the wildcard", "123456", "123456"},
      {"7 types 1 2", "7", "12"},
      {"8 types 2 5", "8", "25"},
      {"an apostrophe on empty input", "'", ""},
      {"9 on empty input", "9", ""},
      {"9 after a key", "19", "1'"},
      {"0 after a stroke", "10", "1"},
      {"0 on empty input", "0", "0"},
      {"a stroke after 0", "01", "0"},
      {"letters are no keys", "ab1", "1"},
      {"Backspace", std::string("12") + (char)kBackspace, "1"},
      {"7 at 63 keys", full63 + "7", full63},
      {"1 at 63 keys", full63 + "1", full63 + "1"},
      {"1 at 64 keys", full63 + "11", full63 + "1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    e.Type(c.typed);
    EXPECT_EQ(e.KeyString(), c.keys);
  }
}

TEST(BHMethod, FrequentCharactersComeFirst) {
  StrokeEngine e;
  struct Case {
    const char *keys;
    std::u16string first;
  } cases[] = {{"2512", u"中"}, {"12", u"十"}, {"1", u"一"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keys);
    e.Type(c.keys);
    ASSERT_GT(e.Prepare(5), 0);
    EXPECT_EQ(e.Cand(0), c.first);
    EXPECT_EQ(e.Info(0), (u32)KQ_CAND_INFO_FULL);
  }
}

// The groups the encoder files an input's first two characters under.
std::vector<u16> GroupsOf(const std::string &keys) {
  auto st = std::make_unique<_BH_ENCODE_STATE>();
  BHEncode_Initialize(st.get());
  std::vector<u16> k(keys.begin(), keys.end());
  BHEncode_Search(st.get(), k.data(), (u16)k.size(), 0, 0, nullptr, 0);
  std::vector<u16> g(BH_GROUP_TOTAL), f(BH_GROUP_TOTAL);
  // The list has room for every group before the call. The returned count then cuts it to the
  // groups that were found.
  g.resize(BHEncode_GetBihuaIdListByEncode(st.get(), g.data(), f.data(), BH_GROUP_TOTAL));
  return g;
}

// Looks straight into the user block the engine writes to, so it sees what was learned without
// going through the candidate list. A block that does not open counts as not holding the text.
bool InGroup(BHBlock &user, u16 group, const std::u16string &text) {
  if (!user.Open()) return false;
  const std::vector<u16> ids = kq_test::HanIds(text);
  u32 n = 0;
  const u32 *e = BHDict_GetGroupEntries(&user.dict, group, &n);
  for (u32 i = 0; i < n; i++) {
    const u16 *p = BHDict_GetPhraseData(&user.dict, e[i]);
    // The top byte of an entry is the phrase's length in characters, so a pair has 2 there.
    // Lengths are compared before the ids, which keeps std::equal from reading past a shorter
    // phrase.
    if (p && e[i] >> 24 == ids.size() && std::equal(ids.begin(), ids.end(), p)) return true;
  }
  return false;
}

TEST(BHMethod, SegmentBySegmentSelectionCompletesLearnsAndRanksFirst) {
  StrokeEngine e;
  e.Type("12'25");
  // The second single character of each segment, so that the pair is not
  // first already.
  const int a = e.Single(1);
  ASSERT_GE(a, 0);
  const std::u16string first = e.Cand((u16)a);
  const std::u16string before = e.Cand(0);
  u32 completed = 7;
  ASSERT_EQ(e.Select((u16)a, &completed), 1u);
  EXPECT_EQ(completed, 0u) << "segment 1 is still open";
  // Converted text appears only when the whole input is complete. Until then the pick shows in the
  // composition alone.
  EXPECT_EQ(e.Converted(), u"");
  EXPECT_EQ(e.Comp().substr(0, 1), first);
  const int b = e.Single(1);
  ASSERT_GE(b, 0);
  const std::u16string pair = first + e.Cand((u16)b);
  // If the pair already led the list, the ranking check at the end would pass without any
  // learning.
  ASSERT_NE(before, pair);
  ASSERT_EQ(e.Select((u16)b, &completed), 1u);
  EXPECT_EQ(completed, 1u);
  EXPECT_EQ(e.Converted(), pair);
  // Learned once, under a group the input's first two characters make.
  std::vector<u16> in;
  // Goes through all groups, not just the likely ones, so that a second copy filed under another
  // group would show up.
  for (u16 g = 0; g < BH_GROUP_TOTAL; g++)
    if (InGroup(*e.user, g, pair)) in.push_back(g);
  ASSERT_EQ(in.size(), 1u);
  const std::vector<u16> groups = GroupsOf("12'25");
  EXPECT_EQ(std::count(groups.begin(), groups.end(), in[0]), 1);
  e.Type("12'25");
  ASSERT_GT(e.Prepare(5), 0);
  EXPECT_EQ(e.Cand(0), pair);
}

TEST(BHMethod, BackspaceUndoesTheLastAction) {
  StrokeEngine e;
  // Right after a selection: the selection goes, the keys stay.
  e.Type("12'3");
  const int a = e.Single();
  ASSERT_GE(a, 0);
  const std::u16string c = e.Cand((u16)a);
  ASSERT_EQ(e.Select((u16)a), 1u);
  // The composition: the character, then the third segment's stroke.
  _KQ_COMP_SEGMENTS seg{};
  EXPECT_EQ(e.Comp(&seg), c + u"丿");
  EXPECT_EQ(seg.stConverted.nLength, 1u);
  EXPECT_EQ(seg.stCandidate.nLength, 4u);
  // What Backspace removes depends on the last action. After the pick it takes back the pick, and
  // after the key 4 below it takes the key.
  e.Key(kBackspace);
  EXPECT_EQ(e.KeyString(), "12'3");
  // With no pick the composition spells the keys out: 1 is 一, 2 is 丨, 3 is 丿, and the apostrophe
  // stays.
  EXPECT_EQ(e.Comp(), u"一丨'丿");
  // Right after a key: the key goes.
  e.Key('4');
  e.Key(kBackspace);
  EXPECT_EQ(e.KeyString(), "12'3");
  e.Key(kBackspace);
  EXPECT_EQ(e.KeyString(), "12'");
}

std::vector<std::u16string> AuxList(StrokeEngine &e) {
  std::vector<std::u16string> out;
  for (u16 i = 0; i < e.AuxTotal(); i++) out.push_back(e.Aux(i));
  return out;
}

TEST(BHMethod, AComponentThenALargerOneThenBackspaceReturnsToTheFirst) {
  StrokeEngine e;
  e.Type("25");
  ASSERT_GT(e.AuxTotal(), 0);
  // The first component whose larger ones exist: picking one that covers
  // the segment's strokes switches the list to them.
  std::u16string first;
  // Tries the components in turn. A pick that leaves the list empty has nothing larger, so
  // Backspace undoes it and brings the former list back, which keeps i a valid index for the next
  // round.
  for (u16 i = 0; i < e.AuxTotal() && first.empty(); i++) {
    const std::u16string c = e.Aux(i);
    ASSERT_EQ(e.t.pfnAuxSelItem(e.h, i), 1u);
    if (e.AuxTotal() > 0)
      first = c;
    else
      e.Key(kBackspace);
  }
  ASSERT_FALSE(first.empty());
  const std::u16string firstComp = e.Comp();
  EXPECT_EQ(firstComp, first) << "the component stands for the keys it covers";
  const std::vector<std::u16string> larger = AuxList(e);
  const std::u16string second = e.Aux(0);
  ASSERT_EQ(e.t.pfnAuxSelItem(e.h, 0), 1u);
  EXPECT_EQ(e.Comp(), second);
  e.Key(kBackspace);
  EXPECT_EQ(e.KeyString(), "25");
  EXPECT_EQ(e.Comp(), firstComp);
  EXPECT_EQ(AuxList(e), larger);
  // Out of range picks nothing.
  EXPECT_EQ(e.t.pfnAuxSelItem(e.h, e.AuxTotal()), 0u);
  // Then the first pick goes, and then the keys.
  e.Key(kBackspace);
  // Without picks the composition falls back to the strokes themselves, 丨 for 2 and the turning
  // stroke for 5.
  EXPECT_EQ(e.Comp(), u"\u4E28\u4E5B");
  e.Key(kBackspace);
  EXPECT_EQ(e.KeyString(), "2");
}

TEST(BHMethod, ZeroListsThePersonalPhrasesAndSelectingOneCommitsIt) {
  StrokeEngine e;
  e.Type("0");
  ASSERT_GE(e.Prepare(5), 3);
  EXPECT_EQ(e.Cand(0), u"，");
  EXPECT_EQ(e.Cand(1), u"。");
  EXPECT_EQ(e.Cand(2), u"、");
  for (u16 i = 0; i < e.t.pfnCandGetItemTotal(e.h); i++) EXPECT_EQ(e.Info(i), 0x110u);
  EXPECT_EQ(e.Comp(), u"0");
  u16 buf[4];
  // Committing the composition hands out the text as it stands, here the key itself. The candidate
  // list survives it, since the Select below still finds its item.
  EXPECT_EQ(e.t.pfnInputCommitCompString(e.h, 0, buf, 4), 1u);
  EXPECT_EQ(buf[0], u'0');
  EXPECT_EQ(e.t.pfnAuxGetItemTotal(e.h), 0u);
  u32 completed = 0;
  EXPECT_EQ(e.Select(1, &completed), 1u);
  EXPECT_EQ(completed, 1u);
  EXPECT_EQ(e.Converted(), u"。");
  // Deleting the "0" ends the mode.
  e.Type("0");
  e.Key(kBackspace);
  EXPECT_EQ(e.KeyString(), "");
  // In the phrase mode a stroke key is ignored, as "a stroke after 0" shows in KeysMapToStrokes.
  // That this 1 is taken proves the mode is over.
  e.Key('1');
  EXPECT_EQ(e.KeyString(), "1");
}

TEST(BHMethod, TraditionalOutputConvertsEveryText) {
  StrokeEngine e;
  e.Type("2511");
  e.Prepare(30);
  const std::vector<std::u16string> simp = e.Cands();
  e.Traditional(true);
  e.Type("2511");
  e.Prepare(30);
  const std::vector<std::u16string> trad = e.Cands();
  ASSERT_EQ(trad.size(), simp.size());
  // 0xFFFF means that no difference has been found yet. The loop keeps the first index whose text
  // changes, so that the rest of the test works on a character where the conversion is visible.
  u16 changed = 0xFFFF;
  for (size_t i = 0; i < simp.size(); i++) {
    EXPECT_EQ(trad[i], Trad(simp[i]));
    if (trad[i] != simp[i] && changed == 0xFFFF) changed = (u16)i;
  }
  ASSERT_NE(changed, 0xFFFF) << "some character of 2511 has a traditional form";
  // The composition and the converted text of a two-segment input.
  e.Type("2511'1");
  e.Prepare(1000);
  int at = -1;
  // The longer input has a list of its own, so the index found above does not carry over and the
  // text is looked up again.
  for (u16 i = 0; i < e.t.pfnCandGetItemTotal(e.h) && at < 0; i++)
    if (e.Cand(i) == trad[changed]) at = i;
  ASSERT_GE(at, 0);
  ASSERT_EQ(e.Select((u16)at), 1u);
  EXPECT_EQ(e.Comp(), trad[changed] + u"一");
  const int b = e.Single();
  ASSERT_GE(b, 0);
  const std::u16string second = e.Cand((u16)b);
  ASSERT_EQ(e.Select((u16)b), 1u);
  EXPECT_EQ(e.Converted(), trad[changed] + second);
  // Converting once more changes nothing, so no simplified character is left in the text.
  EXPECT_EQ(e.Converted(), Trad(e.Converted()));
  e.Traditional(false);
  _KQ_ENGINE_OPTION o{};
  e.t.pfnGetOption(e.h, &o);
  EXPECT_EQ(o.nTraditional, 0u);
  EXPECT_EQ(o.nAsnAfterCommit, 1u) << "reading and setting the options keeps association on";
}

TEST(BHMethod, AssociationFollowsACommitAndEndsWithTheNextKey) {
  StrokeEngine e;
  e.Type("2512");
  ASSERT_GT(e.Prepare(5), 0);
  ASSERT_EQ(e.Cand(0), u"中");
  u32 completed = 0;
  ASSERT_EQ(e.Select(0, &completed), 1u);
  ASSERT_EQ(completed, 1u);
  const u16 n = e.t.pfnAsnPrepareItems(e.h);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(e.t.pfnAsnGetItemTotal(e.h), n);
  EXPECT_FALSE(e.Asn(0).empty());
  // A completed selection uses up the input, so while association is on offer there are neither
  // keys nor candidates.
  EXPECT_EQ(e.KeyString(), "");
  EXPECT_EQ(e.Prepare(), 0u);
  // A stroke key ends association without being taken; the next is.
  e.Key('1');
  EXPECT_EQ(e.KeyString(), "");
  e.Key('1');
  EXPECT_EQ(e.KeyString(), "1");
  // Without the option nothing is offered.
  _KQ_ENGINE_OPTION o{};
  e.t.pfnGetOption(e.h, &o);
  // Only this field is changed in the options just read. The same input is then typed and selected
  // again, so the empty result comes from the option alone.
  o.nAsnAfterCommit = 0;
  e.t.pfnSetOption(e.h, &o);
  e.Type("2512");
  e.Prepare(5);
  ASSERT_EQ(e.Select(0, &completed), 1u);
  EXPECT_EQ(e.t.pfnAsnPrepareItems(e.h), 0u);
}

// A system dictionary of 一 and a phrase of n times 一.
std::unique_ptr<BHBlock> LongPhraseDict(size_t n) {
  return BHSystemDict({{u"一", 100}, {std::u16string(n, u'一'), 50}});
}

// The first pick gives one character. With a phrase of 63 the total is 1 + 63 = 64 and is
// accepted, and with 64 it would be 65 and is refused.
TEST(BHMethod, ASelectionThatWouldPassSixtyFourCharactersIsRefused) {
  struct Case {
    size_t phrase;
    u32 taken;
  } cases[] = {{63, 1}, {64, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.phrase);
    // Declared before the engine, so it is destroyed after it. The engine reads this dictionary
    // until it is terminated.
    auto sys = LongPhraseDict(c.phrase);
    StrokeEngine e({KQ_METHOD_STROKE}, sys.get());
    e.Type("1'11");
    const int a = e.Single();
    ASSERT_GE(a, 0);
    ASSERT_EQ(e.Select((u16)a), 1u);
    e.Prepare(10);
    int at = -1;
    for (u16 i = 0; i < e.t.pfnCandGetItemTotal(e.h); i++)
      if (e.Cand(i).size() == c.phrase) at = i;
    ASSERT_GE(at, 0);
    u32 completed = 0;
    EXPECT_EQ(e.Select((u16)at, &completed), c.taken);
    // A refused pick leaves the input incomplete, so there is no converted text at all, not even
    // the first character.
    EXPECT_EQ(e.Converted().size(), c.taken ? c.phrase + 1 : 0u);
    if (!c.taken) {
      EXPECT_EQ(completed, 0xA5u) << "left as it was";
      // One 一 is the character already picked and the other two are the strokes of the remaining
      // keys 11.
      EXPECT_EQ(e.Comp(), u"一一一") << "the input stays as it was";
    }
  }
}

TEST(BHMethod, BothMethodsTypeAndTheEngineSwitchesBetweenThem) {
  StrokeEngine e({KQ_METHOD_PINYIN, KQ_METHOD_STROKE});
  // The method is set explicitly, so the test does not depend on which of the two starts out
  // active.
  EXPECT_EQ(e.t.pfnSetActiveMethod(e.h, KQ_METHOD_STROKE), 1u);
  EXPECT_EQ(e.t.pfnGetActiveMethod(e.h), KQ_METHOD_STROKE);
  e.Type("2512");
  ASSERT_GT(e.Prepare(5), 0);
  EXPECT_EQ(e.Cand(0), u"中");
  EXPECT_EQ(e.t.pfnSetActiveMethod(e.h, KQ_METHOD_PINYIN), 1u);
  e.Type("zhong");
  ASSERT_GT(e.Prepare(5), 0);
  EXPECT_EQ(e.Cand(0), u"中");
  EXPECT_EQ(e.t.pfnSetActiveMethod(e.h, KQ_METHOD_STROKE), 1u);
  e.Type("12");
  ASSERT_GT(e.Prepare(5), 0);
  EXPECT_EQ(e.Cand(0), u"十");
}

// ---- The kernel on its own ----

struct Kernel {
  std::unique_ptr<BHBlock> user = BHUserDict(256 << 10);
  std::vector<u64> regMem, mem;
  _KQ_DICT_REGISTRY *reg = nullptr;
  u32 option = 0;
  _BH_KERNEL *k = nullptr;
  // The registry must exist and hold both dictionaries before the kernel is built on it. The
  // kernel is also given the address of option, so the fixture has to stay in place while k is in
  // use.
  Kernel() {
    const _KQ_DICT_BLOCK blocks[] = {{KQ_DICT_ID_BH_USER, 0, user->Block()},
                                     {KQ_DICT_ID_BH_SYSTEM, 0, GeneratedDict()->Block()}};
    regMem.assign(KQDict_GetInstanceSize(0) / 8 + 1, 0);
    reg = KQDict_Initialize(regMem.data(), (u32)(regMem.size() * 8), 0);
    KQDict_AddDict(reg, blocks, 2);
    mem.assign(BHKernel_GetInstanceSize(0) / 8 + 1, 0);
    k = BHKernel_Initialize(mem.data(), BHKernel_GetInstanceSize(0), 0, reg, &option);
  }
  // Goes to the kernel without the method's key mapping, so the keys must already be in their
  // final form: 12 and not 7.
  u16 Search(const std::string &keys) {
    std::vector<u16> v(keys.begin(), keys.end());
    return BHKernel_Search(k, v.data(), (u16)v.size());
  }
};

TEST(BHKernel, AThirtyThirdComponentPickIsRefusedAndLeavesNothingToUndo) {
  Kernel kn;
  ASSERT_NE(kn.k, nullptr);
  kn.Search("1");
  ASSERT_GT(BHKernel_Aux_GetItemTotal(kn.k), 0);
  // Picks without a new search keep the list, so one item can be picked
  // over and over.
  for (int i = 0; i < BH_KERNEL_ALT_MAX; i++) ASSERT_EQ(BHKernel_Aux_SelItem(kn.k, 0), 1u) << i;
  EXPECT_EQ(kn.k->aAltCount[0], BH_KERNEL_ALT_MAX);
  // Makes a key the last action. If the refused pick below were recorded all the same, nLastAction
  // would change and Backspace would undo a pick instead of leaving the key to be deleted.
  BHKernel_AddKeyOperation(kn.k);
  EXPECT_EQ(BHKernel_Aux_SelItem(kn.k, 0), 0u);
  EXPECT_EQ(kn.k->nLastAction, (u32)BH_ACTION_KEY);
  EXPECT_EQ(BHKernel_Backspace(kn.k), 0u) << "the key is deleted, no pick undone";
  EXPECT_EQ(kn.k->aAltCount[0], BH_KERNEL_ALT_MAX);
}

TEST(BHKernel, AFullContextStillFeedsTheInputCache) {
  Kernel kn;
  ASSERT_NE(kn.k, nullptr);
  const u16 yi = kq_test::HanIds(u"一")[0];
  // Every slot gets the same known id, so a character added by the commit would stand out at the
  // end of the array.
  for (u16 &c : kn.k->aContext) c = yi;
  kn.k->nContextLen = BH_KERNEL_CONTEXT_MAX;
  ASSERT_TRUE(kn.user->Open());
  // Copies the number out, because the pointer leads into the live dictionary and will show the
  // new length after the commit.
  const u32 cached = *kn.user->dict.pCacheLength;
  ASSERT_GT(kn.Search("2512"), 0);
  u32 completed = 0;
  ASSERT_EQ(BHKernel_Cand_SelItem(kn.k, 0, &completed), 1u);
  ASSERT_EQ(completed, 1u);
  EXPECT_EQ(kn.k->nContextLen, BH_KERNEL_CONTEXT_MAX);
  // The last slot still holds the filler, so a full context takes no new character and does not
  // shift the old ones to make room.
  EXPECT_EQ(kn.k->aContext[BH_KERNEL_CONTEXT_MAX - 1], yi);
  // The commit reached the user dictionary's cache.
  EXPECT_GT(*kn.user->dict.pCacheLength, cached);
}

}  // namespace
