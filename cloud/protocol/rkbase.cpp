/*
** Assertion reports, the process-wide limits, the random sources and the
** recursive lock.
*/
#include "rkbase.h"

#include <errno.h>
#include <sodium.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>

namespace skyprobe {

void AssertFailed(const char *zCondition, const char *zFile, int nLine) {
  fprintf(stderr, "rkproto: assertion failed: %s (%s:%d)\n", zCondition, zFile, nLine);
  fflush(stderr);
  abort();
}

/* ---- Limits ---- */

/* Three separate words: a reader may see an old and a new field together
** while another thread replaces them, which is harmless for caps. */
static std::atomic<u32> g_nMaxResponseBytes{RKP_DEFAULT_MAX_RESPONSE_BYTES};
static std::atomic<u32> g_nMaxInflateBytes{RKP_DEFAULT_MAX_INFLATE_BYTES};
static std::atomic<u32> g_nSessionKeyMaxMinutes{RKP_DEFAULT_SESSION_KEY_MAX_MINUTES};
static_assert(RKP_DEFAULT_MAX_INFLATE_BYTES <= kMaxAnnouncedBytes,
              "inflate default above the protocol bound");

Limits CurrentLimits() {
  return Limits{g_nMaxResponseBytes.load(), g_nMaxInflateBytes.load(), g_nSessionKeyMaxMinutes.load()};
}

int SetLimits(const Limits &limits) {
  if (!limits.nMaxResponseBytes || !limits.nMaxInflateBytes || !limits.nSessionKeyMaxMinutes) return 0;
  if (limits.nMaxInflateBytes > kMaxAnnouncedBytes) return 0;
  g_nMaxResponseBytes = limits.nMaxResponseBytes;
  g_nMaxInflateBytes = limits.nMaxInflateBytes;
  g_nSessionKeyMaxMinutes = limits.nSessionKeyMaxMinutes;
  return 1;
}

/* ---- Random sources ---- */

void RandomInit() {
  /* Thread-safe and idempotent; 1 means it had already run. */
  int rv = sodium_init();
  RKP_ASSERT(rv >= 0);
}

int ProduceRandomNumberCrypt(u8 *p, size_t n) {
  RandomInit();
  randombytes_buf(p, n);
  return 1;
}

int randombytes(u8 *p, size_t n) {
  RandomInit();
  randombytes_buf(p, n);
  return 1;
}

u32 SimpleRand(u32 low, u32 n) {
  (void)low;
  if (n == 0) return 0;
  RandomInit();
  return randombytes_uniform(n);
}

void WipeSecret(void *p, size_t n) { sodium_memzero(p, n); }

/* ---- Lock ---- */

MutexLock::MutexLock(const char *zName) : name_(zName ? zName : "") {
  pthread_mutexattr_t attr;
  int rv = pthread_mutexattr_init(&attr);
  RKP_ASSERT(rv == 0);
  rv = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  RKP_ASSERT(rv == 0);
  rv = pthread_mutex_init(&mutex_, &attr);
  RKP_ASSERT(rv == 0);
  pthread_mutexattr_destroy(&attr);
}

MutexLock::~MutexLock() { pthread_mutex_destroy(&mutex_); }

void MutexLock::Lock() {
  int rv = pthread_mutex_lock(&mutex_);
  RKP_ASSERT(rv == 0);
}

void MutexLock::Unlock() {
  int rv = pthread_mutex_unlock(&mutex_);
  RKP_ASSERT(rv == 0);
}

bool MutexLock::Try() {
  int rv = pthread_mutex_trylock(&mutex_);
  RKP_ASSERT(rv == 0 || rv == EBUSY);
  return rv == 0;
}

}  // namespace skyprobe
