/*
** "u" mode and assist-code kernel, placeholder: lifecycle is final; both
** matches answer as the full kernel does without its dictionaries.
*/
#include "MUKernel.h"

#include <string.h>

struct _MU_KERNEL {
  _KQ_DICT_REGISTRY *pReg;   /* registry the dictionaries are bound from */
  const _PY_PINYIN *pPinyin; /* the method's tables: current shuangpin scheme */
  u16 nHandedOut;            /* "u" candidates handed out */
  u16 nPrepared;             /* "u" candidates prepared */
  u8 nKeyCount;              /* assist keys, 0..MU_KERNEL_KEY_MAX */
};
static_assert(sizeof(_MU_KERNEL) <= MU_KERNEL_INSTANCE_SIZE, "fits the size the method reserves");

/* ---- Lifecycle ---- */

u32 MUKernel_GetInstanceSize(void) { return MU_KERNEL_INSTANCE_SIZE; }

_MU_KERNEL *MUKernel_Initialize(void *pMemory, _KQ_DICT_REGISTRY *pReg, const _PY_PINYIN *pPinyin) {
  if (!pMemory) return nullptr;
  _MU_KERNEL *k = (_MU_KERNEL *)pMemory;
  memset(k, 0, sizeof *k);
  k->pReg = pReg;
  k->pPinyin = pPinyin;
  MUKernel_UpdateDict(k);
  return k;
}

u32 MUKernel_UpdateDict(_MU_KERNEL *pKernel) { return pKernel && pKernel->pReg ? 1 : 0; }

void MUKernel_Reset(_MU_KERNEL *pKernel) {
  if (!pKernel) return;
  pKernel->nHandedOut = 0;
  pKernel->nPrepared = 0;
  pKernel->nKeyCount = 0;
}

void MUKernel_Terminate(_MU_KERNEL *pKernel) { MUKernel_Reset(pKernel); }

/* ---- Assist codes ---- */

u8 MUKernel_Assist_SetAssist(_MU_KERNEL *pKernel, const u16 *, u8) {
  MUKernel_Reset(pKernel);
  return 0;
}

/* Without the character information dictionary nothing can be refused. */
u32 MUKernel_Assist_Match(_MU_KERNEL *, const u16 *, u8) { return 1; }

/* Without an assist table a key matches nothing. */
u32 MUKernel_SP_Match(const _MU_KERNEL *, const u16 *, u8 keyCount, const u16 *, u8) {
  return keyCount == 0 ? 1 : 0;
}

/* ---- "u" mode ---- */

u16 MUKernel_U_Search(_MU_KERNEL *pKernel, const u16 *, u8) {
  MUKernel_Reset(pKernel);
  return 0;
}

u16 MUKernel_U_PrepareItems(_MU_KERNEL *, u16) { return 0; }

void MUKernel_U_CandReset(_MU_KERNEL *pKernel) {
  if (pKernel) pKernel->nHandedOut = 0;
}

u16 MUKernel_U_GetItemTotal(const _MU_KERNEL *pKernel) { return pKernel ? pKernel->nHandedOut : 0; }

u8 MUKernel_U_GetItemPhrase(const _MU_KERNEL *, u16, u16 *, u8) { return 0; }

u8 MUKernel_U_GetItemDisplay(const _MU_KERNEL *, u16, u16 *, u8) { return 0; }

u8 MUKernel_U_GetItemDefData(const _MU_KERNEL *, u16, u16 *, u8) { return 0; }
