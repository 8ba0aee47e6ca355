// The one way a pane or sheet applies a preference: read the file again,
// set the keys, save the whole file, then post the keys' change bits with
// KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME so that a running kqinput reloads
// them at its next activation. Reading first keeps what kqinput and the
// about program saved meanwhile (LastDate, newVersionInfo) instead of
// putting back the copy this program read at its start.
//
// A save that fails posts nothing and alerts once, naming the file; the
// values stay held here and go into the next save, whose post carries the
// bits held back as well. Without a bus the first post says once that
// kqinput takes the changes at its next start. Without a store nothing is
// written or posted. One per program, main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/KQPreference.h"

class QWidget;

class KQPrefChangeStep {
 public:
  using Store = std::function<IKQPreferenceProductor *()>;
  struct Set {
    KQPrefKey key;
    kq::plat::plist::Value value;
  };

  // store: the program's store (none: nothing is written).
  explicit KQPrefChangeStep(Store store = &KQPreference::sharedPreferenceProductor);

  IKQPreferenceProductor *store() const { return store_ ? store_() : nullptr; }

  // Sets the keys and posts the union of their change bits from the key
  // table (keys saved without a notification add none). True when the file
  // now holds them; an alert on parent's window tells of a failure.
  bool apply(std::initializer_list<Set> sets, QWidget *parent);
  bool apply(KQPrefKey key, kq::plat::plist::Value value, QWidget *parent);

  // The current value of a key on a fresh read of the file, with what is
  // held back after a failed save; none without a store or a value.
  std::optional<kq::plat::plist::Value> value(KQPrefKey key);

  // Posts bits without writing a key (a sheet that wrote a file of its
  // own); false when the post did not go out.
  bool post(uint32_t bits, QWidget *parent);

  // Forgets a value held back after a failed save (its file was undone).
  void drop(KQPrefKey key);

  // When the last post went out (the runtime clock's seconds; 0: none).
  double lastPost() const { return lastPost_; }

  uint32_t heldBits() const { return heldBits_; }
  size_t heldCount() const { return held_.size(); }

 private:
  void reload(IKQPreferenceProductor &store);
  void hold(const Set &set);
  bool send(uint32_t bits, QWidget *parent);

  Store store_;
  std::vector<Set> held_;  // set but not yet saved, in the order set
  uint32_t heldBits_ = 0;
  bool failureTold_ = false;  // this run of failures has been alerted
  bool noBusTold_ = false;
  double lastPost_ = 0;
};

// An alert of this program: the bundle's "KQInput" image as icon, no
// answer needed, on parent's window (none: the application's).
void KQPrefAlert(const std::string &message, const std::string &informative, QWidget *parent);
