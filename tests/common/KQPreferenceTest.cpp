/*
 * Exercises the preference store through its consumer and productor interfaces, from defaults
 * served without a file to saving, reloading, broken files and eight threads at once. The tests
 * put a ScopedRuntime over a fresh folder before they ask for the shared store, because the store
 * belongs to the runtime that is current at that moment. A value that is set stays in memory until
 * savePreference writes the plist, and updatePreference goes back to what the file holds. Saved
 * files are read back with plist::load or with the outside checker behind runPlistCheck.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "PlistSupport.h"
#include "common/KQPreference.h"
#include "common/KQUtil.h"
#include "platform/core/Files.h"
#include "platform/core/Runtime.h"
#include "platform/testing/Fakes.h"
#include "platform/testing/TestSupport.h"

namespace {

using namespace kq::plat;
using plist::Array;
using plist::Dict;
using plist::Value;

// Members of Parts not named here keep their default initializers. The machine is fixed, so no
// result depends on the computer that runs the tests.
Runtime::Parts partsAt(const std::string &root, OsVersion os = FixedMachine::k10100) {
  return {.paths = Paths::underRoot(root), .settings = Settings{}, .machine = std::make_shared<FixedMachine>(os)};
}

// This must be the same path the store derives from Paths::underRoot(root), since tests plant
// files here for it to load and look here for what it saved.
std::string prefFile(const std::string &root) { return root + "/KQInput/KQInputUserPreference.plist"; }

// The shared store is looked up anew on each call, so the value comes from whichever runtime is
// current then. A key without a value reads as 0.
int64_t intOf(const char *key) { return KQPrefIntegerValue(KQPreference::sharedPreferenceConsumer()->valueByKey(key)); }

// Builds the shape a hot key has in the store: hot(17, 0x40000) is a dictionary with KeyCode 17
// and KeyFlags 262144.
Value hot(int64_t code, int64_t flags) { return Value(Dict{{"KeyCode", Value(code)}, {"KeyFlags", Value(flags)}}); }

TEST(KQPreference, EveryKeyReadsItsDefaultWithoutAFile) {
  std::string root = kqtest::freshFolder("prefs");
  ScopedRuntime r(partsAt(root));
  IKQPreferenceConsumer *c = KQPreference::sharedPreferenceConsumer();
  // A missing file is not a failure: the update succeeds and the defaults serve.
  ASSERT_TRUE(c->updatePreference());
  struct {
    const char *key;
    // A nullopt row is a key without a default, for which the store must return no value at all,
    // as it must for an unknown key.
    std::optional<Value> value;
  } table[] = {
      {"SwitchChiEngInput", Value(1)},      {"CommitChiResult", Value(true)},      {"UseEngSymbolUnderChi", Value(false)},
      {"UseFanSymbolUndeJian", Value(false)}, {"UseSpaceBetweenCHEN", Value(false)}, {"TurnPage", Value(7)},
      {"Sel23Item", Value(2)},              {"CommitWordByPhrase", Value(0)},      {"QuickDelPhrase", Value(2)},
      {"KeyboardLayout", Value("com.apple.keylayout.US")},
      {"EnableSwitchJianfan", Value(true)}, {"SwitchJianfan", hot(17, 0x40000)},
      {"EnableSwitchSymbol", Value(true)},  {"SwitchSymbol", hot(47, 0x40000)},
      {"EnableSwitchHalfFull", Value(false)}, {"SwitchHalfFull", hot(49, 0x20000)},
      {"EnableSlientMode", Value(true)},    {"InitLanguage", Value(0)},            {"InitFullWidthSymbol", Value(0)},
      {"InitTradInput", Value(0)},          {"PinyinType", Value(0)},              {"ShuangPinType", Value(7)},
      {"EnableFuzzy", Value(false)},        {"FuzzyValue", Value(0)},              {"PinyinCorrect", Value(true)},
      {"AdjustFreq", Value(true)},          {"EnableSpecPhrase", Value(true)},     {"EnableSPSuperJianpin", Value(true)},
      {"EnableSPAssist", Value(false)},     {"SPAssistMatch", Value(0)},           {"CandMaxNum", Value(5)},
      {"SPAssistCodeID", Value("")},        {"SkinCurPlan", Value(0)},
      {"CandFont", Value(Dict{{"CandFontCHName", Value("LucidaGrande")}, {"CandFontSize", Value(16)}})},
      {"CateDict", std::nullopt},           {"SPAssist", std::nullopt},            {"LastDate", std::nullopt},
      {"newVersionInfo", std::nullopt},     {"NoSuchKey", std::nullopt},
  };
  for (const auto &row : table) {
    SCOPED_TRACE(row.key);
    // Comparing whole optionals covers both kinds of row: a nullopt row passes only if nothing
    // comes back, and a row with a value fails if nothing does.
    EXPECT_EQ(c->valueByKey(row.key), row.value);
  }
  // The five skin plans with their colours.
  auto plans = c->valueByKey("SkinPlan");
  // Asserted rather than expected, because the lines below dereference the array and index it up
  // to 4.
  ASSERT_TRUE(plans && plans->array());
  ASSERT_EQ(plans->array()->size(), 5u);
  struct {
    const char *name;
    // Three channels each, in the order R, G, B that the key suffixes below follow.
    double bg[3], normal[3], hot[3];
  } skins[] = {
      {"简约白", {255, 255, 255}, {76, 76, 76}, {0, 128, 255}},
      {"简约黑", {0, 0, 0}, {198, 198, 198}, {255, 255, 255}},
      {"宝石蓝", {4, 53, 107}, {198, 198, 198}, {255, 255, 255}},
      {"简约蓝", {97, 167, 244}, {217, 235, 255}, {255, 255, 255}},
      {"清新橙", {255, 255, 255}, {27, 121, 227}, {255, 71, 0}},
  };
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(skins[k].name);
    const Dict &p = *(*plans->array())[k].dict();
    // The GUID of a plan is its position in the list, so reordering the defaults would change
    // which plan a stored number means.
    EXPECT_EQ(*p.at("GUID").integer(), k);
    EXPECT_EQ(*p.at("Name").string(), skins[k].name);
    EXPECT_EQ(*p.at("BGAlpha").real(), 1.0);
    const char *rgb[] = {"R", "G", "B"};
    // The keys are put together from a prefix and a channel: i = 0 reads BGColorR, NorCandColorR
    // and HotCandColorR. A missing key makes at() throw, which fails the test.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(*p.at(std::string("BGColor") + rgb[i]).real(), skins[k].bg[i]);
      EXPECT_EQ(*p.at(std::string("NorCandColor") + rgb[i]).real(), skins[k].normal[i]);
      EXPECT_EQ(*p.at(std::string("HotCandColor") + rgb[i]).real(), skins[k].hot[i]);
    }
  }
  // The silent-mode programs: Linux programs by the name IBus reports,
  // the terminals on.
  auto apps = c->valueByKey("SlientModeAppList");
  ASSERT_TRUE(apps && apps->array());
  struct {
    const char *id, *name, *icon;
    bool enabled;
  } programs[] = {
      {"gnome-terminal-server", "终端", "org.gnome.Terminal", true},
      {"xfce4-terminal", "Xfce 终端", "org.xfce.terminal", true},
      {"mate-terminal", "MATE 终端", "mate-terminal", true},
      {"tilix", "Tilix", "com.gexperts.Tilix", true},
      {"nautilus", "文件", "org.gnome.Nautilus", false},
      {"gnome-builder", "Builder", "org.gnome.Builder", false},
      {"eclipse", "Eclipse", "eclipse", false},
  };
  // The sizes must agree before the loop, which indexes the store's list by the length of the
  // expected one.
  ASSERT_EQ(apps->array()->size(), std::size(programs));
  for (size_t k = 0; k < std::size(programs); ++k) {
    SCOPED_TRACE(programs[k].id);
    const Dict &a = *(*apps->array())[k].dict();
    // Exactly the four fields checked below, so a field added to the defaults has to be added here
    // too.
    EXPECT_EQ(a.size(), 4u);
    EXPECT_EQ(*a.at("BundleID").string(), programs[k].id);
    EXPECT_EQ(*a.at("Name").string(), programs[k].name);
    EXPECT_EQ(*a.at("Icon").string(), programs[k].icon);
    EXPECT_EQ(*a.at("Enabled").boolean(), programs[k].enabled);
  }
  // Neither the update nor the reads above may create anything on disk; only a save does.
  EXPECT_FALSE(isRegularFile(prefFile(root)));
  EXPECT_FALSE(isDirectory(root + "/KQInput"));
}

// The programs are this system's, whatever version the machine reports.
TEST(KQPreference, TheSilentModeDefaultsDoNotDependOnTheSystemVersion) {
  // Holds the list from the first version, against which the whole list of each later one is
  // compared.
  std::optional<Value> first;
  for (OsVersion os : {FixedMachine::k10100, FixedMachine::k1095, FixedMachine::k1100}) {
    // The trace is one number made of major and minor: 10.10 shows as 1010, 10.9 as 1009 and 11.0
    // as 1100.
    SCOPED_TRACE(os.major * 100 + os.minor);
    // A new runtime and folder for each version, so the list comes from a store made under that
    // version and not from one made earlier.
    ScopedRuntime r(partsAt(kqtest::freshFolder("silent"), os));
    auto apps = KQPreference::sharedPreferenceConsumer()->valueByKey("SlientModeAppList");
    ASSERT_TRUE(apps && apps->array());
    EXPECT_EQ(*(*apps->array())[0].dict()->at("BundleID").string(), "gnome-terminal-server");
    if (!first) first = apps;
    EXPECT_EQ(apps, first);
  }
}

TEST(KQPreference, SaveCreatesTheFolderAndPlistlibReadsTheTypes) {
  std::string root = kqtest::freshFolder("save");
  ScopedRuntime r(partsAt(root));
  IKQPreferenceProductor *p = KQPreference::sharedPreferenceProductor();
  // dynamic_cast to void* gives the address of the complete object. The two interface pointers may
  // differ as addresses and still belong to one store, which is what is compared here.
  EXPECT_EQ(dynamic_cast<void *>(p), dynamic_cast<void *>(KQPreference::sharedPreferenceConsumer()));
  p->setValueByKey(Value(9), "CandMaxNum");
  // This key is not in the table of defaults, yet it is stored and saved like the others.
  p->setValueByKey(Value(0.25), "Ratio");
  p->setValueByKey(Value(true), "EnableFuzzy");
  p->setValueByKey(Value("com.apple.keylayout.US"), "KeyboardLayout");
  p->setValueByKey(Value(Array{Value(Dict{{"GUID", Value("A1")}, {"Name", Value("成语")}})}), "CateDict");
  p->setValueByKey(Value(Dict{{"downloadVersion", Value("1.2.0")}}), "newVersionInfo");
  p->setValueByKey(Value(plist::Date{1433161800}), "LastDate");
  ASSERT_TRUE(p->savePreference());
  ASSERT_TRUE(isRegularFile(prefFile(root)));
  // The checker prints the keys in sorted order and marks scalars with a type letter, so the
  // comparison also proves the types: 9 stays an integer (i), 0.25 a real (r), true a boolean (b)
  // and the date a time (t).
  EXPECT_EQ(kqtest::runPlistCheck("describe " + prefFile(root)),
            "{CandMaxNum=i:9,CateDict=[{GUID=s:\"A1\",Name=s:\"成语\"}],EnableFuzzy=b:true,"
            "KeyboardLayout=s:\"com.apple.keylayout.US\",LastDate=t:1433161800,Ratio=r:0.25,"
            "newVersionInfo={downloadVersion=s:\"1.2.0\"}}");
  // Only what a writer set is in the file; reading wrote no default.
  auto written = plist::load(prefFile(root));
  // TurnPage has the default 7, so its absence shows that defaults are added on reading and not
  // copied into the file.
  EXPECT_EQ(written->dict()->count("TurnPage"), 0u);
}

// Loads the same content once as XML and once as a binary plist, to show that the store takes
// either format under the one file name.
TEST(KQPreference, FilesWrittenByPlistlibLoad) {
  std::string root = kqtest::freshFolder("plistlib");
  ASSERT_TRUE(makeDirs(root + "/KQInput"));
  // The checker writes both fixtures into the folder, and the empty output expected here means it
  // had nothing to complain of.
  ASSERT_EQ(kqtest::runPlistCheck("fixtures " + root + "/KQInput"), "");
  for (const char *name : {"fixture.xml", "fixture.bin"}) {
    SCOPED_TRACE(name);
    // The rename comes before the runtime is made, so the new store's first load finds this
    // fixture. In the second pass it replaces the XML file with the binary one.
    ASSERT_EQ(std::rename((root + "/KQInput/" + name).c_str(), prefFile(root).c_str()), 0);
    ScopedRuntime r(partsAt(root));
    IKQPreferenceConsumer *c = KQPreference::sharedPreferenceConsumer();
    EXPECT_EQ(intOf("int"), 42);
    EXPECT_EQ(intOf("negative"), -7);
    // Text outside ASCII has to come through unchanged from both formats.
    EXPECT_EQ(*c->valueByKey("text")->string(), "拼音 ü");
    EXPECT_EQ(c->valueByKey("when")->date()->secs, 1433161800);
    EXPECT_EQ(intOf("TurnPage"), 7);  // the default still serves
  }
}

TEST(KQPreference, UpdateDropsUnsavedSetsAndTheLastSaveWinsKeyByKey) {
  std::string root = kqtest::freshFolder("two");
  // Two programs over one file: each a runtime with its own store.
  auto a = std::make_unique<ScopedRuntime>(partsAt(root));
  // Fetched before b exists: once the second runtime is in place, the shared getter answers with
  // b's store.
  IKQPreferenceProductor *pa = KQPreference::sharedPreferenceProductor();
  auto b = std::make_unique<ScopedRuntime>(partsAt(root));
  IKQPreferenceProductor *pb = KQPreference::sharedPreferenceProductor();
  ASSERT_NE(dynamic_cast<void *>(pa), dynamic_cast<void *>(pb));

  pb->setValueByKey(Value(plist::Date{1000}), "LastDate");
  ASSERT_TRUE(pb->savePreference());
  pa->setValueByKey(Value(3), "CandMaxNum");  // a never re-reads, as the preferences program
  // The save writes a's whole view without merging in what the file holds. That view has no
  // LastDate, so the date b saved a moment ago is gone from the file.
  ASSERT_TRUE(pa->savePreference());
  ASSERT_TRUE(pb->updatePreference());
  EXPECT_EQ(KQPrefIntegerValue(pb->valueByKey("CandMaxNum")), 3);
  EXPECT_FALSE(pb->valueByKey("LastDate"));  // a's save put back its own view

  // Set but not saved, so the update below discards the 8, and TurnPage reads its default 7 again
  // because the file has no such key.
  pb->setValueByKey(Value(8), "TurnPage");
  ASSERT_TRUE(pb->updatePreference());
  EXPECT_EQ(KQPrefIntegerValue(pb->valueByKey("TurnPage")), 7);
  // The runtimes are nested, so the inner one ends before the outer one.
  b.reset();
  a.reset();
}

// A runtime has at most one store. The shared getters make it on first use, construct() makes it
// explicitly, and once it exists construct() returns null.
TEST(KQPreference, OneStorePerRuntime) {
  ScopedRuntime r(partsAt(kqtest::freshFolder("one")));
  IKQPreferenceProductor *p = KQPreference::sharedPreferenceProductor();
  EXPECT_EQ(KQPreference::construct(), nullptr);
  EXPECT_EQ(dynamic_cast<void *>(p), dynamic_cast<void *>(KQPreference::sharedPreferenceProductor()));
  {
    // The inner runtime starts without a store, so construct() succeeds here although the outer
    // runtime already has one.
    ScopedRuntime fresh(partsAt(kqtest::freshFolder("fresh")));
    auto made = KQPreference::construct();
    ASSERT_NE(made, nullptr);
    // The getters must find the constructed store rather than make a second one beside it.
    EXPECT_EQ(dynamic_cast<void *>(made.get()), dynamic_cast<void *>(KQPreference::sharedPreferenceConsumer()));
    EXPECT_EQ(KQPreference::construct(), nullptr);
  }
  // A null value or an empty key changes nothing, with one warning.
  p->setValueByKey(nullptr, "TurnPage");
  p->setValueByKey(Value(1), "");
  // Had the null displaced the default, this would read 0, the integer value of nothing.
  EXPECT_EQ(intOf("TurnPage"), 7);
  // A returned value is the caller's copy.
  auto v = p->valueByKey("SkinPlan");
  // Replaces the stored list after v was taken, so v may keep its five plans only if it shares
  // nothing with the store.
  p->setValueByKey(Value(Array{}), "SkinPlan");
  EXPECT_EQ(v->array()->size(), 5u);
}

TEST(KQPreference, ABrokenFileIsKeptAsideBeforeTheFirstSave) {
  // Well formed apart from its size: 5 << 20 is 5,242,880 characters in one string, so only the
  // size limit can refuse it.
  std::string big = std::string("<plist><dict><key>k</key><string>") + std::string(5 << 20, 'x') + "</string></dict></plist>";
  struct {
    const char *name;
    std::string contents;
  } cases[] = {
      {"not a plist", "hello"},
      {"not a dictionary", "<plist><array><integer>1</integer></array></plist>"},
      {"truncated", "<?xml version=\"1.0\"?><plist><dict><key>TurnPage</key><integer>3</inte"},
      {"over the cap", big},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string root = kqtest::freshFolder("bad");
    ASSERT_TRUE(makeDirs(root + "/KQInput"));
    // An earlier copy already holds the first kept name, which forces the store on to the next
    // free one, .bad.2.
    ASSERT_TRUE(writeAtomic(root + "/KQInput/KQInputUserPreference.plist.bad", "older"));
    ASSERT_TRUE(writeAtomic(prefFile(root), c.contents));
    ScopedRuntime r(partsAt(root));
    IKQPreferenceProductor *p = KQPreference::sharedPreferenceProductor();
    // A file that does not load counts as empty, so the default serves.
    EXPECT_EQ(KQPrefIntegerValue(p->valueByKey("TurnPage")), 7);
    // Reading alone leaves the file where it is.
    ASSERT_TRUE(p->updatePreference());
    // The 8 MiB limit leaves room for the file of just over 5 MiB, so its full size is compared.
    EXPECT_EQ(readFile(prefFile(root), 8 << 20)->size(), c.contents.size());
    p->setValueByKey(Value(5), "TurnPage");
    // The first save moves the bad file aside and only then writes a new one in its place.
    ASSERT_TRUE(p->savePreference());
    // The copy an earlier bad file left stays; this one goes beside it.
    EXPECT_EQ(asText(*readFile(prefFile(root) + ".bad", 100)), "older");
    EXPECT_EQ(readFile(prefFile(root) + ".bad.2", 8 << 20)->size(), c.contents.size());
    // Nothing is salvaged from the bad file: the truncated case contains a TurnPage of 3, but the
    // new file holds just the 5 set here.
    EXPECT_EQ(*plist::load(prefFile(root))->dict(), (Dict{{"TurnPage", Value(5)}}));
    // Once: the next save leaves the kept copies alone.
    ASSERT_TRUE(p->savePreference());
    EXPECT_EQ(readFile(prefFile(root) + ".bad.2", 8 << 20)->size(), c.contents.size());
    // No third name appears, because the file now in place is one the store wrote itself.
    EXPECT_FALSE(readFile(prefFile(root) + ".bad.3", 100));
  }
}

// Bad twice over two runs: each bad file keeps its own copy.
TEST(KQPreference, ASecondBadFileKeepsTheFirstCopy) {
  std::string root = kqtest::freshFolder("twice");
  ASSERT_TRUE(makeDirs(root + "/KQInput"));
  for (const char *contents : {"first bad", "second bad"}) {
    SCOPED_TRACE(contents);
    // In the second pass this overwrites the good file that the first pass saved.
    ASSERT_TRUE(writeAtomic(prefFile(root), contents));
    // A new runtime stands for a new run of the program: its store loads the file afresh and finds
    // it bad for itself.
    ScopedRuntime r(partsAt(root));
    IKQPreferenceProductor *p = KQPreference::sharedPreferenceProductor();
    p->setValueByKey(Value(5), "TurnPage");
    ASSERT_TRUE(p->savePreference());
  }
  // The first kept copy has no number and the next is .bad.2; there is no .bad.1.
  EXPECT_EQ(asText(*readFile(prefFile(root) + ".bad", 100)), "first bad");
  EXPECT_EQ(asText(*readFile(prefFile(root) + ".bad.2", 100)), "second bad");
}

// A file that cannot be read as one (a FIFO or a folder in its place) is
// kept aside as the broken ones are, beside older copies; one that cannot
// be moved aside (every kept name taken) is never replaced: the save fails.
TEST(KQPreference, AnUnreadableFileIsKeptAsideOrLeftAlone) {
  {
    SCOPED_TRACE("a FIFO");
    std::string root = kqtest::freshFolder("fifo");
    ASSERT_TRUE(makeDirs(root + "/KQInput"));
    // Opening a FIFO for reading normally blocks until a writer opens it, and none does here. A
    // store that simply opened the file would hang at the read below.
    ASSERT_EQ(::mkfifo(prefFile(root).c_str(), 0600), 0);
    ScopedRuntime r(partsAt(root));
    IKQPreferenceProductor *p = KQPreference::sharedPreferenceProductor();
    EXPECT_EQ(KQPrefIntegerValue(p->valueByKey("TurnPage")), 7);
    p->setValueByKey(Value(5), "TurnPage");
    ASSERT_TRUE(p->savePreference());
    struct stat st;
    // lstat looks at the entry without opening it, so this check cannot block on the FIFO either.
    ASSERT_EQ(::lstat((prefFile(root) + ".bad").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(*plist::load(prefFile(root))->dict(), (Dict{{"TurnPage", Value(5)}}));
  }
  {
    SCOPED_TRACE("a folder");
    std::string root = kqtest::freshFolder("folder");
    // makeDirs is given the preference file's own path, so a folder stands where the file belongs.
    ASSERT_TRUE(makeDirs(prefFile(root)));
    ASSERT_TRUE(writeAtomic(prefFile(root) + ".bad", "older"));
    ScopedRuntime r(partsAt(root));
    IKQPreferenceProductor *p = KQPreference::sharedPreferenceProductor();
    EXPECT_EQ(KQPrefIntegerValue(p->valueByKey("TurnPage")), 7);
    p->setValueByKey(Value(5), "TurnPage");
    ASSERT_TRUE(p->savePreference());
    // The folder is moved as a whole to the next free name, since .bad is taken.
    EXPECT_TRUE(isDirectory(prefFile(root) + ".bad.2"));
    EXPECT_EQ(asText(*readFile(prefFile(root) + ".bad", 100)), "older");
    EXPECT_EQ(*plist::load(prefFile(root))->dict(), (Dict{{"TurnPage", Value(5)}}));
  }
  {
    SCOPED_TRACE("every kept name taken");
    std::string root = kqtest::freshFolder("full");
    ASSERT_TRUE(makeDirs(root + "/KQInput"));
    ASSERT_TRUE(writeAtomic(prefFile(root), "bad"));
    // Takes all nine names the store may use: n = 1 gives .bad, and 2 to 9 give .bad.2 to .bad.9.
    for (int n = 1; n <= 9; n++)
      ASSERT_TRUE(writeAtomic(prefFile(root) + ".bad" + (n == 1 ? std::string() : "." + std::to_string(n)), "older"));
    ScopedRuntime r(partsAt(root));
    IKQPreferenceProductor *p = KQPreference::sharedPreferenceProductor();
    p->setValueByKey(Value(5), "TurnPage");
    // With nowhere to move the bad file, the save gives up before writing, and the contents stay
    // as they were.
    EXPECT_FALSE(p->savePreference());
    EXPECT_EQ(asText(*readFile(prefFile(root), 100)), "bad");
  }
}

// Reals are cut toward zero and held at the int64 limits, and NaN gives 0. Strings are read as
// leading blanks, an optional sign and digits up to the first other character, so "  12abc" gives
// 12. Dates, arrays and missing values give 0.
TEST(KQPreference, IntegerValues) {
  struct {
    const char *name;
    std::optional<Value> value;
    int64_t expected;
  } cases[] = {
      {"integer", Value(42), 42},
      {"negative", Value(-3), -3},
      {"true", Value(true), 1},
      {"false", Value(false), 0},
      {"real", Value(2.9), 2},
      {"negative real", Value(-2.9), -2},
      {"huge real", Value(1e300), INT64_MAX},
      {"tiny real", Value(-1e300), INT64_MIN},
      {"nan", Value(std::nan("")), 0},
      {"string", Value("  12abc"), 12},
      {"signed string", Value("-7"), -7},
      {"plus", Value("+5"), 5},
      {"not a number", Value("abc"), 0},
      {"empty string", Value(""), 0},
      {"long string", Value("99999999999999999999"), INT64_MAX},
      {"long negative", Value("-99999999999999999999"), INT64_MIN},
      {"int64 min", Value("-9223372036854775808"), INT64_MIN},
      {"date", Value(plist::Date{5}), 0},
      {"array", Value(Array{Value(1)}), 0},
      {"none", std::nullopt, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KQPrefIntegerValue(c.value), c.expected);
  }
  // The conversions above need no runtime; this last check does, as it sends a boolean through a
  // store.
  ScopedRuntime r(partsAt(kqtest::freshFolder("ints")));
  KQPreference::sharedPreferenceProductor()->setValueByKey(Value(true), "UseFanSymbolUndeJian");
  EXPECT_EQ(intOf("UseFanSymbolUndeJian"), 1);
}

// Reload, read, set and save from eight threads: every value read stays
// whole (also run under ThreadSanitizer).
TEST(KQPreference, EightThreads) {
  std::string root = kqtest::freshFolder("threads");
  ScopedRuntime r(partsAt(root));
  // Fetched once before the threads start, so they share a store that already exists.
  IKQPreferenceProductor *p = KQPreference::sharedPreferenceProductor();
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop changes it while the threads run. The references
    // stay valid because the threads are joined before the function returns.
    threads.emplace_back([&, t] {
      for (int k = 0; k < 60; ++k) {
        // Spreads the operations so that they overlap: at k = 0 threads 0 and 4 update, 1 and 5
        // set, 2 and 6 save, 3 and 7 read. Over 60 steps each thread does each operation 15 times.
        switch ((t + k) % 4) {
          case 0: p->updatePreference(); break;
          case 1: p->setValueByKey(Value(Array{Value(t), Value(k)}), "List"); break;
          case 2: p->savePreference(); break;
          default: {
            auto v = p->valueByKey("List");
            // A missing List is no error, since an update may have dropped a set that was not
            // saved. If it is there, it must have both of its elements.
            if (v && (!v->array() || v->array()->size() != 2)) ++bad;
            auto plans = p->valueByKey("SkinPlan");
            // No thread sets SkinPlan, so its five default plans must be readable at any moment,
            // even during a reload.
            if (!plans || plans->array()->size() != 5) ++bad;
          }
        }
      }
    });
  }
  for (auto &th : threads) th.join();
  EXPECT_EQ(bad, 0);
  // After the saves from all threads, the file left behind must still be one complete plist.
  EXPECT_TRUE(plist::load(prefFile(root)));
}

}  // namespace
