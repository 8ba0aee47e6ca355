/*
 * Decides when learned data gets written and tells the user when a write fails. learned() marks a
 * change as unsaved and starts a one-shot timer; fire() either waits out further typing or goes on
 * to run(), which saveNow() reaches directly. run() calls the owner's save and, by its outcome,
 * arms another try or ends the pending state. pending_ guards both ways in, so no save runs while
 * nothing is unsaved.
 */
#include "input/convert/KQLearningSaver.h"

#include <errno.h>

#include <algorithm>
#include <utility>

#include "platform/core/Log.h"
#include "platform/core/Runtime.h"

namespace {

double Now() { return kq::plat::hasRuntime() ? kq::plat::rt().clock.now() : kq::plat::systemNow(); }

std::string FolderOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

KQLearningSaver::KQLearningSaver(Save save, double pauseSecs) : save_(std::move(save)), pause_(pauseSecs) {}

KQLearningSaver::~KQLearningSaver() {
  if (timer_ && kq::plat::hasRuntime()) kq::plat::rt().clock.cancel(timer_);
}

// At most one timer is outstanding: a new delay replaces the earlier one.
void KQLearningSaver::arm(double secs) {
  if (!kq::plat::hasRuntime() || !kq::plat::rt().clock.firesTimers()) return;
  kq::plat::Clock &clock = kq::plat::rt().clock;
  if (timer_) clock.cancel(timer_);
  timer_ = clock.schedule(std::max(secs, 0.0), false, [this] {
    // The one-shot is spent, so its id goes before fire() can arm a new timer or learned() can
    // take the old one for a live one.
    timer_ = 0;
    fire();
  });
}

void KQLearningSaver::learned() {
  // Later changes leave firstUnsaved_ alone, so the upper bound counts from the oldest unsaved
  // one.
  if (!pending_) {
    pending_ = true;
    firstUnsaved_ = lastKey_ = Now();
  }
  if (!timer_) arm(pause_);
}

void KQLearningSaver::typed() {
  // Nothing to wait for: no clock read on the key path.
  if (pending_) lastKey_ = Now();
}

void KQLearningSaver::fire() {
  if (!pending_) return;
  if (retry_ == 0) {
    // Typing goes on: wait for its pause, but not past the bound.
    const double now = Now();
    const double quiet = now - lastKey_, waited = now - firstUnsaved_;
    // With a pause of 30, a change at 0 and the last key at 20, the timer at 30 finds quiet 10 and
    // waited 30, and arms min(20, 90) = 20 more seconds.
    if (quiet < pause_ && waited < 4 * pause_) {
      arm(std::min(pause_ - quiet, 4 * pause_ - waited));
      return;
    }
  }
  run();
}

void KQLearningSaver::saveNow() {
  if (!pending_) return;
  run();
}

void KQLearningSaver::run() {
  if (timer_ && kq::plat::hasRuntime()) kq::plat::rt().clock.cancel(timer_);
  timer_ = 0;
  const Outcome outcome = save_();
  report(outcome);
  if (!outcome.failures.empty()) {
    // Learning stays in memory; the next save point or this timer tries
    // again, less often while the cause lasts.
    retry_ = retry_ == 0 ? pause_ : std::min(2 * retry_, kMaxRetrySecs);
    // With a pause of 30 the waits run 30, 60, 120, 240, 480, then stay at 600. A deferral in the
    // same outcome cuts this wait to 2 without changing retry_.
    arm(outcome.deferred ? std::min(retry_, kDeferredSecs) : retry_);
    return;
  }
  retry_ = 0;
  if (outcome.deferred) {
    arm(kDeferredSecs);
    return;
  }
  pending_ = false;
}

// An exceeded quota counts as a full disk. The result is both the key in told_ and what picks the
// text in notice().
std::string KQLearningSaver::causeOf(const Failure &f) {
  switch (f.error) {
    case ENOSPC:
    case EDQUOT: return "full";
    case EROFS:
    case EACCES:
    case EPERM: return "read-only";
    default: return "other";
  }
}

std::pair<std::string, std::string> KQLearningSaver::notice(const Failure &f, size_t others) {
  const std::string cause = causeOf(f);
  const std::string title = "砚舟输入法未能保存学到的词";
  const std::string more = others ? "（另有 " + std::to_string(others) + " 个文件）" : std::string();
  std::string body;
  if (cause == "full") {
    body = "磁盘已满，无法保存 " + f.path + more + "。请释放磁盘空间；学到的词先留在内存中，空间够了就会保存。";
  } else if (cause == "read-only") {
    body = "无法写入 " + FolderOf(f.path) + "（只读或没有权限），未能保存 " + f.path + more +
           "。请让该文件夹可写；学到的词先留在内存中，之后会保存。";
  } else {
    body = "未能保存 " + f.path + more + "（" + f.message +
           "）。学到的词先留在内存中，稍后会再次保存；详情见数据文件夹中的 kqinput.log。";
  }
  return {title, body};
}

void KQLearningSaver::report(const Outcome &outcome) {
  // Everything saved: a later failure is news again.
  if (outcome.failures.empty() && !outcome.deferred) told_.clear();
  for (const Failure &f : outcome.failures)
    kq::plat::warn("what was learned is not saved: " + f.message + "; it is kept in memory and saved again later");
  // One notice per cause, naming the first file it struck.
  for (size_t i = 0; i < outcome.failures.size(); i++) {
    const Failure &f = outcome.failures[i];
    const std::string cause = causeOf(f);
    if (told_.count(cause)) continue;
    size_t others = 0;
    // Failures ENOSPC, EACCES, EDQUOT give two notices: "full" with one other file, "read-only"
    // with none.
    for (size_t j = i + 1; j < outcome.failures.size(); j++) others += causeOf(outcome.failures[j]) == cause;
    told_.insert(cause);
    if (!kq::plat::hasRuntime()) continue;
    const auto [title, body] = notice(f, others);
    kq::plat::rt().notifier.deliver(title, body);
  }
}
