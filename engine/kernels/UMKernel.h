/*
** URL and e-mail kernel: typed keys that look like a web or mail address,
** completed from the URL (0x5000001) and e-mail (0x5000002) dictionaries,
** and the addresses the user commits learned into them.
**
** The Pinyin method asks UMKernel_IsValideString before each search and, on
** yes, switches to URL and e-mail mode and lists only this kernel's
** candidates.
**
** A text is an address when it holds an '@' (mail) or begins with
** "http:" or holds a '.' after its first unit (web); it is complete when
** it also ends in a known top-level label (G_UM_SUFFIX, the ICANN labels of
** the public suffix list), starts and ends with a lower-case letter or
** digit and has no two other units in a row (but the "://" of "http://").
** Addresses are compared and learned lower-cased; candidates show the
** typed units as typed. Web items are stored with "http://" in front, mail
** items from the '@' on.
**
** Memory: UMKernel_GetInstanceSize bytes of the owner's block, 8-aligned.
** Owns nothing; points into the registry and the two dictionary images,
** valid until UpdateDict or Terminate. One thread per instance.
*/
#ifndef UMKERNEL_H
#define UMKERNEL_H

#include "KQDict.h"
#include "KQOption.h"
#include "KQTypes.h"

#define UM_KERNEL_INSTANCE_SIZE 7496u
#define UM_KERNEL_TEXT_MAX 64u /* UTF-16 units of a typed address */

/* Format classes of a typed text. */
#define UM_FORMAT_NONE 8u      /* not an address */
#define UM_FORMAT_PARTIAL 4u   /* an address under way */
#define UM_FORMAT_COMPLETE 16u /* a complete address */

#define UM_CAND_INFO_RAW 0x80000u /* the typed text itself */

/* The known endings, sorted in byte order (data/tables/UMSuffixData.cpp,
** generated from the public suffix list). */
extern const char *const G_UM_SUFFIX[];
extern const u16 G_UM_SUFFIX_TOTAL;

struct _UM_KERNEL; /* the instance, in the owner's block */

/* ---- Lifecycle ---- */

u32 UMKernel_GetInstanceSize(void);
/* Null for null memory; else a kernel with no candidates, bound to the
** registry's URL and e-mail dictionaries. */
_UM_KERNEL *UMKernel_Initialize(void *pMemory, _KQ_DICT_REGISTRY *pReg);
/* Binds both dictionaries again (null when absent); 1. */
u32 UMKernel_UpdateDict(_UM_KERNEL *pKernel);
void UMKernel_Terminate(_UM_KERNEL *pKernel);
/* Takes nRawInputItem; a null record changes nothing. */
void UMKernel_SetOption(_UM_KERNEL *pKernel, const _KQ_ENGINE_OPTION *pOption);
void UMKernel_Reset(_UM_KERNEL *pKernel);

/* ---- Search and candidates ---- */

/* The format class of a text: UM_FORMAT_NONE, _PARTIAL or _COMPLETE; a
** text above UM_KERNEL_TEXT_MAX units is none. */
u32 UMKernel_GetFormat(const u16 *text, u32 length);
/* 1 when the text as typed is an address or one under way. */
u32 UMKernel_IsValideString(const _UM_KERNEL *pKernel, const u16 *text, u32 length);
/* 1 when the text is an address and its dictionary is bound. */
u32 UMKernel_Search(_UM_KERNEL *pKernel, const u16 *text, u32 length);
u16 UMKernel_GetCandItemTotal(const _UM_KERNEL *pKernel);
u8 UMKernel_GetCandItem(const _UM_KERNEL *pKernel, u16 index, u16 *out, u8 max);
/* UM_CAND_INFO_RAW for the typed-text candidate, else 0. */
u32 UMKernel_GetCandInfo(const _UM_KERNEL *pKernel, u16 index);

/* ---- Selection and learning ---- */

u32 UMKernel_SelCandItem(_UM_KERNEL *pKernel, u16 index);
u32 UMKernel_AddItem(_UM_KERNEL *pKernel, const u16 *text, u32 length);
u32 UMKernel_DelItemByCandId(_UM_KERNEL *pKernel, u16 index);
u32 UMKernel_DelItem(_UM_KERNEL *pKernel, const u16 *text, u32 length);
u32 UMKernel_SetItem(_UM_KERNEL *pKernel, u16 index, const u16 *text, u32 length);

/* ---- State ---- */

u32 UMKernel_IsMailMode(const _UM_KERNEL *pKernel);  /* the text holds an '@' */
u32 UMKernel_HasFindItem(const _UM_KERNEL *pKernel); /* 1 when there are candidates */

#endif
