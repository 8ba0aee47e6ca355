// AppDelegate: the about and update program without widgets. It shows the
// running version, runs the update service's check on a worker, downloads a
// newer package with progress and offers it for install; in service mode
// (the input method's daily run) it does the same without a window and
// quits when the work is over, except after a download, which it announces
// by a user notification and then waits for, windowless, until the
// notification is clicked (the window comes up with the install button) or
// closed, at most NotificationWaitSecs. Main thread only; the window and the
// application are the host's.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "about/KQAboutHost.h"
#include "about/KQAboutWindowState.h"
#include "common/KQVersionUpdate.h"
#include "platform/core/Clock.h"
#include "platform/core/Plist.h"

class AppDelegate final : public KQVersionUpdateDelegate {
 public:
  static constexpr int kRunModeInteractive = 0;
  static constexpr int kRunModeService = 1;

  // Service mode when any argument, the program's own path included, is
  // "service".
  static int runModeFromArguments(const std::vector<std::string> &arguments);

  AppDelegate(int runMode, KQAboutHost &host);
  ~AppDelegate() override;
  AppDelegate(const AppDelegate &) = delete;
  AppDelegate &operator=(const AppDelegate &) = delete;

  void applicationDidFinishLaunching();

  // The update service's outcomes.
  void checkFindVersion(const KQVersionInfo &info) override;
  void checkFindDownloadVersion(const KQVersionInfo &info) override;
  void checkNoVersion() override;
  void downloadProcess(const KQVersionInfo &info) override;
  void downloadFinished(const KQVersionInfo &info) override;
  void downloadFail() override;

  // The install button: asks, verifies the package again, hands its
  // absolute path to the installer and quits. A refusal or a failed start
  // is told in an alert and the program stays.
  void installNow();

  // KQ_RUN_MODE_CHANGED_NOTIFICATION_NAME from a second interactive launch.
  void runModeChanged(const kq::plat::plist::Dict &userInfo);
  // The single-instance call of a second launch: with 0 the window comes up
  // in front, for good, even when it is up already; another mode is the
  // run-mode notification's.
  bool activate(int mode);
  void userNotificationActivated(uint32_t id);
  void userNotificationClosed(uint32_t id);
  // The user closed the window: the last one, so the program quits.
  void windowWillClose();
  bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }

  const KQAboutWindowState &state() const { return state_; }
  int runMode() const { return RUN_MODE; }
  const std::optional<std::string> &packagePath() const { return packagePath_; }
  bool terminated() const { return terminated_; }

  // Texts of the window and the notification.
  static std::string versionText();
  static std::string newVersionText(const std::string &version);
  static std::string installableText(const std::string &version);
  static std::string latestText();
  static std::string notificationTitle();
  static std::string notificationText(const std::string &version);

 private:
  void changed();
  void terminate();
  void showWindow();
  void startDownload();
  void announce(const KQVersionInfo &info);
  void stopWaiting();
  void offer(const KQVersionInfo &record);

  int RUN_MODE;  // the Part's process-wide mode: 0 interactive, 1 service; only ever set to 0 later
  KQAboutHost &host_;
  KQAboutWindowState state_;
  std::shared_ptr<KQVersionUpdate> service_;
  std::optional<std::string> packagePath_;  // the verified package to install
  KQVersionInfo installRecord_;             // its record, to verify it again
  uint32_t notification_ = 0;               // the delivered notification, 0: none
  kq::plat::TimerId waitTimer_ = 0;
  bool terminated_ = false;
};
