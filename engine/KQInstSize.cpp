/*
** Capacity levels: the table and its getters. Row 0 doubles as the default
** for any level not found in rows 1 to 3 (level 0 included).
*/
#include "KQInstSize.h"

const _KQ_KERNEL_LEVEL g_stPYKernelLevel[4] = {
    /* level keys cands depth dicts name */
    {0, 64, 512, 32, 64, 32},
    {1, 64, 1024, 64, 64, 32},
    {2, 64, 512, 32, 64, 32},
    {3, 64, 256, 32, 64, 16},
};

static const _KQ_KERNEL_LEVEL *KQInstSize_Pte_Find(u32 level) {
  for (u32 i = 1; i < 4; i++) {
    if (g_stPYKernelLevel[i].nLevel == level) return &g_stPYKernelLevel[i];
  }
  return &g_stPYKernelLevel[0];
}

u8 KQInstSize_GetInputMaxLen(u32 level) { return KQInstSize_Pte_Find(level)->nInputMaxLen; }
u16 KQInstSize_GetCandMaxNum(u32 level) { return KQInstSize_Pte_Find(level)->nCandMaxNum; }
u8 KQInstSize_GetSentDepthMaxNum(u32 level) { return KQInstSize_Pte_Find(level)->nSentDepthMaxNum; }
u8 KQInstSize_GetDictMaxNum(u32 level) { return KQInstSize_Pte_Find(level)->nDictMaxNum; }
u16 KQInstSize_GetNameMaxNum(u32 level) { return KQInstSize_Pte_Find(level)->nNameMaxNum; }
