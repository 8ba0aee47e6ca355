/*
 * Decides when learned data is saved: after a pause in typing, after a bounded wait if typing goes
 * on, or at once through saveNow(). learned() opens a pending period and arms the single timer,
 * typed() moves the pause along, and fire() either waits again or enters run(), which saves,
 * reports and picks the next wait. The period ends only with a save that neither failed nor
 * deferred anything.
 */
#include "KQLearningSaver.h"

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
  // The timer's callback holds this, so it must not outlive the object. Nothing is saved here;
  // call saveNow() first.
  if (timer_ && kq::plat::hasRuntime()) kq::plat::rt().clock.cancel(timer_);
}

void KQLearningSaver::arm(double secs) {
  // Without a runtime, or with a clock that fires no timers, saving is left to saveNow().
  if (!kq::plat::hasRuntime() || !kq::plat::rt().clock.firesTimers()) return;
  kq::plat::Clock &clock = kq::plat::rt().clock;
  if (timer_) clock.cancel(timer_);
  timer_ = clock.schedule(std::max(secs, 0.0), false, [this] {
    // Cleared before fire(), because the one-shot timer is spent and a stale id would make
    // learned() believe that one is still running.
    timer_ = 0;
    fire();
  });
}

void KQLearningSaver::learned() {
  // Later learning does not move firstUnsaved_, so the bound in fire() counts from the oldest
  // unsaved item.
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
  // A retry after a failure does not wait for a pause in typing.
  if (retry_ == 0) {
    // Typing goes on: wait for its pause, but not past the bound.
    const double now = Now();
    const double quiet = now - lastKey_, waited = now - firstUnsaved_;
    if (quiet < pause_ && waited < 4 * pause_) {
      // With a pause of 10 s, 4 s of quiet and 38 s waited, the next try comes in min(6, 2) = 2 s,
      // just at the bound of 40.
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

std::pair<std::string, std::string> KQLearningSaver::notice(const Failure &f) {
  const std::string cause = causeOf(f);
  const std::string title = "What you typed is not being learned";
  std::string body;
  if (cause == "full") {
    body = f.path + " cannot be saved: the disk is full. Free some space; what was learned is kept meanwhile and "
                    "saved as soon as it fits.";
  } else if (cause == "read-only") {
    body = f.path + " cannot be saved: " + FolderOf(f.path) +
           " cannot be written (read-only, or not yours). Make it writable; what was learned is kept meanwhile and "
           "saved then.";
  } else {
    body = f.path + " cannot be saved (" + f.message +
           "). What was learned is kept meanwhile and saved again later; the log kqinput.log in the data folder "
           "has the details.";
  }
  return {title, body};
}

void KQLearningSaver::report(const Outcome &outcome) {
  for (const std::string &path : outcome.saved) {
    // Saved again: a later failure of this file is news again.
    for (auto it = told_.begin(); it != told_.end();) {
      // Keys are the path, a newline and the cause. Comparing the newline too keeps a saved
      // /d/user from clearing the entry of /d/user2. erase returns the next element, so the loop
      // does not advance by itself.
      it = it->compare(0, path.size() + 1, path + "\n") == 0 ? told_.erase(it) : std::next(it);
    }
  }
  for (const Failure &f : outcome.failures) {
    kq::plat::warn("what was learned is not saved: " + f.message + "; it is kept in memory and saved again later");
    const std::string key = f.path + "\n" + causeOf(f);
    // The log gets every failure, the user one notice per file and cause until that file is saved
    // again.
    if (!told_.insert(key).second || !kq::plat::hasRuntime()) continue;
    const auto [title, body] = notice(f);
    kq::plat::rt().notifier.deliver(title, body);
  }
}
