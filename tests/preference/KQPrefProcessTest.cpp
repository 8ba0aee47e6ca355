// The program as a process on a private session bus (each case in its own
// dbus-run-session), offscreen, driven by ui scripts.
#include <gtest/gtest.h>

#include <signal.h>

#include <QDBusConnection>

#include "FakeHosts.h"
#include "KQPrefProcess.h"
#include "common/KQNotificationNames.h"
#include "common/KQPreference.h"
#include "platform/core/Environment.h"
#include "platform/core/Files.h"
#include "platform/core/Plist.h"
#include "platform/qt/DBusNotify.h"
#include "platform/testing/TestSupport.h"

namespace {

using std::chrono::seconds;

const std::string kProgram = KQ_PREFERENCE;

std::vector<std::string> launch(const std::string &script) {
  return {kProgram, "--ui-script", KQPrefScript(script), "--shots", kqtest::freshFolder("shots")};
}

const char *const kStaysUp = "wait tab_set checked 1\necho up\nsleep 60000\n";

// A second launch asks the first to come to the front and exits 0 before
// it has a window; the first is told.
TEST(KQPrefProcess, ASecondLaunchExits0WithoutAWindowAndTheFirstComesToTheFront) {
  KQPrefProcess first(launch(kStaysUp));
  ASSERT_TRUE(first.waitForOutput("up")) << first.output();
  KQPrefProcess second(launch("echo second window\n"));
  EXPECT_EQ(second.waitExit(), 0) << second.output();
  EXPECT_EQ(second.output().find("second window"), std::string::npos) << second.output();
  EXPECT_TRUE(first.waitForOutput("activated", seconds(10))) << first.output();
  EXPECT_TRUE(first.running());
}

TEST(KQPrefProcess, TwoLaunchedAtOnceLeaveOne) {
  KQPrefProcess a(launch(kStaysUp)), b(launch(kStaysUp));
  ASSERT_TRUE(kqtest::spinUntil([&] { return !a.running() || !b.running(); }, seconds(30)));
  KQPrefProcess &gone = a.running() ? b : a;
  KQPrefProcess &stays = a.running() ? a : b;
  EXPECT_EQ(gone.waitExit(), 0) << gone.output();
  EXPECT_EQ(gone.output().find("up"), std::string::npos) << gone.output();
  EXPECT_TRUE(stays.waitForOutput("up")) << stays.output();
  EXPECT_TRUE(stays.waitForOutput("activated")) << stays.output();
}

// A copy that holds the name but no longer answers (stopped here, as one
// that is just quitting has left its loop) does not keep a launch from
// its window: once the name is free the launch claims it and runs.
TEST(KQPrefProcess, ALaunchWhileTheFirstIsLeavingStillGetsAWindow) {
  KQPrefProcess first(launch(kStaysUp));
  ASSERT_TRUE(first.waitForOutput("up")) << first.output();
  ASSERT_EQ(::kill(first.pid(), SIGSTOP), 0);
  KQPrefProcess second(launch(kStaysUp));
  EXPECT_TRUE(second.waitForOutput("does not answer; asking again", seconds(30))) << second.output();
  ASSERT_EQ(::kill(first.pid(), SIGKILL), 0);
  EXPECT_EQ(first.waitExit(), -1);
  EXPECT_TRUE(second.waitForOutput("up", seconds(30))) << second.output();
  EXPECT_TRUE(second.running()) << second.output();
}

// Ctrl+Q and Ctrl+W close the window, and closing it ends the program.
TEST(KQPrefProcess, ClosingTheWindowQuits) {
  for (const char *keys : {"Ctrl+Q", "Ctrl+W"}) {
    SCOPED_TRACE(keys);
    KQPrefProcess p(launch(std::string("wait tab_set checked 1\nkey ") + keys + "\nsleep 20000\necho still here\n"));
    EXPECT_EQ(p.waitExit(seconds(15)), 0) << p.output();
    EXPECT_EQ(p.output().find("still here"), std::string::npos);
  }
}

// Quitting while a download hangs: the transfer is aborted and the program
// ends at once, with no dictionary written.
TEST(KQPrefProcess, QuittingMidDownloadEndsPromptly) {
  const std::string site = kqtest::freshFolder("site");
  kq::plat::makeDirs(site + "/ciku/pkg");
  kq::plat::writeAtomic(site + "/ciku/cate_list.ver", "1");
  kq::plat::writeAtomic(site + "/ciku/cate_list.xml",
                        "<Root><MainCate name='a'><SecondCate name='b'>"
                        "<CateItem name='c' cate='a\\b' url='pkg/c.diz' id='c'/></SecondCate></MainCate></Root>");
  kq::plat::writeAtomic(site + "/ciku/pkg/c.diz", "never sent");
  kqtest::DownloadHost host(site);
  host.fault("/ciku/pkg/c.diz", {.blackHole = true});
  ASSERT_TRUE(host.start());
  const std::string settings = kqtest::freshFolder("settings") + "/KQBuildSettings.plist";
  ASSERT_TRUE(kq::plat::writeAtomic(settings, kq::plat::plist::toXml(kq::plat::plist::Dict{{"DownloadHost", host.url()}})));
  KQPrefProcess p(launch("click tab_dict\nwait KQPrefDictViewController shown\nclick moreCateDictBtn\n"
                         "wait moreCateDictBtn enabled 1\nwait KQPrefOnlineDictViewController shown\n"
                         "wait loadingIndicator hidden\nclick online_cate_dict_op_0\nsleep 1500\necho quitting\n"
                         "key Ctrl+Q\nsleep 60000\necho still here\n"),
                  {"KQINPUT_SETTINGS=" + settings});
  ASSERT_TRUE(p.waitForOutput("quitting")) << p.output();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(host.count("/ciku/pkg/c.diz"), 1u) << "the transfer had begun";
  EXPECT_EQ(p.waitExit(seconds(10)), 0) << p.output();
  EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(3)) << p.output();
  EXPECT_EQ(p.output().find("still here"), std::string::npos);
  EXPECT_FALSE(kq::plat::isRegularFile(kq::plat::Environment::read().xdgDataHome + "/KQInput/Dict/Cate/c.mvdic"));
}

// Another process that reads the file when the post arrives already sees
// the value: the save comes first.
TEST(KQPrefProcess, AnObserverInAnotherProcessSeesTheValueWhenThePostArrives) {
  kq::plat::DBusNotify bus(QDBusConnection::sessionBus());
  const std::string file = kq::plat::Environment::read().xdgDataHome + "/KQInput/" + KQPreference::kFileName;
  std::vector<int64_t> flags;
  std::vector<std::optional<kq::plat::plist::Value>> seen;
  int owner = 0;
  bus.observe(KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME, &owner, [&](const kq::plat::plist::Dict &info) {
    flags.push_back(*info.at(KQ_PREF_FLAG_KEY).integer());
    auto d = kq::plat::plist::load(file, 1 << 20);
    seen.push_back(d && d->dict() && d->dict()->count("EnableFuzzy") ? std::optional(d->dict()->at("EnableFuzzy"))
                                                                      : std::nullopt);
  });
  KQPrefProcess p(launch("wait tab_set checked 1\nclick enableFuzzyBtn\nclick enableInitENBtn\nsleep 200\nquit\n"));
  EXPECT_TRUE(kqtest::spinUntil([&] { return flags.size() == 2; }, seconds(30))) << p.output();
  EXPECT_EQ(flags, (std::vector<int64_t>{8, 1}));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0], kq::plat::plist::Value(true));
  EXPECT_EQ(p.waitExit(), 0) << p.output();
  bus.removeObserver(&owner);
}

}  // namespace
