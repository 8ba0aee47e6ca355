/*
** Candidate arrays: fixed-capacity arrays of equally sized records in caller
** memory, used by the candidate lists of every method and kernel.
**
** Record i lies at base + i * record size. Inserting into a full array drops
** the last record, so a list of the best N stays the best N. A record moves
** through a 64-byte temporary, so records above 64 bytes cannot be moved.
** Copy lengths above the record size are cut to the record size.
*/
#ifndef KQCAND_H
#define KQCAND_H

#include "KQTypes.h"

struct _KQ_CAND {
  u8 *pBase;       /* caller's buffer */
  u16 nCapacity;   /* records that fit (at most 0xFFFF) */
  u16 nCount;      /* records in use */
  u16 nItemSize;   /* bytes per record */
};

#define KQ_CAND_MOVE_MAX 64

u32 KQCand_Initialize(_KQ_CAND *pCand, void *pBuffer, u32 nBufferBytes, u32 nItemSize);
void KQCand_Reset(_KQ_CAND *pCand);
void KQCand_Terminate(_KQ_CAND *pCand);
u16 KQCand_GetItemSize(const _KQ_CAND *pCand);
void *KQCand_GetItemBasePtr(const _KQ_CAND *pCand);
void *KQCand_GetItemPtr(const _KQ_CAND *pCand, u16 index);
u32 KQCand_AppendItem(_KQ_CAND *pCand, const void *pItem, u16 nLength);
u32 KQCand_InsertItem(_KQ_CAND *pCand, u16 index, const void *pItem, u16 nLength);
u32 KQCand_DeleteItem(_KQ_CAND *pCand, u16 index);
u32 KQCand_ReplaceItem(_KQ_CAND *pCand, u16 index, const void *pItem, u16 nLength);
u32 KQCand_MoveItem(_KQ_CAND *pCand, u16 from, u16 to);

#endif
