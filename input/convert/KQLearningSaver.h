// KQLearningSaver: when the conversion layer writes what the engine learned,
// and what the user hears when it cannot.
//
// A crash or a kill must cost at most the last pause's learning, and a save
// (about 40 ms, mostly the flush) must never fall on a key. So a save runs
// once typing pauses: pauseSecs after the last key when something was
// learned, and at the latest 4 x pauseSecs after the first unsaved change
// however long typing goes on; also at focus-out and when a context goes
// (saveNow). A save that fails keeps the learning in memory, writes a
// warning (which reaches the log file), tells the user once per cause (disk
// full, folder not writable, other) through the desktop notifications until
// a save succeeds again, and is tried again at the next save point and on a
// timer that backs off.
//
// Main thread; timers from the runtime's clock (none without a runtime:
// then only saveNow saves). Owned by the conversion layer, whose save it
// calls back.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Clock.h"

class KQLearningSaver {
 public:
  struct Failure {
    std::string path;
    int error = 0;         // errno of the failed step
    std::string message;   // names the file and the step
  };
  struct Outcome {
    bool deferred = false;  // not now (the engine is composing); soon again
    std::vector<Failure> failures;
  };
  using Save = std::function<Outcome()>;

  static constexpr double kDefaultPauseSecs = 30;
  static constexpr double kMaxRetrySecs = 600;
  static constexpr double kDeferredSecs = 2;

  KQLearningSaver(Save save, double pauseSecs = kDefaultPauseSecs);
  ~KQLearningSaver();
  KQLearningSaver(const KQLearningSaver &) = delete;
  KQLearningSaver &operator=(const KQLearningSaver &) = delete;

  // Something may have been learned: a save is due once typing pauses.
  void learned();
  // A key: typing goes on, the save waits.
  void typed();
  // Saves now when something is unsaved (focus-out, a context's end).
  void saveNow();
  bool pending() const { return pending_; }
  double pauseSecs() const { return pause_; }

  // The user-visible text for a failure, naming the file and what to do:
  // {title, body}.
  // others: how many more files failed for the same cause.
  static std::pair<std::string, std::string> notice(const Failure &failure, size_t others = 0);

 private:
  void arm(double secs);
  void fire();
  void run();
  void report(const Outcome &outcome);
  static std::string causeOf(const Failure &failure);

  Save save_;
  double pause_;
  bool pending_ = false;
  double firstUnsaved_ = 0;  // when the oldest unsaved change came
  double lastKey_ = 0;
  double retry_ = 0;         // the back-off after a failure; 0: none
  kq::plat::TimerId timer_ = 0;
  std::set<std::string> told_;  // causes the user has heard of since the last good save
};
