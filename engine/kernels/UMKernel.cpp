/*
** URL and e-mail kernel, placeholder: lifecycle and options are final; the
** format test, completion and learning wait for the UMDict module.
*/
#include "UMKernel.h"

#include <string.h>

struct _UM_KERNEL {
  _KQ_DICT_REGISTRY *pReg; /* registry the dictionaries are bound from */
  u32 nMail;               /* the typed text holds an '@' */
  u32 nSelected;           /* a candidate was selected since the search */
  u16 nCandCount;          /* candidates of the last search */
  u8 nTypedLen;            /* 0..UM_KERNEL_TEXT_MAX */
  u8 nRawInput;            /* offer the typed text when nothing matches */
};
static_assert(sizeof(_UM_KERNEL) <= UM_KERNEL_INSTANCE_SIZE, "fits the size the method reserves");

/* ---- Lifecycle ---- */

u32 UMKernel_GetInstanceSize(void) { return UM_KERNEL_INSTANCE_SIZE; }

_UM_KERNEL *UMKernel_Initialize(void *pMemory, _KQ_DICT_REGISTRY *pReg) {
  if (!pMemory) return nullptr;
  _UM_KERNEL *k = (_UM_KERNEL *)pMemory;
  memset(k, 0, sizeof *k);
  k->pReg = pReg;
  UMKernel_UpdateDict(k);
  return k;
}

u32 UMKernel_UpdateDict(_UM_KERNEL *) { return 1; }

void UMKernel_Terminate(_UM_KERNEL *) {}

void UMKernel_SetOption(_UM_KERNEL *pKernel, const _KQ_ENGINE_OPTION *pOption) {
  if (pKernel && pOption) pKernel->nRawInput = pOption->nRawInputItem != 0;
}

void UMKernel_Reset(_UM_KERNEL *pKernel) {
  if (!pKernel) return;
  pKernel->nCandCount = 0;
  pKernel->nTypedLen = 0;
  pKernel->nSelected = 0;
}

/* ---- Search and candidates ---- */

u32 UMKernel_IsValideString(const _UM_KERNEL *, const u16 *, u32) { return 0; }

u32 UMKernel_Search(_UM_KERNEL *pKernel, const u16 *, u32) {
  UMKernel_Reset(pKernel);
  if (pKernel) pKernel->nMail = 0;
  return 0;
}

/* Until searches keep the typed text the raw-input option adds no
** candidate. */
u16 UMKernel_GetCandItemTotal(const _UM_KERNEL *pKernel) { return pKernel ? pKernel->nCandCount : 0; }

u8 UMKernel_GetCandItem(const _UM_KERNEL *, u16, u16 *, u8) { return 0; }

u32 UMKernel_GetCandInfo(const _UM_KERNEL *, u16) { return 0; }

/* ---- Selection and learning ---- */

u32 UMKernel_SelCandItem(_UM_KERNEL *, u16) { return 0; }

u32 UMKernel_AddItem(_UM_KERNEL *, const u16 *, u32) { return 0; }

u32 UMKernel_DelItemByCandId(_UM_KERNEL *, u16) { return 0; }

u32 UMKernel_DelItem(_UM_KERNEL *, const u16 *, u32) { return 0; }

u32 UMKernel_SetItem(_UM_KERNEL *, u16, const u16 *, u32) { return 0; }

/* ---- State ---- */

u32 UMKernel_IsMailMode(const _UM_KERNEL *pKernel) { return pKernel ? pKernel->nMail : 0; }

u32 UMKernel_HasFindItem(const _UM_KERNEL *pKernel) { return pKernel && pKernel->nCandCount != 0; }
