/*
 * Turns the update service's callbacks into edits of one state_ record, which changed() then
 * publishes to the host. A check reports through checkNoVersion, checkFindDownloadVersion or
 * checkFindVersion; the last goes straight on to the download, which ends in downloadFinished or
 * downloadFail. RUN_MODE decides whether an outcome quits the program or leaves it up, and it
 * moves only from service to interactive. Quitting goes through terminate(), which sets
 * terminated_ so that late clicks, closings and activations do nothing.
 */
#include "about/AppDelegate.h"

#include "common/KQNotification.h"
#include "platform/core/Files.h"
#include "platform/core/Log.h"
#include "platform/core/Runtime.h"
#include "platform/core/Workers.h"
#include "platform/core/ids.h"

using kq::plat::rt;
namespace plist = kq::plat::plist;

namespace {

std::string withVersion(const char *format, const std::string &version) {
  std::string text = format;
  // Only the first %@ is replaced: "%@ ready" with "1.2" gives "1.2 ready". A format without it
  // comes back unchanged.
  const size_t at = text.find("%@");
  if (at != std::string::npos) text.replace(at, 2, version);
  return text;
}

std::string joined(const std::vector<std::string> &words) {
  std::string out;
  for (const std::string &w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

}  // namespace

int AppDelegate::runModeFromArguments(const std::vector<std::string> &arguments) {
  // Whole words are compared, so "--service" still gives interactive mode.
  for (const std::string &a : arguments)
    if (a == "service") return kRunModeService;
  return kRunModeInteractive;
}

std::string AppDelegate::versionText() { return withVersion("当前版本：%@", kq::plat::ids::kVersion); }
std::string AppDelegate::newVersionText(const std::string &version) { return withVersion("检测到新版本 %@", version); }
std::string AppDelegate::installableText(const std::string &version) {
  return withVersion("检测到新版本 %@，可以安装了", version);
}
std::string AppDelegate::latestText() { return "您使用的是最新版本"; }
std::string AppDelegate::notificationTitle() { return "砚舟输入法"; }
std::string AppDelegate::notificationText(const std::string &version) {
  return withVersion("检测到新版本 %@，可以安装了！", version);
}

AppDelegate::AppDelegate(int runMode, KQAboutHost &host) : RUN_MODE(runMode), host_(host) {}

// The callbacks registered at launch capture this, so they and the timer are withdrawn before the
// object goes.
AppDelegate::~AppDelegate() {
  KQNotification::RemoveObserver(this);
  rt().notifier.onActivated(nullptr);
  rt().notifier.onClosed(nullptr);
  stopWaiting();
  // Workers may still hold the service; they reach no delegate from now on.
  if (service_) service_->forgetDelegate();
}

void AppDelegate::changed() { host_.stateChanged(); }

void AppDelegate::terminate() {
  // The host quits only after the current event, so further calls can still arrive; the flag makes
  // sure it is asked once.
  if (terminated_) return;
  terminated_ = true;
  stopWaiting();
  host_.terminate();
}

void AppDelegate::showWindow() {
  state_.windowVisible = true;
  // Published before orderFront: changed() makes the view show itself, and a view that is still
  // hidden ignores the request to come forward.
  changed();
  host_.orderFront();
}

void AppDelegate::applicationDidFinishLaunching() {
  KQNotification::AddObserver(
      this, [this](const plist::Dict &d) { runModeChanged(d); }, KQ_RUN_MODE_CHANGED_NOTIFICATION_NAME);
  rt().notifier.onActivated([this](uint32_t id) { userNotificationActivated(id); });
  rt().notifier.onClosed([this](uint32_t id) { userNotificationClosed(id); });

  state_.versionText = versionText();
  state_.checkRunning = true;
  state_.downloadVisible = false;
  if (RUN_MODE == kRunModeInteractive)
    showWindow();
  else
    changed();

  // The first state is published before the service exists, so no outcome can be overwritten by
  // it. The worker's own shared_ptr keeps the service alive even if the delegate goes first.
  service_ = KQVersionUpdate::initWithDelegate(this);
  kq::plat::spawn("update-check", [service = service_] { service->checkNewVersion(); });
}

void AppDelegate::startDownload() {
  if (!service_) return;
  kq::plat::spawn("update-download", [service = service_] { service->downloadNewVersion(); });
}

void AppDelegate::checkFindVersion(const KQVersionInfo &info) {
  state_.resultText = newVersionText(info.pVersion.value_or(""));
  state_.resultVisible = true;
  state_.checkRunning = false;
  state_.downloadVisible = true;
  state_.downloadRunning = true;
  state_.downloadValue = 0;
  changed();
  startDownload();
}

void AppDelegate::downloadProcess(const KQVersionInfo &info) {
  state_.downloadValue = info.dPercent;
  changed();
}

// Only records the package; the callers set the other fields and then call changed() once for all
// of them.
void AppDelegate::offer(const KQVersionInfo &record) {
  packagePath_ = record.pFileName;
  installRecord_ = record;
  state_.installVisible = true;
}

void AppDelegate::downloadFinished(const KQVersionInfo &info) {
  state_.downloadRunning = false;
  state_.downloadVisible = false;
  state_.downloadValue = info.dPercent;
  offer(info);
  changed();
  // Service mode does not quit here directly, as it does after the other final outcomes;
  // announce() decides how long it stays.
  if (RUN_MODE == kRunModeService) announce(info);
}

void AppDelegate::downloadFail() {
  state_.downloadRunning = false;
  state_.downloadVisible = false;
  changed();
  if (RUN_MODE == kRunModeService) terminate();
}

void AppDelegate::checkFindDownloadVersion(const KQVersionInfo &info) {
  offer(info);
  state_.checkRunning = false;
  state_.downloadRunning = false;
  state_.downloadVisible = false;
  state_.resultText = installableText(info.pVersion.value_or(""));
  state_.resultVisible = true;
  changed();
  if (RUN_MODE == kRunModeService) terminate();
}

void AppDelegate::checkNoVersion() {
  state_.resultText = latestText();
  state_.resultVisible = true;
  state_.checkRunning = false;
  changed();
  if (RUN_MODE == kRunModeService) terminate();
}

// No daemon relaunches a program that has quit, so the service copy stays,
// windowless, for a click on its notification; a bounded wait, and none at
// all when no daemon took the notification.
void AppDelegate::announce(const KQVersionInfo &info) {
  notification_ = rt().notifier.deliver(notificationTitle(), notificationText(info.pVersion.value_or("")));
  if (notification_ == 0) return terminate();
  waitTimer_ = rt().clock.schedule(static_cast<double>(rt().settings.notificationWaitSecs), false, [this] {
    // The timer has fired, so its id is cleared first; otherwise terminate() would cancel a spent
    // timer through stopWaiting().
    waitTimer_ = 0;
    if (RUN_MODE == kRunModeService) terminate();
  });
}

void AppDelegate::stopWaiting() {
  if (waitTimer_) rt().clock.cancel(waitTimer_);
  waitTimer_ = 0;
}

void AppDelegate::userNotificationActivated(uint32_t id) {
  // A click leaves notification_ set. A close that follows it clears the id but finds interactive
  // mode, so the window stays.
  if (terminated_ || id == 0 || id != notification_ || RUN_MODE != kRunModeService) return;
  RUN_MODE = kRunModeInteractive;
  stopWaiting();
  showWindow();
}

void AppDelegate::userNotificationClosed(uint32_t id) {
  if (terminated_ || id == 0 || id != notification_) return;
  notification_ = 0;
  if (RUN_MODE == kRunModeService) terminate();
}

void AppDelegate::runModeChanged(const plist::Dict &userInfo) {
  auto it = userInfo.find(KQ_RUN_MODE_KEY);
  // A message without the key, or with a value that is no integer, is ignored; the test must come
  // before the dereference below.
  if (terminated_ || it == userInfo.end() || !it->second.integer()) return;
  const int64_t mode = *it->second.integer();
  if (mode == RUN_MODE) return;
  // A request for service mode only hides the window. RUN_MODE stays interactive, so later
  // outcomes do not quit the program.
  if (mode != kRunModeInteractive) {
    state_.windowVisible = false;
    changed();
    return;
  }
  // For good: the program no longer quits when its work is done.
  RUN_MODE = kRunModeInteractive;
  stopWaiting();
  showWindow();
}

bool AppDelegate::activate(int mode) {
  // false tells the second launch that this copy is quitting; it then waits briefly and tries to
  // claim the name again.
  if (terminated_) return false;
  if (mode != kRunModeInteractive) {
    runModeChanged({{KQ_RUN_MODE_KEY, plist::Value(mode)}});
    return true;
  }
  // A second launch wants the window, whatever the notification did.
  RUN_MODE = kRunModeInteractive;
  stopWaiting();
  showWindow();
  return true;
}

void AppDelegate::windowWillClose() {
  state_.windowVisible = false;
  changed();
  if (applicationShouldTerminateAfterLastWindowClosed()) terminate();
}

void AppDelegate::installNow() {
  if (!packagePath_ || terminated_) return;
  // A copy, because packagePath_ is reset below while the refusal alert still needs the path.
  const std::string path = *packagePath_;
  const std::vector<std::string> &installer = rt().settings.installerCommand;
  kq::plat::Alert confirm;
  confirm.message = "安装砚舟输入法 " + installRecord_.pVersion.value_or("") + "？";
  confirm.informative =
      "安装包 " + kq::plat::lastPathComponent(path) + " 将交给 " + joined(installer) + " 打开并安装。";
  confirm.defaultButton = "安装";
  confirm.alternateButton = "取消";
  confirm.icon = "KQInput";
  if (rt().panels.alert(confirm) != kq::plat::kAlertDefault) return;

  // The file may have changed since it was verified: only a package that
  // still verifies, named by its absolute path, reaches the installer.
  if (path.empty() || path[0] != '/' || !KQVersionUpdate::verifyPackage(installRecord_)) {
    packagePath_.reset();
    state_.installVisible = false;
    changed();
    kq::plat::Alert refused;
    refused.message = "安装包未通过校验";
    refused.informative = "文件 " + path + " 在下载后被改动或已不在，不会交给安装程序。";
    refused.defaultButton = "好";
    refused.icon = "KQInput";
    rt().panels.alert(refused);
    return;
  }
  // A failed start keeps packagePath_ and the button, so the user can try again.
  if (!rt().launcher.openFile(path)) {
    kq::plat::Alert failed;
    failed.message = "无法启动安装程序";
    failed.informative = joined(installer);
    failed.defaultButton = "好";
    failed.icon = "KQInput";
    rt().panels.alert(failed);
    return;
  }
  terminate();
}
