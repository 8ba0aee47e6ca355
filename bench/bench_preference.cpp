// The preferences program: (1) start to first window: the staged program
// launched until its running copy answers the bus's Activate call, which it
// does once its window is up and its loop runs; (2) a click to its post in
// another process: the general pane in this process, a box clicked, until
// an observer process has the change notification (the file saved first).
// Medians and 95th percentiles in milliseconds.
//
// Runs itself inside dbus-run-session with fresh folders, offscreen, so the
// user's bus and files are never touched. Against an older commit: build its
// release tree and run its bench_preference. Options: --launches N (20),
// --clicks N (200).
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "AppDelegate.h"
#include "KQBenchSession.h"
#include "KQPrefChangeStep.h"
#include "KQPrefMainWindow.h"
#include "KQPrefQtSheets.h"
#include "common/KQNotificationNames.h"
#include "platform/core/Files.h"
#include "platform/core/Runtime.h"
#include "platform/core/ids.h"
#include "platform/qt/DBusNotify.h"
#include "platform/qt/Desktop.h"
#include "platform/qt/SingleInstance.h"

using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void report(const char *name, std::vector<double> v) {
  if (v.empty()) return;
  std::sort(v.begin(), v.end());
  auto at = [&](double p) { return v[std::min(v.size() - 1, size_t(p * double(v.size())))]; };
  std::printf("%-28s n %4zu  p50 %8.2f ms  p95 %8.2f ms\n", name, v.size(), at(0.5), at(0.95));
  std::printf("TSV\t%s\t%zu\t%.3f\t%.3f\n", name, v.size(), at(0.5), at(0.95));
}

// Observer mode: one line per post, the steady clock's nanoseconds.
int observe() {
  int argc = 1;
  char name[] = "bench_preference";
  char *argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  kq::plat::DBusNotify bus(QDBusConnection::sessionBus());
  int owner = 0;
  bus.observe(KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME, &owner, [](const kq::plat::plist::Dict &) {
    std::printf("%lld\n", (long long)Clock::now().time_since_epoch().count());
    std::fflush(stdout);
  });
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}

std::vector<double> launches(const std::string &program, int n) {
  std::vector<double> out;
  for (int i = 0; i < n; ++i) {
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(program.c_str(), program.c_str(), nullptr);
      _exit(127);
    }
    bool up = false;
    while (!up && ms(Clock::now() - t0) < 30000) {
      up = kq::plat::SingleInstance::activate(kq::plat::ids::kPreferenceBundle, 0, 100).value_or(false);
      if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (up) out.push_back(ms(Clock::now() - t0));
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  return out;
}

std::vector<double> clicks(const char *self, int n) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    execl("/proc/self/exe", self, "--observe", nullptr);
    _exit(127);
  }
  close(fds[1]);
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  std::string pending;
  auto nextLine = [&](int limitMs) -> std::string {
    const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
    while (Clock::now() < end) {
      char buf[256];
      const ssize_t r = read(fds[0], buf, sizeof buf);
      if (r > 0) pending.append(buf, size_t(r));
      if (size_t nl = pending.find('\n'); nl != std::string::npos) {
        std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        return line;
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return {};
  };
  std::vector<double> out;
  if (nextLine(10000) == "ready") {
    kq::plat::ScopedRuntime runtime(kq::plat::desktopParts());
    KQPrefChangeStep step;
    KQPrefQtSheets sheets;
    KQPrefContext context{step, sheets};
    AppDelegate delegate(context);
    KQPrefMainWindow window(delegate);
    window.start();
    auto *box = window.findChild<QAbstractButton *>("enableFuzzyBtn");
    for (int i = 0; box && i < n + 10; ++i) {
      const auto t0 = Clock::now();
      box->click();
      const std::string line = nextLine(10000);
      if (line.empty()) break;
      const Clock::time_point t1{Clock::duration(std::atoll(line.c_str()))};
      if (i >= 10) out.push_back(ms(t1 - t0));  // the first ten warm up
    }
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  close(fds[0]);
  return out;
}

int inner(const char *self, int nLaunches, int nClicks) {
  KQBenchFolders folders("pref");
  if (!folders.ok()) return 2;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int argc = 1;
  char name[] = "bench_preference";
  char *argv[] = {name, nullptr};
  QApplication app(argc, argv);
  std::printf("KQInputPreference (offscreen, private session bus)\n");
  report("1.StartToFirstWindow", launches(std::string(KQ_STAGED_PREFIX) + "/lib/kqinput/KQInputPreference", nLaunches));
  report("2.ClickToPostElsewhere", clicks(self, nClicks));
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  int nLaunches = 20, nClicks = 200;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--observe") == 0) return observe();
    if (i + 1 < argc && std::strcmp(argv[i], "--launches") == 0) nLaunches = std::max(1, std::atoi(argv[i + 1]));
    if (i + 1 < argc && std::strcmp(argv[i], "--clicks") == 0) nClicks = std::max(1, std::atoi(argv[i + 1]));
  }
  KQBenchEnterPrivateSession(argc, argv, "KQBENCH_PREF_INNER", KQ_PRIVATE_BUS_CONFIG);
  return inner(argv[0], nLaunches, nClicks);
}
