/*
** Association kernel, placeholder: lifecycle and options are final; the
** searches and the punctuation table's rows wait for the full kernel.
*/
#include "ASKernel.h"

#include <string.h>

struct _AS_KERNEL {
  _KQ_DICT_REGISTRY *pReg;       /* registry the dictionaries are bound from */
  u32 nNoDict;                   /* set: bind nothing */
  u32 nTraditional;              /* items shown in traditional characters */
  u16 aWord[AS_KERNEL_WORD_MAX]; /* committed word, letters lower-cased */
  u16 nItemCount;                /* 0..AS_KERNEL_ITEM_MAX */
  u8 nWordLen;                   /* 0..AS_KERNEL_WORD_MAX */
};
static_assert(sizeof(_AS_KERNEL) <= AS_KERNEL_INSTANCE_SIZE, "fits the size the method reserves");

/* 。！：，？ in the order the mark lists index them. */
static const u16 s_aSymMarks[AS_SYM_MARK_COUNT] = {0x3002, 0xFF01, 0xFF1A, 0xFF0C, 0xFF1F};

static const _AS_SYM_BIGRAM_DATA G_SYM_BIGRAM_DATA = {nullptr, s_aSymMarks, nullptr, nullptr, 0};

const _AS_SYM_BIGRAM_DATA *KQ_GetSymBigramData(void) { return &G_SYM_BIGRAM_DATA; }

/* ---- Lifecycle ---- */

u32 ASKernel_GetInstanceSize(void) { return AS_KERNEL_INSTANCE_SIZE; }

_AS_KERNEL *ASKernel_Initialize(void *pMemory, u32 nSize, u32 nNoDict, _KQ_DICT_REGISTRY *pReg) {
  if (!pMemory || nSize < AS_KERNEL_INSTANCE_SIZE) return nullptr;
  _AS_KERNEL *k = (_AS_KERNEL *)pMemory;
  memset(k, 0, sizeof *k);
  k->pReg = pReg;
  k->nNoDict = nNoDict;
  ASKernel_UpdateDict(k);
  return k;
}

void ASKernel_Reset(_AS_KERNEL *pKernel) {
  if (!pKernel) return;
  pKernel->nItemCount = 0;
  pKernel->nWordLen = 0;
}

void ASKernel_Terminate(_AS_KERNEL *) {}

void ASKernel_SetOption(_AS_KERNEL *pKernel, const _KQ_ENGINE_OPTION *pOption) {
  if (pKernel && pOption) pKernel->nTraditional = pOption->nTraditional != 0;
}

u32 ASKernel_UpdateDict(_AS_KERNEL *) { return 1; }

/* ---- Search and items ---- */

u16 ASKernel_Search(_AS_KERNEL *pKernel, const u16 *, u32) {
  ASKernel_Reset(pKernel);
  return 0;
}

u16 ASKernel_GetItemTotal(const _AS_KERNEL *pKernel) { return pKernel ? pKernel->nItemCount : 0; }

u8 ASKernel_GetItemData(const _AS_KERNEL *, u16, u16 *, u8) { return 0; }

u8 ASKernel_GetItemPhrase(const _AS_KERNEL *, u16, u16 *, u8) { return 0; }

u32 ASKernel_GetItemInfo(const _AS_KERNEL *, u16) { return AS_ITEM_INFO_PHRASE; }
