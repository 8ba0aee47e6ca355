/*
** The dictionary manager's table, instance and block operations.
**
** The manager holds one opened dictionary at a time. DictOpen answers 1
** for every kind it serves even when the module refused the block, so the
** instance also records whether the module took it, and as which kind:
** every later operation asks that first, and a refused or mismatched
** block leaves all of them answering their "nothing done" value.
*/
#include <stdlib.h>
#include <string.h>

#include "EnDict.h"
#include "HIDict.h"
#include "KQBlockView.h"
#include "KQDictMgr.h"
#include "KQDictMgrInt.h"
#include "PPDict.h"
#include "SADict.h"
#include "UMDict.h"

// DictOpen puts one of these objects into the manager's room by a plain cast, which checks no
// size; a state that outgrows the room has to stop the build here.
static_assert(sizeof(_PY_DICT_STATE) <= KQ_DICT_STATE_SIZE, "a Pinyin state fits the room");
static_assert(sizeof(_PP_DICT) <= KQ_DICT_STATE_SIZE, "a personal phrase object fits the room");
static_assert(sizeof(_UM_DICT) <= KQ_DICT_STATE_SIZE, "a URL and e-mail object fits the room");

const u16 KQ_DICT_LOCAL_DICT_NAME[] = {0x2014, 0x0020, 0x2014, 0};
const u16 KQ_DICT_CONTACTS_DICT_NAME[] = {0x8054, 0x7CFB, 0x4EBA, 0x8BCD, 0x5E93, 0};

/* ---- Kinds ---- */

static bool KQDictMgr_Pte_IsPinyinId(u32 id) {
  return id == KQ_DICT_ID_PY_USER || id == KQ_DICT_ID_CATEGORY || id == KQ_DICT_ID_CONTACTS;
}

static bool KQDictMgr_Pte_IsUrlId(u32 id) { return id == KQ_DICT_ID_URL || id == KQ_DICT_ID_EMAIL; }

/* The opened Pinyin state when the manager holds one for an id of the
** given set, else null. An image opens as the id's kind only when its own
** header names that kind: a user image opened as a category cannot be
** appended to, and a category image (of any category id) opened as the
** user dictionary cannot be edited. */
static _PY_DICT_STATE *KQDictMgr_Pte_Pinyin(_KQ_DICTMGR *m) {
  // The id is asked as well as nOpened because the same room may hold a personal phrase or URL
  // object, and the cast would not notice.
  if (!m || !m->nOpened || !KQDictMgr_Pte_IsPinyinId(m->nDictId)) return nullptr;
  return (_PY_DICT_STATE *)m->pObject;
}

static _PY_DICT_STATE *KQDictMgr_Pte_Category(_KQ_DICTMGR *m) {
  _PY_DICT_STATE *s = KQDictMgr_Pte_Pinyin(m);
  // Contacts are left out here, although their header passes the same test as a category's when
  // they are opened.
  return s && m->nDictId == KQ_DICT_ID_CATEGORY ? s : nullptr;
}

static bool KQDictMgr_Pte_HeaderFits(u32 dictId, u32 headerId) {
  if (dictId == KQ_DICT_ID_PY_USER) return headerId == KQ_DICT_ID_PY_USER;
  // For a category or contacts only the top byte counts, so headers that differ in their low 24
  // bits are accepted alike.
  return (headerId >> 24) == (KQ_DICT_ID_CATEGORY >> 24);
}

/* ---- Lifecycle ---- */

u32 KQDictMgr_GetInstanceSize(void) { return (u32)sizeof(_KQ_DICTMGR); }

_KQ_DICTMGR *KQDictMgr_Initialize(void *pMemory, u32 size) {
  // The instance lives in the caller's memory, which must be 8-byte aligned: an address ending in
  // 4 is refused even when the size is enough.
  if (!pMemory || size < sizeof(_KQ_DICTMGR) || ((uintptr_t)pMemory & 7u) != 0) return nullptr;
  _KQ_DICTMGR *m = (_KQ_DICTMGR *)pMemory;
  memset(m, 0, sizeof *m);
  // The pointer leads into the instance itself, so an instance must not be moved by copying its
  // bytes: the copy would still point at the old room.
  m->pObject = m->aRoom;
  return m;
}

void KQDictMgr_Terminate(_KQ_DICTMGR *) {}

/* ---- Blocks ---- */

u32 KQDictMgr_IsValidBlock(const _KQ_BLOCK *pBlock, u32 dictId) {
  if (!pBlock || !pBlock->pAddress) return 0;
  switch (dictId) {
    case KQ_DICT_ID_PY_BASE:
    case KQ_DICT_ID_PY_BIGRAM:
    case KQ_DICT_ID_PY_CORE:
    case KQ_DICT_ID_PY_CHAIZI:
    case KQ_DICT_ID_PY_USER:
    // The ids above share one check, so a pass does not tell a user image from a category image;
    // DictOpen compares the header for that.
    case KQ_DICT_ID_CONTACTS: return PYDict_IsValidBlock(pBlock);
    case KQ_DICT_ID_CATEGORY: {
      _PY_DICT_STATE s;
      memset(&s, 0, sizeof s);
      // The state is a scratch one, opened to locate the string id block. The version word at byte
      // 36 is read only after the module has accepted the block.
      if (!PYDict_Initialize(&s, pBlock)) return 0;
      u32 version;
      memcpy(&version, pBlock->pAddress + 36, 4);
      // A category needs more than a sound image: its string id must be present and not empty, and
      // its version must be 1.
      const u8 *id = s.apBlock[PY_BLOCK_STRING_ID];
      return id && id[0] != 0 && version == 1 ? 1 : 0;
    }
    case KQ_DICT_ID_PERSONAL:
    case KQ_DICT_ID_FIXTOP: return PPDict_IsValid(pBlock);
    case KQ_DICT_ID_URL:
    case KQ_DICT_ID_EMAIL: return UMDict_IsValidBlock(pBlock);
    /* Each English block through its own checks: a block passed as valid is
    ** one a caller may take the size of and read. */
    case KQ_DICT_ID_EN_SYSTEM: return EnDict_CheckSystem(pBlock) == KQ_BLOCK_OK ? 1 : 0;
    case KQ_DICT_ID_EN_BIGRAM: return EnDict_CheckBigram(pBlock) == KQ_BLOCK_OK ? 1 : 0;
    case KQ_DICT_ID_EN_USER: return EnDict_CheckUser(pBlock) == KQ_BLOCK_OK ? 1 : 0;
    case KQ_DICT_ID_HANINFO: return HIDict_IsValidBlock(pBlock);
    case KQ_DICT_ID_SP_ASSIST: return SADict_IsValidBlock(pBlock);
    default: return 0;
  }
}

u32 KQDictMgr_GetBlockSize(const _KQ_BLOCK *pBlock, u32 dictId) {
  // 0 therefore has two meanings for the caller: the block is not valid, or its kind has no size
  // to tell.
  if (!KQDictMgr_IsValidBlock(pBlock, dictId)) return 0;
  /* The English system and pair blocks carry no size word. */
  if (dictId == KQ_DICT_ID_EN_SYSTEM || dictId == KQ_DICT_ID_EN_BIGRAM) return 0;
  u32 total;
  // The total is the four bytes at offset 4, copied out so that the block's address need not be
  // aligned for a u32.
  memcpy(&total, pBlock->pAddress + 4, 4);
  return total;
}

u32 KQDictMgr_IsUsableUserBlock(const _KQ_BLOCK *pBlock, u32 dictId) {
  if (!KQDictMgr_IsValidBlock(pBlock, dictId)) return 0;
  // The other kinds have no deeper check, so for them usable means the same as valid.
  if (dictId != KQ_DICT_ID_PY_USER) return 1;
  /* The deep check walks every list and cuts a loop it finds; the walk
  ** runs on a copy, because checking must not change the caller's block. */
  u32 size;
  memcpy(&size, pBlock->pAddress + 4, 4);
  // A stated size must equal the header's exactly: nSize 4096 over a header that says 4000 is
  // refused. The header's figure then sets how much is copied.
  if (pBlock->nSize != KQ_BLOCK_SIZE_UNKNOWN && pBlock->nSize != size) return 0;
  // malloc(0) may answer null, which the next line would take for a lack of memory.
  u8 *copy = (u8 *)malloc(size ? size : 1);
  if (!copy) return 0;
  memcpy(copy, pBlock->pAddress, size);
  _KQ_BLOCK block = {copy, size};
  _PY_DICT_STATE s;
  memset(&s, 0, sizeof s);
  // The deep check needs the state the first call fills, so the order matters. The result is kept
  // before the free because the state points into the copy.
  u32 ok = PYDict_Initialize(&s, &block) && PYDict_IsUsableUsrDict(&s) ? 1 : 0;
  free(copy);
  return ok;
}

u32 KQDictMgr_GetDictSize(u32 dictId, const _PY_DICT_BUILD_INFO *pInfo) {
  if (!pInfo || !KQDictMgr_Pte_IsPinyinId(dictId)) return 0;
  return PYDict_GetSize(dictId, pInfo);
}

u32 KQDictMgr_Build(const _KQ_BLOCK *pBlock, u32 dictId, const _PY_DICT_BUILD_INFO *pInfo) {
  if (!pBlock || !pBlock->pAddress) return 0;
  if (KQDictMgr_Pte_IsPinyinId(dictId)) {
    // The block must hold at least what PYDict_GetSize asks for this pInfo, so callers size it
    // with GetDictSize first. The English user dictionary below takes no pInfo.
    if (!pInfo || pBlock->nSize < PYDict_GetSize(dictId, pInfo)) return 0;
    return PYDict_Build(dictId, pInfo, pBlock);
  }
  if (dictId == KQ_DICT_ID_EN_USER) return EnDict_User_BuildDict(pBlock);
  return 0;
}

u32 KQDictMgr_PyUserBuild(const _KQ_BLOCK *pBlock, const _KQ_DICT_USER_INFO *pInfo, const _KQ_BLOCK *pSource,
                          u32 rebuild) {
  if (!pBlock) return 0;
  return PYDict_UserBuild(pBlock, pInfo, pSource, rebuild);
}

u32 KQDictMgr_DictClear(const _KQ_BLOCK *pBlock, u32 dictId) {
  if (!pBlock || !KQDictMgr_Pte_IsUrlId(dictId)) return 0;
  // No manager is involved: the object lives on the stack for this one call and works directly on
  // the caller's block.
  _UM_DICT dict;
  if (!UMDict_Initialize(&dict, pBlock, 0)) return 0;
  return UMDict_ClearUserItems(&dict);
}

/* ---- The opened dictionary ---- */

u32 KQDictMgr_DictOpen(_KQ_DICTMGR *pMgr, u32 dictId, const _KQ_BLOCK *pBlock) {
  if (!pMgr || !pBlock) return 0;
  // The previous dictionary is let go before the new one is tried, so a failed open leaves nothing
  // opened. The id is recorded even then, and AppendPhrase and InsertPhrase look at it first.
  pMgr->nDictId = dictId;
  pMgr->nOpened = 0;
  pMgr->pObject = pMgr->aRoom;
  memset(pMgr->aRoom, 0, sizeof pMgr->aRoom);
  if (KQDictMgr_Pte_IsPinyinId(dictId)) {
    _PY_DICT_STATE *s = (_PY_DICT_STATE *)pMgr->pObject;
    // The header's id is read only once the module has taken the block; an image of the wrong kind
    // stays in the room but counts as not opened.
    pMgr->nOpened = PYDict_Initialize(s, pBlock) && KQDictMgr_Pte_HeaderFits(dictId, PYDict_GetHeaderDictId(s)) ? 1 : 0;
  } else if (dictId == KQ_DICT_ID_PERSONAL) {
    pMgr->nOpened = PPDict_Initialize((_PP_DICT *)pMgr->pObject, pBlock) ? 1 : 0;
  } else if (KQDictMgr_Pte_IsUrlId(dictId)) {
    pMgr->nOpened = UMDict_Initialize((_UM_DICT *)pMgr->pObject, pBlock, 0) ? 1 : 0;
  } else {
    // A kind the manager cannot hold open, such as the English user dictionary, though Build and
    // IsValidBlock serve it.
    return 0;
  }
  return 1;
}

u32 KQDictMgr_DictTrim(_KQ_DICTMGR *pMgr, _KQ_BLOCK *pBlock) {
  _PY_DICT_STATE *s = KQDictMgr_Pte_Pinyin(pMgr);
  /* Only the opened block: trimming moves its blocks, and the state is
  ** opened again on the result. */
  if (!s || !pBlock || pBlock->pAddress != s->pHead) return 0;
  u32 total = PYDict_TrimData(pBlock);
  // With 0 the old state is kept as it was. Otherwise it is rebuilt, and should that fail the new
  // size is still returned while the manager no longer counts as opened.
  if (total) {
    memset(s, 0, sizeof *s);
    pMgr->nOpened = PYDict_Initialize(s, pBlock) ? 1 : 0;
  }
  return total;
}

u32 KQDictMgr_SetValue(_KQ_DICTMGR *pMgr, u32 item, const void *pValue) {
  _PY_DICT_STATE *s = KQDictMgr_Pte_Category(pMgr);
  if (!s || !pValue) return 0;
  return KQDictMgr_Pri_SetCategoryValue(s, item, pValue);
}

u32 KQDictMgr_AppendPhrase(_KQ_DICTMGR *pMgr, const _KQ_DICTMGR_PHRASE *pPhrase) {
  if (!pMgr || !pPhrase) return 0;
  // A dictionary of another kind answers 1 with nothing written: with the user dictionary opened,
  // the phrase is ignored. 0 is left for null arguments, a refused block or a failed append.
  if (pMgr->nDictId != KQ_DICT_ID_CATEGORY && pMgr->nDictId != KQ_DICT_ID_CONTACTS) return 1;
  _PY_DICT_STATE *s = KQDictMgr_Pte_Pinyin(pMgr);
  if (!s || !pPhrase->pText || !pPhrase->pPinyin) return 0;
  return PYDict_Append(s, pPhrase->pText, pPhrase->nTextLength, pPhrase->pPinyin, pPhrase->nPinyinLength,
                       pPhrase->nFrequency, 0, 0) == PY_DICT_OK
             ? 1
             : 0;
}

u32 KQDictMgr_InsertPhrase(_KQ_DICTMGR *pMgr, const _KQ_DICTMGR_PHRASE *pPhrase) {
  if (!pMgr || !pPhrase) return 0;
  // The mirror of AppendPhrase: only the user dictionary takes an insert, and a category or
  // contacts answers 1 unchanged.
  if (pMgr->nDictId != KQ_DICT_ID_PY_USER) return 1;
  _PY_DICT_STATE *s = KQDictMgr_Pte_Pinyin(pMgr);
  if (!s || !pPhrase->pText || !pPhrase->pPinyin) return 0;
  return PYDict_Insert(s, 1, pPhrase->pText, pPhrase->nTextLength, pPhrase->pPinyin, pPhrase->nPinyinLength, 0, 0) ==
                 PY_DICT_OK
             ? 1
             : 0;
}

u32 KQDictMgr_DeletePhrase(_KQ_DICTMGR *pMgr, const _KQ_DICTMGR_PHRASE *pPhrase) {
  _PY_DICT_STATE *s = KQDictMgr_Pte_Pinyin(pMgr);
  // Unlike the two above, a wrong kind answers 0 here, so 1 does mean that the module deleted the
  // phrase.
  if (!s || pMgr->nDictId != KQ_DICT_ID_PY_USER || !pPhrase || !pPhrase->pText || !pPhrase->pPinyin) return 0;
  return PYDict_Delete(s, pPhrase->pText, pPhrase->nTextLength, pPhrase->pPinyin, pPhrase->nPinyinLength) ==
                 PY_DICT_OK
             ? 1
             : 0;
}

u32 KQDictMgr_GetPhraseCount(_KQ_DICTMGR *pMgr) {
  _PY_DICT_STATE *s = KQDictMgr_Pte_Pinyin(pMgr);
  // 0 stands both for an opened dictionary without phrases and for no Pinyin dictionary opened.
  return s ? PYDict_GetPhraseTotal(s) : 0;
}

u32 KQDictMgr_GetPhrase(_KQ_DICTMGR *pMgr, u32 order, u32 start, _KQ_DICTMGR_PHRASE *pOut, u32 n) {
  if (!KQDictMgr_Pte_Pinyin(pMgr)) return 0;
  return KQDictMgr_PYGetPhrase(pMgr, order, start, pOut, n);
}

u32 KQDictMgr_GetPyCatDictInfo(_KQ_DICTMGR *pMgr, _KQ_CAT_DICT_INFO *pInfo) {
  _PY_DICT_STATE *s = KQDictMgr_Pte_Category(pMgr);
  if (!s || !pInfo) return 0;
  u8 *const *b = s->apBlock;
  // All four blocks are required before the first field is written, so a failed call leaves pInfo
  // as the caller had it.
  if (!b[PY_BLOCK_SUBTITLE] || !b[PY_BLOCK_STRING_ID] || !b[PY_BLOCK_BUILDER_VALUE] || !b[PY_BLOCK_DESCRIPTION])
    return 0;
  const u8 *head = s->pHead;
  // The texts are pointers into the opened block, not copies: they last only as long as the block
  // does and must be read before it is trimmed or freed.
  pInfo->pStringId = (const char *)b[PY_BLOCK_STRING_ID];
  pInfo->pName = (const u16 *)(const void *)(head + 40);
  pInfo->pSubtitle = (const u16 *)(const void *)b[PY_BLOCK_SUBTITLE];
  pInfo->pAuthor = (const u16 *)(const void *)(head + 104);
  pInfo->pDescription = (const u16 *)(const void *)b[PY_BLOCK_DESCRIPTION];
  pInfo->nDictId = PYDict_GetHeaderDictId(s);
  pInfo->nPhrases = PYDict_GetPhraseTotal(s);
  // The two numbers are copied out byte by byte, so they outlive the block and their place in it
  // need not be aligned.
  memcpy(&pInfo->nBuilderValue, b[PY_BLOCK_BUILDER_VALUE], 4);
  memcpy(&pInfo->nDate, head + 180, 4);
  return 1;
}

/* ---- Slots that do nothing ---- */

u32 KQDictMgr_ExportDictToTxt(_KQ_DICTMGR *, const char *) { return 0; }
u32 KQDictMgr_BackupDictToUdc(const _KQ_BLOCK *, const char *) { return 0; }
u32 KQDictMgr_GetDictTotalByUdc(const char *) { return 0; }
u32 KQDictMgr_RestoreDictByUdc(_KQ_BLOCK *, const char *) { return 0; }
u32 KQDictMgr_RestorePyUserDictByUdc(_KQ_BLOCK *, const char *) { return 0; }

/* ---- Copy helpers ---- */

void KQDictMgr_WcharCpy(u16 *dst, const u16 *src, u32 n, u32) {
  // n counts 16-bit units, so 5 moves 10 bytes. The ranges may overlap, no terminator is added,
  // and the last parameter is ignored.
  if (dst && src && n) memmove(dst, src, (size_t)n * 2);
}

u32 KQDictMgr_CharCpy(char *dst, const char *src, u32 max) {
  if (!dst || !src) return 0;
  u32 n = 0;
  while (n < max && src[n] != 0) {
    dst[n] = src[n];
    n++;
  }
  // The terminator is written only when there is room: with max 4, "abc" gives 3 and a zero after
  // it, while "abcd" gives 4 and no zero.
  if (n < max) dst[n] = 0;
  return n;
}

/* ---- The table ---- */

u32 KQDictMgr_GetInterface(_KQ_DICTMGR_INTERFACE *p) {
  if (!p) return 0;
  // Cleared first, so a slot that the list below does not set is null rather than whatever the
  // caller's memory held.
  memset(p, 0, sizeof *p);
  p->pfnGetInstanceSize = KQDictMgr_GetInstanceSize;
  p->pfnGetBlockSize = KQDictMgr_GetBlockSize;
  p->pfnIsValidBlock = KQDictMgr_IsValidBlock;
  p->pfnIsUsableUserBlock = KQDictMgr_IsUsableUserBlock;
  p->pfnGetDictSize = KQDictMgr_GetDictSize;
  p->pfnBuild = KQDictMgr_Build;
  p->pfnPyUserBuild = KQDictMgr_PyUserBuild;
  p->pfnDictClear = KQDictMgr_DictClear;
  p->pfnInitialize = KQDictMgr_Initialize;
  p->pfnTerminate = KQDictMgr_Terminate;
  p->pfnDictOpen = KQDictMgr_DictOpen;
  p->pfnDictTrim = KQDictMgr_DictTrim;
  p->pfnSetValue = KQDictMgr_SetValue;
  p->pfnAppendPhrase = KQDictMgr_AppendPhrase;
  p->pfnInsertPhrase = KQDictMgr_InsertPhrase;
  p->pfnDeletePhrase = KQDictMgr_DeletePhrase;
  p->pfnGetPhraseCount = KQDictMgr_GetPhraseCount;
  p->pfnGetPhrase = KQDictMgr_GetPhrase;
  p->pfnGetPyCatDictInfo = KQDictMgr_GetPyCatDictInfo;
  p->pfnExportDictToTxt = KQDictMgr_ExportDictToTxt;
  p->pfnImportDictByTxt = KQDictMgr_ImportDictByTxt;
  p->pfnImportDictByDiz = KQDictMgr_ImportDictByDiz;
  p->pfnImportDictByArray = KQDictMgr_ImportDictByArray;
  // This slot and the two after it lead to functions that just answer 0; a caller can use them
  // without testing for null.
  p->pfnBackupDictToUdc = KQDictMgr_BackupDictToUdc;
  p->pfnGetDictTotalByUdc = KQDictMgr_GetDictTotalByUdc;
  p->pfnRestoreDictByUdc = KQDictMgr_RestoreDictByUdc;
  return 1;
}
