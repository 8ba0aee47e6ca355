/*
** The dictionary manager: the preferences program's one door to dictionary
** files. It validates, sizes, builds, opens, fills, trims and reads blocks
** of several kinds over the engine's own dictionary modules (the Pinyin
** container, personal phrases, URL and e-mail, character information,
** assist codes, the English user block), turns text files, downloaded
** category packages and contact lists into category images, and assist
** text files into assist tables. The personal phrase file has a manager of
** its own over the same modules, KQPPMgr.h.
**
** The panes reach it through one operation table, _KQ_DICTMGR_INTERFACE,
** filled by KQDictMgr_GetInterface; the imports with progress and loaded
** caps that the panes use are the ...Ex functions outside the table.
**
** Memory. The manager instance lives in the caller's memory (GetInstanceSize
** bytes, 8-aligned):
**
**   offset  size  field
**        0     4  dict id of the last DictOpen
**        8     8  pointer to the room below
**       16   512  the opened module's object (a Pinyin state, a personal
**                 phrase or URL object), pointing into the caller's block
**      528     4  1 when the module took the block as that kind
**
** The caller owns every block and writes files itself, except where an
** import writes its output. Imports allocate their temporary buffers and
** free them before they return; nothing else allocates. One thread per
** instance; nothing is locked.
**
** Untrusted input: blocks (checked by each module's validator before the
** manager touches them), text files the user picks and downloaded packages
** (bounded reads, capped inflation, every record checked against what
** remains). A failed import never replaces an existing output file.
*/
#ifndef KQDICTMGR_H
#define KQDICTMGR_H

#include <stdio.h>

#include "KQDict.h"
#include "KQTypes.h"
#include "PYDict.h"

/* Result codes of the imports. */
#define KQ_DICTMGR_OK 0u
#define KQ_DICTMGR_ERR_TYPE 1u      /* this import does not take the dict id */
#define KQ_DICTMGR_ERR_ENCODE 2u    /* the Pinyin encode table could not be bound */
#define KQ_DICTMGR_ERR_INPUT 3u     /* the input cannot be opened (contacts: the output) */
#define KQ_DICTMGR_ERR_OUTPUT 4u    /* the output cannot be written */
#define KQ_DICTMGR_ERR_TOO_LARGE 5u /* the input is too large (a package body: inflates past the cap) */
#define KQ_DICTMGR_ERR_UTF8 6u      /* the text is UTF-8; only UTF-16 is taken */
#define KQ_DICTMGR_ERR_UNUSABLE 7u  /* nothing usable in it */
#define KQ_DICTMGR_ERR_MEMORY 8u
#define KQ_DICTMGR_ERR_BUILD 9u     /* the dictionary could not be built, or would exceed the file cap */

/* ImportDictByDiz: the package or the output could not be opened. */
#define KQ_DICTMGR_DIZ_UNOPENED 0xFFFFFFFFu

/* GetPhrase orders. */
#define KQ_DICTMGR_ORDER_CLASS 0u
#define KQ_DICTMGR_ORDER_GROUP 1u
#define KQ_DICTMGR_ORDER_USER 2u
#define KQ_DICTMGR_ORDER_CLASS2 3u

/* SetValue items (opened category images only). */
#define KQ_DICTMGR_VALUE_SUBTITLE 0u    /* UTF-16, up to 32 units or a 0 unit */
#define KQ_DICTMGR_VALUE_STRING_ID 1u   /* bytes, up to 36 or a 0 byte */
#define KQ_DICTMGR_VALUE_DESCRIPTION 2u /* exactly 640 UTF-16 units */
#define KQ_DICTMGR_VALUE_BUILDER 3u     /* u32 */
#define KQ_DICTMGR_VALUE_QUANTILE 4u    /* u32 into the first zero slot of 1000 */

#define KQ_DICTMGR_PHRASE_MAX 64u     /* units of each GetPhrase output buffer */
#define KQ_DICTMGR_STRING_ID_MAX 36u  /* bytes of a category string id */
#define KQ_DICTMGR_TEXT_MAX 32u       /* units of a name, author or subtitle */
#define KQ_DICTMGR_DESCRIPTION_MAX 640u
#define KQ_DICTMGR_QUANTILES 1000u
#define KQ_DICTMGR_TXT_MAX_BYTES 0x3200000u /* a text file this large is refused */
#define KQ_DICTMGR_TXT_LINE_MAX 4096u       /* units; a longer line is a bad line */
#define KQ_DICTMGR_PACKAGE_HEAD 1524u       /* bytes before a package's body */
#define KQ_DICTMGR_CONTACT_READINGS 256u    /* reading combinations taken per contact */
#define KQ_DICTMGR_SA_MAX_BYTES 0xFFFFFu    /* the largest assist text file taken */
#define KQ_DICTMGR_SA_PROBE 128u            /* bytes the encoding is judged by */
#define KQ_DICTMGR_SA_LETTERS 4u            /* assist letters taken per line */

/* "— —", the subtitle of a local text import; "联系人词库", the contacts name. */
extern const u16 KQ_DICT_LOCAL_DICT_NAME[];
extern const u16 KQ_DICT_CONTACTS_DICT_NAME[];

struct _KQ_DICTMGR {
  u32 nDictId;                          /* the id of the last DictOpen */
  void *pObject;                        /* &aRoom[0] once initialised */
  alignas(8) u8 aRoom[KQ_DICT_STATE_SIZE]; /* the opened module's object */
  u32 nOpened;                          /* 1: the module took the block as that kind */
};
static_assert(offsetof(_KQ_DICTMGR, aRoom) == 16, "room after the id and the pointer");

/* One phrase handed in or out. Output records bring text and pinyin
** buffers of KQ_DICTMGR_PHRASE_MAX units. */
struct _KQ_DICTMGR_PHRASE {
  u32 nFrequency;      /* GetPhrase order 2: 2 when the phrase was typed, else 1 */
  u16 *pText;
  u16 *pPinyin;        /* syllables separated by "'" */
  u8 nTextLength;
  u16 nPinyinLength;   /* 0 on output: the reading did not fit the buffer */
};

/* GetPyCatDictInfo's answer: pointers into the opened image, read within
** the widths given (a full field has no terminator). */
struct _KQ_CAT_DICT_INFO {
  const char *pStringId;    /* KQ_DICTMGR_STRING_ID_MAX bytes */
  const u16 *pName;         /* KQ_DICTMGR_TEXT_MAX units */
  const u16 *pSubtitle;     /* KQ_DICTMGR_TEXT_MAX units */
  const u16 *pAuthor;       /* KQ_DICTMGR_TEXT_MAX units */
  const u16 *pDescription;  /* KQ_DICTMGR_DESCRIPTION_MAX units */
  u32 nDictId;              /* the header's */
  u32 nPhrases;             /* in use */
  u32 nBuilderValue;
  u32 nDate;                /* yyyymmdd */
};

/* One contact of the contacts import. */
struct _KQ_CONTACT_ITEM {
  const u16 *pText;       /* the name's characters */
  const u16 *pPinyin;     /* its reading (other dict ids than contacts) */
  u8 nTextLength;
  u16 nPinyinLength;
};

/* Progress of an import: the share done, 0 to 1, rising. */
typedef void (*KQ_DICTMGR_PROGRESS_FN)(void *pContext, float share);

struct _KQ_DICTMGR_IMPORT_OPTIONS {
  u64 nMaxDownloadBytes;  /* a package file larger than this is refused */
  u64 nMaxInflateBytes;   /* a package body inflating past this is refused */
  KQ_DICTMGR_PROGRESS_FN pfnProgress; /* may be null */
  void *pContext;
};

/* The operation table: 26 slots in this order, no size word. */
struct _KQ_DICTMGR_INTERFACE {
  u32 (*pfnGetInstanceSize)(void);                                                        /*  0 */
  u32 (*pfnGetBlockSize)(const _KQ_BLOCK *pBlock, u32 dictId);                            /*  1 */
  u32 (*pfnIsValidBlock)(const _KQ_BLOCK *pBlock, u32 dictId);                            /*  2 */
  u32 (*pfnIsUsableUserBlock)(const _KQ_BLOCK *pBlock, u32 dictId);                       /*  3 */
  u32 (*pfnGetDictSize)(u32 dictId, const _PY_DICT_BUILD_INFO *pInfo);                    /*  4 */
  u32 (*pfnBuild)(const _KQ_BLOCK *pBlock, u32 dictId, const _PY_DICT_BUILD_INFO *pInfo); /*  5 */
  u32 (*pfnPyUserBuild)(const _KQ_BLOCK *pBlock, const _KQ_DICT_USER_INFO *pInfo, const _KQ_BLOCK *pSource,
                        u32 rebuild);                                                     /*  6 */
  u32 (*pfnDictClear)(const _KQ_BLOCK *pBlock, u32 dictId);                               /*  7 */
  _KQ_DICTMGR *(*pfnInitialize)(void *pMemory, u32 size);                                 /*  8 */
  void (*pfnTerminate)(_KQ_DICTMGR *pMgr);                                                /*  9 */
  u32 (*pfnDictOpen)(_KQ_DICTMGR *pMgr, u32 dictId, const _KQ_BLOCK *pBlock);             /* 10 */
  u32 (*pfnDictTrim)(_KQ_DICTMGR *pMgr, _KQ_BLOCK *pBlock);                               /* 11 */
  u32 (*pfnSetValue)(_KQ_DICTMGR *pMgr, u32 item, const void *pValue);                    /* 12 */
  u32 (*pfnAppendPhrase)(_KQ_DICTMGR *pMgr, const _KQ_DICTMGR_PHRASE *pPhrase);           /* 13 */
  u32 (*pfnInsertPhrase)(_KQ_DICTMGR *pMgr, const _KQ_DICTMGR_PHRASE *pPhrase);           /* 14 */
  u32 (*pfnDeletePhrase)(_KQ_DICTMGR *pMgr, const _KQ_DICTMGR_PHRASE *pPhrase);           /* 15 */
  u32 (*pfnGetPhraseCount)(_KQ_DICTMGR *pMgr);                                            /* 16 */
  u32 (*pfnGetPhrase)(_KQ_DICTMGR *pMgr, u32 order, u32 start, _KQ_DICTMGR_PHRASE *pOut, u32 n); /* 17 */
  u32 (*pfnGetPyCatDictInfo)(_KQ_DICTMGR *pMgr, _KQ_CAT_DICT_INFO *pInfo);                /* 18 */
  u32 (*pfnExportDictToTxt)(_KQ_DICTMGR *pMgr, const char *path);                         /* 19 */
  u32 (*pfnImportDictByTxt)(const char *source, const char *output, u32 dictId, u32 *pCount); /* 20 */
  u32 (*pfnImportDictByDiz)(const char *package, const char *output);                     /* 21 */
  u32 (*pfnImportDictByArray)(const _KQ_CONTACT_ITEM *pItems, u32 n, const char *output, u32 dictId,
                              u32 *pCount);                                               /* 22 */
  u32 (*pfnBackupDictToUdc)(const _KQ_BLOCK *pBlock, const char *path);                   /* 23 */
  u32 (*pfnGetDictTotalByUdc)(const char *path);                                          /* 24 */
  u32 (*pfnRestoreDictByUdc)(_KQ_BLOCK *pBlock, const char *path);                        /* 25 */
};
static_assert(sizeof(_KQ_DICTMGR_INTERFACE) == 26 * sizeof(void *), "26 slots, no size word");

/* Fills the table; 1, or 0 for a null table. */
u32 KQDictMgr_GetInterface(_KQ_DICTMGR_INTERFACE *pInterface);

/* ---- Lifecycle ---- */

u32 KQDictMgr_GetInstanceSize(void);
/* Null when the memory is missing, short or not 8-aligned. */
_KQ_DICTMGR *KQDictMgr_Initialize(void *pMemory, u32 size);
void KQDictMgr_Terminate(_KQ_DICTMGR *pMgr);

/* ---- Blocks ---- */

/* The header's total (u32 at offset 4) of a block IsValidBlock takes, else 0. */
u32 KQDictMgr_GetBlockSize(const _KQ_BLOCK *pBlock, u32 dictId);
/* Each kind's own validator; never changes the block. */
u32 KQDictMgr_IsValidBlock(const _KQ_BLOCK *pBlock, u32 dictId);
/* IsValidBlock, and for the Pinyin user id the deep user check (run on a
** copy, so that a looping list of the caller's block is not cut). */
u32 KQDictMgr_IsUsableUserBlock(const _KQ_BLOCK *pBlock, u32 dictId);
u32 KQDictMgr_GetDictSize(u32 dictId, const _PY_DICT_BUILD_INFO *pInfo);
u32 KQDictMgr_Build(const _KQ_BLOCK *pBlock, u32 dictId, const _PY_DICT_BUILD_INFO *pInfo);
u32 KQDictMgr_PyUserBuild(const _KQ_BLOCK *pBlock, const _KQ_DICT_USER_INFO *pInfo, const _KQ_BLOCK *pSource,
                          u32 rebuild);
/* URL and e-mail blocks: drops what was learned; else 0. */
u32 KQDictMgr_DictClear(const _KQ_BLOCK *pBlock, u32 dictId);

/* ---- The opened dictionary ---- */

/* Records the id and opens the block as that kind; 1 for every kind it
** serves, whatever the module answered (operations then find nothing
** opened), 0 for other ids and null arguments. */
u32 KQDictMgr_DictOpen(_KQ_DICTMGR *pMgr, u32 dictId, const _KQ_BLOCK *pBlock);
/* Pinyin images: trims the opened block (header and block size become the
** used size) and opens it again; the trimmed size, else 0. */
u32 KQDictMgr_DictTrim(_KQ_DICTMGR *pMgr, _KQ_BLOCK *pBlock);
u32 KQDictMgr_SetValue(_KQ_DICTMGR *pMgr, u32 item, const void *pValue);
u32 KQDictMgr_AppendPhrase(_KQ_DICTMGR *pMgr, const _KQ_DICTMGR_PHRASE *pPhrase);
u32 KQDictMgr_InsertPhrase(_KQ_DICTMGR *pMgr, const _KQ_DICTMGR_PHRASE *pPhrase);
u32 KQDictMgr_DeletePhrase(_KQ_DICTMGR *pMgr, const _KQ_DICTMGR_PHRASE *pPhrase);
u32 KQDictMgr_GetPhraseCount(_KQ_DICTMGR *pMgr);
/* Up to n phrases of the walk in the given order after skipping start;
** the number written. Order 2 cuts a looping list in the image. */
u32 KQDictMgr_GetPhrase(_KQ_DICTMGR *pMgr, u32 order, u32 start, _KQ_DICTMGR_PHRASE *pOut, u32 n);
u32 KQDictMgr_PYGetPhrase(_KQ_DICTMGR *pMgr, u32 order, u32 start, _KQ_DICTMGR_PHRASE *pOut, u32 n);
u32 KQDictMgr_GetPyCatDictInfo(_KQ_DICTMGR *pMgr, _KQ_CAT_DICT_INFO *pInfo);

/* ---- Slots that do nothing ---- */

u32 KQDictMgr_ExportDictToTxt(_KQ_DICTMGR *pMgr, const char *path);
u32 KQDictMgr_BackupDictToUdc(const _KQ_BLOCK *pBlock, const char *path);
u32 KQDictMgr_GetDictTotalByUdc(const char *path);
u32 KQDictMgr_RestoreDictByUdc(_KQ_BLOCK *pBlock, const char *path);
u32 KQDictMgr_RestorePyUserDictByUdc(_KQ_BLOCK *pBlock, const char *path);

/* ---- Copy helpers ---- */

/* Copies n UTF-16 units, whatever the flag. */
void KQDictMgr_WcharCpy(u16 *dst, const u16 *src, u32 n, u32 flag);
/* Copies bytes up to a 0 byte or max; the bytes copied, the 0 not counted. */
u32 KQDictMgr_CharCpy(char *dst, const char *src, u32 max);

/* ---- Imports ---- */

/* The table's imports: the settings' default caps, no progress. */
u32 KQDictMgr_ImportDictByTxt(const char *source, const char *output, u32 dictId, u32 *pCount);
u32 KQDictMgr_ImportDictByDiz(const char *package, const char *output);
u32 KQDictMgr_ImportDictByArray(const _KQ_CONTACT_ITEM *pItems, u32 n, const char *output, u32 dictId,
                                u32 *pCount);

/* The default caps of the build settings and no progress callback. */
void KQDictMgr_DefaultImportOptions(_KQ_DICTMGR_IMPORT_OPTIONS *pOptions);

/* Text import (category ids 0x3000003, 0x3000004): a result code, *pCount
** the phrases appended. Progress is the share of bytes read over both
** passes. */
u32 KQDictMgr_ImportDictByTxtEx(const char *source, const char *output, u32 dictId, u32 *pCount,
                                const _KQ_DICTMGR_IMPORT_OPTIONS *pOptions);
u32 KQDictMgr_ImportPyDictByTxt(const char *source, const char *output, u32 dictId, u32 *pCount);
/* The first pass over an open text file: fills the build record (and its
** two group tables, allocated here: the caller frees them with
** KQDictMgr_FreeCatBuildInfo); 1 when the file is usable. */
u32 KQDictMgr_GetCatBuildInfoByTxt(FILE *file, const char *source, _PY_DICT_BUILD_INFO *pInfo, u32 wide);
void KQDictMgr_FreeCatBuildInfo(_PY_DICT_BUILD_INFO *pInfo);
/* Whether the first 4096 bytes after the byte-order mark look like UTF-16
** text; the file is set back to its start. */
u32 KQDictMgr_Pri_IsValidTextBlock(FILE *file, u32 wide);
/* 1 when the bytes look like UTF-8. */
u32 KQIsTextUTF8(const u8 *bytes, u32 n);

/* Assist table import (0x9000001): a UTF-16 little-endian file of lines of
** one character and its lone assist letters becomes an assist block written
** to the output. A result code; *pCount the lines taken. */
u32 KQDictMgr_ImportSADictByTxtBase(const char *source, const char *output, u32 *pCount);
u32 KQDictMgr_ImportSADictByTxt(const char *source, const char *output, u32 *pCount);
/* The encoding of a file by its first bytes (at most 128 are looked at):
** 0 none, 1 UTF-8, 2 UTF-16 (more than a twentieth of the bytes are 0), 4
** a single-byte code page. */
u32 KQDictMgr_SADictTxt_GetEncoding(const u8 *bytes, u32 n);
/* The lone letters 'a'..'z' of a line (a run of two or more is no letter),
** at most max of them, in order; the number written. */
u32 KQDictMgr_SplitSADictLine(const u16 *units, u32 n, u16 *letters, u32 max);

/* The package install, one routine for the online installation and
** ImportDictByDiz: a result code; *pRecords the records processed.
** Progress is the share of records over the second pass. */
u32 KQDictMgr_ImportDictByDizEx(const char *package, const char *output, const _KQ_DICTMGR_IMPORT_OPTIONS *pOptions,
                                u32 *pRecords);

/* Contacts import (0x3000002; other ids append each item's own reading). */
u32 KQDictMgr_ImportPyDictByArray(const _KQ_CONTACT_ITEM *pItems, u32 n, const char *output, u32 dictId,
                                  u32 *pCount);
/* The product of the characters' reading counts, saturating at 0xFFFF; 0
** when a character has none. */
u16 KQDictMgr_CountPhraseTone(const _PY_ENCODE_HANDLE *pEncode, const _KQ_CONTACT_ITEM *pItem);
/* Appends the first KQ_DICTMGR_CONTACT_READINGS reading combinations of the
** item's characters from depth on, depth first, each character's encode
** ids ascending; ids holds the ids chosen before depth. The appends that
** succeeded. */
u32 KQDictMgr_AppendContact(_PY_DICT_STATE *pState, const _KQ_CONTACT_ITEM *pItem, u8 depth, u16 *ids);

/* ---- Names and UTF-8 ---- */

/* The stem of a UTF-8 path: after the last "/" or "\", up to the first "."
** or the first "-" before a "v", at most max - 1 units and a 0; wide 1
** writes UTF-16 units, 0 their low bytes. */
void KQDictMgr_GetFileName(const char *path, void *out, u32 max, u32 wide);

#define UTF8_END -1
#define UTF8_ERROR -2

struct utf8_decode_state {
  const u8 *pText;
  u32 nLength;
  u32 nByte;      /* where the next character starts */
  u32 nCharacter; /* characters decoded */
};

void utf8_decode_init(utf8_decode_state *pState, const u8 *text, u32 length);
/* The next code point, UTF8_END at the end, UTF8_ERROR for an overlong
** form, a surrogate, a value above U+10FFFF, a missing or bad continuation
** byte or a lead byte above 0xF7 (the decoder then stays at the error). */
i32 utf8_decode_next(utf8_decode_state *pState);
u32 utf8_decode_at_byte(const utf8_decode_state *pState);
u32 utf8_decode_at_character(const utf8_decode_state *pState);
/* Decodes length bytes into out (room for length units: no character
** takes more units than bytes): the units written, or 0xFFFFFFFE at the
** first malformed sequence. */
u32 utf8_to_utf16(u16 *out, const u8 *text, u32 length);

#endif
