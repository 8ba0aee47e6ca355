/*
** "v" mode kernel: parse, readings and the candidate texts.
**
** The input is T = 'v' + body. The body splits into segments, digit runs
** and single separators alternating (- . / :). How many separators there
** are and which decides what the digits mean:
**
**   none        integer     five readings, later duplicates dropped
**   one  '.'    amount      元角分 readings and the grouped digits
**   one  ':'    clock time  minutes-and-seconds, hours-and-minutes
**   two, same   date (- / .) or time with seconds (:)
**
** Every run's length is checked before its value is read, so a value that
** saturated in MVKernel_StringToNumber never passes a range check.
**
** Instance, in the owner's block (offsets in bytes):
**
**      0  aSegment[64]       {u8 length, u8 start in T} per segment
**    128  nFailed            u32
**    132  nFormat, nSegmentCount, nSepCount, nCandCount, nSlotCount  u8
**    137  aSepSegment[32]    segment index of each separator
**    170  aOutput[32][65]    0-terminated texts (2-aligned)
**   4330  aOrder[32]         output slot of each candidate
**
** Texts are written in full or not at all: one that would not fit its
** slot, or repeats a listed one, is not listed.
*/
#include "MVKernel.h"

#include <stddef.h>
#include <string.h>

#define MV_FORMAT_INTEGER 1u
#define MV_FORMAT_CLOCK 2u /* hours and minutes */
#define MV_FORMAT_AMOUNT 3u
#define MV_FORMAT_DATE 4u
#define MV_FORMAT_SECONDS 5u /* hours, minutes and seconds */
#define MV_FORMAT_SPAN 6u    /* one '-' or '/' */
#define MV_FORMAT_NONE 255u
#define MV_ORDER_NONE 255u
#define MV_OUTPUT_MAX 32u
#define MV_SEGMENT_MAX 64u
#define MV_SEP_MAX 32u
#define MV_SLOT_UNITS (MV_KERNEL_TEXT_MAX + 1u) /* text and terminator */

struct _MV_SEGMENT {
  u8 nLength; /* units, >= 1 */
  u8 nStart;  /* index in the searched input, >= 1 */
};

struct _MV_KERNEL {
  _MV_SEGMENT aSegment[MV_SEGMENT_MAX]; /* runs and separators in typed order */
  u32 nFailed;                          /* the last search refused its input */
  u8 nFormat;                           /* MV_FORMAT_*, from the separators */
  u8 nSegmentCount;                     /* 0..MV_KERNEL_BODY_MAX */
  u8 nSepCount;                         /* separators typed */
  u8 nCandCount;                        /* 0..MV_OUTPUT_MAX */
  u8 nSlotCount;                        /* output slots used, listed or not */
  u8 aSepSegment[MV_SEP_MAX];           /* index in aSegment of each separator */
  u16 aOutput[MV_OUTPUT_MAX][MV_SLOT_UNITS];
  u8 aOrder[MV_OUTPUT_MAX]; /* output slot per candidate; MV_ORDER_NONE unused */
  u8 bClear;                /* as a reset leaves it: nothing searched since */
};
static_assert(sizeof(_MV_KERNEL) <= MV_KERNEL_INSTANCE_SIZE, "fits the size the method reserves");
static_assert(offsetof(_MV_KERNEL, aOutput) == 170 && offsetof(_MV_KERNEL, aOrder) == 4330,
              "the drawn layout");
static_assert(MV_KERNEL_BODY_MAX <= MV_SEGMENT_MAX && MV_KERNEL_BODY_MAX <= MV_SEP_MAX,
              "one segment, at most one separator, per body unit");

/* Digit tables: 0 to 9, then ten. */
static const char16_t szNumComplex[] = u"零一二三四五六七八九十";
static const char16_t szNumSimplified[] = u"〇一二三四五六七八九十";
static const char16_t szNUM[] = u"零壹贰叁肆伍陆柒捌玖拾";
/* Place units: place p >= 2 uses entry p - 1. */
static const char16_t szNumSimplifiedWei[] =
    u"元十百千万十百千亿十百千万十百千亿十百千万十百千亿十百千万十百千亿"
    u"十百千万十百千亿十百千万十百千亿十百千万十百千亿十百千万十百千";
static const char16_t szWEI[] =
    u"元拾佰仟万拾佰仟亿拾佰仟万拾佰仟亿拾佰仟万拾佰仟亿拾佰仟万拾佰仟亿"
    u"拾佰仟万拾佰仟亿拾佰仟万拾佰仟亿拾佰仟万拾佰仟亿拾佰仟万拾佰仟";
static const char16_t szYuanJiaoFen[] = u"元角分整";
static const char16_t szFirstTime[] = u"时分";
static const char16_t szSecondTime[] = u"分秒";
static const char16_t szDoubleColon[] = u"时分秒";
static const char16_t szYearMon[] = u"年月日";
static const u8 szYear[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
static_assert(sizeof szNumSimplifiedWei / sizeof(char16_t) == 65 && sizeof szWEI / sizeof(char16_t) == 65,
              "64 place units and the terminator");

#define MV_UNIT_WAN 4u /* 万 in the unit tables */
#define MV_UNIT_YI 8u  /* 亿 */
#define MV_ZERO_CAPITAL u'〇'

static u32 MVKernel_Pte_IsDigit(u16 c) { return c >= '0' && c <= '9'; }
static u32 MVKernel_Pte_IsSeparator(u16 c) { return c == '-' || c == '.' || c == '/' || c == ':'; }

/* ---- Lifecycle ---- */

u32 MVKernel_GetInstanceSize(void) { return MV_KERNEL_INSTANCE_SIZE; }

static void MVKernel_Pte_Clear(_MV_KERNEL *k) {
  memset(k, 0, sizeof *k);
  memset(k->aOrder, MV_ORDER_NONE, sizeof k->aOrder);
  k->nFormat = MV_FORMAT_NONE;
  k->bClear = 1;
}

_MV_KERNEL *MVKernel_Initialize(void *pMemory, u32 nSize) {
  if (!pMemory || nSize < MV_KERNEL_INSTANCE_SIZE) return nullptr;
  _MV_KERNEL *k = (_MV_KERNEL *)pMemory;
  MVKernel_Pte_Clear(k);
  return k;
}

/* The method resets the kernel at every key; a kernel nothing searched in
** since is left as it is (4 KiB less to clear per key). */
void MVKernel_Reset(_MV_KERNEL *pKernel) {
  if (pKernel && !pKernel->bClear) MVKernel_Pte_Clear(pKernel);
}

void MVKernel_Terminate(_MV_KERNEL *) {}

/* ---- Writing texts ---- */

/* One text under way in the next free slot. */
struct _MV_WRITER {
  u16 *z;   /* the slot, null when every slot is used */
  u8 n;     /* units written */
  u8 bOver; /* it did not fit: it stays empty */
};

static _MV_WRITER MVKernel_Pte_Begin(_MV_KERNEL *k) {
  _MV_WRITER w = {nullptr, 0, 0};
  if (k->nSlotCount < MV_OUTPUT_MAX) w.z = k->aOutput[k->nSlotCount];
  return w;
}

static void MVKernel_Pte_Put(_MV_WRITER *w, u16 c) {
  if (!w->z || w->n >= MV_KERNEL_TEXT_MAX) {
    w->bOver = 1;
    return;
  }
  w->z[w->n++] = c;
}

static void MVKernel_Pte_PutDigits(_MV_WRITER *w, const u16 *t, const _MV_SEGMENT *s) {
  for (u8 i = 0; i < s->nLength; i++) MVKernel_Pte_Put(w, t[s->nStart + i]);
}

static void MVKernel_Pte_PutEachDigit(_MV_WRITER *w, const u16 *t, const _MV_SEGMENT *s, const char16_t *D) {
  for (u8 i = 0; i < s->nLength; i++) MVKernel_Pte_Put(w, D[t[s->nStart + i] - '0']);
}

static u8 MVKernel_Pte_Length(const u16 *z) {
  u8 n = 0;
  while (n < MV_KERNEL_TEXT_MAX && z[n]) n++;
  return n;
}

/* Ends the text: kept in its slot and listed unless it overflowed, is
** empty or repeats a listed text. */
static void MVKernel_Pte_End(_MV_KERNEL *k, _MV_WRITER *w) {
  if (!w->z) return;
  const u8 slot = k->nSlotCount++;
  if (w->bOver || w->n == 0) {
    w->z[0] = 0;
    return;
  }
  w->z[w->n] = 0;
  for (u8 i = 0; i < k->nCandCount; i++) {
    const u16 *other = k->aOutput[k->aOrder[i]];
    if (MVKernel_Pte_Length(other) == w->n && memcmp(other, w->z, (size_t)w->n * sizeof(u16)) == 0) return;
  }
  k->aOrder[k->nCandCount++] = slot;
}

/* ---- Readings ---- */

/* Integer reading of count digits at t[start] with digit table D and unit
** table W. bSimple leaves out a leading 1 at a tens place (12 is 十二,
** 100001 十万零一); capital readings keep it. With bAmount a lone 0 writes
** nothing, as the amount's 元 rule decides what stands for it. Returns
** whether anything was written. */
static u32 MVKernel_Pte_ReadInteger(_MV_WRITER *w, const u16 *t, u8 start, u8 count, const char16_t *D,
                                    const char16_t *W, u32 bSimple, u32 bAmount) {
  /* Leading zeros. */
  while (count > 1 && t[start] == '0') {
    start++;
    count--;
  }
  if (t[start] == '0') {
    if (bAmount) return 0;
    MVKernel_Pte_Put(w, D[0]);
    return 1;
  }
  /* From the highest place down. */
  u32 pending = 0;
  for (u8 i = 0; i < count; i++) {
    const u8 p = (u8)(count - i);
    const u8 v = (u8)(t[start + i] - '0');
    if (v == 0) {
      pending = 1;
      if (p % 8 == 1 && p > 1) {
        MVKernel_Pte_Put(w, W[MV_UNIT_YI]);
      } else if (p % 8 == 5) {
        /* 万 only when its group holds a digit: 一亿 has none. */
        u32 group = 0;
        for (u8 j = 1; j <= 3 && j <= i; j++) group |= t[start + i - j] != '0';
        if (group) MVKernel_Pte_Put(w, W[MV_UNIT_WAN]);
      }
      continue;
    }
    if (pending) MVKernel_Pte_Put(w, D[0]);
    pending = 0;
    if (!(bSimple && i == 0 && v == 1 && p % 4 == 2)) MVKernel_Pte_Put(w, D[v]);
    if (p >= 2) MVKernel_Pte_Put(w, W[p - 1]);
  }
  return 1;
}

/* Amount reading: the integer run, then up to two decimals. 整 closes an
** amount only when its second decimal was typed as 0 (12.50, 0.00). */
static void MVKernel_Pte_ReadAmount(_MV_WRITER *w, const u16 *t, const _MV_SEGMENT *whole,
                                    const _MV_SEGMENT *decimals, const char16_t *D, const char16_t *W,
                                    u32 bCapital) {
  const u32 wrote = MVKernel_Pte_ReadInteger(w, t, whole->nStart, whole->nLength, D, W, !bCapital, 1);
  const u8 n = decimals ? decimals->nLength : 0;
  const u8 d1 = n >= 1 ? (u8)(t[decimals->nStart] - '0') : 0;
  const u8 d2 = n >= 2 ? (u8)(t[decimals->nStart + 1] - '0') : 0;
  if (wrote) {
    MVKernel_Pte_Put(w, szYuanJiaoFen[0]);
  } else if (d1 == 0 && d2 == 0) {
    MVKernel_Pte_Put(w, bCapital ? MV_ZERO_CAPITAL : D[0]);
    MVKernel_Pte_Put(w, szYuanJiaoFen[0]);
  }
  if (n == 0) return;
  if (d1 != 0) {
    MVKernel_Pte_Put(w, D[d1]);
    MVKernel_Pte_Put(w, szYuanJiaoFen[1]);
  } else if (n == 2 && d2 != 0 && wrote) {
    MVKernel_Pte_Put(w, D[0]); /* no 零 with nothing before it: 0.05 is 五分 */
  }
  if (n < 2) return;
  if (d2 != 0) {
    MVKernel_Pte_Put(w, D[d2]);
    MVKernel_Pte_Put(w, szYuanJiaoFen[2]);
  } else {
    MVKernel_Pte_Put(w, szYuanJiaoFen[3]);
  }
}

/* Digits grouped by thousands, the decimal part (from the separator on)
** as typed. */
static void MVKernel_Pte_Group(_MV_WRITER *w, const u16 *t, const _MV_SEGMENT *whole, u8 tailStart,
                               u8 tailLength) {
  const u8 n = whole->nLength;
  const u16 *d = t + whole->nStart;
  if (n < 4 || d[0] == '0') {
    MVKernel_Pte_PutDigits(w, t, whole);
  } else {
    const u8 lead = n % 3;
    for (u8 i = 0; i < n; i++) {
      if (i > 0 && (i == lead || (i > lead && (i - lead) % 3 == 0))) MVKernel_Pte_Put(w, ',');
      MVKernel_Pte_Put(w, d[i]);
    }
  }
  for (u8 i = 0; i < tailLength; i++) MVKernel_Pte_Put(w, t[tailStart + i]);
}

/* Clock reading of one run with szNumSimplified: 12 十二, 30 三十, 05 〇五. */
static void MVKernel_Pte_ReadClockRun(_MV_WRITER *w, const u16 *t, const _MV_SEGMENT *s) {
  const u8 first = (u8)(t[s->nStart] - '0');
  const u32 more = s->nLength > 1;
  if (!(first == 1 && more)) MVKernel_Pte_Put(w, szNumSimplified[first]);
  if (first != 0 && more) MVKernel_Pte_Put(w, szNumSimplified[10]);
  if (more && t[s->nStart + 1] != '0') MVKernel_Pte_Put(w, szNumSimplified[t[s->nStart + 1] - '0']);
}

static void MVKernel_Pte_ReadClock(_MV_WRITER *w, const u16 *t, const _MV_SEGMENT *const *runs, u8 count,
                                   const char16_t *units) {
  for (u8 i = 0; i < count; i++) {
    MVKernel_Pte_ReadClockRun(w, t, runs[i]);
    MVKernel_Pte_Put(w, units[i]);
  }
}

/* Month or day of a date: two digits not starting with 0 as tens (12 十二,
** 21 二十一, 10 十), else digit by digit (05 〇五, 5 五). */
static void MVKernel_Pte_ReadDatePart(_MV_WRITER *w, const u16 *t, const _MV_SEGMENT *s) {
  const u16 *d = t + s->nStart;
  if (s->nLength == 2 && d[0] != '0') {
    if (d[0] != '1') MVKernel_Pte_Put(w, szNumSimplified[d[0] - '0']);
    MVKernel_Pte_Put(w, szNumSimplified[10]);
    if (d[1] != '0') MVKernel_Pte_Put(w, szNumSimplified[d[1] - '0']);
    return;
  }
  MVKernel_Pte_PutEachDigit(w, t, s, szNumSimplified);
}

/* ---- Parse ---- */

/* The format after the nth separator c (1-based), from the one before. */
static u8 MVKernel_Pte_NextFormat(u8 format, u16 c, u8 nth) {
  switch (c) {
    case '-':
    case '/':
      return nth == 1 ? MV_FORMAT_SPAN : (nth == 2 ? MV_FORMAT_DATE : format);
    case '.':
      if (nth == 1) return MV_FORMAT_AMOUNT;
      if (nth == 2) return MV_FORMAT_DATE;
      return format == MV_FORMAT_SPAN ? MV_FORMAT_SPAN : MV_FORMAT_NONE;
    default:
      return nth == 1 ? MV_FORMAT_CLOCK : (nth == 2 ? MV_FORMAT_SECONDS : MV_FORMAT_NONE);
  }
}

/* Splits the body t[1..n) into segments; 0 when it is outside the syntax. */
static u32 MVKernel_Pte_Parse(_MV_KERNEL *k, const u16 *t, u8 n) {
  u8 format = MV_FORMAT_NONE;
  for (u8 i = 1; i < n; i++) {
    const u16 c = t[i];
    if (MVKernel_Pte_IsDigit(c)) {
      _MV_SEGMENT *last = k->nSegmentCount ? &k->aSegment[k->nSegmentCount - 1] : nullptr;
      if (last && MVKernel_Pte_IsDigit(t[last->nStart])) {
        last->nLength++;
      } else {
        k->aSegment[k->nSegmentCount++] = {1, i};
      }
    } else if (MVKernel_Pte_IsSeparator(c)) {
      if (i == 1 ? c != '-' : MVKernel_Pte_IsSeparator(t[i - 1])) return 0;
      k->aSepSegment[k->nSepCount++] = k->nSegmentCount;
      k->aSegment[k->nSegmentCount++] = {1, i};
      format = MVKernel_Pte_NextFormat(format, c, k->nSepCount);
    } else {
      return 0;
    }
  }
  if (MVKernel_Pte_IsDigit(t[n - 1])) {
    if (k->nSepCount == 0) format = MV_FORMAT_INTEGER;
  } else if (format == MV_FORMAT_NONE) {
    return 0;
  }
  k->nFormat = format;
  return 1;
}

/* The digit run right after separator j, or null. */
static const _MV_SEGMENT *MVKernel_Pte_RunAfter(const _MV_KERNEL *k, u8 j) {
  const u8 s = (u8)(k->aSepSegment[j] + 1);
  return s < k->nSegmentCount ? &k->aSegment[s] : nullptr;
}

/* A run's value when it has at most maxDigits digits, else 0xFFFF (above
** every limit): the length decides before the value is read. */
static u16 MVKernel_Pte_RunValue(const u16 *t, const _MV_SEGMENT *s, u8 maxDigits) {
  return s->nLength <= maxDigits ? MVKernel_StringToNumber(s->nStart, s->nLength, t) : 0xFFFF;
}

/* ---- Candidates ---- */

static void MVKernel_Pte_Integer(_MV_KERNEL *k, const u16 *t) {
  const _MV_SEGMENT *run = &k->aSegment[0];
  u32 zero = 1;
  for (u8 i = 0; i < run->nLength; i++) zero &= t[run->nStart + i] == '0';
  _MV_WRITER w = MVKernel_Pte_Begin(k);
  MVKernel_Pte_ReadInteger(&w, t, run->nStart, run->nLength, szNumComplex, szNumSimplifiedWei, 1, 0);
  MVKernel_Pte_End(k, &w);
  w = MVKernel_Pte_Begin(k);
  if (zero) {
    MVKernel_Pte_Put(&w, MV_ZERO_CAPITAL);
  } else {
    MVKernel_Pte_ReadInteger(&w, t, run->nStart, run->nLength, szNUM, szWEI, 0, 0);
  }
  MVKernel_Pte_End(k, &w);
  const char16_t *digitTables[2] = {szNumSimplified, szNUM};
  for (const char16_t *D : digitTables) {
    w = MVKernel_Pte_Begin(k);
    MVKernel_Pte_PutEachDigit(&w, t, run, D);
    MVKernel_Pte_End(k, &w);
  }
  w = MVKernel_Pte_Begin(k);
  MVKernel_Pte_Group(&w, t, run, 0, 0);
  MVKernel_Pte_End(k, &w);
}

/* 0 when the decimals fail the syntax. */
static u32 MVKernel_Pte_Amount(_MV_KERNEL *k, const u16 *t) {
  const _MV_SEGMENT *whole = &k->aSegment[0];
  const _MV_SEGMENT *decimals = MVKernel_Pte_RunAfter(k, 0);
  if (decimals && decimals->nLength > 2) return 0;
  _MV_WRITER w = MVKernel_Pte_Begin(k);
  MVKernel_Pte_ReadAmount(&w, t, whole, decimals, szNumComplex, szNumSimplifiedWei, 0);
  MVKernel_Pte_End(k, &w);
  const u16 *first = k->nCandCount ? k->aOutput[k->aOrder[0]] : nullptr;
  w = MVKernel_Pte_Begin(k);
  MVKernel_Pte_ReadAmount(&w, t, whole, decimals, szNUM, szWEI, 1);
  /* A capital form that reads as the simple one is told apart by 〇. */
  if (first && !w.bOver && w.n == MVKernel_Pte_Length(first) &&
      memcmp(first, w.z, (size_t)w.n * sizeof(u16)) == 0)
    w.z[0] = MV_ZERO_CAPITAL;
  MVKernel_Pte_End(k, &w);
  w = MVKernel_Pte_Begin(k);
  const u8 sep = k->aSegment[k->aSepSegment[0]].nStart;
  MVKernel_Pte_Group(&w, t, whole, sep, (u8)(1 + (decimals ? decimals->nLength : 0)));
  MVKernel_Pte_End(k, &w);
  return 1;
}

static void MVKernel_Pte_Clock(_MV_KERNEL *k, const u16 *t) {
  const _MV_SEGMENT *runs[2] = {&k->aSegment[0], MVKernel_Pte_RunAfter(k, 0)};
  const u16 h = MVKernel_Pte_RunValue(t, runs[0], 2);
  const u16 m = MVKernel_Pte_RunValue(t, runs[1], 2);
  if (h > 59 || m > 59) return;
  _MV_WRITER w = MVKernel_Pte_Begin(k);
  MVKernel_Pte_ReadClock(&w, t, runs, 2, szSecondTime);
  MVKernel_Pte_End(k, &w);
  if (h > 23) return;
  w = MVKernel_Pte_Begin(k);
  MVKernel_Pte_ReadClock(&w, t, runs, 2, szFirstTime);
  MVKernel_Pte_End(k, &w);
}

/* 0 when the seconds are missing. */
static u32 MVKernel_Pte_Seconds(_MV_KERNEL *k, const u16 *t) {
  const _MV_SEGMENT *runs[3] = {&k->aSegment[0], MVKernel_Pte_RunAfter(k, 0), MVKernel_Pte_RunAfter(k, 1)};
  if (!runs[2]) return 0;
  if (MVKernel_Pte_RunValue(t, runs[0], 2) > 23 || MVKernel_Pte_RunValue(t, runs[1], 2) > 59 ||
      MVKernel_Pte_RunValue(t, runs[2], 2) > 59)
    return 1;
  _MV_WRITER w = MVKernel_Pte_Begin(k);
  MVKernel_Pte_ReadClock(&w, t, runs, 3, szDoubleColon);
  MVKernel_Pte_End(k, &w);
  return 1;
}

static void MVKernel_Pte_Date(_MV_KERNEL *k, const u16 *t) {
  const _MV_SEGMENT *year = &k->aSegment[0];
  const _MV_SEGMENT *month = MVKernel_Pte_RunAfter(k, 0);
  const _MV_SEGMENT *day = MVKernel_Pte_RunAfter(k, 1);
  const u16 y = MVKernel_Pte_RunValue(t, year, 4);
  const u16 mo = MVKernel_Pte_RunValue(t, month, 2);
  if (y > 9999 || mo < 1 || mo > 12) return;
  if (day) {
    const u16 d = MVKernel_Pte_RunValue(t, day, 2);
    const u16 last = (u16)(szYear[mo] + (mo == 2 && MVKernel_GetLeapYear(y)));
    if (d < 1 || d > last) return;
  }
  /* The Arabic date, then the Chinese one. */
  const _MV_SEGMENT *parts[3] = {year, month, day};
  for (u32 chinese = 0; chinese < 2; chinese++) {
    _MV_WRITER w = MVKernel_Pte_Begin(k);
    for (u8 i = 0; i < 3 && parts[i]; i++) {
      if (!chinese) {
        MVKernel_Pte_PutDigits(&w, t, parts[i]);
      } else if (i == 0) {
        MVKernel_Pte_PutEachDigit(&w, t, year, szNumSimplified);
      } else {
        MVKernel_Pte_ReadDatePart(&w, t, parts[i]);
      }
      MVKernel_Pte_Put(&w, szYearMon[i]);
    }
    MVKernel_Pte_End(k, &w);
  }
}

/* ---- Search and candidates ---- */

/* The search:
** - only input that starts with 'v' or 'V' is "v" input;
** - the body after it has 1 to MV_KERNEL_BODY_MAX units;
** - it parses into digit runs and single separators; only '-' may lead,
**   and a leading '-' (a negative number) is handled with no candidates;
** - the separators decide the candidates; a failure lists none. */
u32 MVKernel_Search(_MV_KERNEL *pKernel, const u16 *input, u32 length) {
  if (!pKernel) return 0;
  _MV_KERNEL *k = pKernel;
  MVKernel_Pte_Clear(k);
  k->bClear = 0;
  k->nFailed = 1;
  /* A v first. */
  if (!input || length == 0 || (input[0] != 'v' && input[0] != 'V')) return 0;
  /* A body that fits. */
  if (length < 2 || length - 1 > MV_KERNEL_BODY_MAX) return 0;
  /* Parse it. */
  if (!MVKernel_Pte_Parse(k, input, (u8)length)) return 0;
  k->nFailed = 0;
  if (input[1] == '-') return 1;
  /* The readings of a number, a decimal, a date or a time. */
  u32 ok = 1;
  if (k->nSepCount == 0) {
    MVKernel_Pte_Integer(k, input);
  } else if (k->nSepCount == 1) {
    const u16 c = input[k->aSegment[k->aSepSegment[0]].nStart];
    if (c == '.') {
      ok = MVKernel_Pte_Amount(k, input);
    } else if (c == ':' && MVKernel_Pte_RunAfter(k, 0)) {
      MVKernel_Pte_Clock(k, input);
    }
  } else if (k->nSepCount == 2) {
    const u16 c0 = input[k->aSegment[k->aSepSegment[0]].nStart];
    const u16 c1 = input[k->aSegment[k->aSepSegment[1]].nStart];
    if (c0 != c1) {
      ok = 0;
    } else if (k->nFormat == MV_FORMAT_SECONDS) {
      ok = MVKernel_Pte_Seconds(k, input);
    } else {
      MVKernel_Pte_Date(k, input);
    }
  } else {
    ok = 0;
  }
  if (!ok) {
    MVKernel_Pte_Clear(k);
    k->bClear = 0;
    k->nFailed = 1;
    return 0;
  }
  return 1;
}

u16 MVKernel_GetItemTotal(const _MV_KERNEL *pKernel) {
  return pKernel && !pKernel->nFailed ? pKernel->nCandCount : 0;
}

/* The listed text of a candidate, or null. */
static const u16 *MVKernel_Pte_Item(const _MV_KERNEL *k, u16 index, u8 *pLength) {
  if (!k || k->nFailed || index >= k->nCandCount) return nullptr;
  const u8 slot = k->aOrder[index];
  if (slot >= MV_OUTPUT_MAX) return nullptr;
  *pLength = MVKernel_Pte_Length(k->aOutput[slot]);
  return k->aOutput[slot];
}

/* Copies n units, and a terminator when max leaves room; the length, or 0
** (nothing written) when the text is longer than max. */
static u8 MVKernel_Pte_CopyOut(const u16 *text, u8 n, u16 *out, u8 max) {
  if (!out) return (u8)(n + 1);
  if (n > max) return 0;
  memcpy(out, text, (size_t)n * sizeof(u16));
  if (n < max) out[n] = 0;
  return n;
}

u8 MVKernel_GetItemPhrase(const _MV_KERNEL *pKernel, u16 index, u16 *out, u8 max) {
  u8 n = 0;
  const u16 *text = MVKernel_Pte_Item(pKernel, index, &n);
  return text ? MVKernel_Pte_CopyOut(text, n, out, max) : 0;
}

u8 MVKernel_GetItemDisplay(const _MV_KERNEL *pKernel, u16 index, u16 *out, u8 max) {
  u8 n = 0;
  const u16 *text = MVKernel_Pte_Item(pKernel, index, &n);
  if (!text) return 0;
  if (n < MV_KERNEL_DISPLAY_LONG) return MVKernel_Pte_CopyOut(text, n, out, max);
  u16 shown[MV_KERNEL_DISPLAY_LONG];
  memcpy(shown, text, 14 * sizeof(u16));
  shown[14] = shown[15] = shown[16] = '.';
  memcpy(shown + 17, text + n - 3, 3 * sizeof(u16));
  return MVKernel_Pte_CopyOut(shown, MV_KERNEL_DISPLAY_LONG, out, max);
}

/* ---- Number helpers ---- */

u16 MVKernel_StringToNumber(u8 start, u8 count, const u16 *text) {
  if (!text) return 0;
  u32 value = 0;
  for (u32 i = start; i < (u32)start + count; i++) {
    if (text[i] < '0' || text[i] > '9') break;
    value = value * 10 + (text[i] - '0');
    if (value > 0xFFFF) return 0xFFFF;
  }
  return (u16)value;
}

u32 MVKernel_GetLeapYear(u16 year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 1 : 0; }
