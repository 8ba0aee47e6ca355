// English method through the engine table on fixture dictionaries: the
// typed text first, corrections, sentences, addresses, keys that are not
// searched, Backspace, committing keys, the auxiliary bar, learning, the
// blacklist, following words, long inputs and refused units; the search
// switching off on the method's own record; and the built dictionaries.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "EnDictFixture.h"
#include "EnMethod.h"
#include "EnSearchFixture.h"
#include "KQDict.h"
#include "KQDictId.h"
#include "KQEnglishEngine.h"
#include "KQOption.h"
#include "PYPinyin.h"

namespace {

using kq_test::EnglishEngine;
using kq_test::EnImage;

// The dictionary images by themselves, so that they can serve as a base built ahead of the engine
// and also be used by a test that drives the method without one.
struct Fixture {
  std::map<std::string, u32> aNodes;
  EnImage system, bigram;
  Fixture() {
    std::vector<kq_test::EnWord> w = kq_test::EnSearchWords();
    w.push_back({"good", 40, 40});
    w.push_back({"morning", 60, 60});
    system = kq_test::EnSystemBlock(w, &aNodes);
    // Opened just to learn the node count for the bigram image.
    _EN_SYSTEM_DICT d{};
    _KQ_BLOCK b = system.Block();
    EXPECT_EQ(EnDict_InitializeSystem(&d, &b), 1u);
    // A single pair, so "good" has exactly one following word.
    bigram = kq_test::EnBigramBlock(d.nNodes, {{aNodes.at("good"), aNodes.at("morning"), 10}});
  }
};

// Fixture must come first in the base list: bases are built in that order, and the constructor of
// EnglishEngine is handed blocks of the images that Fixture makes.
struct Engine : Fixture, EnglishEngine {
  explicit Engine(std::vector<u32> ids = {KQ_METHOD_ENGLISH})
      : Fixture(), EnglishEngine(system.Block(), bigram.Block(), ids) {}
};

TEST(EnMethod, TheEngineBuildsTheMethod) {
  const u32 ids[] = {KQ_METHOD_ENGLISH};
  _KQ_ENGINE_INTERFACE t{};
  KQEngine_GetInterface(&t);
  // The engine places the method inside its own instance, so its size for this list cannot be
  // below the method's.
  EXPECT_GE(t.pfnGetInstanceSize(0, ids, 1), EnMethod_GetInstanceSize(0));
  _KQ_METHOD_INTERFACE m{};
  EnMethod_GetInterface(&m);
  EXPECT_EQ(m.nSize, sizeof m);
  EXPECT_NE(m.pfnInputAddKey, nullptr);
  // Slots the method does not offer stay null, so a caller has to test them before calling.
  EXPECT_EQ(m.pfnAddPhrase, nullptr);
  EXPECT_EQ(m.pfnCandSetCloudItem, nullptr);
  // Every slot refuses a null instance, AddKey included.
  u16 buf[8];
  EXPECT_EQ(m.pfnInputAddKey(nullptr, 'a', 0), 0u);
  EXPECT_EQ(m.pfnInputAddKeys(nullptr, buf, 1), 0u);
  EXPECT_EQ(m.pfnCandPrepareItems(nullptr, 5), 0u);
  EXPECT_EQ(m.pfnCandSelItem(nullptr, 0, nullptr), 0u);
  EXPECT_EQ(m.pfnCandDelItem(nullptr, 0), 0u);
  EXPECT_EQ(m.pfnInputGetConvertedPhrase(nullptr, buf, 8), 0u);
  EXPECT_EQ(m.pfnAuxGetItemTotal(nullptr), 0u);
  EXPECT_EQ(m.pfnAsnPrepareItems(nullptr), 0u);
  EXPECT_EQ(m.pfnDelPhrase(nullptr, buf, 2, nullptr, 0), 0u);
  EXPECT_EQ(m.pfnSetOption(nullptr, nullptr), 0u);
  EXPECT_EQ(m.pfnInputSetCaret(nullptr, 0), 0u);
  EXPECT_EQ(m.pfnInputMoveCaret(nullptr, 0), 0u);
  EXPECT_EQ(EnMethod_Initialize(nullptr, 0, 0, nullptr), nullptr);
}

TEST(EnMethod, TypedTextFirstThenCorrections) {
  Engine e;
  struct Row {
    const char *typed, *offered;
  };
  // The rows cover a correction, a completion that follows the capitals typed, a split into two
  // words and an address.
  const Row rows[] = {
      {"helo", "hello"}, {"HE", "HELLO"}, {"helloworld", "hello world"}, {"li@gm", "li@gmail.com"}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.typed);
    e.Type(r.typed);
    EXPECT_GT(e.Prepare(10), 1u);
    EXPECT_EQ(e.Cand(0), r.typed);
    EXPECT_EQ(e.Info(0), KQ_CAND_INFO_RAW | KQ_CAND_INFO_FULL);
    const int i = e.Find(r.offered);
    // Find gives -1 for a missing text, and 0 is the typed text, so a real candidate has to be
    // above 0.
    ASSERT_GT(i, 0);
    EXPECT_EQ(e.Info((u16)i), KQ_CAND_INFO_FULL);
    // The position one past the last item has no flags.
    EXPECT_EQ(e.Info(e.Total()), 0u);
  }
  // A word of the dictionary typed whole is the typed text, once.
  e.Type("hello");
  e.Prepare(10);
  EXPECT_EQ(e.Cand(0), "hello");
  // Starts at 1: the typed text in slot 0 stands for the dictionary word too, which must not be
  // listed a second time.
  for (u16 i = 1; i < e.Total(); i++) EXPECT_NE(e.Cand(i), "hello");
}

TEST(EnMethod, AKeyNotSearchedLeavesTheTypedTextAlone) {
  Engine e;
  e.Type("hel");
  EXPECT_GT(e.Prepare(5), 1u);
  // The space turns searching off for the whole input, not just for itself, which is why the 'l'
  // typed after it changes nothing.
  e.Key(' ');
  EXPECT_EQ(e.Prepare(5), 1u);
  EXPECT_EQ(e.Cand(0), "hel ");
  e.Key('l');
  EXPECT_EQ(e.Prepare(5), 1u) << "still not searched";
  // Two Backspaces remove the 'l' and then the space, leaving "hel", which is searched as before.
  e.Key(EN_KEY_BACKSPACE);
  e.Key(EN_KEY_BACKSPACE);
  EXPECT_GT(e.Prepare(5), 1u) << "searched again";
  // '@' searches whatever came before.
  e.Type("li m");
  EXPECT_EQ(e.Prepare(5), 1u);
  e.Keys("@gm");
  e.Prepare(10);
  // The part before the '@' is carried over unchanged, space included, while the rest is
  // completed.
  EXPECT_GE(e.Find("li m@gmail.com"), 1);
  // Backspace on the last key resets the method.
  e.Type("h");
  e.Key(EN_KEY_BACKSPACE);
  // Zero, not one: with no keys left there is no typed text to offer either.
  EXPECT_EQ(e.Prepare(5), 0u);
  u16 buf[8];
  EXPECT_EQ(e.t.pfnInputGetKeyString(e.h, buf, 8), 0u);
}

TEST(EnMethod, ACommittingKeyFollowsTheText) {
  Engine e;
  e.Type("helo");
  e.Prepare(5);
  // This key commits what was typed, not a candidate: the result is "helo", not "hello", followed
  // by the key itself, 4 + 1 = 5 units.
  e.Key(0x3002);
  u16 buf[16];
  const u16 n = e.t.pfnInputGetConvertedPhrase(e.h, buf, 16);
  ASSERT_EQ(n, 5u);
  EXPECT_EQ(EnglishEngine::Narrow(buf, 4), "helo");
  EXPECT_EQ(buf[4], 0x3002);
  // The length asked without a buffer counts the key as well.
  EXPECT_EQ(e.t.pfnInputGetConvertedPhrase(e.h, nullptr, 0), 5u);
}

// The bar works through the input one key at a time. Choosing a form fixes that key and moves on
// to the next, and the choice for the last key commits the result.
TEST(EnMethod, TheAuxiliaryBarOffersTheKeysForms) {
  Engine e;
  e.Type("h1");
  EXPECT_EQ(e.t.pfnAuxGetItemTotal(e.h), 2u);
  u16 buf[4];
  ASSERT_EQ(e.t.pfnAuxGetItemString(e.h, 0, buf, 4), 1u);
  EXPECT_EQ(buf[0], u'h');
  ASSERT_EQ(e.t.pfnAuxGetItemString(e.h, 1, buf, 4), 1u);
  EXPECT_EQ(buf[0], u'H');
  EXPECT_EQ(e.t.pfnAuxSelItem(e.h, 1), 1u);
  EXPECT_EQ(e.t.pfnAuxGetItemTotal(e.h), 1u) << "a digit offers itself alone";
  ASSERT_EQ(e.t.pfnAuxGetItemString(e.h, 0, buf, 4), 1u);
  EXPECT_EQ(buf[0], u'1');
  // The digit has a single form at position 0, so position 1 writes nothing.
  EXPECT_EQ(e.t.pfnAuxGetItemString(e.h, 1, buf, 4), 0u);
  // Past the last key the input is committed.
  EXPECT_EQ(e.t.pfnAuxSelItem(e.h, 0), 1u);
  EXPECT_EQ(e.Converted(), "H1");
}

TEST(EnMethod, ASelectedWordIsLearned) {
  Engine e;
  e.Type("helo");
  e.Prepare(10);
  const int i = e.Find("hello");
  ASSERT_GT(i, 0);
  // Preset to a value other than 0, so that the check below proves the call wrote to it.
  u32 all = 7;
  EXPECT_EQ(e.t.pfnCandSelItem(e.h, (u16)i, &all), 1u);
  EXPECT_EQ(all, 0u);
  EXPECT_EQ(e.Converted(), "hello");
  // Learned: first after the typed text when its prefix is typed again.
  e.Type("hel");
  e.Prepare(10);
  EXPECT_EQ(e.Cand(1), "hello");
  // Selection is checked against what was handed out.
  e.Type("hel");
  // Two items were handed out, at positions 0 and 1, so 2 is the first position refused.
  EXPECT_EQ(e.Prepare(2), 2u);
  EXPECT_EQ(e.t.pfnCandSelItem(e.h, 2, nullptr), 0u);
  EXPECT_EQ(e.t.pfnCandSelItem(e.h, 0xFFFF, nullptr), 0u);
}

TEST(EnMethod, WithLearningOffASelectionLeavesTheUserWordsAlone) {
  // With English alone it is the method in use from the start; in the second list it has to be
  // made active, and the learning option must reach it there as well.
  const std::vector<std::vector<u32>> methodLists = {{KQ_METHOD_ENGLISH}, {KQ_METHOD_PINYIN, KQ_METHOD_ENGLISH}};
  for (const std::vector<u32> &ids : methodLists) {
    Engine e(ids);
    ASSERT_EQ(e.t.pfnSetActiveMethod(e.h, KQ_METHOD_ENGLISH), 1u) << ids.size();
    e.Type("hel");
    e.Prepare(10);
    // The page before anything is learned, kept to compare with the page after the selection.
    const std::vector<std::string> unlearned = e.Cands();
    _KQ_ENGINE_OPTION opt;
    KQOption_SetDefault(&opt);
    e.t.pfnGetOption(e.h, &opt);
    EXPECT_EQ(opt.nLearn, 1u) << ids.size();
    opt.nLearn = 0;
    EXPECT_EQ(e.t.pfnSetOption(e.h, &opt), 1u);
    // The record is filled anew before the read, so the check does not rest on the values this
    // test has just put into it.
    KQOption_SetDefault(&opt);
    e.t.pfnGetOption(e.h, &opt);
    EXPECT_EQ(opt.nLearn, 0u) << "handed back as set, " << ids.size();
    // A full copy of the user block. Comparing it word by word finds any write, even one that
    // would not show in the candidates.
    const std::vector<u64> before = e.user;
    e.Type("helo");
    e.Prepare(10);
    const int i = e.Find("hello");
    ASSERT_GT(i, 0) << ids.size();
    EXPECT_EQ(e.t.pfnCandSelItem(e.h, (u16)i, nullptr), 1u);
    EXPECT_EQ(e.Converted(), "hello") << "still committed, " << ids.size();
    EXPECT_TRUE(e.user == before) << "the user block is untouched, " << ids.size();
    e.Type("hel");
    e.Prepare(10);
    EXPECT_EQ(e.Cands(), unlearned) << ids.size();
    // Switched on again, the same selection is learned.
    opt.nLearn = 1;
    e.t.pfnSetOption(e.h, &opt);
    e.Type("helo");
    e.Prepare(10);
    // Find is not checked here: a miss of -1 would turn into 0xFFFF, which the selection refuses,
    // and the expectation would fail.
    EXPECT_EQ(e.t.pfnCandSelItem(e.h, (u16)e.Find("hello"), nullptr), 1u);
    EXPECT_FALSE(e.user == before) << ids.size();
    e.Type("hel");
    e.Prepare(10);
    EXPECT_EQ(e.Cand(1), "hello") << ids.size();
  }
}

TEST(EnMethod, ADeletedCandidateNeverReturns) {
  Engine e;
  e.Type("hel");
  const u16 n = e.Prepare(3);
  ASSERT_EQ(n, 3u);
  const int i = e.Find("hello");
  ASSERT_GT(i, 0);
  // Deleting by position both blacklists the word and refills the page, so no separate prepare is
  // needed before looking again.
  EXPECT_EQ(e.t.pfnCandDelItem(e.h, (u16)i), 1u);
  EXPECT_EQ(e.Find("hello"), -1);
  EXPECT_EQ(e.Total(), n) << "the page is refilled";
  e.Type("hel");
  e.Prepare(10);
  EXPECT_EQ(e.Find("hello"), -1);
  // "hel" reaches the word as a prefix and "helo" as a correction; the blacklist has to hold on
  // both ways.
  e.Type("helo");
  e.Prepare(10);
  EXPECT_EQ(e.Find("hello"), -1);
}

TEST(EnMethod, FollowingWordsAfterACommit) {
  Engine e;
  e.Type("good");
  e.Prepare(5);
  // Position 0 is the typed text, so following words do not depend on choosing a dictionary
  // candidate.
  EXPECT_EQ(e.t.pfnCandSelItem(e.h, 0, nullptr), 1u);
  ASSERT_EQ(e.t.pfnAsnPrepareItems(e.h), 1u);
  EXPECT_EQ(e.t.pfnAsnGetItemTotal(e.h), 1u);
  u16 buf[16];
  const u16 n = e.t.pfnAsnGetItemPhrase(e.h, 0, buf, 16);
  EXPECT_EQ(EnglishEngine::Narrow(buf, n), "morning");
  // A following word is committed like a candidate and replaces "good" as the converted phrase.
  EXPECT_EQ(e.t.pfnAsnSelItem(e.h, 0), 1u);
  EXPECT_EQ(e.Converted(), "morning");
  // Switched off by the option.
  _KQ_ENGINE_OPTION opt;
  KQOption_SetDefault(&opt);
  // Reading the current options, changing one and writing them back leaves the other settings as
  // they were.
  e.t.pfnGetOption(e.h, &opt);
  EXPECT_EQ(opt.nEnAsnAfterCommit, 1u);
  opt.nEnAsnAfterCommit = 0;
  e.t.pfnSetOption(e.h, &opt);
  e.Type("good");
  e.Prepare(5);
  e.t.pfnCandSelItem(e.h, 0, nullptr);
  EXPECT_EQ(e.t.pfnAsnPrepareItems(e.h), 0u);
}

TEST(EnMethod, LongInputsAndRefusedUnits) {
  Engine e;
  const std::string forty = "helloworldtheandgohelloworldtheandgohell";
  // An input holds 63 keys. 40 is well inside, 63 just fits, and of 70 the last 7 are dropped, so
  // the typed text is the first 63.
  for (size_t len : {40u, 63u, 70u}) {
    std::string keys;
    while (keys.size() < len) keys += forty;
    keys.resize(len);
    e.Type(keys);
    EXPECT_GE(e.Prepare(10), 1u);
    EXPECT_EQ(e.Cand(0), keys.substr(0, 63)) << len;
    // Asks for a further page, so the long input also goes through the continued search.
    e.More(10);
  }
  // Units above 0xFF are no keys: refused, not cut to their low byte.
  e.Type("go");
  const u16 zhong[] = {0x4E2D};
  EXPECT_EQ(e.t.pfnInputAddKeys(e.h, zhong, 1), 0u);
  u16 buf[8];
  // Still the 2 keys of "go"; cutting 0x4E2D to its low byte 0x2D would have made a third.
  EXPECT_EQ(e.t.pfnInputGetKeyString(e.h, buf, 8), 2u);
  const u16 word[] = {u'a', 0x4E2D};
  // One bad unit refuses the whole phrase, even though the 'a' before it is valid.
  EXPECT_EQ(e.t.pfnDelPhrase(e.h, 0, word, 2, nullptr, 0), 0u);
  const u16 go[] = {u'g', u'o'};
  EXPECT_EQ(e.t.pfnDelPhrase(e.h, 0, go, 2, nullptr, 0), 1u);
}

// Drives the method directly, without the engine, because the checks read bSearch and nLimit from
// its record.
TEST(EnMethod, FruitlessKeysSwitchTheSearchOff) {
  Fixture f;
  std::vector<u64> userMem(EN_USER_SIZE / 8 + 1, 0), regMem(KQDict_GetInstanceSize(0) / 8 + 1, 0);
  _KQ_BLOCK ub = {reinterpret_cast<u8 *>(userMem.data()), EN_USER_SIZE};
  ASSERT_EQ(EnDict_User_BuildDict(&ub), 1u);
  _KQ_DICT_REGISTRY *reg = KQDict_Initialize(regMem.data(), (u32)regMem.size() * 8, 0);
  // System and user words are enough here; no bigram block is added, and the method still
  // initialises.
  const _KQ_DICT_BLOCK blocks[] = {{KQ_DICT_ID_EN_SYSTEM, 0, f.system.Block()}, {KQ_DICT_ID_EN_USER, 0, ub}};
  KQDict_AddDict(reg, blocks, 2);
  std::vector<u64> mem(EnMethod_GetInstanceSize(0) / 8 + 1, 0);
  _KQ_METHOD_INTERFACE t;
  EnMethod_GetInterface(&t);
  _EN_METHOD *m = (_EN_METHOD *)EnMethod_Initialize(mem.data(), EnMethod_GetInstanceSize(0), 0, reg);
  ASSERT_NE(m, nullptr);
  // Eleven keys, with a final 'q' that leaves nothing to offer beyond the typed text.
  for (char c : std::string("hellohelloq")) t.pfnInputAddKey(m, (u16)c, 0);
  EXPECT_EQ(t.pfnCandPrepareItems(m, 5), 1u);
  EXPECT_EQ(m->bSearch, 1u) << "the first page alone does not";
  // The second request finds nothing more, and this is what switches the search off. The limit
  // becomes one key less than the input, 11 - 1 = 10.
  EXPECT_EQ(t.pfnCandPrepareItems(m, 5), 0u);
  EXPECT_EQ(m->bSearch, 0u);
  EXPECT_EQ(m->nLimit, 10u);
  t.pfnInputAddKey(m, 'a', 0);
  EXPECT_EQ(m->bSearch, 0u) << "later keys are not searched";
  // The 'a' made 12 keys, so this Backspace leaves 11, still more than 10. The next one leaves 10,
  // which lifts the limit and searches again.
  t.pfnInputAddKey(m, EN_KEY_BACKSPACE, 0);
  EXPECT_EQ(m->bSearch, 0u) << "11 keys: above the limit";
  t.pfnInputAddKey(m, EN_KEY_BACKSPACE, 0);
  EXPECT_EQ(m->bSearch, 1u) << "back at the limit";
  EXPECT_EQ(m->nLimit, EN_METHOD_NO_LIMIT);
  // Discards the items of the fruitless input, so the next page is made from the ten keys that are
  // left.
  t.pfnCandReset(m);
  t.pfnCandPrepareItems(m, 10);
  bool sentence = false;
  for (u16 i = 0; i < t.pfnCandGetItemTotal(m); i++) {
    u16 buf[64];
    const u16 n = t.pfnCandGetItemPhrase(m, i, buf, 64);
    sentence |= EnglishEngine::Narrow(buf, n) == "hello hello";
  }
  EXPECT_TRUE(sentence);
  // Ten fruitless keys are not enough.
  t.pfnInputReset(m);
  // The same two requests as above with one key fewer: eleven keys switched the search off, ten do
  // not.
  for (char c : std::string("qqqqqqqqqq")) t.pfnInputAddKey(m, (u16)c, 0);
  t.pfnCandPrepareItems(m, 5);
  t.pfnCandPrepareItems(m, 5);
  EXPECT_EQ(m->bSearch, 1u);
}

TEST(EnMethod, SchemesAndSwitchingMethods) {
  Engine e({KQ_METHOD_PINYIN, KQ_METHOD_ENGLISH});
  EXPECT_EQ(e.t.pfnSetActiveMethod(e.h, KQ_METHOD_ENGLISH), 1u);
  // The scheme belongs to one method, so it is set and read back under the English id.
  EXPECT_EQ(e.t.pfnSetMethodScheme(e.h, KQ_METHOD_ENGLISH, G_PY_KEYMAP_SCHEMES[PY_SCHEME_NINE_KEY]), 1u);
  EXPECT_EQ(e.t.pfnGetMethodScheme(e.h, KQ_METHOD_ENGLISH), G_PY_KEYMAP_SCHEMES[PY_SCHEME_NINE_KEY]);
  // Keypad digits: 4 3 5 5 6 reads hello.
  e.t.pfnInputReset(e.h);
  // The flag marks the digits as keypad keys, where one digit stands for several letters: 4 for h,
  // 3 for e, 5 for l twice and 6 for o.
  for (char c : std::string("43556")) e.Key((u16)c, EN_KEY_KEYPAD);
  e.Prepare(10);
  EXPECT_GE(e.Find("hello"), 1);
  EXPECT_EQ(e.t.pfnAuxGetItemTotal(e.h), 0u) << "no auxiliary bar on the keypad";
  // Another scheme is refused.
  EXPECT_EQ(e.t.pfnSetMethodScheme(e.h, KQ_METHOD_ENGLISH, G_PY_KEYMAP_SCHEMES[0]), 0u);
  // English takes this scheme too and then reads letters as on an ordinary keyboard, so "helo" is
  // corrected as before.
  EXPECT_EQ(e.t.pfnSetMethodScheme(e.h, KQ_METHOD_ENGLISH, G_PY_KEYMAP_SCHEMES[PY_SCHEME_FULL_PINYIN]), 1u);
  e.Type("helo");
  e.Prepare(10);
  EXPECT_GE(e.Find("hello"), 1);
  // Pinyin types again after switching back.
  EXPECT_EQ(e.t.pfnSetActiveMethod(e.h, KQ_METHOD_PINYIN), 1u);
  e.Type("nihao");
  EXPECT_GT(e.Prepare(5), 0u);
  u16 buf[16];
  EXPECT_GT(e.t.pfnCandGetItemPhrase(e.h, 0, buf, 16), 0u);
  // Typed letters lie below 0x100, so a larger unit shows that the first candidate is a conversion
  // and not the keys handed back.
  EXPECT_GT(buf[0], 0xFFu) << "a Chinese candidate";
}

#ifdef KQ_EN_SYSTEM_FILE
// Returns the bytes in u64 storage for alignment and reports the exact file size, not the padded
// one. A file that cannot be opened gives size 0, which the caller has to check.
std::vector<u64> ReadFile(const char *path, u32 *pSize) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  *pSize = (u32)bytes.size();
  std::vector<u64> words(bytes.size() / 8 + 1, 0);
  std::memcpy(words.data(), bytes.data(), bytes.size());
  return words;
}

TEST(EnMethod, TheBuiltDictionaries) {
  u32 sysSize = 0, pairSize = 0;
  // Both vectors must outlive the engine, whose blocks point into them; being declared first, they
  // are destroyed after it.
  std::vector<u64> sys = ReadFile(KQ_EN_SYSTEM_FILE, &sysSize),
                   pairs = ReadFile(KQ_EN_BIGRAM_FILE, &pairSize);
  ASSERT_GT(sysSize, 0u);
  EnglishEngine e({reinterpret_cast<u8 *>(sys.data()), sysSize},
                  {reinterpret_cast<u8 *>(pairs.data()), pairSize});
  // The correction first after the typed text.
  e.Type("recieve");
  e.Prepare(10);
  // Stops the test if there is no second candidate, since the next line reads position 1.
  ASSERT_GE(e.Total(), 2u);
  EXPECT_EQ(e.Cand(1), "receive");
  e.Type("helo");
  e.Prepare(10);
  EXPECT_GE(e.Find("hello"), 1);
  // The user leaves out the apostrophe, and the dictionary form has to be found with it.
  e.Type("dont");
  e.Prepare(10);
  EXPECT_GE(e.Find("don't"), 1);
  e.Type("helloworld");
  e.Prepare(10);
  EXPECT_GE(e.Find("hello world"), 1);
}
#endif

}  // namespace
