/*
** The key manager: the library's one piece of process-wide state.
**
** Three slots, by key slot number; only KEYID_SKY_PROBE (the cloud
** candidate service) is used. A slot holds either a temporary key (made
** here, sealed into a version-6 request, never reused: a temporary key
** always counts as expired) or a session key delivered by a version-6
** answer, live until set time + lifetime minutes. GetKey replaces an expired
** key with a fresh temporary one on the way.
**
** Every slot operation runs under the recursive lock "_6", so no thread sees
** half a key. Time comes from an injectable function (seconds since 1970),
** so tests drive lifetimes on a fake clock. The instance is made on first
** use, after the random source is ready.
*/
#ifndef RKKEYMANAGER_H
#define RKKEYMANAGER_H

#include <atomic>

#include "rkbase.h"

namespace skyprobe {

struct _SYMM_KEY {
  u16 key_id;   /* the service's name for a session key; 1 for a temporary key */
  u8 algo;      /* 3: AES-128-ECB */
  u8 key[16];   /* the key bytes */
  u32 lifetime; /* minutes; 0 for a temporary key */
};

class V6KeyManager {
 public:
  enum { KEYID_SKY_PROBE = 0, KEYID_UPLOAD_TOKEN = 1, KEYID_V5UPDATE = 2, KEY_SLOT_COUNT = 3 };
  typedef i64 (*TimeFunction)(void);

  static V6KeyManager &Instance();

  /* 1: the slot's key (a fresh temporary one when it had expired) and, when
  ** pTemp is set, its temporary flag. 0 for a bad slot. */
  int GetKey(u32 slot, _SYMM_KEY *pKey, u32 *pTemp);
  /* 1: stores a session key set at nSetTime; clears the temporary flag. */
  int SetKey(u32 slot, const _SYMM_KEY &key, i64 nSetTime);
  /* True for a temporary key, a key past its lifetime, or a bad slot. */
  bool IsExpired(u32 slot);
  /* Forgets the slot's session key when it is still the given one (the
  ** service said it lost it); 1 when a key was forgotten. A newer key that
  ** another thread stored meanwhile stays. */
  int DropKey(u32 slot, const _SYMM_KEY &key);
  /* Replaces whatever the slot holds with a temporary key. */
  int ResetKey(u32 slot);

  i64 Now() const;
  /* Null restores the system clock. */
  void SetTimeFunction(TimeFunction pfnNow);

 private:
  V6KeyManager();
  ~V6KeyManager();
  int GenTempKey(u32 slot); /* under the lock */

  struct Slot {
    _SYMM_KEY key;
    u32 temp;     /* 1: a temporary key */
    i64 set_time; /* seconds since 1970 */
  };
  Slot slots_[KEY_SLOT_COUNT]; /* guarded by lock_ */
  MutexLock lock_;
  std::atomic<TimeFunction> now_;
};

#define gV6KeyManager (::skyprobe::V6KeyManager::Instance())

}  // namespace skyprobe

#endif
