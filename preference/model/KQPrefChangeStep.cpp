/*
 * Keeps requested values in memory until a save succeeds, so reads and writes both work on a
 * freshly read store with the pending values laid over it. An apply passes through hold, reload,
 * save and send in that order. A failed save returns before send, leaving values and bits for a
 * later apply to carry.
 */
#include "KQPrefChangeStep.h"

#include "common/KQNotification.h"
#include "platform/core/Runtime.h"

using kq::plat::plist::Dict;
using kq::plat::plist::Value;

namespace {

std::string preferenceFile() { return kq::plat::rt().paths.support + "/" + KQPreference::kFileName; }

}  // namespace

void KQPrefAlert(const std::string &message, const std::string &informative, QWidget *parent) {
  kq::plat::Alert a;
  a.message = message;
  a.informative = informative;
  a.defaultButton = "好";
  a.icon = "KQInput";
  a.parent = parent;
  kq::plat::rt().panels.alert(a);
}

KQPrefChangeStep::KQPrefChangeStep(Store store) : store_(std::move(store)) {}

// A key set twice keeps one entry with the newest value, in its first position.
void KQPrefChangeStep::hold(const Set &set) {
  for (Set &h : held_) {
    if (h.key == set.key) {
      h.value = set.value;
      return;
    }
  }
  held_.push_back(set);
}

// Leaves heldBits_ alone, so the next successful save still posts the dropped key's bits.
void KQPrefChangeStep::drop(KQPrefKey key) {
  std::erase_if(held_, [key](const Set &h) { return h.key == key; });
}

void KQPrefChangeStep::reload(IKQPreferenceProductor &store) {
  store.updatePreference();
  for (const Set &h : held_) store.setValueByKey(h.value, h.key);
}

std::optional<Value> KQPrefChangeStep::value(KQPrefKey key) {
  IKQPreferenceProductor *s = store();
  if (!s) return std::nullopt;
  reload(*s);
  return s->valueByKey(key);
}

bool KQPrefChangeStep::apply(KQPrefKey key, Value value, QWidget *parent) {
  const Set one{key, std::move(value)};
  return apply({one}, parent);
}

bool KQPrefChangeStep::apply(std::initializer_list<Set> sets, QWidget *parent) {
  IKQPreferenceProductor *s = store();
  if (!s) return false;
  uint32_t bits = 0;
  for (const Set &set : sets) {
    bits |= KQPrefSpec(set.key).flags;
    hold(set);
  }
  // With bit 1 held from a failed save and a new key of bit 4, heldBits_ becomes 5 and one post
  // covers both.
  heldBits_ |= bits;
  reload(*s);
  if (!s->savePreference()) {
    if (!failureTold_) {
      failureTold_ = true;
      KQPrefAlert("无法保存偏好设置",
                  "写入 " + preferenceFile() +
                      " 失败。更改仍保留在偏好设置中，下一次保存成功时会一并写入；在此之前输入法不会收到这些更改。",
                  parent);
    }
    return false;
  }
  // The pending state is cleared before the post and whatever its outcome, because the file
  // already has the values. A post that fails therefore still returns true here.
  const uint32_t bitsNow = heldBits_;
  held_.clear();
  heldBits_ = 0;
  failureTold_ = false;
  if (bitsNow != 0) send(bitsNow, parent);
  return true;
}

bool KQPrefChangeStep::post(uint32_t bits, QWidget *parent) {
  // Held keys are not in the file yet: their bits wait for their save.
  return bits != 0 && send(bits, parent);
}

bool KQPrefChangeStep::send(uint32_t bits, QWidget *parent) {
  const bool sent = KQNotification::PostNotification(KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME,
                                                     Dict{{KQ_PREF_FLAG_KEY, Value(int64_t(bits))}});
  lastPost_ = kq::plat::rt().clock.now();
  if (!sent && !noBusTold_) {
    noBusTold_ = true;
    KQPrefAlert("无法通知输入法", "更改已保存，输入法将在下次启动时使用。", parent);
  }
  return sent;
}
