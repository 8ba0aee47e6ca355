/*
** Engine text helpers.
**
** Simplified-to-traditional conversion searches windows of the source that
** carry no terminator, so the table search compares a counted window with
** the pool's NUL-terminated entries; the order is the same as KQWcscmp's.
*/
#include "KQText.h"

#include <string.h>

#include "KQPlatform.h"
#include "KQSort.h"

/* ---- UTF-16 strings ---- */

void KQWcscpy(u16 *dst, const u16 *src) {
  if (!dst || !src) return;
  // The terminator is copied too, so dst needs room for the length of src plus one unit.
  while ((*dst++ = *src++) != 0) {
  }
}

void KQWcsncpy(u16 *dst, const u16 *src, u32 n) {
  if (!dst || !src) return;
  u32 i = 0;
  for (; i < n && src[i]; i++) dst[i] = src[i];
  // The terminator is written only when there is room: "abc" with n = 3 leaves dst unterminated,
  // with n = 4 it is terminated. Units after it are not padded.
  if (i < n) dst[i] = 0;
}

void KQWcsnset(u16 *dst, u16 value, u32 n) {
  if (!dst) return;
  for (u32 i = 0; i < n; i++) dst[i] = value;
}

int KQWcscmp(const u16 *a, const u16 *b) {
  // A null argument compares as equal, so callers that must tell null from a match check first.
  if (!a || !b) return 0;
  while (*a && *a == *b) {
    a++;
    b++;
  }
  return (int)*a - (int)*b;
}

int KQWcsncmp(const u16 *a, const u16 *b, u32 n) {
  if (!a || !b || n == 0) return 0;
  for (u32 i = 0; i < n; i++) {
    // Stopping at a shared terminator keeps the scan from reading past the end of two equal
    // strings shorter than n.
    if (a[i] != b[i] || a[i] == 0) return (int)a[i] - (int)b[i];
  }
  return 0;
}

u32 KQWcslen(const u16 *s) {
  if (!s) return 0;
  u32 n = 0;
  while (s[n]) n++;
  return n;
}

// Converts exactly n units without stopping at a zero, then terminates, so dst needs n + 1 units.
// Only ASCII letters change.
u32 KQWcstolower(const u16 *src, u16 *dst, u32 n) {
  if (!src || !dst) return 0;
  for (u32 i = 0; i < n; i++) {
    u16 c = src[i];
    dst[i] = (c >= 'A' && c <= 'Z') ? (u16)(c + ('a' - 'A')) : c;
  }
  dst[n] = 0;
  return n;
}

static bool KQText_Pte_IsAlpha(u16 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

u32 KQIsAlphaString(const u16 *s, u16 n) {
  // An empty string counts as not alphabetic, although the loop alone would accept it.
  if (!s || n == 0) return 0;
  for (u16 i = 0; i < n; i++) {
    if (!KQText_Pte_IsAlpha(s[i])) return 0;
  }
  return 1;
}

u32 KQHasAlphaString(const u16 *s, u16 n) {
  if (!s) return 0;
  for (u16 i = 0; i < n; i++) {
    if (KQText_Pte_IsAlpha(s[i])) return 1;
  }
  return 0;
}

/* ---- UTF-32 and UTF-16 ---- */

u16 *wcs2utf16(const u32 *src, u16 *dst, i32 count) {
  // No terminator is written, and dst needs up to two units per code point.
  if (!src || !dst) return dst;
  u16 *out = dst;
  for (i32 i = 0; i < count; i++) {
    u32 c = src[i];
    // Splits a supplementary code point into a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
    // whose upper bits give 0xD83D and lower ten bits 0xDE00.
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      *out++ = (u16)(0xD800 | (c >> 10));
      *out++ = (u16)(0xDC00 | (c & 0x3FF));
    } else {
      *out++ = (u16)(c > 0xFFFF ? 0xFFFD : c);
    }
  }
  return dst;
}

u32 *utf162wcs(const u16 *src, u32 *dst) {
  if (!src || !dst) return dst;
  u32 *out = dst;
  while (*src) {
    u16 unit = *src++;
    // Looking at the next unit is within bounds even for a high surrogate at the end: it is then
    // the terminator, which fails the range test, and the lone surrogate becomes 0xFFFD.
    if (unit >= 0xD800 && unit <= 0xDBFF && *src >= 0xDC00 && *src <= 0xDFFF) {
      *out++ = 0x10000u + (((u32)(unit - 0xD800) << 10) | (u32)(*src - 0xDC00));
      src++;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      *out++ = 0xFFFD;
    } else {
      *out++ = unit;
    }
  }
  return dst;
}

/* ---- Simplified to traditional ---- */

const _KQ_SIMP_TO_TRAD *KQ_GetSimpToTradData(void) { return &G_SIMP_TO_TRAD_DATA; }

// The search key. It carries the pool because the searched elements are only offsets into it.
struct KQText_Window {
  const u16 *pUnits;
  u32 nLength;
  const u16 *pPool;
};

/* Orders a counted window against a pool entry as KQWcscmp orders two
** terminated strings. */
static int KQText_Pte_CompareWindow(void *pContext, const void *pKey, const void *pElem) {
  const KQText_Window *w = (const KQText_Window *)pKey;
  (void)pContext;
  const u16 *entry = w->pPool + *(const u16 *)pElem;
  for (u32 i = 0; i < w->nLength; i++) {
    /* Never read past an entry's terminator, even for a window holding 0. */
    if (entry[i] == 0) return w->pUnits[i] ? (int)w->pUnits[i] : 1;
    // Operands are promoted to int, so the difference of two units cannot overflow.
    if (w->pUnits[i] != entry[i]) return (int)w->pUnits[i] - (int)entry[i];
  }
  // The window matched so far. It equals the entry only if the entry ends here too; otherwise the
  // window is a proper prefix and sorts first, as "ab" sorts before "abc".
  return entry[w->nLength] == 0 ? 0 : -(int)entry[w->nLength];
}

// Fills one byte per possible UTF-16 unit, so pLengths must hold KQ_SIMP_TO_TRAD_UNITS bytes. Each
// gets the length of the longest entry starting with that unit, capped at the window maximum, or 0
// when no entry does. KQSimpToTradWithLeads uses this to skip searches that cannot match.
void KQSimpToTradLeadLengths(const _KQ_SIMP_TO_TRAD *pTable, u8 *pLengths) {
  if (!pLengths) return;
  memset(pLengths, 0, KQ_SIMP_TO_TRAD_UNITS);
  for (u32 i = 0; pTable && pTable->pSimp && pTable->pOffset && i < pTable->nCount; i++) {
    const u16 *entry = pTable->pSimp + pTable->pOffset[i];
    u32 n = 0;
    while (n < KQ_SIMP_TO_TRAD_MAX_WINDOW && entry[n]) n++;
    if (n > pLengths[entry[0]]) pLengths[entry[0]] = (u8)n;
  }
}

u16 KQSimpToTradWith(const _KQ_SIMP_TO_TRAD *pTable, const u16 *src, u16 length, u16 *dst,
                     u16 dstMax) {
  return KQSimpToTradWithLeads(pTable, nullptr, src, length, dst, dstMax);
}

// Greedy longest match from left to right. The output has as many units as the input, which is why
// dstMax is checked once up front and the result is either length or 0. Nothing is terminated.
u16 KQSimpToTradWithLeads(const _KQ_SIMP_TO_TRAD *pTable, const u8 *pLeadLengths, const u16 *src, u16 length,
                          u16 *dst, u16 dstMax) {
  if (!src || !dst || length == 0 || dstMax < length) return 0;
  u32 i = 0;
  while (i < length) {
    u32 k = length - i;
    if (k > KQ_SIMP_TO_TRAD_MAX_WINDOW) k = KQ_SIMP_TO_TRAD_MAX_WINDOW;
    // The lengths must have been built from the same table, or longer entries would be missed. A
    // lead length of 0 skips the search loop and the unit is copied as is.
    if (pLeadLengths && k > pLeadLengths[src[i]]) k = pLeadLengths[src[i]];
    const u16 *found = nullptr;
    if (pTable && pTable->nCount) {
      // Longest window first, so a phrase wins over its own first character: with entries "AB" and
      // "A", the source "AB" is matched whole. The binary search needs pOffset sorted by the
      // entries' text.
      for (; k > 0; k--) {
        KQText_Window w = {src + i, k, pTable->pSimp};
        found = (const u16 *)KQGnuBsearch_s(&w, pTable->pOffset, pTable->nCount, sizeof(u16),
                                            KQText_Pte_CompareWindow, nullptr);
        if (found) break;
      }
    }
    if (found) {
      // One offset serves both pools, so an entry and its traditional form must start at the same
      // position and have the same length. k still holds the matched length because the loop broke
      // out before decrementing it.
      const u16 *trad = pTable->pTrad + *found;
      for (u32 j = 0; j < k; j++) dst[i + j] = trad[j];
      i += k;
    } else {
      dst[i] = src[i];
      i++;
    }
  }
  return length;
}

u16 KQSimpToTrad(const u16 *src, u16 length, u16 *dst, u16 dstMax) {
  return KQSimpToTradWith(&G_SIMP_TO_TRAD_DATA, src, length, dst, dstMax);
}

/* ---- Keywords ---- */

static const char32_t *const s_lpNumberToCN[32] = {
    U"〇",     U"一",     U"二",     U"三",     U"四",     U"五",     U"六",     U"七",
    U"八",     U"九",     U"十",     U"十一",   U"十二",   U"十三",   U"十四",   U"十五",
    U"十六",   U"十七",   U"十八",   U"十九",   U"二十",   U"二十一", U"二十二", U"二十三",
    U"二十四", U"二十五", U"二十六", U"二十七", U"二十八", U"二十九", U"三十",   U"三十一",
};

// Starts with Sunday as 0, the numbering the system time source takes from the C library.
static const char32_t *const s_lpWeekDay[7] = {
    U"星期天", U"星期一", U"星期二", U"星期三", U"星期四", U"星期五", U"星期六",
};

enum KQText_Keyword {
  KW_NONE,
  KW_YEAR,
  KW_MONTH,
  KW_DAY,
  KW_AMPM,
  KW_HOUR,
  KW_MINUTE,
  KW_SECOND,
  KW_YEAR_CN,
  KW_MONTH_CN,
  KW_DAY_CN,
  KW_WEEK_CN,
};

// Spellings are case-sensitive, and have to be: "MM" is the month and "mm" the minute.
static const struct {
  const char *zName;
  KQText_Keyword eKind;
} s_aKeyword[] = {
    {"YYYY", KW_YEAR},       {"Year", KW_YEAR},       {"YEAR", KW_YEAR},
    {"year", KW_YEAR},       {"MM", KW_MONTH},        {"Month", KW_MONTH},
    {"MONTH", KW_MONTH},     {"month", KW_MONTH},     {"DD", KW_DAY},
    {"Day", KW_DAY},         {"DAY", KW_DAY},         {"day", KW_DAY},
    {"AM/PM", KW_AMPM},      {"hh", KW_HOUR},         {"Hour", KW_HOUR},
    {"HOUR", KW_HOUR},       {"hour", KW_HOUR},       {"mm", KW_MINUTE},
    {"Minute", KW_MINUTE},   {"MINUTE", KW_MINUTE},   {"minute", KW_MINUTE},
    {"ss", KW_SECOND},       {"Second", KW_SECOND},   {"SECOND", KW_SECOND},
    {"second", KW_SECOND},   {"YearCn", KW_YEAR_CN},  {"yearCn", KW_YEAR_CN},
    {"MonthCn", KW_MONTH_CN}, {"monthCn", KW_MONTH_CN}, {"DayCn", KW_DAY_CN},
    {"dayCn", KW_DAY_CN},    {"WeekCn", KW_WEEK_CN},  {"weekCn", KW_WEEK_CN},
};

static KQText_Keyword KQText_Pte_FindKeyword(const u16 *keyword, u32 length) {
  for (const auto &k : s_aKeyword) {
    u32 i = 0;
    while (i < length && k.zName[i] && keyword[i] == (u16)(unsigned char)k.zName[i]) i++;
    // Both ends must be reached together, so neither "Mon" nor "Months" matches "Month". An empty
    // keyword matches nothing.
    if (i == length && k.zName[i] == 0) return k.eKind;
  }
  return KW_NONE;
}

/* Longest value: "星期天" or a four-digit year, well below this. */
#define KQ_KEYWORD_VALUE_MAX 8

static u32 KQText_Pte_PutDigits(u32 value, u32 digits, u32 *out) {
  // Fills from the right, which pads with zeros: 7 in two digits gives "07". Higher digits that do
  // not fit are dropped.
  for (u32 i = digits; i > 0; i--) {
    out[i - 1] = U'0' + value % 10;
    value /= 10;
  }
  return digits;
}

static u32 KQText_Pte_PutString(const char32_t *s, u32 *out) {
  u32 n = 0;
  while (s[n] && n < KQ_KEYWORD_VALUE_MAX) {
    out[n] = s[n];
    n++;
  }
  return n;
}

// Replaces a known keyword by its current value and echoes an unknown one unchanged. With max 0 it
// only returns the length needed, and out may be null. The output is cut at max and never
// terminated, so callers rely on the returned count.
u16 KQGnuGetFuncValueString(const u16 *keyword, u16 keywordLength, u16 *out, u16 max) {
  if (!keyword) return 0;
  u32 length = 0;
  while (length < keywordLength && keyword[length]) length++;

  KQText_Keyword kind = KQText_Pte_FindKeyword(keyword, length);
  if (kind == KW_NONE) {
    if (max == 0) return (u16)length;
    if (!out) return 0;
    u32 n = length < max ? length : max;
    for (u32 i = 0; i < n; i++) out[i] = keyword[i];
    return (u16)n;
  }

  _KQ_LOCAL_TIME now;
  // The clock is read even for a length query, so a failing time source gives 0 there too.
  if (!KQPlatform_GetLocalTime(&now)) return 0;
  u32 value[KQ_KEYWORD_VALUE_MAX];
  u32 n = 0;
  switch (kind) {
    case KW_YEAR: n = KQText_Pte_PutDigits(now.nYear % 10000u, 4, value); break;
    case KW_MONTH: n = KQText_Pte_PutDigits(now.nMonth, 2, value); break;
    case KW_DAY: n = KQText_Pte_PutDigits(now.nDay, 2, value); break;
    case KW_HOUR: n = KQText_Pte_PutDigits(now.nHour, 2, value); break;
    case KW_MINUTE: n = KQText_Pte_PutDigits(now.nMinute, 2, value); break;
    case KW_SECOND: n = KQText_Pte_PutDigits(now.nSecond, 2, value); break;
    case KW_AMPM:
      // Hours 0 to 11 are AM, 12 onwards PM. The hour keyword itself stays on the 24-hour clock.
      value[0] = now.nHour < 12 ? U'A' : U'P';
      value[1] = U'M';
      n = 2;
      break;
    case KW_YEAR_CN: {
      u32 digits[4];
      KQText_Pte_PutDigits(now.nYear % 10000u, 4, digits);
      // Turns each digit character back into a table index; entries 0 to 9 are one character long,
      // so 2024 becomes "二〇二四".
      for (u32 i = 0; i < 4; i++) value[i] = s_lpNumberToCN[digits[i] - U'0'][0];
      n = 4;
      break;
    }
    // The remainder keeps the index inside the table whatever a replaced time source reports.
    case KW_MONTH_CN: n = KQText_Pte_PutString(s_lpNumberToCN[now.nMonth % 32], value); break;
    case KW_DAY_CN: n = KQText_Pte_PutString(s_lpNumberToCN[now.nDay % 32], value); break;
    case KW_WEEK_CN: n = KQText_Pte_PutString(s_lpWeekDay[now.nWeekDay % 7], value); break;
    case KW_NONE: break;
  }

  /* Every value is in the BMP, so code points and units agree in number. */
  if (max == 0) return (u16)n;
  if (!out) return 0;
  if (n > max) n = max;
  wcs2utf16(value, out, (i32)n);
  return (u16)n;
}
