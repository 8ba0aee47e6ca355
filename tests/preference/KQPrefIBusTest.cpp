// End to end on a private IBus: kqinput serves a context while the
// preferences program, driven by a ui script, changes a setting; the
// running kqinput takes it at the context's next activation, not before.
#include <gtest/gtest.h>

#include "IBusTestKit.h"
#include "KQPrefProcess.h"
#include "common/KQPreference.h"
#include "platform/core/Environment.h"
#include "platform/core/Files.h"
#include "platform/core/Plist.h"
#include "platform/testing/TestSupport.h"

namespace {

using namespace kqtest;
using kq::plat::plist::Dict;
using kq::plat::plist::Value;
using std::chrono::seconds;

const std::string kProgram = KQ_PREFERENCE;
// The daemon is pointed at the staged component folder, so the kqinput it starts is the staged
// one.
const std::string kComponents = stagedPrefix() + "/share/ibus/component";

// Learning off, so a commit never changes what the same keys give later.
void writeStartPreferences() {
  // The file is written with AdjustFreq alone, so a setting saved by an earlier test in the same
  // folder does not carry over into the next.
  const std::string folder = kq::plat::Environment::read().xdgDataHome + "/KQInput";
  ASSERT_TRUE(kq::plat::makeDirs(folder));
  ASSERT_TRUE(kq::plat::writeAtomic(folder + "/" + KQPreference::kFileName,
                                    kq::plat::plist::toXml(Value(Dict{{"AdjustFreq", Value(false)}}))));
}

// Runs the preferences program to its end, so each script must finish with quit or the wait runs
// for its full 60 seconds. A nonzero exit is recorded together with the program's output, but the
// calling test goes on.
int runPreferences(const std::string &script) {
  KQPrefProcess p({kProgram, "--ui-script", KQPrefScript(script), "--shots", freshFolder("shots")});
  const int code = p.waitExit(seconds(60));
  EXPECT_EQ(code, 0) << p.output();
  return code;
}

// A daemon with one client context on it. The daemon is declared first so that it is destroyed
// last, after the context and the bus that use it. up() must succeed before ctx is dereferenced,
// since both pointers are null until the daemon has started.
struct Served {
  IBusDaemon daemon{kComponents};
  std::unique_ptr<IBusTestBus> bus;
  std::unique_ptr<IBusTestContext> ctx;
  bool up() {
    if (!daemon.start()) return false;
    bus = std::make_unique<IBusTestBus>();
    ctx = std::make_unique<IBusTestContext>(*bus, "gtk3-im:gedit");
    ctx->focusIn();
    return ctx->setEngine("kqpinyin");
  }
  // Types the keys and returns the text they commit. The first take() drops what earlier keys left
  // behind, so that the wait ends on this commit and not an old one; the last leaves nothing for
  // the next call. Callers end the keys with a space to bring the commit about.
  std::string commitOf(IBusTestContext &c, const std::string &keys) {
    c.take();
    c.type(keys);
    c.waitFor("commit", seconds(10));
    std::string text = c.committed();
    c.take();
    return text;
  }
};

TEST(KQPrefIBus, FuzzyLAndNTurnedOnInThePreferencesChangesTheCommitAfterTheNextFocus) {
  writeStartPreferences();
  Served s;
  ASSERT_TRUE(s.up());
  EXPECT_EQ(s.commitOf(*s.ctx, "lihao "), "利好");
  runPreferences(
      "wait tab_set checked 1\nclick enableFuzzyBtn\nclick fuzzyEditBtn\n"
      "wait KQPrefFuzzyWindowController shown\nclick enableLToN\nclick _okBtn\n"
      "wait KQPrefFuzzyWindowController hidden\nquit\n");
  // Gives the running engine time to hear of the change, so that the unchanged commit below shows
  // it waiting for an activation and not just a message still on its way.
  iterateFor(std::chrono::milliseconds(300));
  EXPECT_EQ(s.commitOf(*s.ctx, "lihao "), "利好") << "not before the next activation";
  s.ctx->focusOut();
  s.ctx->focusIn();
  // The properties arrive after the focus returns; waiting for them keeps the keys from being
  // typed before the engine is active again.
  ASSERT_TRUE(s.ctx->waitFor("properties", seconds(20)));
  EXPECT_EQ(s.commitOf(*s.ctx, "lihao "), "你好");
}

// A combination as IBus sends it: press and release, by evdev code.
void press(IBusTestContext &c, unsigned keyval, unsigned evdev, unsigned state) {
  // IBus marks a release with bit 30 of the state. The modifier bits stay set on both events, as
  // the modifier is still held when the key goes up.
  constexpr unsigned kRelease = 1u << 30;
  c.key(keyval, evdev, state);
  c.key(keyval, evdev, state | kRelease);
}

TEST(KQPrefIBus, AHotKeyRecordedInTheKeysPaneSwitchesAfterTheNextFocus) {
  writeStartPreferences();
  Served s;
  ASSERT_TRUE(s.up());
  constexpr unsigned kControl = 1u << 2, kEvdevT = 20, kEvdevJ = 36;
  // Space goes to the recorder first to start the recording, since a recorder that is not
  // recording takes no keys. Ctrl+J is then the combination it stores.
  runPreferences(
      "wait tab_set checked 1\nclick tab_key\nwait KQPrefKeyViewController shown\n"
      "key Space switchJianFanTiHotKeyControl\nkey Ctrl+J switchJianFanTiHotKeyControl\nquit\n");
  s.ctx->focusOut();
  s.ctx->focusIn();
  ASSERT_TRUE(s.ctx->waitFor("properties", seconds(20)));
  // Control+T is the default combination, so it is tried first: if it still switched, this commit
  // would already be in traditional characters.
  press(*s.ctx, 't', kEvdevT, kControl);
  EXPECT_EQ(s.commitOf(*s.ctx, "zhongguo "), "中国") << "Control+T no longer switches";
  press(*s.ctx, 'j', kEvdevJ, kControl);
  EXPECT_EQ(s.commitOf(*s.ctx, "zhongguo "), "中國") << "Control+J does";
}

TEST(KQPrefIBus, AProgramAddedToTheSilentModeListStartsInEnglishWhileAnotherStaysChinese) {
  writeStartPreferences();
  const std::string apps = freshFolder("apps");
  ASSERT_TRUE(kq::plat::writeAtomic(apps + "/org.gnome.gedit.desktop",
                                    std::string("[Desktop Entry]\nType=Application\nName=Text Editor\n"
                                                "Icon=org.gnome.gedit\nExec=gedit %U\n")));
  Served s;
  ASSERT_TRUE(s.up());
  // The open panel's answer is queued before addAppBtn asks for it. The wait for selection 7 holds
  // back okBtn until the table has taken the new program.
  runPreferences(
      "wait tab_set checked 1\nclick editAutoEnModeBtn\nwait KQPrefSlientModeAppWindowController shown\n"
      "answer open " + apps + "/org.gnome.gedit.desktop\nclick addAppBtn\nwait appTableView selection 7\n"
      "click okBtn\nwait KQPrefSlientModeAppWindowController hidden\nquit\n");
  // Contexts focused after the change, as the list is read at activation.
  IBusTestContext gedit(*s.bus, "gtk3-im:gedit");
  IBusTestContext other(*s.bus, "gtk3-im:org.example.mail");
  s.ctx->focusOut();
  gedit.focusIn();
  ASSERT_TRUE(gedit.waitFor("properties", seconds(20)));
  // type() gives one flag for each key, true when the engine took it. In Chinese the letter a
  // starts a composition and is taken; in English it is passed back to the client.
  EXPECT_EQ(gedit.type("a"), (std::vector<bool>{false})) << "gedit starts in English: the client types it";
  gedit.focusOut();
  other.focusIn();
  ASSERT_TRUE(other.waitFor("properties", seconds(20)));
  EXPECT_EQ(other.type("a"), (std::vector<bool>{true})) << "another program stays Chinese";
}

}  // namespace
