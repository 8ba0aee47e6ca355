/*
** Personal phrase kernel, placeholder: the instance record and option
** handling are final; search and editing wait for the PPDict module.
*/
#include "PPKernel.h"

#include <string.h>

struct _PP_KERNEL_CAND {
  u32 nEntry; /* index of the dictionary entry */
  u16 nUnit;  /* unit inside a choice-list value; 0 for other kinds */
};

struct _PP_KERNEL {
  _PP_DICT *pDict;                           /* null: no dictionary bound */
  _PP_KERNEL_CAND aCand[PP_KERNEL_CAND_MAX]; /* candidates in dictionary order */
  u16 nCandCount;                            /* 0..PP_KERNEL_CAND_MAX */
  u16 nDisplayLen;                           /* most value units a candidate shows */
};
static_assert(sizeof(_PP_KERNEL) == PP_KERNEL_INSTANCE_SIZE, "instance size the method reserves");

/* ---- Lifecycle ---- */

u32 PPKernel_GetInstanceSize(void) { return PP_KERNEL_INSTANCE_SIZE; }

_PP_KERNEL *PPKernel_Initialize(void *pMemory, _PP_DICT *pDict) {
  if (!pMemory) return nullptr;
  _PP_KERNEL *k = (_PP_KERNEL *)pMemory;
  memset(k, 0, sizeof *k);
  k->pDict = pDict;
  k->nDisplayLen = PP_KERNEL_DISPLAY_FULL;
  return k;
}

u32 PPKernel_UpdateDict(_PP_KERNEL *pKernel, _PP_DICT *pDict) {
  if (!pKernel) return 0;
  pKernel->pDict = pDict;
  pKernel->nCandCount = 0;
  return 1;
}

void PPKernel_Reset(_PP_KERNEL *pKernel) {
  if (pKernel) pKernel->nCandCount = 0;
}

void PPKernel_Terminate(_PP_KERNEL *) {}

u32 PPKernel_EraseAll(_PP_KERNEL *) { return 0; }

/* ---- Search and candidates ---- */

u32 PPKernel_Search(_PP_KERNEL *pKernel, const u16 *key, u32 keyLen) {
  /* A key out of range keeps the previous list. */
  if (!pKernel || !key || keyLen == 0 || keyLen > PP_KERNEL_KEY_MAX) return 0;
  pKernel->nCandCount = 0;
  return 0;
}

u16 PPKernel_GetCandItemTotal(const _PP_KERNEL *pKernel) { return pKernel ? pKernel->nCandCount : 0; }

u16 PPKernel_GetCandItem(const _PP_KERNEL *, u16, u16 *, u16, u16 *pPos) {
  if (pPos) *pPos = PP_KERNEL_NO_POSITION;
  return 0;
}

u16 PPKernel_GetCandItemValue(const _PP_KERNEL *, u16, u16 *, u16) { return 0; }

u16 PPKernel_GetCandItemValuePos(const _PP_KERNEL *, u16) { return PP_KERNEL_NO_POSITION; }

u16 PPKernel_GetCandItemDisplay(const _PP_KERNEL *, u16, u16 *, u16) { return 0; }

u32 PPKernel_GetCandInfo(const _PP_KERNEL *, u16) { return 0; }

u32 PPKernel_IsSystemItem(const _PP_KERNEL *, u16) { return 0; }

/* ---- Editing ---- */

u32 PPKernel_AddItem(_PP_KERNEL *, const u16 *, u32, const u16 *, u32, u32, u16) { return 0; }

u32 PPKernel_DelItem(_PP_KERNEL *, u16) { return 0; }

u32 PPKernel_SetItem(_PP_KERNEL *, u16, const u16 *, u32, const u16 *, u32, u32, u16) { return 0; }

/* ---- Options ---- */

u32 PPKernel_SetOption(_PP_KERNEL *pKernel, const _KQ_ENGINE_OPTION *pOption) {
  if (pKernel && pOption) pKernel->nDisplayLen = pOption->nPhraseDisplayLen;
  return 1;
}

void PPKernel_GetOption(const _PP_KERNEL *pKernel, _KQ_ENGINE_OPTION *pOption) {
  if (pKernel && pOption) pOption->nPhraseDisplayLen = pKernel->nDisplayLen;
}
