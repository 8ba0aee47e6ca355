/*
** "v" mode kernel: 'v' followed by digits and separators, written out in
** Chinese (integer readings, capital numerals, amounts, dates, times).
**
** The Pinyin method searches the kernel when the input starts with 'v' and
** treats the input as "v" mode when the search succeeds or the 'v' stands
** alone; it then lists only this kernel's candidates, in its order.
**
** A search parses the body after the 'v' into digit runs and single
** separators and writes every reading of it into the instance at once; the
** texts stay there, unchanged, until the next Reset or Search. Input that
** is well formed but names no real date or clock time (2013-2-29, 60:00)
** is "handled" with no candidates, so the method still shows "v" mode;
** input outside the syntax fails and goes to Pinyin conversion.
**
** Memory: MVKernel_GetInstanceSize bytes of the owner's block, 8-aligned.
** Owns and points to nothing. One thread per instance.
*/
#ifndef MVKERNEL_H
#define MVKERNEL_H

#include "KQTypes.h"

#define MV_KERNEL_INSTANCE_SIZE 4400u
#define MV_KERNEL_BODY_MAX 32u     /* digits and separators after the 'v' */
#define MV_KERNEL_TEXT_MAX 64u     /* units of one candidate text */
#define MV_KERNEL_DISPLAY_LONG 20u /* texts this long are shown cut */

struct _MV_KERNEL; /* the instance, in the owner's block */

/* ---- Lifecycle ---- */

u32 MVKernel_GetInstanceSize(void);
/* Null for null memory or fewer than MVKernel_GetInstanceSize bytes; else a
** reset kernel. */
_MV_KERNEL *MVKernel_Initialize(void *pMemory, u32 nSize);
void MVKernel_Reset(_MV_KERNEL *pKernel);
void MVKernel_Terminate(_MV_KERNEL *pKernel);

/* ---- Search and candidates ---- */

/* 1 when the input is "v" input it handled (with or without candidates);
** 0, with no candidates, when it failed or does not start with 'v' or 'V'. */
u32 MVKernel_Search(_MV_KERNEL *pKernel, const u16 *input, u32 length);
u16 MVKernel_GetItemTotal(const _MV_KERNEL *pKernel); /* 0 after a failed search */
/* The text and its length; with a null buffer its length + 1; 0 when it is
** longer than max (nothing written) or the index is out of range. A
** terminator follows when max leaves room for it. */
u8 MVKernel_GetItemPhrase(const _MV_KERNEL *pKernel, u16 index, u16 *out, u8 max);
/* As GetItemPhrase for the shown text: one of MV_KERNEL_DISPLAY_LONG units
** or more is cut to its first 14, "..." and its last 3. */
u8 MVKernel_GetItemDisplay(const _MV_KERNEL *pKernel, u16 index, u16 *out, u8 max);

/* ---- Number helpers ---- */

/* Decimal value of up to count digits from text[start], ending at the first
** unit that is not a digit; 0xFFFF when the value does not fit, so a range
** check on the result never passes a wrapped value. */
u16 MVKernel_StringToNumber(u8 start, u8 count, const u16 *text);
u32 MVKernel_GetLeapYear(u16 year); /* 1 for a Gregorian leap year */

#endif
