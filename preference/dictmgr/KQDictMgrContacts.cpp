/*
** The contacts import: an array of names becomes a contacts image
** (0x3000002) in which each name is filed under every reading of its
** characters, so that it comes up whichever reading is typed.
**
** The combinations of a name multiply with its length, so each name takes
** at most KQ_DICTMGR_CONTACT_READINGS of them: the first in depth-first
** order, every character's readings ascending. The count pass and the
** append pass walk the same combinations with the same checks, so every
** reading counted has its place.
*/
#include <stdlib.h>
#include <string.h>

#include "KQDictMgr.h"
#include "KQDictMgrInt.h"
#include "KQPlatform.h"

namespace {

/* What a walk does with each combination; 1 when it took it. */
typedef u32 (*KQDictMgr_ComboFn)(void *pContext, const u16 *ids, u8 length);

struct KQDictMgr_ComboWalk {
  const _PY_ENCODE_HANDLE *pEncode;
  const _KQ_CONTACT_ITEM *pItem;
  u32 nBudget;           /* combinations still to visit */
  KQDictMgr_ComboFn pfnVisit;
  void *pContext;
  u32 nTaken;
};

struct KQDictMgr_CountContext {
  const _PY_ENCODE_HANDLE *pEncode;
  _PY_DICT_BUILD_INFO *pInfo;
};

}  // namespace

static bool KQDictMgr_Pte_TakesItem(const _KQ_CONTACT_ITEM *item) {
  return item->pText && item->nTextLength >= 1 && item->nTextLength <= PY_DICT_CLASS_MAX;
}

u16 KQDictMgr_CountPhraseTone(const _PY_ENCODE_HANDLE *pEncode, const _KQ_CONTACT_ITEM *pItem) {
  if (!pEncode || !pItem || !pItem->pText) return 0;
  u32 total = 1;
  for (u32 i = 0; i < pItem->nTextLength; i++) {
    u16 first, count;
    if (!PYEncode_GetEncodeRange(pEncode, pItem->pText[i], &first, &count) || count == 0) return 0;
    total = total * count > 0xFFFFu ? 0xFFFFu : total * count;
  }
  return (u16)total;
}

static void KQDictMgr_Pte_Walk(KQDictMgr_ComboWalk *w, u8 depth, u16 *ids) {
  const _KQ_CONTACT_ITEM *item = w->pItem;
  if (w->nBudget == 0) return;
  if (depth == item->nTextLength) {
    w->nBudget--;
    w->nTaken += w->pfnVisit(w->pContext, ids, item->nTextLength);
    return;
  }
  u16 first, count;
  if (!PYEncode_GetEncodeRange(w->pEncode, item->pText[depth], &first, &count)) return;
  for (u32 k = 0; k < count && w->nBudget > 0; k++) {
    ids[depth] = (u16)(first + k);
    KQDictMgr_Pte_Walk(w, (u8)(depth + 1), ids);
  }
}

static u32 KQDictMgr_Pte_Groups(const _PY_ENCODE_HANDLE *enc, const u16 *ids, u8 length) {
  return PYEncode_IsValidEncodeString(enc, ids, length) && PYDict_GetPinyinGroupIndex(enc, ids, length) &&
         PYDict_GetRWPinyinGroupIndex(enc, ids, length) && PYDict_GetRW2PinyinGroupIndex(enc, ids, length);
}

static u32 KQDictMgr_Pte_CountOne(void *pContext, const u16 *ids, u8 length) {
  KQDictMgr_CountContext *c = (KQDictMgr_CountContext *)pContext;
  if (!KQDictMgr_Pte_Groups(c->pEncode, ids, length)) return 0;
  KQDictMgr_Pri_CountPhrase(c->pEncode, c->pInfo, const_cast<u32 *>(c->pInfo->pGroupCounts),
                            const_cast<u32 *>(c->pInfo->pRWCounts), ids, length);
  return 1;
}

static u32 KQDictMgr_Pte_AppendOne(void *pContext, const u16 *ids, u8 length) {
  return PYDict_AppendByEncodeString((_PY_DICT_STATE *)pContext, ids, length, 0, 0, 0) == PY_DICT_OK ? 1 : 0;
}

u32 KQDictMgr_AppendContact(_PY_DICT_STATE *pState, const _KQ_CONTACT_ITEM *pItem, u8 depth, u16 *ids) {
  if (!PYDict_IsValidDict(pState) || !pItem || !ids || !KQDictMgr_Pte_TakesItem(pItem) || depth > pItem->nTextLength)
    return 0;
  KQDictMgr_ComboWalk w = {&pState->stEncode, pItem, KQ_DICTMGR_CONTACT_READINGS, KQDictMgr_Pte_AppendOne, pState, 0};
  KQDictMgr_Pte_Walk(&w, depth, ids);
  return w.nTaken;
}

/* ---- The import ---- */

/* Counts every item into the build record: its reading combinations for
** contacts, its own reading for other ids. */
static void KQDictMgr_Pte_CountItems(const _PY_ENCODE_HANDLE *enc, const _KQ_CONTACT_ITEM *items, u32 n, u32 dictId,
                                     _PY_DICT_BUILD_INFO *info) {
  KQDictMgr_CountContext context = {enc, info};
  for (u32 i = 0; i < n; i++) {
    const _KQ_CONTACT_ITEM *item = &items[i];
    if (!KQDictMgr_Pte_TakesItem(item)) continue;
    u16 ids[PY_DICT_CLASS_MAX];
    if (dictId == KQ_DICT_ID_CONTACTS) {
      KQDictMgr_ComboWalk w = {enc, item, KQ_DICTMGR_CONTACT_READINGS, KQDictMgr_Pte_CountOne, &context, 0};
      KQDictMgr_Pte_Walk(&w, 0, ids);
    } else {
      u8 length = KQDictMgr_Pri_EncodePhrase(enc, item->pText, item->nTextLength, item->pPinyin,
                                             item->pPinyin ? item->nPinyinLength : 0, ids);
      if (length) KQDictMgr_Pri_CountPhrase(enc, info, const_cast<u32 *>(info->pGroupCounts),
                                            const_cast<u32 *>(info->pRWCounts), ids, length);
    }
  }
  KQDictMgr_Pri_FinishBuildInfo(info);
}

/* Appends every item; the items that got at least one phrase. */
static u32 KQDictMgr_Pte_AppendItems(_PY_DICT_STATE *s, const _KQ_CONTACT_ITEM *items, u32 n, u32 dictId) {
  u32 count = 0;
  for (u32 i = 0; i < n; i++) {
    const _KQ_CONTACT_ITEM *item = &items[i];
    if (!KQDictMgr_Pte_TakesItem(item)) continue;
    u16 ids[PY_DICT_CLASS_MAX];
    if (dictId == KQ_DICT_ID_CONTACTS) {
      if (KQDictMgr_AppendContact(s, item, 0, ids)) count++;
    } else {
      u8 length = KQDictMgr_Pri_EncodePhrase(&s->stEncode, item->pText, item->nTextLength, item->pPinyin,
                                             item->pPinyin ? item->nPinyinLength : 0, ids);
      if (length && PYDict_AppendByEncodeString(s, ids, length, 0, 0, 0) == PY_DICT_OK) count++;
    }
  }
  return count;
}

u32 KQDictMgr_ImportPyDictByArray(const _KQ_CONTACT_ITEM *pItems, u32 n, const char *output, u32 dictId,
                                  u32 *pCount) {
  if (pCount) *pCount = 0;
  if (dictId < KQ_DICT_ID_CATEGORY || dictId > KQ_DICT_ID_CATE_IMPORT) return KQ_DICTMGR_ERR_TYPE;
  if (!pItems && n) return KQ_DICTMGR_ERR_INPUT;
  _PY_ENCODE_HANDLE enc;
  if (!PYEncode_Initialize(&enc, PYEncode_GetEncodeData())) return KQ_DICTMGR_ERR_ENCODE;

  _PY_DICT_BUILD_INFO info;
  memset(&info, 0, sizeof info);
  if (!KQDictMgr_Pri_AllocGroupTables(&info)) return KQ_DICTMGR_ERR_MEMORY;
  info.nDate = KQPlatform_GetLocalDate();
  KQDictMgr_Pri_CopyText(info.szName, KQ_DICT_CONTACTS_DICT_NAME, PY_DICT_NAME_MAX);
  KQDictMgr_Pri_CopyText(info.szAuthor, KQ_DICT_AUTHOR, PY_DICT_NAME_MAX);
  KQDictMgr_Pte_CountItems(&enc, pItems, n, dictId, &info);

  u32 code = KQ_DICTMGR_OK;
  u32 size = PYDict_GetSize(dictId, &info);
  _KQ_BLOCK image = {size > PY_DICT_HEAD_SIZE ? (u8 *)malloc(size) : nullptr, size};
  _PY_DICT_STATE s;
  memset(&s, 0, sizeof s);
  if (size <= PY_DICT_HEAD_SIZE)
    code = KQ_DICTMGR_ERR_BUILD;
  else if (!image.pAddress)
    code = KQ_DICTMGR_ERR_MEMORY;
  else if (!PYDict_Build(dictId, &info, &image) || !PYDict_Initialize(&s, &image))
    code = KQ_DICTMGR_ERR_BUILD;
  KQDictMgr_FreeCatBuildInfo(&info);

  u32 count = 0;
  if (code == KQ_DICTMGR_OK) {
    count = KQDictMgr_Pte_AppendItems(&s, pItems, n, dictId);
    if (!PYDict_TrimData(&image)) code = KQ_DICTMGR_ERR_BUILD;
  }
  if (code == KQ_DICTMGR_OK) {
    code = KQDictMgr_Pri_WriteImage(output, image.pAddress, image.nSize);
    /* This import names an output it cannot create with 3. */
    if (code == KQ_DICTMGR_ERR_OUTPUT) code = KQ_DICTMGR_ERR_INPUT;
  }
  free(image.pAddress);
  if (code != KQ_DICTMGR_OK) return code;
  if (pCount) *pCount = count;
  return KQ_DICTMGR_OK;
}
