/*
** Dictionary manager internals shared by its files: the rule every import
** writes its output by, the category header values, and the phrase
** encoder the text and package imports count and append with.
*/
#ifndef KQDICTMGRINT_H
#define KQDICTMGRINT_H

#include "KQDictMgr.h"
#include "PYEncode.h"

/* Writes a finished image to path through a temporary file renamed into
** place, so an existing file stays whole on every failure: KQ_DICTMGR_OK,
** KQ_DICTMGR_ERR_BUILD for an image above the file cap the input method
** reads (it would leave the file out silently), KQ_DICTMGR_ERR_OUTPUT when
** the write fails. */
u32 KQDictMgr_Pri_WriteImage(const char *path, const u8 *image, u32 size);

/* The largest dictionary file the input method reads. */
u32 KQDictMgr_Pri_FileMax(void);

/* Zeroed memory for the assist and phrase imports' blocks, files and
** readers (free() releases it). Test builds can make one of them fail, so
** that the out-of-memory answers and what they leave behind are tested. */
void *KQDictMgr_Pri_Alloc(size_t bytes);
#ifdef KQ_TEST_HOOKS
/* The nth allocation from now fails (1 the next one; 0 none). */
void KQDictMgr_Pri_FailAllocation(u32 nth);
#endif

/* Writes a SetValue item into an opened category image (any category id);
** 1, or 0 for an unknown item, an absent block or a full quantile table. */
u32 KQDictMgr_Pri_SetCategoryValue(_PY_DICT_STATE *pState, u32 item, const void *pValue);

/* The encoder both passes of an import share, so that a phrase counted is
** a phrase its group has room for: the pinyin lower-cased, syllables by
** "'" and else by "|", and every group the append files it under present.
** The encode ids and the text length, or 0 for a phrase that cannot be
** filed (the text empty or over 64 units, the pinyin over 384). */
u8 KQDictMgr_Pri_EncodePhrase(const _PY_ENCODE_HANDLE *pEncode, const u16 *text, u32 length, const u16 *pinyin,
                              u32 pinyinLength, u16 *ids);

/* Counts one encoded phrase into a build record and its group tables. */
void KQDictMgr_Pri_CountPhrase(const _PY_ENCODE_HANDLE *pEncode, _PY_DICT_BUILD_INFO *pInfo, u32 *groups,
                               u32 *rwCounts, const u16 *ids, u8 length);

/* Group tables of a build record, zeroed: Pinyin groups and (length, RW
** group). False when memory cannot be had (nothing is then held). */
bool KQDictMgr_Pri_AllocGroupTables(_PY_DICT_BUILD_INFO *pInfo);

/* Sets the class count from the longest phrase; an import without phrases
** still gets one (empty) class, so that it builds. */
void KQDictMgr_Pri_FinishBuildInfo(_PY_DICT_BUILD_INFO *pInfo);

/* Copies a UTF-16 text up to its first 0 unit, at most max units, the rest
** of max zeroed. */
void KQDictMgr_Pri_CopyText(u16 *dst, const u16 *src, u32 max);

/* Reports progress when a callback is given. */
static inline void KQDictMgr_Pri_Progress(const _KQ_DICTMGR_IMPORT_OPTIONS *o, float share) {
  if (o && o->pfnProgress) o->pfnProgress(o->pContext, share);
}

/* ---- Reading text files ---- */

/* The source of a text import as a stream, or null: regular files only, so
** that a FIFO or a device cannot hang or feed the import; *pSize its bytes. */
FILE *KQDictMgr_Pri_OpenSource(const char *source, u64 *pSize);

#define KQ_DICTMGR_UNIT_BUFFER 65536u

/* A file read unit by unit through a buffer: UTF-16 little endian (two
** bytes a unit, a trailing odd byte dropped) or single bytes. An import
** that reads its file twice reports progress as the share of bytes over
** both passes: nPass 0 or 1 of files of nFileBytes (0: no progress). */
struct _KQ_DICTMGR_UNITS {
  FILE *pFile;
  u32 nUnitBytes;   /* 2 or 1 */
  u8 aBuf[KQ_DICTMGR_UNIT_BUFFER];
  u32 nBufLen, nBufPos;
  u64 nFileRead;    /* bytes read in this pass */
  const _KQ_DICTMGR_IMPORT_OPTIONS *pOptions; /* may be null */
  u64 nFileBytes;
  u32 nPass;
};

/* Starts a pass at the file's start. */
void KQDictMgr_Pri_UnitsBegin(_KQ_DICTMGR_UNITS *u, FILE *file, u32 wide, const _KQ_DICTMGR_IMPORT_OPTIONS *options,
                              u64 fileBytes, u32 pass);
/* The next unit; false at the end. */
bool KQDictMgr_Pri_NextUnit(_KQ_DICTMGR_UNITS *u, u16 *pUnit);

#endif
