// The about program's model in process, in both modes, against the local
// download host: each outcome's window, whether the program quits, the
// notification and its wait, the run-mode notification, and the install.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "KQAboutRig.h"
#include "common/KQNotification.h"
#include "platform/core/Files.h"
#include "platform/qt/QtLauncher.h"
#include "platform/testing/TestSupport.h"

namespace {

using namespace kq::plat;
using kqtest::AboutRig;

// The run-mode notification and activate() carry these as plain integers in the tests below: 0 is
// interactive and 1 is service.
constexpr int kInteractive = AppDelegate::kRunModeInteractive;
constexpr int kService = AppDelegate::kRunModeService;

// 64 << 10 is 65536 bytes of one character; another seed gives another package of the same size.
std::string content(char seed) { return std::string(64 << 10, seed); }

// What the download host holds and the user's folder before the run.
enum class Site { Latest, Newer, Downloaded, Broken, NoKey };

// Runs after the rig is built and before launch(), since the check started there reads what is
// published here. NoKey shares the release of Newer because the two differ only in the rig's key
// option.
void prepare(AboutRig &r, Site site) {
  switch (site) {
    case Site::Latest:
      r.release("1.1.27", "p.pkg", content('l'));
      break;
    case Site::Newer:
    case Site::NoKey:
      r.release("1.2.0", "p.pkg", content('n'));
      break;
    case Site::Downloaded:
      // The same bytes go to the host and to the user's folder, so the package already on disk
      // matches the published manifest.
      r.release("1.2.0", "p.pkg", content('d'));
      r.downloaded("1.2.0", "p.pkg", content('d'));
      break;
    case Site::Broken: {
      // The first manifest is correct; the second, published over it, carries an md5 of 32 letters
      // f that the package does not have. The file itself can still be fetched, so the run fails
      // at the check of its content.
      plist::Dict m = r.release("1.2.0", "p.pkg", content('b'));
      m["md5"] = std::string(32, 'f');
      r.site.publish(m);
      break;
    }
  }
}

// The match is on one whole argument and is case-sensitive, at any index including 0. "Service"
// and "--service" therefore leave the mode interactive.
TEST(AppDelegate, TheArgumentServiceAnywhereSelectsServiceMode) {
  EXPECT_EQ(AppDelegate::runModeFromArguments({"/p/KQInputAbout"}), kInteractive);
  EXPECT_EQ(AppDelegate::runModeFromArguments({"/p/KQInputAbout", "service"}), kService);
  EXPECT_EQ(AppDelegate::runModeFromArguments({"/p/KQInputAbout", "-x", "service"}), kService);
  EXPECT_EQ(AppDelegate::runModeFromArguments({"service"}), kService) << "the program's own path counts";
  EXPECT_EQ(AppDelegate::runModeFromArguments({"/p/KQInputAbout", "Service", "--service"}), kInteractive);
}

TEST(AppDelegate, AtLaunchTheWindowShowsTheVersionAndTheCheckRuns) {
  AboutRig r;
  r.release("1.1.27", "p.pkg", "x");
  AppDelegate &m = r.launch(kInteractive);
  // Before the check's answer has reached the main thread.
  EXPECT_TRUE(m.state().windowVisible);
  EXPECT_EQ(m.state().versionText, "当前版本：1.1.27");
  EXPECT_TRUE(m.state().checkRunning);
  EXPECT_FALSE(m.state().downloadVisible);
  EXPECT_FALSE(m.state().resultVisible);
  EXPECT_EQ(r.host.fronts, 1);
  // Being declared later, this rig is destroyed first, so the two scoped runtimes are undone in
  // the reverse order of their setup.
  AboutRig s;
  AppDelegate &service = s.launch(kService);
  EXPECT_FALSE(service.state().windowVisible);
  EXPECT_EQ(s.host.fronts, 0);
}

// Each outcome in each mode: the window as it is left, and whether the
// program quits (a service copy that announced a download waits).
TEST(AppDelegate, EachOutcomeLeavesItsWindowAndQuitsOnlyInServiceMode) {
  // Newer is the one service case that posts a notification, and the one that stays: the test
  // never advances the clock, so the wait cannot run out. Downloaded offers its package too, but
  // it was there before the run, so the copy posts nothing and quits. Broken and NoKey name the
  // new version without offering an install.
  struct Case {
    const char *name;
    Site site;
    int mode;
    const char *result;
    bool install;
    bool quits;
    size_t notifications;
  } cases[] = {
      {"latest, interactive", Site::Latest, kInteractive, "您使用的是最新版本", false, false, 0},
      {"latest, service", Site::Latest, kService, "您使用的是最新版本", false, true, 0},
      {"newer, interactive", Site::Newer, kInteractive, "检测到新版本 1.2.0", true, false, 0},
      {"newer, service", Site::Newer, kService, "检测到新版本 1.2.0", true, false, 1},
      {"downloaded, interactive", Site::Downloaded, kInteractive, "检测到新版本 1.2.0，可以安装了", true, false, 0},
      {"downloaded, service", Site::Downloaded, kService, "检测到新版本 1.2.0，可以安装了", true, true, 0},
      {"broken package, interactive", Site::Broken, kInteractive, "检测到新版本 1.2.0", false, false, 0},
      {"broken package, service", Site::Broken, kService, "检测到新版本 1.2.0", false, true, 0},
      {"no signing key, interactive", Site::NoKey, kInteractive, "检测到新版本 1.2.0", false, false, 0},
      {"no signing key, service", Site::NoKey, kService, "检测到新版本 1.2.0", false, true, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The key is read only while the rig is constructed, so it is decided here and not in
    // prepare(). A new rig for each case also starts the termination and delivery counts at zero.
    AboutRig r({.key = c.site != Site::NoKey});
    prepare(r, c.site);
    AppDelegate &m = r.launch(c.mode);
    r.settle();
    const KQAboutWindowState &s = m.state();
    EXPECT_EQ(s.windowVisible, c.mode == kInteractive);
    EXPECT_EQ(s.resultText, c.result);
    EXPECT_TRUE(s.resultVisible);
    EXPECT_FALSE(s.checkRunning);
    EXPECT_FALSE(s.downloadVisible);
    EXPECT_FALSE(s.downloadRunning);
    EXPECT_EQ(s.installVisible, c.install);
    // The path is set exactly when the button is shown, so a case without an install must have no
    // path at all.
    EXPECT_EQ(m.packagePath().has_value(), c.install);
    if (c.install) {
      EXPECT_EQ(*m.packagePath(), r.install() + "/p.pkg");
    }
    EXPECT_EQ(r.host.terminations, c.quits ? 1 : 0);
    EXPECT_EQ(r.notifier->deliveries.size(), c.notifications);
    EXPECT_EQ(m.runMode(), c.mode);
  }
}

TEST(AppDelegate, TheDownloadBarShowsTheProgressWhileItRuns) {
  AboutRig r;
  // 512 KiB instead of the usual 64, as the checks below need at least three progress values from
  // one transfer.
  r.release("1.2.0", "p.pkg", std::string(512 << 10, 'w'));
  std::vector<double> values;
  bool shownWhileRunning = true;
  // Set before launch(), because the first changes can come during that call. It goes through
  // r.model, which launch() fills before it starts the program's work. States with no download
  // running are skipped, so the bar being hidden afterwards does not count against it.
  r.host.onChange = [&] {
    const KQAboutWindowState &s = r.model->state();
    if (!s.downloadRunning) return;
    shownWhileRunning = shownWhileRunning && s.downloadVisible;
    values.push_back(s.downloadValue);
  };
  AppDelegate &m = r.launch(kInteractive);
  r.settle();
  // An ASSERT, as front() and back() are undefined on an empty vector.
  ASSERT_GE(values.size(), 3u);
  EXPECT_EQ(values.front(), 0);
  for (size_t k = 1; k < values.size(); ++k) {
    EXPECT_GE(values[k], values[k - 1]);
  }
  // The running download starts at 0, never falls and is last seen at 90; no running state reports
  // 100.
  EXPECT_EQ(values.back(), 90);
  EXPECT_TRUE(shownWhileRunning);
  EXPECT_TRUE(m.state().installVisible);
  EXPECT_FALSE(m.state().downloadVisible);
}

// A service copy that has downloaded 1.2.0 and announced it.
AppDelegate &announcedServiceRun(AboutRig &r, char fill) {
  r.release("1.2.0", "p.pkg", content(fill));
  AppDelegate &m = r.launch(kService);
  r.settle();
  // ASSERT needs a function that returns void, so this only records a failure; callers that index
  // deliveries repeat the count as an ASSERT.
  EXPECT_EQ(r.notifier->deliveries.size(), 1u);
  return m;
}

TEST(AppDelegate, TheServiceCopyAnnouncesTheDownloadAndWaitsForItsNotification) {
  AboutRig r;
  AppDelegate &m = announcedServiceRun(r, 's');
  ASSERT_EQ(r.notifier->deliveries.size(), 1u);
  // The leading 1 is the notification's id, the number that click() and dismiss() take in the
  // other tests.
  EXPECT_EQ(r.notifier->deliveries[0],
            (FakeUserNotifier::Delivery{1, "砚舟输入法", "检测到新版本 1.2.0，可以安装了！"}));
  EXPECT_FALSE(m.state().windowVisible);
  // The rig leaves the wait at its default, which this pins at 3600 seconds: at 3599 the copy is
  // still there, and one more second ends it.
  r.clock->advance(3599);
  EXPECT_EQ(r.host.terminations, 0);
  r.clock->advance(1);
  EXPECT_EQ(r.host.terminations, 1) << "NotificationWaitSecs passed";
}

TEST(AppDelegate, AClickOnTheNotificationShowsTheWindowForGood) {
  AboutRig r;
  AppDelegate &m = announcedServiceRun(r, 'c');
  ASSERT_EQ(r.notifier->deliveries.size(), 1u);
  r.notifier->click(99);  // another notification
  EXPECT_FALSE(m.state().windowVisible);
  // The matching id does more than show the window: it also turns the service copy interactive,
  // which is why the wait and the dismissal below no longer end it.
  r.notifier->click(1);
  EXPECT_TRUE(m.state().windowVisible);
  EXPECT_TRUE(m.state().installVisible);
  EXPECT_EQ(m.runMode(), kInteractive);
  EXPECT_EQ(r.host.fronts, 1);
  // 7200 is twice the 3600 second wait, so a timer still in force would have fired by now.
  r.clock->advance(7200);
  r.notifier->dismiss(1);
  EXPECT_EQ(r.host.terminations, 0) << "an interactive copy stays";
  m.windowWillClose();
  EXPECT_EQ(r.host.terminations, 1) << "closing the last window quits";
}

TEST(AppDelegate, ADismissedNotificationOrNoDaemonEndsTheServiceCopy) {
  {
    SCOPED_TRACE("dismissed");
    AboutRig r;
    r.release("1.2.0", "p.pkg", content('x'));
    r.launch(kService);
    r.settle();
    EXPECT_EQ(r.host.terminations, 0);
    r.notifier->dismiss(1);
    EXPECT_EQ(r.host.terminations, 1);
  }
  {
    SCOPED_TRACE("no daemon took it");
    AboutRig r;
    // Set before launch(), since the notification is delivered while settle() runs.
    r.notifier->daemon = false;
    r.release("1.2.0", "p.pkg", content('y'));
    r.launch(kService);
    r.settle();
    EXPECT_EQ(r.host.terminations, 1);
    EXPECT_EQ(r.clock->pending(), 0u) << "nothing left to wait for";
  }
}

TEST(AppDelegate, TheRunModeNotificationShowsOrHidesTheWindow) {
  AboutRig r;
  r.release("1.2.0", "p.pkg", content('m'));
  AppDelegate &m = r.launch(kService);
  r.settle();
  // Mode 1 is the mode the copy already has, so the count must not move: a repeated mode causes no
  // state change.
  const int changes = r.host.changes;
  KQNotification::PostNotification(KQ_RUN_MODE_CHANGED_NOTIFICATION_NAME, {{KQ_RUN_MODE_KEY, plist::Value(1)}});
  EXPECT_EQ(r.host.changes, changes) << "the mode it has";
  KQNotification::PostNotification(KQ_RUN_MODE_CHANGED_NOTIFICATION_NAME, {{KQ_RUN_MODE_KEY, plist::Value(0)}});
  EXPECT_TRUE(m.state().windowVisible);
  EXPECT_EQ(m.runMode(), kInteractive);
  r.clock->advance(7200);
  EXPECT_EQ(r.host.terminations, 0) << "no longer quits when its work is done";
  KQNotification::PostNotification(KQ_RUN_MODE_CHANGED_NOTIFICATION_NAME, {{KQ_RUN_MODE_KEY, plist::Value(1)}});
  EXPECT_FALSE(m.state().windowVisible) << "a non-zero mode hides the window";
  EXPECT_EQ(m.runMode(), kInteractive) << "the mode only ever goes to 0";
  // The window is hidden at this point on purpose: were the string "0" read as the number 0, it
  // would show the window and the next check would fail.
  KQNotification::PostNotification(KQ_RUN_MODE_CHANGED_NOTIFICATION_NAME, {{KQ_RUN_MODE_KEY, std::string("0")}});
  EXPECT_FALSE(m.state().windowVisible) << "a payload of another type is ignored";
  EXPECT_TRUE(m.activate(0));
  EXPECT_TRUE(m.state().windowVisible) << "a second launch's call";
  // The window is already visible, so only the count of fronts can tell that a repeated call still
  // does something.
  const int fronts = r.host.fronts;
  EXPECT_TRUE(m.activate(0));
  EXPECT_EQ(r.host.fronts, fronts + 1) << "brought to the front again";
}

// The install button with a real launcher: the installer is kq-record-args,
// whose log holds what it was handed.
class Install : public ::testing::Test {
 protected:
  // Each test starts from a verified package with the install button shown. The log lies in a
  // fresh folder, so its absence later means that the installer never ran.
  void SetUp() override {
    log = kqtest::freshFolder("installer") + "/args";
    rig = std::make_unique<AboutRig>(AboutRig::Options{.launcher = std::make_shared<QtLauncher>(),
                                                       .installer = {KQ_RECORD_ARGS, log}});
    rig->release("1.2.0", "p.pkg", content('i'));
    // Borrowed from the rig, which owns the model; valid only as long as the rig is.
    model = &rig->launch(kInteractive);
    rig->settle();
    ASSERT_TRUE(model->state().installVisible);
  }
  // Gives an empty string while the log cannot be read, so a caller can poll it until the
  // installer has written.
  std::string logged() {
    auto b = readFile(log, 4096);
    return b ? std::string(asText(*b)) : std::string();
  }
  std::string log;
  std::unique_ptr<AboutRig> rig;
  AppDelegate *model = nullptr;
};

TEST_F(Install, CancelHandsNothingOver) {
  // Answers are queued beforehand, because installNow() asks and acts on the answer before it
  // returns.
  rig->panels->answerAlert(kAlertAlternate);
  model->installNow();
  ASSERT_EQ(rig->panels->alerts.size(), 1u);
  EXPECT_EQ(rig->panels->alerts[0].message, "安装砚舟输入法 1.2.0？");
  EXPECT_NE(rig->panels->alerts[0].informative.find("p.pkg"), std::string::npos);
  EXPECT_NE(rig->panels->alerts[0].informative.find(KQ_RECORD_ARGS), std::string::npos);
  EXPECT_EQ(rig->panels->alerts[0].defaultButton, "安装");
  EXPECT_EQ(rig->panels->alerts[0].alternateButton, "取消");
  // The condition never holds, so this spins for the full 300 ms and gives an installer started by
  // mistake time to write its log.
  kqtest::spinUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_FALSE(isRegularFile(log));
  EXPECT_EQ(rig->host.terminations, 0);
  EXPECT_TRUE(model->state().installVisible);
}

TEST_F(Install, InstallHandsTheAbsolutePathToTheInstallerAndQuits) {
  rig->panels->answerAlert(kAlertDefault);
  model->installNow();
  EXPECT_EQ(rig->host.terminations, 1);
  // The installer is a separate process and may write after installNow() has returned, so the log
  // is polled, while the termination can be checked at once.
  ASSERT_TRUE(kqtest::spinUntil([&] { return !logged().empty(); }));
  EXPECT_EQ(logged(), rig->install() + "/p.pkg\n");
  EXPECT_EQ(logged()[0], '/');
}

TEST_F(Install, APackageAlteredAfterItsDownloadIsRefused) {
  std::string changed = content('i');
  // Flips the lowest bit of one byte, turning 'i' (0x69) into 'h' (0x68). The length stays 65536,
  // so a comparison of sizes would not notice; only the content differs.
  changed[100] ^= 1;
  ASSERT_TRUE(writeAtomic(rig->install() + "/p.pkg", changed));
  // Two answers, one for the install question and one for the refusal that follows it.
  rig->panels->answerAlert(kAlertDefault);
  rig->panels->answerAlert(kAlertDefault);
  model->installNow();
  ASSERT_EQ(rig->panels->alerts.size(), 2u);
  EXPECT_EQ(rig->panels->alerts[1].message, "安装包未通过校验");
  // A refusal also withdraws the offer: button and path go together, which is what makes the
  // second installNow() below do nothing.
  EXPECT_FALSE(model->state().installVisible);
  EXPECT_FALSE(model->packagePath());
  EXPECT_EQ(rig->host.terminations, 0);
  kqtest::spinUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_FALSE(isRegularFile(log));
  model->installNow();  // the button is gone; nothing is asked
  EXPECT_EQ(rig->panels->alerts.size(), 2u);
}

TEST(AppDelegate, AnInstallerThatCannotStartIsToldAndTheProgramStays) {
  // A real launcher is needed here, as the failure has to come from trying to start a path that
  // does not exist.
  AboutRig r({.launcher = std::make_shared<QtLauncher>(), .installer = {"/nonexistent/kq-installer"}});
  r.release("1.2.0", "p.pkg", content('f'));
  AppDelegate &m = r.launch(kInteractive);
  r.settle();
  r.panels->answerAlert(kAlertDefault);
  // The second answer is for the alert about the failed start. Unlike a package that fails its
  // check, this failure keeps the button, so the user can try again.
  r.panels->answerAlert(kAlertDefault);
  m.installNow();
  ASSERT_EQ(r.panels->alerts.size(), 2u);
  EXPECT_EQ(r.panels->alerts[1].message, "无法启动安装程序");
  EXPECT_EQ(r.host.terminations, 0);
  EXPECT_TRUE(m.state().installVisible) << "the package is still good";
}

}  // namespace
