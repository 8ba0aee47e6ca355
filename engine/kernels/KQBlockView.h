/*
** The checked view through which the secondary kernels open their blocks.
**
** Personal phrase, URL and e-mail, character information and assist blocks
** (and the English and stroke ones) come from files that another program
** wrote or that the user imported, and the engine writes into some of them.
** A module opens its block here before it takes a single pointer into it:
**
**   - the block: set, 4-aligned (its records are read as words), at least
**     the fixed header long;
**   - the header: magic (u32 at 0), version where the format has one, and
**     the total size (u32 at 4) equal to the caller's length; a caller
**     length of KQ_BLOCK_SIZE_UNKNOWN takes the header's size instead, and
**     everything after is checked against that. A format without a magic
**     or without a size word says so in its flags; its blocks are checked
**     against the caller's length, which must then be known;
**   - every section, in the order the format gives: inside the block, not
**     before the end of the header or of the section before it, aligned;
**   - counts against what their sections can hold.
**
** Sums are made in 64 bits, so no stored offset or size can wrap a check.
** Every call answers 1 or 0; the first failure is kept as a reason code
** (KQ_BLOCK_ERR_*), and once a view has failed every later call answers 0,
** so a module may run its checks in a row and look at the reason once.
** Modules add checks of their own entries through KQBlockView_Fail.
**
** The view owns nothing and points into the caller's block; it lives on the
** opening module's stack. No allocation, no global state.
*/
#ifndef KQBLOCKVIEW_H
#define KQBLOCKVIEW_H

#include "KQTypes.h"

/* Reasons a block is refused. */
#define KQ_BLOCK_OK 0u
#define KQ_BLOCK_ERR_NONE 1u    /* no block: null address, size 0 */
#define KQ_BLOCK_ERR_ALIGN 2u   /* the block or a section is not aligned for its records */
#define KQ_BLOCK_ERR_SHORT 3u   /* shorter than the fixed header */
#define KQ_BLOCK_ERR_MAGIC 4u   /* another format */
#define KQ_BLOCK_ERR_VERSION 5u /* another version of the format */
#define KQ_BLOCK_ERR_SIZE 6u    /* the header's size is not the block's */
#define KQ_BLOCK_ERR_LAYOUT 7u  /* a fixed header field (table, data area, section id) differs */
#define KQ_BLOCK_ERR_BOUNDS 8u  /* a section runs past the end of the block */
#define KQ_BLOCK_ERR_ORDER 9u   /* a section starts before the header or the section before it ends */
#define KQ_BLOCK_ERR_COUNT 10u  /* a count or fill mark above what its section holds */
#define KQ_BLOCK_ERR_LENGTH 11u /* a stored length outside the format's range */
#define KQ_BLOCK_ERR_OFFSET 12u /* a stored offset or text outside the part in use */
#define KQ_BLOCK_ERR_KIND 13u   /* a stored kind or flag value the format does not know */

#define KQ_BLOCK_NO_FIELD 0xFFFFFFFFu
#define KQ_BLOCK_TABLE_ENTRY 12u /* {u32 id, u32 offset from the data area, u32 size} */

/* Format flags: what a format's header lacks. */
#define KQ_BLOCK_FORMAT_NO_MAGIC 1u /* no magic at 0 */
#define KQ_BLOCK_FORMAT_NO_SIZE 2u  /* no total size at 4: the caller's length counts */

/* What a module's format fixes for the view. */
struct _KQ_BLOCK_FORMAT {
  u32 nMagic;      /* the u32 at offset 0 */
  u32 nVersionAt;  /* offset of the u32 version; KQ_BLOCK_NO_FIELD: the format has none */
  u32 nVersion;    /* the version it must hold */
  u32 nHeaderSize; /* bytes of the fixed header, 8 or more; sections start after it */
  u32 nFlags;      /* KQ_BLOCK_FORMAT_*; 0 for a magic and a size word */
};

struct _KQ_BLOCK_VIEW {
  u8 *pBase;    /* first byte of the block */
  u32 nSize;    /* bytes every check is made against */
  u32 nHeader;  /* bytes of the fixed header */
  u64 nNextAt;  /* where the next section may start */
  u32 nReason;  /* KQ_BLOCK_OK while the view holds, else the first failure */
};

/* One checked section. */
struct _KQ_BLOCK_SECTION {
  u8 *pData;    /* inside the block; null for a failed check */
  u32 nOffset;  /* from the block's first byte */
  u32 nSize;    /* bytes */
};

/* 1 when the block and its header hold. */
u32 KQBlockView_Open(_KQ_BLOCK_VIEW *pView, const _KQ_BLOCK *pBlock, const _KQ_BLOCK_FORMAT *pFormat);

/* Header words, read only inside the fixed header (0 outside it or after
** a failure); offsets must be aligned to their width. */
u32 KQBlockView_U32(const _KQ_BLOCK_VIEW *pView, u32 offset);
u16 KQBlockView_U16(const _KQ_BLOCK_VIEW *pView, u32 offset);

/* The section of size bytes at offset from the block start, which
** must be a multiple of align (1, 2, 4 or 8). The next section must start
** at or after its end. */
u32 KQBlockView_Section(_KQ_BLOCK_VIEW *pView, u64 offset, u64 size, u32 align, _KQ_BLOCK_SECTION *pOut);

/* The same for formats with a section table: entry index of the table at
** tableAt, whose offsets count from the data area at dataAt. The table
** entry must lie inside the header, before the data area, and carry the
** given id (else KQ_BLOCK_ERR_LAYOUT). */
u32 KQBlockView_TableSection(_KQ_BLOCK_VIEW *pView, u32 tableAt, u32 dataAt, u32 index, u32 id, u32 align,
                             _KQ_BLOCK_SECTION *pOut);

/* How many records of recordSize bytes the section holds, and the
** check that a count stays within a capacity (KQ_BLOCK_ERR_COUNT). */
u64 KQBlockView_Capacity(const _KQ_BLOCK_SECTION *pSection, u32 recordSize);
u32 KQBlockView_Count(_KQ_BLOCK_VIEW *pView, u64 count, u64 capacity);

/* Records a module's own reason (the first one stays); always 0. */
u32 KQBlockView_Fail(_KQ_BLOCK_VIEW *pView, u32 reason);
/* The same, answering the view's reason: for openers that return it. */
u32 KQBlockView_Refuse(_KQ_BLOCK_VIEW *pView, u32 reason);
/* The reason so far: KQ_BLOCK_OK while the view holds. */
u32 KQBlockView_Reason(const _KQ_BLOCK_VIEW *pView);
/* A short English name of a reason, for messages and test output. */
const char *KQBlockView_ReasonName(u32 reason);

#endif
