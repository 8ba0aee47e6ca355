/*
** Personal phrase kernel: the typed key turned into personal phrase
** candidates.
**
** The Pinyin method holds two instances, one over the fix-top dictionary
** (0x4000004, the candidates the user pinned) and one over the personal
** phrase dictionary (0x4000001); the stroke method holds one more. Each
** kernel is bound to one opened PPDict object (the state of that dict id's
** registry item) or to none, in which case every search finds nothing and
** every edit returns 0.
**
** Values come in three kinds: a choice list "#[...]" offers each of its
** characters as a candidate (a surrogate pair as one), a function value
** "#..." is shown with each "$(name)" call replaced by the date or time
** keyword's value at the moment it is read, and any other value is offered
** as it is, shortened for display to nPhraseDisplayLen units.
**
** Candidates hold dictionary entry indexes, which any edit makes stale: the
** kernel empties its list on every addition, deletion or edit it makes,
** and every getter checks its index against the count.
**
** Memory: PPKernel_GetInstanceSize bytes of the owner's block, 8-aligned.
** Owns nothing; points at the PPDict object until UpdateDict or Terminate.
** One thread per instance.
*/
#ifndef PPKERNEL_H
#define PPKERNEL_H

#include "KQOption.h"
#include "KQTypes.h"

#define PP_KERNEL_INSTANCE_SIZE 528u
#define PP_KERNEL_CAND_MAX 64u         /* candidates of one search */
#define PP_KERNEL_KEY_MAX 64u          /* UTF-16 units of a key */
#define PP_KERNEL_VALUE_MAX 4000u      /* UTF-16 units of a stored value */
#define PP_KERNEL_NO_POSITION 0xFFFFu  /* position of a bad index */
#define PP_KERNEL_DISPLAY_FULL 0xFFFFu /* display length: show values whole */

struct _PP_DICT;   /* opened personal phrase dictionary (PPDict) */
struct _PP_KERNEL; /* the instance, in the owner's block */

/* ---- Lifecycle ---- */

u32 PPKernel_GetInstanceSize(void);
/* Binds the dictionary (null: none); no candidates, display length
** PP_KERNEL_DISPLAY_FULL. Null for null memory. */
_PP_KERNEL *PPKernel_Initialize(void *pMemory, _PP_DICT *pDict);
/* Binds another dictionary (null: none) and empties the list, keeping the
** display length, so that a registry change does not undo the user's
** option. 0 without an instance. */
u32 PPKernel_UpdateDict(_PP_KERNEL *pKernel, _PP_DICT *pDict);
void PPKernel_Reset(_PP_KERNEL *pKernel);
void PPKernel_Terminate(_PP_KERNEL *pKernel);
u32 PPKernel_EraseAll(_PP_KERNEL *pKernel); /* 0 */

/* ---- Search and candidates ---- */

/* 1 when at least one entry has exactly this key (1..64 units). */
u32 PPKernel_Search(_PP_KERNEL *pKernel, const u16 *key, u32 keyLen);
u16 PPKernel_GetCandItemTotal(const _PP_KERNEL *pKernel);
/* Text operations: a maximum of 0 asks for the length and writes nothing. */
u16 PPKernel_GetCandItem(const _PP_KERNEL *pKernel, u16 index, u16 *out, u16 max, u16 *pPos);
u16 PPKernel_GetCandItemValue(const _PP_KERNEL *pKernel, u16 index, u16 *out, u16 max);
u16 PPKernel_GetCandItemValuePos(const _PP_KERNEL *pKernel, u16 index);
u16 PPKernel_GetCandItemDisplay(const _PP_KERNEL *pKernel, u16 index, u16 *out, u16 max);
/* 0x4000 for choice-list and function items, else the position << 24; 0
** for a bad index. */
u32 PPKernel_GetCandInfo(const _PP_KERNEL *pKernel, u16 index);
u32 PPKernel_IsSystemItem(const _PP_KERNEL *pKernel, u16 index);

/* ---- Editing ----
** Entry indexes held by the list go stale after any edit: the caller resets
** and searches again. */

u32 PPKernel_AddItem(_PP_KERNEL *pKernel, const u16 *key, u32 keyLen, const u16 *value, u32 valueLen, u32 pos,
                     u16 maxPos);
u32 PPKernel_DelItem(_PP_KERNEL *pKernel, u16 index);
u32 PPKernel_SetItem(_PP_KERNEL *pKernel, u16 index, const u16 *key, u32 keyLen, const u16 *value,
                     u32 valueLen, u32 pos, u16 maxPos);

/* ---- Options ---- */

/* Takes nPhraseDisplayLen; a null record changes nothing. Always 1. */
u32 PPKernel_SetOption(_PP_KERNEL *pKernel, const _KQ_ENGINE_OPTION *pOption);
/* Writes the display length into nPhraseDisplayLen. */
void PPKernel_GetOption(const _PP_KERNEL *pKernel, _KQ_ENGINE_OPTION *pOption);

#endif
