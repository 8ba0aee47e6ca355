/*
** rkproto's base: integer types, the assertion that names a broken
** invariant, the process-wide limits, the random sources and the lock.
**
** Assertions guard the library's own invariants (method and algorithm
** numbers, key slots, null keys and handles, mutex calls). Nothing that
** arrives from the network reaches them: answers are checked and refused
** with result codes.
**
** Random bytes come from the system's secure generator (through libsodium,
** which reads getrandom). They reach the wire only inside sealed or
** enciphered fields.
*/
#ifndef RKBASE_H
#define RKBASE_H

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#include <string>

namespace skyprobe {

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef int64_t i64;

/* Prints "rkproto: assertion failed: <condition> (file:line)" and aborts. */
[[noreturn]] void AssertFailed(const char *zCondition, const char *zFile, int nLine);
#define RKP_ASSERT(cond) ((cond) ? (void)0 : ::skyprobe::AssertFailed(#cond, __FILE__, __LINE__))

/* The protocol's own bound on an announced decompressed size. */
constexpr u32 kMaxAnnouncedBytes = 0x10000000u;

struct Limits {
  u32 nMaxResponseBytes;     /* longest answer accepted */
  u32 nMaxInflateBytes;      /* largest decompressed body, <= kMaxAnnouncedBytes */
  u32 nSessionKeyMaxMinutes; /* cap on a peer's session-key lifetime */
};

Limits CurrentLimits();
/* 1, or 0 when a field is zero or the inflate bound is too large. */
int SetLimits(const Limits &limits);

/* Big-endian fields of the envelopes. */
inline u32 GetBE32(const u8 *p) { return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3]; }
inline u16 GetBE16(const u8 *p) { return (u16)(p[0] << 8 | p[1]); }
inline void PutBE32(u8 *p, u32 v) {
  p[0] = (u8)(v >> 24);
  p[1] = (u8)(v >> 16);
  p[2] = (u8)(v >> 8);
  p[3] = (u8)v;
}
inline void PutBE16(u8 *p, u16 v) {
  p[0] = (u8)(v >> 8);
  p[1] = (u8)v;
}

/* ---- Random sources ---- */

void RandomInit();                             /* sodium_init, once */
int ProduceRandomNumberCrypt(u8 *p, size_t n); /* temporary keys; 1 */
int randombytes(u8 *p, size_t n);              /* NaCl secret keys; 1 */
u32 SimpleRand(u32 low, u32 n);                /* uniform in [0, n); low is ignored; 0 for n 0 */
/* Overwrites secrets before their memory is given back. */
void WipeSecret(void *p, size_t n);

/* ---- Lock ---- */

class MutexLock {
 public:
  explicit MutexLock(const char *zName);
  ~MutexLock();
  MutexLock(const MutexLock &) = delete;
  MutexLock &operator=(const MutexLock &) = delete;
  void Lock();
  void Unlock();
  bool Try(); /* true when the lock was taken */
  const std::string &Name() const { return name_; }

 private:
  pthread_mutex_t mutex_; /* recursive */
  std::string name_;
};

/* Holds a MutexLock for a scope; a null lock makes both steps do nothing. */
class AutoLock {
 public:
  explicit AutoLock(MutexLock *pLock) : lock_(pLock) {
    if (lock_) lock_->Lock();
  }
  ~AutoLock() {
    if (lock_) lock_->Unlock();
  }
  AutoLock(const AutoLock &) = delete;
  AutoLock &operator=(const AutoLock &) = delete;

 private:
  MutexLock *lock_;
};

}  // namespace skyprobe

#endif
