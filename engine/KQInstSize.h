/*
** Capacity levels.
**
** A level fixes, for a whole engine instance, the longest key string, the
** number of candidates kept, the depth of the sentence graph, the number of
** dictionaries in the registry and the longest dictionary name. Modules size
** their instance memory and bound their arrays from these values. A level
** the table does not know gets the values of level 0, which the input method
** program uses.
*/
#ifndef KQINSTSIZE_H
#define KQINSTSIZE_H

#include "KQTypes.h"

struct _KQ_KERNEL_LEVEL {
  u32 nLevel;
  u8 nInputMaxLen;    /* keys */
  u16 nCandMaxNum;    /* candidates kept */
  u8 nSentDepthMaxNum; /* sentence graph depth */
  u8 nDictMaxNum;     /* registry items */
  u16 nNameMaxNum;    /* dictionary name, UTF-16 units */
};

extern const _KQ_KERNEL_LEVEL g_stPYKernelLevel[4];

u8 KQInstSize_GetInputMaxLen(u32 level);
u16 KQInstSize_GetCandMaxNum(u32 level);
u8 KQInstSize_GetSentDepthMaxNum(u32 level);
u8 KQInstSize_GetDictMaxNum(u32 level);
u16 KQInstSize_GetNameMaxNum(u32 level);

#endif
