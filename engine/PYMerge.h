/*
** Merged walks over stored phrase lists: several lists of one Pinyin
** dictionary read as one, best stored value first.
**
** Each list offers its next phrase that the caller's test accepts; the best
** offer is taken and only that list walks on, so a list is read once from
** its head whatever the number of phrases taken. The searches for context
** items (PYCandSearchContext.cpp) and the association kernel read the user
** dictionary's (length, RW group) lists and the core's RW2 groups this way.
**
** Two families:
**   user RW   the lists of one RW group over a range of lengths, by user
**             weight (block 7), the shorter length first on ties; walked
**             with the container's cursor, which cuts a loop where it closes
**             (the image is written to, so the state is not const);
**   core RW2  up to PY_MERGE_LISTS_MAX RW2 groups, by frequency (block 19),
**             the earlier group first on ties.
**
** A taken phrase's list walks on whether the caller keeps the phrase or not,
** so no loop over Next can run for ever. The merge record lives in the
** caller's frame; it points into the image and is valid while the image
** does not change. One thread per record.
*/
#ifndef PYMERGE_H
#define PYMERGE_H

#include "PYDict.h"

#define PY_MERGE_LISTS_MAX 32u

/* What a test says of the phrase a list reached. */
enum {
  PY_MERGE_SKIP = 0,  /* pass over it; the list reads on */
  PY_MERGE_OFFER = 1, /* the list offers it */
  PY_MERGE_END = 2,   /* the list ends here */
};

/* Asked of each phrase a list reaches (list: index of the length or group
** in the merge); PY_MERGE_*. */
typedef u32 (*PY_MERGE_TEST)(void *pContext, u32 list, u32 phraseId);

struct _PY_MERGE_USER_RW {
  _PY_DICT_STATE *pState;
  _PY_DICT_NODE *pNodes;
  u32 nCapacity;                                 /* nodes of block 33 */
  u32 nLo;                                       /* length of list 0 */
  u32 nCount;                                    /* lists: lengths nLo .. nLo + nCount - 1 */
  u32 nOffered;                                  /* bit per list: its cursor rests on an offer */
  u32 nEnded;                                    /* bit per list: nothing more */
  u16 nGroup;                                    /* the RW group */
  _PY_DICT_LIST_CURSOR aCursor[PY_MERGE_LISTS_MAX];
};

struct _PY_MERGE_RW2 {
  const _PY_DICT_STATE *pState;
  u32 nCount;                       /* groups */
  u32 nOffered;                     /* bit per group */
  u32 nEnded;                       /* bit per group */
  u16 aGroup[PY_MERGE_LISTS_MAX];   /* the RW2 groups, in the caller's order */
  u32 aCursor[PY_MERGE_LISTS_MAX];  /* index into each group's phrase ids */
};

/* The user lists of rwGroup for lengths lo..hi (cut to the image's classes
** and to PY_MERGE_LISTS_MAX lists). 0, and a merge that yields nothing,
** when the image has no RW lists or weights or the range is empty. */
u32 PYMerge_UserRWBegin(_PY_MERGE_USER_RW *pMerge, _PY_DICT_STATE *pState, u16 rwGroup, u32 lo, u32 hi);
/* The best offer: its phrase id, weight and list index (length nLo + list);
** PY_PHRASE_ID_NONE when no list offers anything. The list walks on. */
u32 PYMerge_UserRWNext(_PY_MERGE_USER_RW *pMerge, PY_MERGE_TEST pfnTest, void *pContext, u32 *pValue,
                       u32 *pList);

/* The core's RW2 groups (at most PY_MERGE_LISTS_MAX are kept). 0 when the
** image has no RW2 tables or frequencies. */
u32 PYMerge_RW2Begin(_PY_MERGE_RW2 *pMerge, const _PY_DICT_STATE *pState, const u16 *groups, u32 count);
u32 PYMerge_RW2Next(_PY_MERGE_RW2 *pMerge, PY_MERGE_TEST pfnTest, void *pContext, u32 *pValue, u32 *pList);

#endif
