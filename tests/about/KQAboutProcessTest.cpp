// KQInputAbout as a process: each case runs in its own dbus-run-session
// (see CMakeLists.txt) with the local download host (kq-fake-hosts) and a
// notification daemon (kq-fake-notifyd) of its own, the program's settings
// pointing at them. Releases are signed with kqsign and a key made for the
// run. The program, built with test hooks, prints each new window state as
// a line ("state window=1 result=... install=1 mode=0") and "quit".
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QProcess>
#include <chrono>
#include <dirent.h>
#include <memory>
#include <string>
#include <thread>

#include "common/KQNotificationNames.h"
#include "input/app/KQAppDelegate.h"
#include "platform/core/Files.h"
#include "platform/core/Runtime.h"
#include "platform/core/Workers.h"
#include "platform/qt/DBusNotify.h"
#include "platform/qt/QtLauncher.h"
#include "platform/testing/TestSupport.h"

namespace {

using namespace kq::plat;
using namespace std::chrono_literals;

// A program of ours, its standard output gathered as it comes.
class Child {
 public:
  Child(const QString &program, const QStringList &args, const QStringList &env = {}) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const QString &kv : env) e.insert(kv.section('=', 0, 0), kv.section('=', 1));
    process_.setProcessEnvironment(e);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program, args);
    started_ = process_.waitForStarted(10000);
  }
  ~Child() {
    if (process_.state() != QProcess::NotRunning) {
      process_.terminate();
      if (!process_.waitForFinished(5000)) process_.kill();
      process_.waitForFinished(5000);
    }
  }
  bool started() const { return started_; }
  qint64 pid() const { return process_.processId(); }

  // Runs the test's own events too, so that its bus observers hear.
  void poll() {
    QCoreApplication::processEvents();
    out_ += process_.readAllStandardOutput().toStdString();
  }
  const std::string &output() {
    poll();
    return out_;
  }
  bool waitFor(const std::string &text, std::chrono::milliseconds limit = 20s) {
    return kqtest::spinUntil([&] { return output().find(text) != std::string::npos; }, limit);
  }
  // The exit code, -1 when it runs on past the limit or crashed.
  int waitExit(std::chrono::milliseconds limit = 20s) {
    kqtest::spinUntil([&] {
      poll();
      return process_.state() == QProcess::NotRunning || process_.waitForFinished(20);
    }, limit);
    poll();
    if (process_.state() != QProcess::NotRunning || process_.exitStatus() != QProcess::NormalExit) return -1;
    return process_.exitCode();
  }
  bool running() {
    poll();
    return process_.state() != QProcess::NotRunning;
  }

 private:
  QProcess process_;
  bool started_ = false;
  std::string out_;
};

std::string run(const QStringList &argv, int *code = nullptr) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(argv[0], argv.mid(1));
  p.waitForFinished(30000);
  if (code) *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return p.readAllStandardOutput().toStdString();
}

size_t count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string fileText(const std::string &path) {
  auto b = readFile(path, 1 << 20);
  return b ? std::string(asText(*b)) : std::string();
}

// The world of one case: the download host serving a signed release (or
// none), the notification daemon, the settings file for the programs.
class World {
 public:
  explicit World(const char *version = "1.2.0") : root_(kqtest::freshFolder("world")) {
    const std::string site = root_ + "/site";
    makeDirs(site + "/pkg");
    makeDirs(site + "/update");
    int code = -1;
    std::string pub = run({KQ_KQSIGN, "keygen", QString::fromStdString(root_ + "/secret")}, &code);
    EXPECT_EQ(code, 0);
    pub = pub.substr(0, 64);
    hosts_ = std::make_unique<Child>(KQ_FAKE_HOSTS, QStringList{"--download", QString::fromStdString(site), "--ports",
                                                                QString::fromStdString(root_ + "/ports"),
                                                                "--lifetime", "170"});
    EXPECT_TRUE(kqtest::spinUntil([&] { return isRegularFile(root_ + "/ports"); }));
    const std::string ports = fileText(root_ + "/ports");
    const size_t at = ports.find("download ");
    host_ = "http://127.0.0.1:" + ports.substr(at + 9, ports.find('\n', at) - at - 9);
    if (version) {
      writeAtomic(site + "/pkg/p.pkg", std::string(96 << 10, 'p'));
      run({KQ_KQSIGN, "manifest", QString::fromStdString(root_ + "/secret"), QString::fromStdString(site + "/pkg/p.pkg"),
           version, QString::fromStdString(host_ + "/pkg/p.pkg"), "-o",
           QString::fromStdString(site + "/update/im_mac_update.ver")},
          &code);
      EXPECT_EQ(code, 0);
    }
    notifyLog_ = root_ + "/notifications";
    notifyd_ = std::make_unique<Child>(KQ_FAKE_NOTIFYD, QStringList{QString::fromStdString(notifyLog_)});
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    EXPECT_TRUE(kqtest::spinUntil([&] { return bus->isServiceRegistered("org.freedesktop.Notifications").value(); }));

    installLog_ = root_ + "/installed";
    const QByteArray key = QByteArray::fromHex(QByteArray::fromStdString(pub)).toBase64();
    settings_ = root_ + "/settings.plist";
    writeAtomic(settings_, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                           "<key>DownloadHost</key><string>" + host_ + "</string>"
                           "<key>UpdateSigningKey</key><data>" + key.toStdString() + "</data>"
                           "<key>InstallerCommand</key><array><string>" KQ_RECORD_ARGS "</string><string>" +
                           installLog_ + "</string></array>"
                           "<key>NotificationWaitSecs</key><integer>120</integer>"
                           "</dict></plist>");
  }

  std::unique_ptr<Child> about(bool service) {
    QStringList args;
    if (service) args << "service";
    return std::make_unique<Child>(KQ_ABOUT, args,
                                   QStringList{"KQINPUT_SETTINGS=" + QString::fromStdString(settings_),
                                               "QT_QPA_PLATFORM=offscreen"});
  }
  std::string notifications() const { return fileText(notifyLog_); }
  size_t packageRequests() { return count(hosts_->output(), "\"path\":\"/pkg/p.pkg\""); }
  // The daemon's user acting on notification id.
  bool control(const char *method, uint id, const QVariant &extra) {
    QDBusMessage m = QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/control",
                                                    "com.moxetta.test.FakeNotifications", method);
    m.setArguments({QVariant::fromValue(id), extra});
    return QDBusConnection::sessionBus().call(m).type() == QDBusMessage::ReplyMessage;
  }
  bool waitAboutName(bool registered) {
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    return kqtest::spinUntil(
        [&] { return bus->isServiceRegistered("com.moxetta.inputmethod.KQInputAbout").value() == registered; });
  }

 private:
  std::string root_, host_, notifyLog_, installLog_, settings_;
  std::unique_ptr<Child> hosts_, notifyd_;
};

const std::string kNotified =
    "|砚舟输入法|检测到新版本 1.2.0，可以安装了！|default,|desktop-entry=kqinput-about|-1\n";

// Watches the run-mode notification on the bus, from any sender of ours
// (the sender may have left before its uid could be asked).
class RunModeWatch {
 public:
  RunModeWatch()
      : centre_(QDBusConnection::sessionBus(), [](const QString &) { return std::optional<uint32_t>(getuid()); }) {
    centre_.observe(KQ_RUN_MODE_CHANGED_NOTIFICATION_NAME, this, [this](const plist::Dict &d) {
      auto it = d.find(KQ_RUN_MODE_KEY);
      modes.push_back(it != d.end() && it->second.integer() ? *it->second.integer() : -1);
    });
    QCoreApplication::processEvents();
  }
  ~RunModeWatch() { centre_.removeObserver(this); }
  std::vector<int64_t> modes;

 private:
  DBusNotify centre_;
};

TEST(KQAboutProcess, WithNothingNewerTheWindowSaysSo) {
  World w("1.1.27");
  auto about = w.about(false);
  ASSERT_TRUE(about->started());
  EXPECT_TRUE(about->waitFor("state window=1 result=您使用的是最新版本 check=0 download=-1 install=0 mode=0"))
      << about->output();
  EXPECT_TRUE(about->running()) << "an interactive copy stays";
  EXPECT_EQ(w.notifications(), "");
}

TEST(KQAboutProcess, AServiceLaunchWhileACopyRunsExits0AndPostsNothing) {
  World w("1.1.27");
  ScopedRuntime r({.settings = Settings{}});
  RunModeWatch watch;
  auto first = w.about(false);
  ASSERT_TRUE(first->waitFor("result=您使用的是最新版本")) << first->output();
  const std::string before = first->output();
  for (int k = 0; k < 2; ++k) {
    auto second = w.about(true);
    EXPECT_EQ(second->waitExit(), 0);
    EXPECT_EQ(second->output(), "") << "it did no work of its own";
  }
  kqtest::spinUntil([] { return false; }, 500ms);
  EXPECT_TRUE(watch.modes.empty());
  EXPECT_EQ(first->output(), before);
  // An interactive launch tells it, and the copy, already shown, stays as it is.
  auto third = w.about(false);
  EXPECT_EQ(third->waitExit(), 0);
  EXPECT_TRUE(kqtest::spinUntil([&] { return !watch.modes.empty(); }));
  EXPECT_EQ(watch.modes, std::vector<int64_t>{0});
  EXPECT_TRUE(first->running());
  EXPECT_EQ(w.packageRequests(), 0u);
}

TEST(KQAboutProcess, AServiceRunThatDownloadsNotifiesAndAClickShowsTheInstallButton) {
  World w;
  auto service = w.about(true);
  ASSERT_TRUE(kqtest::spinUntil([&] { return w.notifications() != ""; }, 30s)) << service->output();
  EXPECT_EQ(w.notifications(),
            "KQInputAbout|0|" + kqtest::stagedPrefix() + "/share/kqinput/images/KQInput.png" + kNotified);
  EXPECT_TRUE(service->waitFor("state window=0 result=检测到新版本 1.2.0 check=0 download=-1 install=1 mode=1"))
      << service->output();
  EXPECT_TRUE(service->running()) << "it waits for its notification";
  ASSERT_TRUE(w.control("Invoke", 1, QString("default")));
  EXPECT_TRUE(service->waitFor("state window=1 result=检测到新版本 1.2.0 check=0 download=-1 install=1 mode=0"))
      << service->output();
  ASSERT_TRUE(w.control("Close", 1, QVariant::fromValue(uint(2))));
  kqtest::spinUntil([] { return false; }, 500ms);
  EXPECT_TRUE(service->running()) << "shown, it stays";
  EXPECT_EQ(w.packageRequests(), 1u);
}

TEST(KQAboutProcess, ClosingTheNotificationEndsTheServiceCopyAndTheNextRunQuitsWithoutOne) {
  World w;
  auto first = w.about(true);
  ASSERT_TRUE(kqtest::spinUntil([&] { return w.notifications() != ""; }, 30s)) << first->output();
  ASSERT_TRUE(w.control("Close", 1, QVariant::fromValue(uint(2))));
  EXPECT_EQ(first->waitExit(), 0);
  EXPECT_TRUE(w.waitAboutName(false));
  // The package is downloaded and verified: offered again without a fetch
  // and without a notification.
  auto second = w.about(true);
  EXPECT_EQ(second->waitExit(), 0);
  EXPECT_NE(second->output().find("result=检测到新版本 1.2.0，可以安装了"), std::string::npos) << second->output();
  EXPECT_EQ(count(w.notifications(), "\n"), 1u);
  EXPECT_EQ(w.packageRequests(), 1u);
}

TEST(KQAboutProcess, AnInteractiveLaunchBringsUpTheWaitingServiceCopyForGood) {
  World w;
  auto service = w.about(true);
  ASSERT_TRUE(kqtest::spinUntil([&] { return w.notifications() != ""; }, 30s)) << service->output();
  auto second = w.about(false);
  EXPECT_EQ(second->waitExit(), 0);
  EXPECT_TRUE(service->waitFor("state window=1 result=检测到新版本 1.2.0 check=0 download=-1 install=1 mode=0"))
      << service->output();
  // Neither a closed notification nor the wait ends it now.
  ASSERT_TRUE(w.control("Close", 1, QVariant::fromValue(uint(2))));
  kqtest::spinUntil([] { return false; }, 500ms);
  EXPECT_TRUE(service->running());
  EXPECT_EQ(service->output().find("quit"), std::string::npos);
}

// The daily timer's start of the program, by its staged path: with no
// download host configured the service copy ends at once, delivering
// nothing. The program is started detached, so this process adopts it
// (a child subreaper) to learn how it ended.
TEST(KQAboutProcess, TheDailyLaunchStartsTheStagedServiceCopyWhichEndsWithoutAHost) {
  World w(nullptr);
  const std::string settings = kqtest::freshFolder("daily") + "/settings.plist";
  ASSERT_TRUE(writeAtomic(settings, std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                                "<key>DownloadHost</key><string></string></dict></plist>")));
  setenv("KQINPUT_SETTINGS", settings.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  ScopedRuntime r({.bundle = Bundle::at(kqtest::stagedPrefix()),
                   .settings = Settings{},
                   .launcher = std::make_shared<QtLauncher>()});
  KQAppDelegate::checkVersionUpdate();
  ASSERT_TRUE(joinWorkers(15000));
  // The adopted copy: a child of ours named as the program.
  pid_t about = 0;
  kqtest::spinUntil([&] {
    DIR *proc = opendir("/proc");
    while (dirent *e = proc ? readdir(proc) : nullptr) {
      const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
      if (pid <= 0) continue;
      // "pid (comm) state ppid ...": a zombie keeps its name and parent.
      const std::string stat = fileText("/proc/" + std::to_string(pid) + "/stat");
      const size_t open = stat.find('('), close = stat.rfind(')');
      if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) continue;
      if (stat.substr(open + 1, close - open - 1) == "KQInputAbout" && std::atoi(stat.c_str() + close + 4) == getpid())
        about = pid;
    }
    if (proc) closedir(proc);
    return about != 0;
  }, 10s);
  ASSERT_NE(about, 0) << "no KQInputAbout started";
  int status = 0;
  pid_t done = 0;
  kqtest::spinUntil([&] {
    done = waitpid(about, &status, WNOHANG);
    return done != 0;
  }, 30s);
  ASSERT_EQ(done, about) << "it ran on past the bound";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(w.notifications(), "");
}

}  // namespace
