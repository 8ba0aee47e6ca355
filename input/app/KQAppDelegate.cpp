/*
 * Turns three outside events into work on the shared input state. A preference notice only
 * collects its bits, a change of input source may reload the start-up choices, and a repeating
 * timer starts the daily tasks. All of them are hooked up in applicationDidFinishLaunching() and
 * unhooked in the destructor, because their callbacks hold this.
 */
#include "input/app/KQAppDelegate.h"

#include "common/KQDataReport.h"
#include "common/KQNotification.h"
#include "common/KQPreference.h"
#include "input/controller/KQInputOption.h"
#include "input/controller/KQInputShared.h"
#include "platform/core/InputSourceRegistry.h"
#include "platform/core/Runtime.h"
#include "platform/core/Workers.h"
#include "platform/core/ids.h"

using kq::plat::rt;
namespace plist = kq::plat::plist;

KQAppDelegate::KQAppDelegate(std::shared_ptr<KQInputShared> shared) : shared_(std::move(shared)) {}

KQAppDelegate::~KQAppDelegate() {
  KQNotification::RemoveObserver(this);
  if (timer_) rt().clock.cancel(timer_);
}

void KQAppDelegate::applicationDidFinishLaunching() {
  KQNotification::AddObserver(
      this, [this](const plist::Dict &d) { prefChangedNotify(d); }, KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME);
  KQNotification::AddObserver(
      this, [this](const plist::Dict &) { changeInputMethod(); }, kq::plat::kInputSourceSelected);
  // The check keeps a second call from starting another timer whose id would replace the first.
  if (!timer_) timer_ = rt().clock.schedule(kCheckInterval, true, [this] { checkTriggerTimerFired(); });
}

void KQAppDelegate::prefChangedNotify(const plist::Dict &userInfo) {
  auto it = userInfo.find(KQ_PREF_FLAG_KEY);
  if (it == userInfo.end() || !it->second.integer()) return;
  // Bits add up until they are taken: notices with 1 and then 8 leave 9.
  shared_->prefFlags |= uint32_t(*it->second.integer());
}

void KQAppDelegate::changeInputMethod() {
  std::optional<kq::plat::InputSource> current = rt().sources.current();
  const bool isMode = current && current->modeId == kq::plat::ids::kPinyinMode;
  // Only the change into the mode counts, so repeated reports while it stays selected do not reset
  // the user's current choices.
  if (isMode && !isLastInputMode_ && shared_->option) shared_->option->prefInit();
  isLastInputMode_ = isMode;
}

void KQAppDelegate::checkTriggerTimerFired() {
  // The preferences as stored now.
  IKQPreferenceProductor *store = KQPreference::sharedPreferenceProductor();
  store->updatePreference();
  const double now = rt().clock.now();
  std::optional<plist::Value> last = store->valueByKey(KQPrefKey::LastDate);
  // Once per local day.
  if (last && last->date() && rt().clock.localDay(last->date()->secs) == rt().clock.localDay(now)) return;
  // The two tasks may wait on the network or a process start; the
  // day is recorded whatever becomes of them.
  checkVersionUpdate();
  dailyDataReport();
  store->setValueByKey(plist::Value(plist::Date{now}), KQPrefKey::LastDate);
  store->savePreference();
}

void KQAppDelegate::checkVersionUpdate() {
  const std::string about = rt().bundle.helper("KQInputAbout");
  // The path is captured by value, since the worker can still be running after this function has
  // returned.
  kq::plat::spawn("about-service", [about] { rt().launcher.launch(about, {"service"}); });
}

void KQAppDelegate::dailyDataReport() {
  kq::plat::spawn("daily-report", [] { KQDataReport::reportDaily(); });
}
