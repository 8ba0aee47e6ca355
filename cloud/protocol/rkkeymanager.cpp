/*
** The key manager's slots, lifetimes and clock.
*/
#include "rkkeymanager.h"

#include <string.h>
#include <time.h>

namespace skyprobe {

static i64 SystemNow(void) { return (i64)time(nullptr); }

V6KeyManager &V6KeyManager::Instance() {
  /* Built on first use, so the random source is initialised first and no
  ** other static's order matters. */
  static V6KeyManager s_Instance;
  return s_Instance;
}

V6KeyManager::V6KeyManager() : lock_("_6"), now_(SystemNow) {
  RandomInit();
  AutoLock hold(&lock_);
  for (u32 slot = 0; slot < KEY_SLOT_COUNT; slot++) GenTempKey(slot);
}

V6KeyManager::~V6KeyManager() { WipeSecret(slots_, sizeof slots_); }

i64 V6KeyManager::Now() const { return now_.load()(); }

// Null falls back to SystemNow, so now_ is never null and Now() can call it unchecked.
void V6KeyManager::SetTimeFunction(TimeFunction pfnNow) { now_ = pfnNow ? pfnNow : SystemNow; }

int V6KeyManager::GenTempKey(u32 slot) {
  if (slot >= KEY_SLOT_COUNT) return 0;
  Slot &s = slots_[slot];
  WipeSecret(&s, sizeof s);
  s.key.key_id = 1;
  s.key.algo = 3;
  ProduceRandomNumberCrypt(s.key.key, sizeof s.key.key);
  s.key.lifetime = 0;
  s.temp = 1;
  s.set_time = Now();
  return 1;
}

bool V6KeyManager::IsExpired(u32 slot) {
  if (slot >= KEY_SLOT_COUNT) return true;
  AutoLock hold(&lock_);
  const Slot &s = slots_[slot];
  if (s.temp) return true;
  // A key is still live at the exact limit: set at 1000 with lifetime 10, it lasts through 1600
  // and expires at 1601. Widening to i64 first keeps a large lifetime from wrapping when
  // multiplied by 60.
  return Now() - s.set_time > (i64)s.key.lifetime * 60;
}

int V6KeyManager::GetKey(u32 slot, _SYMM_KEY *pKey, u32 *pTemp) {
  if (slot >= KEY_SLOT_COUNT) return 0;
  RKP_ASSERT(pKey != nullptr);
  // Held across check, replacement and copy, so key and flag belong together; IsExpired locks
  // again, which needs the recursive lock. While the slot is temporary each call makes a new key,
  // so a caller must keep its copy.
  AutoLock hold(&lock_);
  if (IsExpired(slot)) GenTempKey(slot);
  *pKey = slots_[slot].key;
  if (pTemp) *pTemp = slots_[slot].temp;
  return 1;
}

int V6KeyManager::SetKey(u32 slot, const _SYMM_KEY &key, i64 nSetTime) {
  if (slot >= KEY_SLOT_COUNT) return 0;
  AutoLock hold(&lock_);
  Slot &s = slots_[slot];
  s.key = key;
  s.temp = 0;
  // The lifetime counts from the caller's time, not from this call.
  s.set_time = nSetTime;
  return 1;
}

int V6KeyManager::DropKey(u32 slot, const _SYMM_KEY &key) {
  if (slot >= KEY_SLOT_COUNT) return 0;
  AutoLock hold(&lock_);
  const Slot &s = slots_[slot];
  // Id and key bytes must both match, so a newer key under the same id survives.
  if (s.temp || s.key.key_id != key.key_id || memcmp(s.key.key, key.key, sizeof key.key) != 0) return 0;
  return GenTempKey(slot);
}

int V6KeyManager::ResetKey(u32 slot) {
  if (slot >= KEY_SLOT_COUNT) return 0;
  AutoLock hold(&lock_);
  return GenTempKey(slot);
}

}  // namespace skyprobe
