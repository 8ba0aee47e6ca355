// The input-source registry: registration, enabling, selection with and
// without the framework's engine switch, untrusted files, and two processes
// changing it at once.
#include "platform/core/InputSourceRegistry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "platform/core/Files.h"
#include "platform/core/LocalNotify.h"
#include "platform/testing/TestSupport.h"

using namespace kq::plat;

namespace {

// The two IDs name a pair of entries with different roles: the method can be enabled but not
// selected, while the mode is the one that select() and current() deal with.
const char *kMethodId = "com.moxetta.inputmethod.KQInput";
const char *kModeId = "com.moxetta.inputmethod.KQInput.Pinyin";

void writeText(const std::string &path, const std::string &text) {
  ASSERT_TRUE(writeAtomic(path, text)) << path;
}

// A bundle declaring the method and the mode, with two layouts.
std::string makeBundle(const std::string &tag) {
  std::string root = kqtest::freshFolder(tag);
  makeDirs(root + "/share/kqinput");
  plist::Dict method{{"ID", kMethodId}, {"LocalizedName", "砚舟输入法"}, {"Kind", "method"}, {"Selectable", false}};
  // Engine ties this mode to a framework engine: selecting the mode hands "kqpinyin" to the
  // switch, and a global engine of that name is reported back as this mode. ModeID is a separate
  // value that callers read as modeId.
  plist::Dict mode{{"ID", kModeId},
                   {"LocalizedName", "砚舟拼音"},
                   {"Kind", "mode"},
                   {"ModeID", "com.moxetta.inputmethod.KQPinyin"},
                   {"Engine", "kqpinyin"},
                   {"Selectable", true}};
  // registerBundle() finds the declarations at this path under the bundle root, so a folder
  // without the file counts as declaring nothing.
  writeText(root + "/share/kqinput/InputSources.plist", plist::toXml(plist::Dict{{"Sources", plist::Array{method, mode}}}));
  plist::Dict us{{"ID", "xkb:us"}, {"LocalizedName", "English (US)"}, {"Kind", "layout"}};
  plist::Dict de{{"ID", "xkb:de"}, {"LocalizedName", "German"}, {"Kind", "layout"}};
  // Layouts live in a file of their own and carry neither Enabled nor Selectable. The tests select
  // "xkb:de" and "xkb:us" without enabling them first, which a mode would not allow.
  writeText(root + "/share/kqinput/KeyboardLayouts.plist", plist::toXml(plist::Dict{{"Sources", plist::Array{us, de}}}));
  return root;
}

// Stands in for the framework's engine switch. setGlobalEngine() only records the name and leaves
// engine alone, so current() sees just what a test puts in engine; an unset engine means the
// framework reports none.
class FakeSwitch : public EngineSwitch {
 public:
  std::optional<std::string> globalEngine() override { return engine; }
  bool setGlobalEngine(const std::string &name) override {
    sets.push_back(name);
    return true;
  }
  std::optional<std::string> engine;
  std::vector<std::string> sets;
};

std::vector<std::string> idsOf(const std::vector<InputSource> &all) {
  std::vector<std::string> ids;
  for (const InputSource &s : all) ids.push_back(s.id);
  return ids;
}

}  // namespace

// Follows one bundle through its life: nothing is listed before registerBundle(), then its entries
// appear disabled, and enable() and disable() flip them by ID. The list is read afresh after each
// change, since the vectors returned earlier are copies.
TEST(InputSourceRegistry, RegisteredSourcesStartDisabledAndAreEnabledById) {
  const std::string bundle = makeBundle("bundle");
  InputSourceRegistry reg(Paths::underRoot(kqtest::freshFolder("data")), Bundle::at(bundle));
  EXPECT_TRUE(reg.list(InputSource::Kind::Mode).empty());
  ASSERT_TRUE(reg.registerBundle(bundle));
  std::vector<InputSource> modes = reg.list(InputSource::Kind::Mode);
  ASSERT_EQ(modes.size(), 1u);
  EXPECT_EQ(modes[0].localizedName, "砚舟拼音");
  EXPECT_EQ(modes[0].engine, "kqpinyin");
  EXPECT_EQ(modes[0].bundle, bundle);
  EXPECT_FALSE(modes[0].enabled);

  EXPECT_TRUE(reg.enable(kMethodId));
  EXPECT_TRUE(reg.enable(kModeId));
  // An ID that no registered source has is refused with false and does not create an entry.
  EXPECT_FALSE(reg.enable("no.such.source"));
  EXPECT_TRUE(reg.list(InputSource::Kind::Mode)[0].enabled);
  // Registering again keeps what the user enabled.
  ASSERT_TRUE(reg.registerBundle(bundle));
  EXPECT_TRUE(reg.list(InputSource::Kind::Method)[0].enabled);
  EXPECT_TRUE(reg.disable(kModeId));
  EXPECT_FALSE(reg.list(InputSource::Kind::Mode)[0].enabled);

  // The fresh folder has no InputSources.plist, so registration fails. The layouts checked next
  // are still there, in the order their file gives them.
  EXPECT_FALSE(reg.registerBundle(kqtest::freshFolder("empty-bundle"))) << "a bundle declaring nothing";
  EXPECT_EQ(idsOf(reg.list(InputSource::Kind::Layout)), (std::vector<std::string>{"xkb:us", "xkb:de"}));
}

TEST(InputSourceRegistry, SelectionWithoutAFrameworkIsTheFile) {
  const std::string bundle = makeBundle("bundle");
  LocalNotify bus;
  std::vector<std::string> notices;
  // Every notice is recorded, and one without a string ID becomes "?", so a malformed notice shows
  // up as a mismatch in the final comparison instead of a null dereference.
  bus.observe(kInputSourceSelected, &notices, [&](const plist::Dict &d) {
    auto it = d.find(kSourceIdKey);
    notices.push_back(it != d.end() && it->second.string() ? *it->second.string() : "?");
  });
  InputSourceRegistry reg(Paths::underRoot(kqtest::freshFolder("data")), Bundle::at(bundle), &bus);
  ASSERT_TRUE(reg.registerBundle(bundle));
  // Without a switch, current() has only the stored selection to go by, and registering a bundle
  // selects nothing by itself.
  EXPECT_FALSE(reg.current());
  EXPECT_FALSE(reg.select(kModeId)) << "a disabled mode";
  EXPECT_FALSE(reg.select(kMethodId)) << "the method is not selectable";
  ASSERT_TRUE(reg.enable(kModeId));
  ASSERT_TRUE(reg.select(kModeId));
  ASSERT_TRUE(reg.current());
  EXPECT_EQ(reg.current()->modeId, "com.moxetta.inputmethod.KQPinyin");
  // A layout replaces the mode as the selection, and it needs no enable() beforehand.
  ASSERT_TRUE(reg.select("xkb:de"));
  EXPECT_EQ(reg.current()->id, "xkb:de");
  EXPECT_EQ(reg.current()->localizedName, "German");
  // Exactly two notices for four select() calls: the two refused ones must stay silent, or
  // observers would react to a change that never happened.
  EXPECT_EQ(notices, (std::vector<std::string>{kModeId, "xkb:de"}));
}

TEST(InputSourceRegistry, WithAFrameworkTheGlobalEngineIsCurrentAndSelectionSwitchesIt) {
  const std::string bundle = makeBundle("bundle");
  auto engines = std::make_shared<FakeSwitch>();
  InputSourceRegistry reg(Paths::underRoot(kqtest::freshFolder("data")), Bundle::at(bundle), nullptr, engines);
  // The engine is reported before anything is registered, so the registry has to match "kqpinyin"
  // against the declarations in the bundle it was constructed with.
  engines->engine = "kqpinyin";
  ASSERT_TRUE(reg.current());
  EXPECT_EQ(reg.current()->id, kModeId) << "the bundle's own mode before registration";
  engines->engine.reset();
  ASSERT_TRUE(reg.registerBundle(bundle));
  ASSERT_TRUE(reg.enable(kModeId));
  ASSERT_TRUE(reg.select(kModeId));
  ASSERT_TRUE(reg.select("xkb:us"));
  // What reaches the switch depends on the source: the mode is sent as its Engine value,
  // "kqpinyin", while the layout is sent under its own ID.
  EXPECT_EQ(engines->sets, (std::vector<std::string>{"kqpinyin", "xkb:us"}));

  engines->engine = "kqpinyin";
  ASSERT_TRUE(reg.current());
  EXPECT_EQ(reg.current()->id, kModeId);
  // The framework's name holds more than the layout, so it is cut after the second part:
  // "xkb:de:nodeadkeys:ger" becomes "xkb:de", which is the ID of a known layout.
  engines->engine = "xkb:de:nodeadkeys:ger";
  EXPECT_EQ(reg.current()->id, "xkb:de");
  // An engine the registry has no entry for still counts as current. It is reported under the
  // engine's own name with an empty modeId, so callers can tell that none of the bundle's modes is
  // active.
  engines->engine = "anthy";
  EXPECT_EQ(reg.current()->id, "anthy");
  EXPECT_TRUE(reg.current()->modeId.empty());
}

// An engine name yields a layout only if it starts with "xkb:" and has a non-empty second part;
// whatever follows the next colon is dropped. So "xkb:us::eng" gives "xkb:us", but "xkb::" gives
// nothing.
TEST(InputSourceRegistry, LayoutsOfEngineNames) {
  struct Case {
    const char *engine;
    std::optional<std::string> layout;
  } cases[] = {
      {"xkb:us::eng", "xkb:us"}, {"xkb:de:nodeadkeys:ger", "xkb:de"}, {"xkb:us", "xkb:us"},
      {"xkb::", std::nullopt},   {"kqpinyin", std::nullopt},          {"", std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.engine);
    EXPECT_EQ(InputSourceRegistry::layoutOfEngine(c.engine), c.layout);
  }
}

TEST(InputSourceRegistry, ACorruptFileReadsAsEmptyAndIsRewrittenWhole) {
  const std::string bundle = makeBundle("bundle");
  const std::string data = kqtest::freshFolder("data");
  InputSourceRegistry reg(Paths::underRoot(data), Bundle::at(bundle));
  // Nothing has been registered yet, so the folder has to exist before a damaged file can be
  // planted in it.
  makeDirs(Paths::underRoot(data).support);
  // The cases run in order against one path, which is why the suffixes count up: each round finds
  // the copies of the rounds before. The second text is a well-formed list whose root is an array,
  // and the third breaks off inside a tag.
  const struct {
    const char *text;
    const char *keptAs;  // where the bad file is kept ("": an empty file holds nothing to keep)
  } bad[] = {
      {"not a property list", ".bad"},
      {"<?xml version=\"1.0\"?><plist><array><string>x</string></array></plist>", ".bad.2"},
      {"<?xml version=\"1.0\"?><plist><dict><key>Sources</key><array><dict><key>ID</key><str", ".bad.3"},
      {"", ""},
  };
  for (const auto &b : bad) {
    SCOPED_TRACE(b.text);
    writeText(reg.path(), b.text);
    // Reading a damaged file gives an empty registry rather than an error; it is the
    // registerBundle() below that replaces the file.
    EXPECT_TRUE(reg.list(InputSource::Kind::Mode).empty());
    EXPECT_FALSE(reg.current());
    ASSERT_TRUE(reg.registerBundle(bundle));
    std::optional<plist::Value> v = plist::load(reg.path());
    ASSERT_TRUE(v && v->dict());
    EXPECT_EQ(reg.list(InputSource::Kind::Method).size(), 1u);
    EXPECT_EQ(reg.list(InputSource::Kind::Mode).size(), 1u);
    // What it held is someone's: kept aside, never over an earlier copy.
    if (*b.keptAs) {
      std::optional<Bytes> kept = readFile(reg.path() + b.keptAs, 1 << 20);
      ASSERT_TRUE(kept);
      EXPECT_EQ(asText(*kept), b.text);
    }
  }
  // Three damaged texts make three copies. A fourth would mean that the empty file, or one of the
  // good files written between rounds, had been set aside too.
  EXPECT_FALSE(readFile(reg.path() + ".bad.4", 1 << 20));
}

TEST(InputSourceRegistry, EntriesOfTheWrongShapeAreSkipped) {
  // This entry comes first in every list below, so a reader that gave up on the whole list at a
  // bad neighbour would lose it and fail the size check. The last case repeats it to show that an
  // ID is taken once.
  plist::Dict good{{"ID", "a"}, {"Kind", "mode"}, {"Enabled", true}};
  struct Case {
    const char *name;
    plist::Value entry;
  } cases[] = {
      {"not a dictionary", plist::Value("a")},
      {"no id", plist::Dict{{"Kind", "mode"}}},
      {"empty id", plist::Dict{{"ID", ""}, {"Kind", "mode"}}},
      {"id of another type", plist::Dict{{"ID", 5}, {"Kind", "mode"}}},
      {"unknown kind", plist::Dict{{"ID", "b"}, {"Kind", "keyboard"}}},
      {"enabled as a string", plist::Dict{{"ID", "b"}, {"Kind", "mode"}, {"Enabled", "YES"}}},
      {"oversized name", plist::Dict{{"ID", "b"}, {"Kind", "mode"}, {"LocalizedName", std::string(5000, 'x')}}},
      {"a repeated id", plist::Value(good)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<InputSource> read =
        InputSourceRegistry::readSources(plist::Dict{{"Sources", plist::Array{good, c.entry}}}, "");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].id, "a");
    EXPECT_TRUE(read[0].enabled);
  }
  // The same tolerance holds one level up: Sources that is not an array, or a root that is not a
  // dictionary, reads as no sources.
  EXPECT_TRUE(InputSourceRegistry::readSources(plist::Dict{{"Sources", "x"}}, "").empty());
  EXPECT_TRUE(InputSourceRegistry::readSources(plist::Array{}, "").empty());
}

TEST(InputSourceRegistry, TwoProcessesChangingItAtOnceLoseNoEntry) {
  const std::string bundle = makeBundle("bundle");
  const std::string data = kqtest::freshFolder("data");
  // Each process registers its own sources one bundle at a time, enables
  // and selects them; every entry must survive the other's writes.
  constexpr int kRounds = 40;
  // One entry at a time, so that each round is its own read-modify-write.
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Each child builds its own registry after the fork, so the two share only the files under
      // data and no state in memory.
      InputSourceRegistry reg(Paths::underRoot(data), Bundle::at(bundle));
      bool ok = true;
      for (int i = 0; i < kRounds; ++i) {
        const std::string id = "p" + std::to_string(p) + "." + std::to_string(i);
        std::string one = kqtest::freshFolder("one-" + std::to_string(p) + "-" + std::to_string(i));
        makeDirs(one + "/share/kqinput");
        // The call stands before "&& ok" here and in the lines below, so a failed step is
        // remembered but does not short-circuit the later ones.
        ok = writeAtomic(one + "/share/kqinput/InputSources.plist",
                         plist::toXml(plist::Dict{{"Sources", plist::Array{plist::Dict{
                                                                  {"ID", id}, {"Kind", "mode"}, {"Selectable", true}}}}})) &&
             ok;
        ok = reg.registerBundle(one) && ok;
        ok = reg.enable(id) && ok;
        // Even rounds select the new mode and odd rounds a layout, so the selection is also being
        // rewritten while the other process adds entries.
        ok = reg.select(i % 2 ? "xkb:us" : id) && ok;
      }
      // _exit() leaves at once, so the child neither returns into the test runner nor flushes the
      // output buffers it inherited from the parent.
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  InputSourceRegistry reg(Paths::underRoot(data), Bundle::at(bundle));
  std::vector<InputSource> modes = reg.list(InputSource::Kind::Mode);
  // Two processes times 40 rounds make 80 modes. The mode from makeBundle() is not among them,
  // because that bundle is only passed to the constructor and never registered.
  EXPECT_EQ(modes.size(), size_t(2 * kRounds));
  EXPECT_TRUE(std::all_of(modes.begin(), modes.end(), [](const InputSource &s) { return s.enabled; }));
}
