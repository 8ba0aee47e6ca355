/*
** Local time from the C library, replaceable for tests.
*/
#include "KQPlatform.h"

#include <time.h>

static u32 KQPlatform_Pte_SystemTime(_KQ_LOCAL_TIME *pTime) {
  time_t now = time(nullptr);
  struct tm tmNow;
  // Both failures return before pTime is touched, so the caller's struct is then unchanged.
  if (now == (time_t)-1 || !localtime_r(&now, &tmNow)) return 0;
  // The C library counts years from 1900 and months from 0.
  pTime->nYear = (u16)(tmNow.tm_year + 1900);
  pTime->nMonth = (u8)(tmNow.tm_mon + 1);
  pTime->nDay = (u8)tmNow.tm_mday;
  pTime->nHour = (u8)tmNow.tm_hour;
  pTime->nMinute = (u8)tmNow.tm_min;
  pTime->nSecond = (u8)tmNow.tm_sec;
  pTime->nWeekDay = (u8)tmNow.tm_wday;
  return 1;
}

// Never null: the setter turns null into the system clock, so the getter calls it unchecked.
static KQ_LOCAL_TIME_FN s_pfnLocalTime = KQPlatform_Pte_SystemTime;

u32 KQPlatform_GetLocalTime(_KQ_LOCAL_TIME *pTime) {
  if (!pTime) return 0;
  return s_pfnLocalTime(pTime);
}

// Returns the replaced source so that a test can put it back.
KQ_LOCAL_TIME_FN KQPlatform_SetLocalTimeSource(KQ_LOCAL_TIME_FN pfnSource) {
  KQ_LOCAL_TIME_FN previous = s_pfnLocalTime;
  s_pfnLocalTime = pfnSource ? pfnSource : KQPlatform_Pte_SystemTime;
  return previous;
}

u32 KQPlatform_GetLocalDate(void) {
  _KQ_LOCAL_TIME now;
  if (!KQPlatform_GetLocalTime(&now)) return 0;
  // Packs decimal yyyymmdd: 9 March 2024 gives 20240309. Zero means failure.
  return (u32)now.nYear * 10000u + (u32)now.nMonth * 100u + now.nDay;
}
