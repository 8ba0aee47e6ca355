/*
** Candidate arrays over caller memory. All moves are memmove within the
** caller's buffer; nothing allocates.
*/
#include "KQCand.h"

#include <string.h>

// Keeps a list of equal-sized records packed at the front of a caller's buffer, with no gaps
// between them. Initialisation fixes capacity and record size; after that the edits change just
// the count and the bytes. Inserting and deleting shift the tail by one record, and copying into a
// slot goes through one helper that limits the length. Edits return 0 when they refuse an index or
// find no room, leaving the list as it was.
u32 KQCand_Initialize(_KQ_CAND *pCand, void *pBuffer, u32 nBufferBytes, u32 nItemSize) {
  if (!pCand || !pBuffer || nItemSize == 0 || nItemSize > 0xFFFF) return 0;
  // Leftover bytes stay unused: 100 bytes with 24-byte records give a capacity of 4.
  u32 capacity = nBufferBytes / nItemSize;
  if (capacity == 0) return 0;
  /* The count is a u16: a larger buffer holds 0xFFFF records, never a
  ** wrapped (smaller) number. */
  if (capacity > 0xFFFF) capacity = 0xFFFF;
  pCand->pBase = (u8 *)pBuffer;
  pCand->nCapacity = (u16)capacity;
  pCand->nCount = 0;
  pCand->nItemSize = (u16)nItemSize;
  return 1;
}

void KQCand_Reset(_KQ_CAND *pCand) { pCand->nCount = 0; }

void KQCand_Terminate(_KQ_CAND *) {}

u16 KQCand_GetItemSize(const _KQ_CAND *pCand) { return pCand->nItemSize; }

void *KQCand_GetItemBasePtr(const _KQ_CAND *pCand) { return pCand->pBase; }

static u8 *KQCand_Pte_At(const _KQ_CAND *pCand, u32 index) {
  return pCand->pBase + (size_t)index * pCand->nItemSize;
}

void *KQCand_GetItemPtr(const _KQ_CAND *pCand, u16 index) {
  if (index >= pCand->nCount) return nullptr;
  return KQCand_Pte_At(pCand, index);
}

static void KQCand_Pte_Copy(const _KQ_CAND *pCand, u32 index, const void *pItem, u16 nLength) {
  if (nLength > pCand->nItemSize) nLength = pCand->nItemSize;
  // A null item or zero length leaves the slot's old bytes in place, and a short item overwrites
  // just the front of the record.
  if (pItem && nLength) memcpy(KQCand_Pte_At(pCand, index), pItem, nLength);
}

u32 KQCand_AppendItem(_KQ_CAND *pCand, const void *pItem, u16 nLength) {
  if (pCand->nCount >= pCand->nCapacity) return 0;
  KQCand_Pte_Copy(pCand, pCand->nCount, pItem, nLength);
  pCand->nCount++;
  return 1;
}

u32 KQCand_InsertItem(_KQ_CAND *pCand, u16 index, const void *pItem, u16 nLength) {
  if (index > pCand->nCount) return 0;
  // Appending at the end of a full array is refused, so a record ranked behind the last one does
  // not push it out.
  if (index == pCand->nCount) return KQCand_AppendItem(pCand, pItem, nLength);
  /* A full array drops its last record. */
  u32 moved = pCand->nCount - index;
  if (pCand->nCount >= pCand->nCapacity) {
    // With 5 of 5 records used and index 1, moved drops from 4 to 3: records 1..3 go to 2..4 over
    // the old last one, and nothing is written past the buffer.
    moved--;
  } else {
    pCand->nCount++;
  }
  memmove(KQCand_Pte_At(pCand, index + 1u), KQCand_Pte_At(pCand, index),
          (size_t)moved * pCand->nItemSize);
  KQCand_Pte_Copy(pCand, index, pItem, nLength);
  return 1;
}

u32 KQCand_DeleteItem(_KQ_CAND *pCand, u16 index) {
  if (index >= pCand->nCount) return 0;
  u32 moved = pCand->nCount - index - 1u;
  memmove(KQCand_Pte_At(pCand, index), KQCand_Pte_At(pCand, index + 1u),
          (size_t)moved * pCand->nItemSize);
  pCand->nCount--;
  return 1;
}

u32 KQCand_ReplaceItem(_KQ_CAND *pCand, u16 index, const void *pItem, u16 nLength) {
  if (index >= pCand->nCount) return 0;
  KQCand_Pte_Copy(pCand, index, pItem, nLength);
  return 1;
}

u32 KQCand_MoveItem(_KQ_CAND *pCand, u16 from, u16 to) {
  u16 size = pCand->nItemSize;
  if (size > KQ_CAND_MOVE_MAX || from == to || from >= pCand->nCount || to >= pCand->nCount) {
    return 0;
  }
  u8 transit[KQ_CAND_MOVE_MAX];
  memcpy(transit, KQCand_Pte_At(pCand, from), size);
  // Moving 1 to 3 shifts records 2 and 3 down to 1 and 2, then puts the saved record at 3.
  if (from < to) {
    memmove(KQCand_Pte_At(pCand, from), KQCand_Pte_At(pCand, from + 1u), (size_t)(to - from) * size);
  } else {
    memmove(KQCand_Pte_At(pCand, to + 1u), KQCand_Pte_At(pCand, to), (size_t)(from - to) * size);
  }
  memcpy(KQCand_Pte_At(pCand, to), transit, size);
  return 1;
}
