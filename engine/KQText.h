/*
** Engine text helpers: UTF-16 strings, letter tests, UTF-32/UTF-16
** conversion, simplified-to-traditional conversion and the date and time
** keywords that personal phrases embed.
**
** All text is u16 code units. Null pointers make every function do nothing
** or return 0. Functions that copy into a caller's buffer take its capacity
** except where a signature below is fixed by its callers; those say what
** room they need.
*/
#ifndef KQTEXT_H
#define KQTEXT_H

#include "KQTypes.h"

/* ---- UTF-16 strings ---- */

void KQWcscpy(u16 *dst, const u16 *src);
/* Copies up to n units, stopping after src's terminator; a terminator is
** written only when src ended before n units. */
void KQWcsncpy(u16 *dst, const u16 *src, u32 n);
void KQWcsnset(u16 *dst, u16 value, u32 n);
int KQWcscmp(const u16 *a, const u16 *b);
int KQWcsncmp(const u16 *a, const u16 *b, u32 n);
u32 KQWcslen(const u16 *s);
/* Copies n units with ASCII capitals lower-cased and writes a terminator at
** dst[n], so dst needs n + 1 units. Returns n. */
u32 KQWcstolower(const u16 *src, u16 *dst, u32 n);
u32 KQIsAlphaString(const u16 *s, u16 n);
u32 KQHasAlphaString(const u16 *s, u16 n);

/* ---- UTF-32 and UTF-16 ---- */

/* Converts count code points; dst needs up to 2 * count units. No
** terminator is written. Returns dst. */
u16 *wcs2utf16(const u32 *src, u16 *dst, i32 count);
/* Converts up to src's terminator; dst needs wcslen(src) code points. A
** surrogate that is not part of a well-formed pair becomes U+FFFD and never
** swallows the unit after it, so a trailing high surrogate cannot run past
** the terminator. No terminator is written. Returns dst. */
u32 *utf162wcs(const u16 *src, u32 *dst);

/* ---- Simplified to traditional ---- */

/* Entries are NUL-terminated simplified phrases of 1 to 16 characters in the
** simplified pool; the traditional form has the same length at the same
** offset of the traditional pool. The offset table is sorted by the
** simplified strings in KQWcscmp order. */
struct _KQ_SIMP_TO_TRAD {
  const u16 *pSimp;
  const u16 *pTrad;
  const u16 *pOffset;
  u16 nCount;
};

#define KQ_SIMP_TO_TRAD_MAX_WINDOW 16

extern const _KQ_SIMP_TO_TRAD G_SIMP_TO_TRAD_DATA;
const _KQ_SIMP_TO_TRAD *KQ_GetSimpToTradData(void);

/* Longest match at each position; characters without an entry are copied.
** Returns length, or 0 for null buffers, an empty source or dstMax < length. */
u16 KQSimpToTrad(const u16 *src, u16 length, u16 *dst, u16 dstMax);
/* The same over a given table. */
u16 KQSimpToTradWith(const _KQ_SIMP_TO_TRAD *pTable, const u16 *src, u16 length, u16 *dst,
                     u16 dstMax);
/* Per UTF-16 unit, the length of the longest entry that starts with it (0:
** none), into pLengths[KQ_SIMP_TO_TRAD_UNITS]. Given to KQSimpToTradWithLeads,
** it spares the windows no entry can fill: the same result, far fewer
** look-ups, for callers that convert many texts. */
#define KQ_SIMP_TO_TRAD_UNITS 65536u
void KQSimpToTradLeadLengths(const _KQ_SIMP_TO_TRAD *pTable, u8 *pLengths);
u16 KQSimpToTradWithLeads(const _KQ_SIMP_TO_TRAD *pTable, const u8 *pLeadLengths, const u16 *src, u16 length,
                          u16 *dst, u16 dstMax);

/* ---- Keywords ---- */

/* The value of a date or time keyword ("YYYY", "MonthCn", "AM/PM", ...) at
** the current local time, or the keyword itself when it names none. The
** keyword is read up to keywordLength units or its terminator. Writes at
** most max units and returns the count; max 0 returns the length the value
** needs. 0 when the local time is not available. */
u16 KQGnuGetFuncValueString(const u16 *keyword, u16 keywordLength, u16 *out, u16 max);

#endif
