/*
** The checked block view: header, sections and counts of a kernel block,
** every test in 64 bits.
*/
#include "KQBlockView.h"

#include <string.h>

// Opens a stored block for the modules. KQBlockView_Open tests the header against a format and
// fills the view, header words then give the offsets, and the section calls hand out pointers only
// after their tests pass. The checks share two fields of the view: the kept reason, and a mark
// that moves forward with each accepted section, so sections must be asked for in stored order.
// Open comes first because it clears both.
static u32 KQBlockView_Pte_Word(const u8 *p) {
  u32 w;
  memcpy(&w, p, sizeof w);
  return w;
}

u32 KQBlockView_Fail(_KQ_BLOCK_VIEW *pView, u32 reason) {
  if (pView && pView->nReason == KQ_BLOCK_OK) pView->nReason = reason;
  return 0;
}

// The answer may be an earlier failure than the reason passed in.
u32 KQBlockView_Refuse(_KQ_BLOCK_VIEW *pView, u32 reason) {
  KQBlockView_Fail(pView, reason);
  return KQBlockView_Reason(pView);
}

// A null view reads as a failure, so it cannot pass for KQ_BLOCK_OK.
u32 KQBlockView_Reason(const _KQ_BLOCK_VIEW *pView) { return pView ? pView->nReason : KQ_BLOCK_ERR_NONE; }

u32 KQBlockView_Open(_KQ_BLOCK_VIEW *pView, const _KQ_BLOCK *pBlock, const _KQ_BLOCK_FORMAT *pFormat) {
  if (!pView) return 0;
  memset(pView, 0, sizeof *pView);
  // Eight bytes cover the words at 0 and 4 read below.
  if (!pFormat || pFormat->nHeaderSize < 8) return KQBlockView_Fail(pView, KQ_BLOCK_ERR_LAYOUT);
  /* A block in memory, aligned. */
  if (!pBlock || !pBlock->pAddress || pBlock->nSize == 0) return KQBlockView_Fail(pView, KQ_BLOCK_ERR_NONE);
  const u8 *p = pBlock->pAddress;
  if ((uintptr_t)p & 3u) return KQBlockView_Fail(pView, KQ_BLOCK_ERR_ALIGN);
  const bool unknown = pBlock->nSize == KQ_BLOCK_SIZE_UNKNOWN;
  /* Without a magic or a size word nothing but the caller's length tells
  ** that the block is there at all. */
  if (unknown && pFormat->nFlags) return KQBlockView_Fail(pView, KQ_BLOCK_ERR_SIZE);
  if (!unknown && pBlock->nSize < pFormat->nHeaderSize) return KQBlockView_Fail(pView, KQ_BLOCK_ERR_SHORT);
  /* An unknown length trusts the caller that the header is there. */
  if (!(pFormat->nFlags & KQ_BLOCK_FORMAT_NO_MAGIC) && KQBlockView_Pte_Word(p) != pFormat->nMagic)
    return KQBlockView_Fail(pView, KQ_BLOCK_ERR_MAGIC);
  if (pFormat->nVersionAt != KQ_BLOCK_NO_FIELD) {
    // The version word must end inside the header: with 64 bytes, offset 60 passes and 61 is
    // refused.
    if ((u64)pFormat->nVersionAt + 4 > pFormat->nHeaderSize) return KQBlockView_Fail(pView, KQ_BLOCK_ERR_LAYOUT);
    if (KQBlockView_Pte_Word(p + pFormat->nVersionAt) != pFormat->nVersion)
      return KQBlockView_Fail(pView, KQ_BLOCK_ERR_VERSION);
  }
  const u32 stated = (pFormat->nFlags & KQ_BLOCK_FORMAT_NO_SIZE) ? pBlock->nSize : KQBlockView_Pte_Word(p + 4);
  // With an unknown length only the header's lower bound can be tested. Otherwise the sizes must
  // be equal, and the short test above already gave that bound.
  if (unknown ? stated < pFormat->nHeaderSize : stated != pBlock->nSize)
    return KQBlockView_Fail(pView, KQ_BLOCK_ERR_SIZE);
  // Set only after every test, so a refused block leaves a null base.
  pView->pBase = pBlock->pAddress;
  pView->nSize = stated;
  pView->nHeader = pFormat->nHeaderSize;
  pView->nNextAt = pFormat->nHeaderSize;
  return 1;
}

// A refused read records no reason, and its 0 looks like a stored 0.
u32 KQBlockView_U32(const _KQ_BLOCK_VIEW *pView, u32 offset) {
  if (!pView || pView->nReason || !pView->pBase || (u64)offset + 4 > pView->nHeader) return 0;
  return KQBlockView_Pte_Word(pView->pBase + offset);
}

u16 KQBlockView_U16(const _KQ_BLOCK_VIEW *pView, u32 offset) {
  if (!pView || pView->nReason || !pView->pBase || (u64)offset + 2 > pView->nHeader) return 0;
  u16 h;
  memcpy(&h, pView->pBase + offset, sizeof h);
  return h;
}

u32 KQBlockView_Section(_KQ_BLOCK_VIEW *pView, u64 offset, u64 size, u32 align, _KQ_BLOCK_SECTION *pOut) {
  if (pOut) memset(pOut, 0, sizeof *pOut);
  if (!pView || pView->nReason || !pView->pBase) return pView ? KQBlockView_Fail(pView, KQ_BLOCK_ERR_NONE) : 0;
  // The first test keeps the subtraction from wrapping. In a block of 100 bytes, offset 90 allows
  // size 10 but not 11; offset 100 allows only size 0.
  if (offset > pView->nSize || size > pView->nSize - offset) return KQBlockView_Fail(pView, KQ_BLOCK_ERR_BOUNDS);
  // Gaps are accepted, overlaps are not: after a section ending at 100, the next may start at 104
  // but not at 96.
  if (offset < pView->nNextAt) return KQBlockView_Fail(pView, KQ_BLOCK_ERR_ORDER);
  if (align > 1 && offset % align) return KQBlockView_Fail(pView, KQ_BLOCK_ERR_ALIGN);
  pView->nNextAt = offset + size;
  if (pOut) {
    pOut->pData = pView->pBase + offset;
    pOut->nOffset = (u32)offset;
    pOut->nSize = (u32)size;
  }
  return 1;
}

u32 KQBlockView_TableSection(_KQ_BLOCK_VIEW *pView, u32 tableAt, u32 dataAt, u32 index, u32 id, u32 align,
                             _KQ_BLOCK_SECTION *pOut) {
  if (pOut) memset(pOut, 0, sizeof *pOut);
  if (!pView || pView->nReason || !pView->pBase) return pView ? KQBlockView_Fail(pView, KQ_BLOCK_ERR_NONE) : 0;
  const u64 entry = (u64)tableAt + (u64)index * KQ_BLOCK_TABLE_ENTRY;
  // The whole entry must end by the data area: table 16, index 2 gives bytes 40 to 51, so dataAt
  // must be at least 52.
  if (entry + KQ_BLOCK_TABLE_ENTRY > dataAt || dataAt > pView->nHeader || (tableAt & 3u))
    return KQBlockView_Fail(pView, KQ_BLOCK_ERR_LAYOUT);
  const u8 *e = pView->pBase + entry;
  if (KQBlockView_Pte_Word(e) != id) return KQBlockView_Fail(pView, KQ_BLOCK_ERR_LAYOUT);
  return KQBlockView_Section(pView, (u64)dataAt + KQBlockView_Pte_Word(e + 4), KQBlockView_Pte_Word(e + 8), align,
                             pOut);
}

// A partial last record is not counted: 20 bytes hold 3 records of 6.
u64 KQBlockView_Capacity(const _KQ_BLOCK_SECTION *pSection, u32 recordSize) {
  if (!pSection || !pSection->pData || recordSize == 0) return 0;
  return pSection->nSize / recordSize;
}

u32 KQBlockView_Count(_KQ_BLOCK_VIEW *pView, u64 count, u64 capacity) {
  if (!pView || pView->nReason) return 0;
  if (count > capacity) return KQBlockView_Fail(pView, KQ_BLOCK_ERR_COUNT);
  return 1;
}

// Indexed by reason code, so the order must follow the KQ_BLOCK_* values.
const char *KQBlockView_ReasonName(u32 reason) {
  static const char *const s_azName[] = {
      "valid",
      "no block",
      "misaligned block or section",
      "shorter than its header",
      "wrong magic",
      "wrong version",
      "header size is not the block size",
      "unexpected header layout",
      "section past the end",
      "sections out of order",
      "count above its section",
      "stored length out of range",
      "stored offset outside the data in use",
      "unknown kind",
  };
  return reason < sizeof s_azName / sizeof s_azName[0] ? s_azName[reason] : "unknown reason";
}
