/*
** The engine's one platform service: the local date and time of day, used
** by the date keywords of personal phrases and the date stamp of a new user
** dictionary.
**
** Tests replace the source with a fixed clock. The source is the only
** process-wide setting in the engine; it is meant to be set before engines
** are used and is not guarded by a lock (the engine is single-threaded).
*/
#ifndef KQPLATFORM_H
#define KQPLATFORM_H

#include "KQTypes.h"

struct _KQ_LOCAL_TIME {
  u16 nYear;    /* e.g. 2026 */
  u8 nMonth;    /* 1..12 */
  u8 nDay;      /* 1..31 */
  u8 nHour;     /* 0..23 */
  u8 nMinute;   /* 0..59 */
  u8 nSecond;   /* 0..60 */
  u8 nWeekDay;  /* 0 Sunday .. 6 Saturday */
};

/* Fills *pTime and returns 1, or returns 0 when no local time is available. */
typedef u32 (*KQ_LOCAL_TIME_FN)(_KQ_LOCAL_TIME *pTime);

u32 KQPlatform_GetLocalTime(_KQ_LOCAL_TIME *pTime);

/* Replaces the time source; null restores the system clock. Returns the
** source that was in use. */
KQ_LOCAL_TIME_FN KQPlatform_SetLocalTimeSource(KQ_LOCAL_TIME_FN pfnSource);

/* Today as yyyymmdd, or 0 when no local time is available. */
u32 KQPlatform_GetLocalDate(void);

#endif
