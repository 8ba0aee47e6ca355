/*
** Pinyin dictionary building and trimming: laying out an empty image of a
** kind, (re)building and seeding the user dictionary, appending phrases and
** bigram pairs, trimming an image to what it holds, and the deep check of a
** user dictionary.
**
** Every operation that writes checks its room first and leaves the image
** unchanged when it refuses. A block of unknown size (0xFFFFFFFF) is never
** written: only the caller knows how large its memory really is.
*/
#include <stdlib.h>

#include "KQSort.h"
#include "KQText.h"
#include "PYDict.h"
#include "PYDictInt.h"
#include "PYEncode.h"

/* ---- Sizes ---- */

static bool PYDict_Pte_DimsFromInfo(const _PY_DICT_BUILD_INFO *info, _PY_DICT_DIMS *d) {
  memset(d, 0, sizeof *d);
  if (info->nClassCount < 1 || info->nClassCount > PY_DICT_CLASS_MAX) return false;
  d->nClasses = info->nClassCount;
  for (u32 c = 0; c < info->nClassCount; c++) {
    d->nCapacity += info->anCapacity[c];
    d->nTextUnits += (u64)info->anCapacity[c] * (c + 1);
  }
  d->nPairs = info->nPairCapacity;
  d->nNotes = info->nNoteCount;
  d->nNoteBytes = info->nNoteBytes;
  return d->nCapacity <= 0xFFFFFFu;
}

static bool PYDict_Pte_WithCounts(const _PY_DICT_BUILD_INFO *info) { return info->pGroupCounts && info->pRWCounts; }

/* Body bytes for a kind's blocks, without block 36 (user: sized from the
** block), or 0 when the kind or record cannot be laid out. */
static u64 PYDict_Pte_BodySize(u32 dictId, const _PY_DICT_BUILD_INFO *info, const _PY_DICT_DIMS *d) {
  _PY_DICT_KIND_DATA kind;
  u32 version;
  if (!PYDict_GetLatestPyVersionData(dictId, &kind, &version)) return 0;
  u64 total = 0;
  for (u32 i = 0; i < kind.nBlockCount; i++) {
    total += PY_DICT_SECTION_SIZE;
    if (kind.pBlockIds[i] != PY_BLOCK_DELETED_TEXT) total += PYDict_Pte_BlockSize(kind.pBlockIds[i], d);
  }
  if (PYDict_Pte_WithCounts(info)) total += 2 * PY_DICT_SECTION_SIZE + PY_GROUP_TABLE_BYTES + PY_BUILD_RW_BYTES;
  return total;
}

u32 PYDict_GetBodySize(u32 dictId, const _PY_DICT_BUILD_INFO *pInfo) {
  _PY_DICT_DIMS d;
  if (!pInfo || PYDict_Pte_KindOf(dictId) == PY_KIND_NONE) return 0;
  if (dictId == KQ_DICT_ID_PY_USER && pInfo->nClassCount != PY_DICT_USER_CLASSES) return 0;
  if (!PYDict_Pte_DimsFromInfo(pInfo, &d)) return 0;
  u64 body = PYDict_Pte_BodySize(dictId, pInfo, &d);
  return body + PY_DICT_HEAD_SIZE > 0xFFFFFFFFu ? 0 : (u32)body;
}

u32 PYDict_GetSize(u32 dictId, const _PY_DICT_BUILD_INFO *pInfo) {
  if (!pInfo) return 0;
  return PY_DICT_HEAD_SIZE + PYDict_GetBodySize(dictId, pInfo);
}

/* ---- User capacities ---- */

/* Bytes of the user kind that do not grow with the phrase capacity. */
static const u32 s_nUserFixed = 16 * 32 + PY_GROUP_TABLE_BYTES + 4 * 6 + 4 * PY_DICT_RW_GROUPS * 32 + 12 * 32 +
                                PY_CONTEXT_BYTES + sizeof(_PY_DICT_INSERT_RECORD);

static u64 PYDict_Pte_DeletedBytes(const u32 del[PY_DICT_USER_CLASSES]) {
  u64 units = 0;
  for (u32 c = 0; c < PY_DICT_USER_CLASSES; c++) units += (u64)del[c] * (c + 1);
  return PYDict_Pte_Align4(2 * units);
}

/* The whole image a user record needs: header, sections, blocks, block 36. */
static u64 PYDict_Pte_UserImageSize(const _PY_DICT_BUILD_INFO *info, const u32 del[PY_DICT_USER_CLASSES]) {
  _PY_DICT_DIMS d;
  if (!PYDict_Pte_DimsFromInfo(info, &d)) return ~(u64)0;
  return PY_DICT_HEAD_SIZE + PYDict_Pte_BodySize(KQ_DICT_ID_PY_USER, info, &d) + PYDict_Pte_DeletedBytes(del);
}

u32 PYDict_GetUserDictBuildInfo(u32 blockSize, const _PY_DICT_KIND_DATA *pKind, _PY_DICT_BUILD_INFO *pOut,
                                u32 deletedCapacity[PY_DICT_USER_CLASSES]) {
  if (!pOut || !deletedCapacity) return 0;
  const u16 *ratio = pKind && pKind->pRatio ? pKind->pRatio : G_PHRASE_RATIO;
  _PY_DICT_BUILD_INFO unit;
  memset(&unit, 0, sizeof unit);
  unit.nClassCount = PY_DICT_USER_CLASSES;
  for (u32 c = 0; c < PY_DICT_USER_CLASSES; c++) unit.anCapacity[c] = ratio[c];
  u64 perThousand = PYDict_GetBodySize(KQ_DICT_ID_PY_USER, &unit) - s_nUserFixed;

  u32 slice = blockSize / 4195;
  for (u32 c = 0; c < PY_DICT_USER_CLASSES; c++) {
    u32 v = (u32)((u64)ratio[c] * slice / 1000);
    deletedCapacity[c] = v ? v : 1;
  }
  u64 deleted = PYDict_Pte_DeletedBytes(deletedCapacity);
  u64 m = blockSize > s_nUserFixed + deleted ? (blockSize - s_nUserFixed - deleted) / perThousand : 0;

  pOut->nClassCount = PY_DICT_USER_CLASSES;
  memset(pOut->anCapacity, 0, sizeof pOut->anCapacity);
  pOut->nPairCapacity = pOut->nNoteCount = pOut->nNoteBytes = 0;
  pOut->pGroupCounts = pOut->pRWCounts = nullptr; /* the user kind has no count tables */
  /* The estimate counts the section table once per thousand phrases; near
  ** the smallest sizes the real layout may not fit, so check it. */
  for (;; m--) {
    for (u32 c = 0; c < PY_DICT_USER_CLASSES; c++) pOut->anCapacity[c] = (u32)(ratio[c] * m);
    if (m == 0 || PYDict_Pte_UserImageSize(pOut, deletedCapacity) <= blockSize) break;
  }
  return 1;
}

/* ---- Laying out ---- */

static void PYDict_Pte_RunningSums(u32 *starts, const u32 *counts, u32 groups) {
  u32 sum = 0;
  for (u32 g = 0; g < groups; g++) {
    starts[g] = sum;
    sum += counts[g];
  }
}

u32 PYDict_Build(u32 dictId, const _PY_DICT_BUILD_INFO *pInfo, const _KQ_BLOCK *pBlock) {
  /* Check the arguments and find the kind's layout. */
  if (!pInfo || !pBlock || !pBlock->pAddress || pBlock->nSize == KQ_BLOCK_SIZE_UNKNOWN) return 0;
  _PY_DICT_KIND_DATA kind;
  u32 version;
  if (!PYDict_GetLatestPyVersionData(dictId, &kind, &version)) return 0;

  /* The user kind's capacities come from the block, and the room
  ** check uses them. */
  _PY_DICT_BUILD_INFO info = *pInfo;
  u32 deleted[PY_DICT_USER_CLASSES] = {};
  u64 need;
  if (dictId == KQ_DICT_ID_PY_USER) {
    PYDict_GetUserDictBuildInfo(pBlock->nSize, &kind, &info, deleted);
    info.pGroupCounts = nullptr;
    info.pRWCounts = nullptr;
    if (info.anCapacity[PY_DICT_USER_CLASSES - 1] == 0) return 0; /* not one phrase per class */
    need = PYDict_Pte_UserImageSize(&info, deleted);
  } else {
    need = PYDict_GetSize(dictId, &info);
    if (need == PY_DICT_HEAD_SIZE) return 0;
  }
  if (need > pBlock->nSize) return 0;

  _PY_DICT_DIMS d;
  PYDict_Pte_DimsFromInfo(&info, &d);
  for (u32 c = 0; c < PY_DICT_USER_CLASSES && dictId == KQ_DICT_ID_PY_USER; c++)
    d.nDeletedUnits += (u64)deleted[c] * (c + 1);

  u8 *image = pBlock->pAddress;
  memset(image, 0, pBlock->nSize);

  /* Write the header and the sections. */
  bool counts = PYDict_Pte_WithCounts(&info);
  u32 sections = kind.nBlockCount + (counts ? 2 : 0);
  u32 body = PY_DICT_HEAD_SIZE + PY_DICT_SECTION_SIZE * sections;
  PYDict_Pte_SetU32(image, PY_HEAD_MAGIC, PY_DICT_MAGIC);
  PYDict_Pte_SetU32(image, PY_HEAD_TOTAL, pBlock->nSize);
  PYDict_Pte_SetU32(image, PY_HEAD_SECTIONS, sections);
  PYDict_Pte_SetU32(image, PY_HEAD_TABLE, PY_DICT_HEAD_SIZE);
  PYDict_Pte_SetU32(image, PY_HEAD_BODY, body);
  PYDict_Pte_SetU32(image, PY_HEAD_DICT_ID, dictId);
  PYDict_Pte_SetU32(image, PY_HEAD_VERSION, PY_DICT_VERSION);
  memcpy(image + PY_HEAD_NAME, info.szName, sizeof info.szName);
  memcpy(image + PY_HEAD_AUTHOR, info.szAuthor, sizeof info.szAuthor);
  PYDict_Pte_SetU32(image, PY_HEAD_CAPACITY, (u32)d.nCapacity);
  PYDict_Pte_SetU32(image, PY_HEAD_CLASSES, info.nClassCount);
  PYDict_Pte_SetU32(image, PY_HEAD_DATE, info.nDate);

  /* Blocks in list order, then the build-time count blocks. */
  u32 offset = 0;
  for (u32 i = 0; i < sections; i++) {
    u32 id = i < kind.nBlockCount ? kind.pBlockIds[i] : (i == kind.nBlockCount ? 47u : 48u);
    u32 size = (u32)PYDict_Pte_BlockSize(id, &d);
    u32 at = PY_DICT_HEAD_SIZE + PY_DICT_SECTION_SIZE * i;
    PYDict_Pte_SetU32(image, at, id);
    PYDict_Pte_SetU32(image, at + 4, offset);
    PYDict_Pte_SetU32(image, at + 8, size);
    u8 *block = image + body + offset;
    u32 *words = (u32 *)(void *)block;
    switch (id) {
      case PY_BLOCK_CLASS: {
        u32 dataOffset = 0, first = 0;
        for (u32 c = 0; c < info.nClassCount; c++) {
          words[4 * c + 1] = info.anCapacity[c];
          words[4 * c + 2] = dataOffset;
          words[4 * c + 3] = first;
          dataOffset += info.anCapacity[c] * (c + 1);
          first += info.anCapacity[c];
        }
        break;
      }
      case PY_BLOCK_GROUP_START:
        if (counts) PYDict_Pte_RunningSums(words, info.pGroupCounts, PY_DICT_PINYIN_GROUPS);
        break;
      case PY_BLOCK_RW2_START:
        if (counts) PYDict_Pte_RunningSums(words, info.pRWCounts, PY_DICT_RW2_GROUPS);
        break;
      case PY_BLOCK_PAIR_CAPACITY: words[0] = info.nPairCapacity; break;
      case PY_BLOCK_USER_GROUP_HEAD:
      case PY_BLOCK_USER_RW_HEAD: memset(block, 0xFF, size); break;
      case PY_BLOCK_DELETED_CLASS: {
        u32 units = 0;
        for (u32 c = 0; c < info.nClassCount; c++) {
          words[3 * c] = units;
          words[3 * c + 1] = deleted[c];
          units += deleted[c] * (c + 1);
        }
        break;
      }
      /* A fresh user image scales learned values against these. */
      case PY_BLOCK_MAX_WEIGHT: words[0] = 100; break;
      case PY_BLOCK_MAX_COUNT: words[0] = 1; break;
      case PY_BLOCK_LAST_INSERT: words[0] = PY_PHRASE_ID_NONE; break;
      default: break;
    }
    offset += size;
  }
  return 1;
}

/* ---- User dictionary ---- */

u32 PYDict_ClearUserData(_PY_DICT_STATE *s) {
  if (!PYDict_IsValidDict(s) || !s->apBlock[PY_BLOCK_USER_GROUP_NODE]) return 0;
  u32 classes = PYDict_GetClassCount(s), capacity = PYDict_Pte_Head(s, PY_HEAD_CAPACITY);
  _PY_DICT_CLASS *cls = PYDict_Pte_Classes(s);
  u16 *text = PYDict_Pte_Units(s, PY_BLOCK_TEXT);
  for (u32 c = 0; c < classes; c++) {
    memset(text + cls[c].nDataOffset, 0, (size_t)cls[c].nCapacity * (c + 1) * 2);
    cls[c].nUsed = 0;
  }
  memset(s->apBlock[PY_BLOCK_USER_GROUP_HEAD], 0xFF, PY_GROUP_TABLE_BYTES);
  memset(s->apBlock[PY_BLOCK_USER_RW_HEAD], 0xFF, 4u * PY_DICT_RW_GROUPS * classes);
  memset(s->apBlock[PY_BLOCK_USER_GROUP_NODE], 0, 8u * (size_t)capacity);
  memset(s->apBlock[PY_BLOCK_USER_RW_NODE], 0, 8u * (size_t)capacity);
  *PYDict_Pte_Words(s, PY_BLOCK_CONTEXT_COUNT) = 0;
  PYDict_Pte_SetHead(s, PY_HEAD_USED, 0);
  /* A record of an insertion that no longer exists, and maxima of phrases
  ** that are gone, would mislead rollback and the weight scale. */
  memset(s->apBlock[PY_BLOCK_LAST_INSERT], 0, sizeof(_PY_DICT_INSERT_RECORD));
  *PYDict_Pte_Words(s, PY_BLOCK_LAST_INSERT) = PY_PHRASE_ID_NONE;
  *PYDict_Pte_Words(s, PY_BLOCK_MAX_WEIGHT) = 100;
  *PYDict_Pte_Words(s, PY_BLOCK_MAX_COUNT) = 1;
  return 1;
}

/* Inserts the most frequent one- and two-character core phrases. */
static void PYDict_Pte_Seed(_PY_DICT_STATE *user, _PY_DICT_STATE *core, u32 seedCount) {
  u32 n = PYDict_GetPhraseTotal(core);
  if (seedCount < n) n = seedCount;
  *PYDict_Pte_Words(user, PY_BLOCK_MAX_COUNT) = 1;
  *PYDict_Pte_Words(user, PY_BLOCK_MAX_WEIGHT) = 100;
  if (!core->apBlock[PY_BLOCK_GROUP_START] || !core->apBlock[PY_BLOCK_FREQUENCY]) return;

  const u32 *start = PYDict_Pte_Words(core, PY_BLOCK_GROUP_START);
  const u32 *ids = PYDict_Pte_Words(core, PY_BLOCK_GROUP_IDS);
  const u32 *freq = PYDict_Pte_Words(core, PY_BLOCK_FREQUENCY);
  u32 cursor[PY_DICT_SEED_GROUPS], end[PY_DICT_SEED_GROUPS];
  for (u32 g = 0; g < PY_DICT_SEED_GROUPS; g++) {
    cursor[g] = start[g];
    end[g] = start[g + 1];
  }
  for (u32 i = 0; i < n;) {
    u32 best = PY_DICT_SEED_GROUPS, bestFreq = 0;
    for (u32 g = 0; g < PY_DICT_SEED_GROUPS; g++) {
      if (cursor[g] >= end[g]) continue;
      u32 f = freq[PYDict_GetPhrasePos(core, ids[cursor[g]])];
      if (f > bestFreq) {
        best = g;
        bestFreq = f;
      }
    }
    if (best == PY_DICT_SEED_GROUPS) break;
    u32 id = ids[cursor[best]++];
    const u16 *data = PYDict_GetPhraseData(core, id);
    if (PYDict_InsertByEncodeString(user, 0, data, (u8)PY_PHRASE_LEN(id), (n - i) * 100, 1) == PY_DICT_OK) i++;
  }
}

u32 PYDict_UserBuild(const _KQ_BLOCK *pBlock, const _KQ_DICT_USER_INFO *pInfo, const _KQ_BLOCK *pCore,
                     u32 rebuild) {
  /* The caller's real size bounds every write. */
  if (!pBlock || !pBlock->pAddress || !pInfo || pBlock->nSize == KQ_BLOCK_SIZE_UNKNOWN ||
      pBlock->nSize < PY_DICT_USER_MIN_BLOCK)
    return 0;
  _PY_DICT_BUILD_INFO info;
  memset(&info, 0, sizeof info);
  info.nClassCount = PY_DICT_USER_CLASSES;
  info.nDate = pInfo->nDate;
  memcpy(info.szName, pInfo->szName, sizeof info.szName);
  memcpy(info.szAuthor, pInfo->szAuthor, sizeof info.szAuthor);

  /* Build the user image afresh when asked, and open it. */
  _PY_DICT_STATE user;
  memset(&user, 0, sizeof user);
  if (rebuild) {
    if (!PYDict_Build(KQ_DICT_ID_PY_USER, &info, pBlock) || !PYDict_Initialize(&user, pBlock)) return 0;
  } else {
    if (!PYDict_Initialize(&user, pBlock) || PYDict_Pte_Head(&user, PY_HEAD_DICT_ID) != KQ_DICT_ID_PY_USER) return 0;
    PYDict_ClearUserData(&user);
  }

  /* Seed it from the core dictionary. */
  if (!pCore || !pCore->pAddress || pCore->nSize == 0) return 1;
  _PY_DICT_STATE core;
  memset(&core, 0, sizeof core);
  if (!PYDict_Initialize(&core, pCore) || PYDict_Pte_Head(&core, PY_HEAD_DICT_ID) != KQ_DICT_ID_PY_CORE) return 1;
  PYDict_Pte_Seed(&user, &core, pInfo->nSeedCount);
  return 1;
}

/* ---- Appending ---- */

u8 PYDict_Pte_Encode(const _PY_ENCODE_HANDLE *pEncode, const u16 *text, u8 length, const u16 *pinyin,
                     u16 pinyinLength, u16 *ids) {
  static const u16 separators[2] = {'\'', '|'};
  for (u16 separator : separators) {
    u8 n = PYEncode_GetEncodeString(pEncode, ids, length, text, length, pinyin, pinyinLength, separator);
    if (n == length) return n;
  }
  return 0;
}

u32 PYDict_Append(_PY_DICT_STATE *pState, const u16 *text, u8 length, const u16 *pinyin, u16 pinyinLength,
                  u32 frequency, u32 weight, u32 third) {
  if (length > PY_DICT_CLASS_MAX || pinyinLength > 384 || !text || !pinyin) return PY_DICT_ERR_INPUT;
  if (!PYDict_IsValidDict(pState)) return PY_DICT_ERR_IMAGE;
  u16 lower[385];
  KQWcstolower(pinyin, lower, pinyinLength);
  u16 ids[PY_DICT_CLASS_MAX];
  if (length == 0 || PYDict_Pte_Encode(&pState->stEncode, text, length, lower, pinyinLength, ids) != length)
    return PY_DICT_ERR_INPUT;
  return PYDict_AppendByEncodeString(pState, ids, length, frequency, weight, third);
}

/* Where a new id goes in a group table, or false when a reserved range is
** full. The table itself is changed by PYDict_Pte_PlaceId. */
static bool PYDict_Pte_FindSlot(const _PY_DICT_STATE *s, u32 startId, u32 placedId, u32 groups, u32 g, u32 *pAt) {
  const u32 *start = PYDict_Pte_Words(s, startId);
  if (s->apBlock[placedId]) {
    u32 end = g + 1 < groups ? start[g + 1] : PYDict_Pte_Head(s, PY_HEAD_CAPACITY);
    u32 at = start[g] + PYDict_Pte_Words(s, placedId)[g];
    if (at >= end) return false;
    *pAt = at;
  } else {
    *pAt = g + 1 < groups ? start[g + 1] : PYDict_GetPhraseTotal(s);
  }
  return true;
}

static void PYDict_Pte_PlaceId(_PY_DICT_STATE *s, u32 startId, u32 idsId, u32 placedId, u32 groups, u32 g, u32 at,
                               u32 id) {
  u32 *ids = PYDict_Pte_Words(s, idsId);
  if (s->apBlock[placedId]) {
    PYDict_Pte_Words(s, placedId)[g]++;
  } else {
    u32 used = PYDict_GetPhraseTotal(s);
    memmove(ids + at + 1, ids + at, (size_t)(used - at) * 4);
    u32 *start = PYDict_Pte_Words(s, startId);
    for (u32 k = g + 1; k < groups; k++) start[k]++;
  }
  ids[at] = id;
}

u32 PYDict_AppendByEncodeString(_PY_DICT_STATE *s, const u16 *ids, u8 length, u32 frequency, u32 weight,
                                u32 third) {
  /* Bulk appending fills images without lists; a user image learns through
  ** insertion, which keeps its lists. */
  if (!PYDict_IsValidDict(s) || !s->apBlock[PY_BLOCK_TEXT] || s->apBlock[PY_BLOCK_USER_GROUP_NODE])
    return PY_DICT_ERR_IMAGE;
  if (!ids || length == 0 || length > PYDict_GetClassCount(s) || !PYDict_IsValidEncodeString(s, ids, length))
    return PY_DICT_ERR_INPUT;
  _PY_DICT_CLASS *cls = &PYDict_Pte_Classes(s)[length - 1];
  if (PYDict_GetPhraseTotal(s) >= PYDict_Pte_Head(s, PY_HEAD_CAPACITY) || cls->nUsed >= cls->nCapacity)
    return PY_DICT_ERR_FULL;
  u16 group = PYDict_GetPinyinGroupIndex(&s->stEncode, ids, length);
  u16 rw2 = PYDict_GetRW2PinyinGroupIndex(&s->stEncode, ids, length);
  if (group == 0 || rw2 == 0 || PYDict_GetRWPinyinGroupIndex(&s->stEncode, ids, length) == 0)
    return PY_DICT_ERR_INPUT;

  /* Check every reserved range before anything is written. */
  bool byGroup = s->apBlock[PY_BLOCK_GROUP_START] && s->apBlock[PY_BLOCK_GROUP_IDS];
  bool byRW2 = s->apBlock[PY_BLOCK_RW2_START] && s->apBlock[PY_BLOCK_RW2_IDS];
  u32 atGroup = 0, atRW2 = 0;
  if (byGroup && !PYDict_Pte_FindSlot(s, PY_BLOCK_GROUP_START, PY_BLOCK_BUILD_GROUP_COUNT, PY_DICT_PINYIN_GROUPS,
                                      group, &atGroup))
    return PY_DICT_ERR_FULL;
  if (byRW2 &&
      !PYDict_Pte_FindSlot(s, PY_BLOCK_RW2_START, PY_BLOCK_BUILD_RW_COUNT, PY_DICT_RW2_GROUPS, rw2, &atRW2))
    return PY_DICT_ERR_FULL;

  /* Store the phrase text. */
  u32 id = PY_PHRASE_MAKE(length, cls->nUsed);
  u16 *slot = PYDict_Pte_Units(s, PY_BLOCK_TEXT) + cls->nDataOffset + (u64)cls->nUsed * length;
  memcpy(slot, ids, (size_t)length * 2);

  /* File the phrase under its groups. */
  if (byGroup)
    PYDict_Pte_PlaceId(s, PY_BLOCK_GROUP_START, PY_BLOCK_GROUP_IDS, PY_BLOCK_BUILD_GROUP_COUNT,
                       PY_DICT_PINYIN_GROUPS, group, atGroup, id);
  if (byRW2)
    PYDict_Pte_PlaceId(s, PY_BLOCK_RW2_START, PY_BLOCK_RW2_IDS, PY_BLOCK_BUILD_RW_COUNT, PY_DICT_RW2_GROUPS, rw2,
                       atRW2, id);

  /* Per-position values; a component image keeps the character
  ** the components form as the third value. */
  u32 pos = cls->nFirstPos + cls->nUsed;
  if (s->apBlock[PY_BLOCK_WEIGHT]) PYDict_Pte_Words(s, PY_BLOCK_WEIGHT)[pos] = weight;
  if (s->apBlock[PY_BLOCK_COST]) PYDict_Pte_Units(s, PY_BLOCK_COST)[pos] = (u16)weight;
  if (s->apBlock[PY_BLOCK_FREQUENCY]) PYDict_Pte_Words(s, PY_BLOCK_FREQUENCY)[pos] = frequency;
  if (s->apBlock[PY_BLOCK_THIRD]) PYDict_Pte_Words(s, PY_BLOCK_THIRD)[pos] = third;
  if (s->apBlock[PY_BLOCK_COMPONENT]) PYDict_Pte_Units(s, PY_BLOCK_COMPONENT)[pos] = (u16)third;

  /* Count it. */
  cls->nUsed++;
  PYDict_Pte_SetHead(s, PY_HEAD_USED, PYDict_GetPhraseTotal(s) + 1);
  u8 flags = 0;
  for (u8 i = 0; i < length; i++) flags |= PYEncode_IsHan(&s->stEncode, ids[i]) ? PY_PHRASE_FLAG_HAN : PY_PHRASE_FLAG_ALPHA;
  if (s->apBlock[PY_BLOCK_FLAGS]) s->apBlock[PY_BLOCK_FLAGS][pos] = flags;
  return PY_DICT_OK;
}

/* ---- Trimming ---- */

/* Per class, the used entries of a per-position array, packed. */
static u32 PYDict_Pte_PackPositions(u8 *dst, const u8 *src, const _PY_DICT_CLASS *old, u32 classes, u32 width) {
  u32 out = 0;
  for (u32 c = 0; c < classes; c++) {
    memmove(dst + out, src + (size_t)old[c].nFirstPos * width, (size_t)old[c].nUsed * width);
    out += old[c].nUsed * width;
  }
  return out;
}

/* Closes the reserved ranges of a build-time group table: each group moves
** behind the previous one with the phrases placed in it. */
static void PYDict_Pte_CloseRanges(u32 *start, u32 *ids, const u32 *placed, u32 groups) {
  u32 out = 0;
  for (u32 g = 0; g < groups; g++) {
    u32 from = start[g];
    memmove(ids + out, ids + from, (size_t)placed[g] * 4);
    start[g] = out;
    out += placed[g];
  }
}

/* Trimming moves the blocks a kind uses down in section order, each no
** larger than it was. That never writes a block before it is read, nor past
** a block's old extent, only when those sections lie in that order without
** overlapping: the validator does not ask for it, so an image whose
** sections do not is refused here before anything moves. */
static bool PYDict_Pte_SectionsInOrder(const u8 *image, PY_DICT_KIND kind) {
  u32 n = PYDict_Pte_U32(image, PY_HEAD_SECTIONS), body = PYDict_Pte_U32(image, PY_HEAD_BODY);
  u64 end = body;
  for (u32 i = 0; i < n; i++) {
    u32 at = PY_DICT_HEAD_SIZE + PY_DICT_SECTION_SIZE * i;
    if (!PYDict_Pte_KindHasBlock(kind, PYDict_Pte_U32(image, at))) continue;
    u64 start = (u64)body + PYDict_Pte_U32(image, at + 4);
    if (start < end) return false;
    end = start + PYDict_Pte_U32(image, at + 8);
  }
  return true;
}

u32 PYDict_TrimData(_KQ_BLOCK *pBlock) {
  _PY_DICT_STATE s;
  memset(&s, 0, sizeof s);
  if (!pBlock || !PYDict_Initialize(&s, pBlock)) return 0;
  PY_DICT_KIND kind = PYDict_Pte_KindOf(PYDict_Pte_Head(&s, PY_HEAD_DICT_ID));
  if (kind == PY_KIND_USER || kind == PY_KIND_BIGRAM || !PYDict_Pte_SectionsInOrder(s.pHead, kind)) return 0;

  u8 *image = s.pHead;
  u32 classes = PYDict_GetClassCount(&s);
  _PY_DICT_CLASS old[PY_DICT_CLASS_MAX];
  memcpy(old, PYDict_Pte_Classes(&s), sizeof old[0] * classes);

  /* The capacity becomes what is used. */
  PYDict_Pte_SetHead(&s, PY_HEAD_CAPACITY, PYDict_GetPhraseTotal(&s));

  /* Blocks move down in section order; a block never moves above
  ** its old place, so no source is overwritten before it is read. */
  u32 n = PYDict_Pte_U32(image, PY_HEAD_SECTIONS), body = PYDict_Pte_U32(image, PY_HEAD_BODY);
  u8 *cursor = image + body;
  u32 used = PYDict_GetPhraseTotal(&s);
  u8 *moved[PY_DICT_BLOCK_MAX + 1] = {};
  for (u32 i = 0; i < n; i++) {
    u32 at = PY_DICT_HEAD_SIZE + PY_DICT_SECTION_SIZE * i;
    u32 id = PYDict_Pte_U32(image, at);
    if (!PYDict_Pte_KindHasBlock(kind, id)) continue; /* build-time blocks stay behind */
    u8 *src = s.apBlock[id];
    u32 size = PYDict_Pte_U32(image, at + 8);
    switch (id) {
      case PY_BLOCK_TEXT: {
        u32 units = 0;
        _PY_DICT_CLASS *cls = PYDict_Pte_Classes(&s);
        for (u32 c = 0; c < classes; c++) {
          memmove(cursor + units * 2, src + (size_t)old[c].nDataOffset * 2, (size_t)old[c].nUsed * (c + 1) * 2);
          cls[c].nDataOffset = units;
          cls[c].nCapacity = old[c].nUsed;
          units += old[c].nUsed * (c + 1);
        }
        size = (u32)PYDict_Pte_Align4(units * 2u);
        memset(cursor + units * 2, 0, size - units * 2);
        break;
      }
      case PY_BLOCK_WEIGHT:
      case PY_BLOCK_FREQUENCY:
      case PY_BLOCK_THIRD:
      case PY_BLOCK_NOTE_KEY: size = PYDict_Pte_PackPositions(cursor, src, old, classes, 4); break;
      case PY_BLOCK_COST:
      case PY_BLOCK_COMPONENT: {
        u32 bytes = PYDict_Pte_PackPositions(cursor, src, old, classes, 2);
        size = (u32)PYDict_Pte_Align4(bytes);
        memset(cursor + bytes, 0, size - bytes);
        break;
      }
      case PY_BLOCK_FLAGS: {
        /* An image may end with this block unrounded; the rounding then
        ** stops at the image's end. */
        u32 bytes = PYDict_Pte_PackPositions(cursor, src, old, classes, 1);
        size = (u32)PYDict_Pte_Align4(bytes);
        if (cursor + size > image + PYDict_Pte_Head(&s, PY_HEAD_TOTAL)) size = bytes;
        memset(cursor + bytes, 0, size - bytes);
        break;
      }
      case PY_BLOCK_GROUP_START:
        if (s.apBlock[PY_BLOCK_BUILD_GROUP_COUNT])
          PYDict_Pte_CloseRanges((u32 *)(void *)src, PYDict_Pte_Words(&s, PY_BLOCK_GROUP_IDS),
                                 PYDict_Pte_Words(&s, PY_BLOCK_BUILD_GROUP_COUNT), PY_DICT_PINYIN_GROUPS);
        memmove(cursor, src, size);
        break;
      case PY_BLOCK_RW2_START:
        if (s.apBlock[PY_BLOCK_BUILD_RW_COUNT])
          PYDict_Pte_CloseRanges((u32 *)(void *)src, PYDict_Pte_Words(&s, PY_BLOCK_RW2_IDS),
                                 PYDict_Pte_Words(&s, PY_BLOCK_BUILD_RW_COUNT), PY_DICT_RW2_GROUPS);
        memmove(cursor, src, size);
        break;
      case PY_BLOCK_GROUP_IDS:
      case PY_BLOCK_RW2_IDS:
        size = used * 4;
        memmove(cursor, src, size);
        break;
      default: memmove(cursor, src, size); break;
    }
    PYDict_Pte_SetU32(image, at + 4, (u32)(cursor - (image + body)));
    PYDict_Pte_SetU32(image, at + 8, size);
    moved[id] = cursor;
    cursor += size;
  }

  /* Each class starts where the ones before it end, in the class block where it now lies. */
  _PY_DICT_CLASS *cls = (_PY_DICT_CLASS *)(void *)moved[PY_BLOCK_CLASS];
  u32 first = 0;
  for (u32 c = 0; c < classes; c++) {
    cls[c].nFirstPos = first;
    first += cls[c].nCapacity;
  }
  u32 total = (u32)(cursor - image);
  PYDict_Pte_SetU32(image, PY_HEAD_TOTAL, total);
  pBlock->nSize = total;
  return total;
}

/* ---- Bigram pairs ---- */

/* The entry of a first phrase in block 14, or PY_PHRASE_ID_NONE. */
static u32 PYDict_Pte_PairEntry(const _PY_DICT_STATE *s, u32 first) {
  u32 capacity = PYDict_Pte_Head(s, PY_HEAD_CAPACITY);
  if (first == PY_PHRASE_ID_BOS) return capacity;
  if (first == PY_PHRASE_ID_EOS) return capacity + 1;
  return PYDict_GetPhrasePos(s, first);
}

/* Block 14 while appending: entries up to the open first phrase's end are
** final; the entries after it hold 0xFFFFFFFF ("not reached"), so no range
** ever ends before it begins. */
u32 PYDict_BigramAppend(_PY_DICT_STATE *s, u32 first, u32 second, u16 weight) {
  if (!PYDict_IsValidDict(s) || !s->pBigramHead) return PY_DICT_ERR_IMAGE;
  u32 *count = PYDict_Pte_Words(s, PY_BLOCK_PAIR_COUNT);
  if (*count >= *PYDict_Pte_Words(s, PY_BLOCK_PAIR_CAPACITY)) return PY_DICT_ERR_FULL;
  u32 entry = PYDict_Pte_PairEntry(s, first);
  if (entry == PY_PHRASE_ID_NONE) return PY_DICT_ERR_INPUT;
  u32 last = PYDict_Pte_Head(s, PY_HEAD_CAPACITY) + 1; /* the <EOS> entry */
  u32 *start = PYDict_Pte_Words(s, PY_BLOCK_PAIR_START);
  u32 *seconds = PYDict_Pte_Words(s, PY_BLOCK_PAIR_SECOND);

  if (*count == 0) {
    for (u32 e = entry + 1; e <= last; e++) start[e] = 0xFFFFFFFFu;
  } else {
    /* The open entry: the last one whose end is final. */
    u32 lo = 0, hi = last + 1; /* first index holding 0xFFFFFFFF, or last + 1 */
    while (lo < hi) {
      u32 mid = lo + (hi - lo) / 2;
      if (start[mid] == 0xFFFFFFFFu) hi = mid; else lo = mid + 1;
    }
    u32 open = lo - 2;
    /* No entry is unreached: the <BOS> range is open when <EOS> has none. */
    if (lo == last + 1) open = start[last] == *count ? last - 1 : last;
    /* Pairs arrive grouped by first phrase in entry order, seconds ascending. */
    if (entry < open || (entry == open && second <= seconds[*count - 1])) return PY_DICT_ERR_INPUT;
    for (u32 e = open + 2; e <= entry && e <= last; e++) start[e] = *count;
  }
  seconds[*count] = second;
  PYDict_Pte_Units(s, PY_BLOCK_PAIR_WEIGHT)[*count] = weight;
  (*count)++;
  if (entry < last) start[entry + 1] = *count;
  return PY_DICT_OK;
}

u32 PYDict_TrimSubData(_KQ_BLOCK *pBase, _KQ_BLOCK *pBigram) {
  _PY_DICT_STATE s;
  memset(&s, 0, sizeof s);
  if (!pBase || !pBigram || !PYDict_Initialize(&s, pBase) || !PYDict_AttachBigram(&s, pBigram) ||
      !PYDict_Pte_SectionsInOrder(s.pBigramHead, PY_KIND_BIGRAM))
    return PY_DICT_ERR_IMAGE;
  u8 *image = s.pBigramHead;
  u32 classes = PYDict_GetClassCount(&s), capacity = PYDict_Pte_Head(&s, PY_HEAD_CAPACITY);
  const _PY_DICT_CLASS *cls = PYDict_Pte_Classes(&s);
  u32 count = *PYDict_Pte_Words(&s, PY_BLOCK_PAIR_COUNT);

  /* Entries appending never reached begin (and end) at the last pair. */
  u32 *start = PYDict_Pte_Words(&s, PY_BLOCK_PAIR_START);
  for (u32 e = 0; e < capacity + 2; e++) {
    if (start[e] == 0xFFFFFFFFu) start[e] = count;
  }

  u32 n = PYDict_Pte_U32(image, PY_HEAD_SECTIONS), body = PYDict_Pte_U32(image, PY_HEAD_BODY);
  u8 *cursor = image + body;
  for (u32 i = 0; i < n; i++) {
    u32 at = PY_DICT_HEAD_SIZE + PY_DICT_SECTION_SIZE * i;
    u32 id = PYDict_Pte_U32(image, at);
    if (!PYDict_Pte_KindHasBlock(PY_KIND_BIGRAM, id)) continue;
    u8 *src = s.apBlock[id];
    u32 size;
    switch (id) {
      case PY_BLOCK_PAIR_CAPACITY:
        memmove(cursor, &count, 4);
        size = 4;
        break;
      case PY_BLOCK_PAIR_START: {
        size = 0;
        for (u32 c = 0; c < classes; c++) {
          memmove(cursor + size, src + (size_t)cls[c].nFirstPos * 4, (size_t)cls[c].nUsed * 4);
          size += cls[c].nUsed * 4;
        }
        memmove(cursor + size, src + (size_t)capacity * 4, 8);
        size += 8;
        break;
      }
      case PY_BLOCK_PAIR_SECOND:
        size = count * 4;
        memmove(cursor, src, size);
        break;
      case PY_BLOCK_PAIR_WEIGHT:
        size = (u32)PYDict_Pte_Align4(count * 2u);
        memmove(cursor, src, count * 2u);
        memset(cursor + count * 2, 0, size - count * 2);
        break;
      default:
        size = 4;
        memmove(cursor, src, size);
        break;
    }
    PYDict_Pte_SetU32(image, at + 4, (u32)(cursor - (image + body)));
    PYDict_Pte_SetU32(image, at + 8, size);
    cursor += size;
  }
  /* Block 14 is now indexed by the trimmed base's positions. */
  PYDict_Pte_SetU32(image, PY_HEAD_CAPACITY, PYDict_GetPhraseTotal(&s));
  u32 total = (u32)(cursor - image);
  PYDict_Pte_SetU32(image, PY_HEAD_TOTAL, total);
  pBigram->nSize = total;
  return PY_DICT_OK;
}

/* ---- Pronunciation notes ---- */

u32 PYDict_CrtPronAppend(_PY_DICT_STATE *s, u32 key, u32 phraseId, const u8 *tones, u16 count) {
  if (!PYDict_IsValidDict(s) || !s->apBlock[PY_BLOCK_NOTE_COUNT] || !s->apBlock[PY_BLOCK_NOTE_KEY])
    return PY_DICT_ERR_IMAGE;
  if (key == PY_PHRASE_ID_NONE || phraseId == PY_PHRASE_ID_NONE || !tones || count == 0 || tones[count - 1] != 0)
    return PY_DICT_ERR_INPUT;
  u32 pos = PYDict_GetPhrasePos(s, phraseId);
  if (pos == PY_PHRASE_ID_NONE) return PY_DICT_ERR_INPUT;
  u32 *head = PYDict_Pte_Words(s, PY_BLOCK_NOTE_COUNT);
  u32 *index = PYDict_Pte_Words(s, PY_BLOCK_NOTE_INDEX);
  /* Lookups search the index binarily: keys must ascend. */
  if (head[0] > 0 && index[2 * (head[0] - 1)] >= key) return PY_DICT_ERR_INPUT;
  if ((u64)(head[0] + 1) * 8 > s->nNoteIndexBytes || (u64)head[1] + count > s->nNoteTextBytes)
    return PY_DICT_ERR_FULL;
  PYDict_Pte_Words(s, PY_BLOCK_NOTE_KEY)[pos] = key;
  index[2 * head[0]] = key;
  index[2 * head[0] + 1] = head[1];
  memcpy(s->apBlock[PY_BLOCK_NOTE_TEXT] + head[1], tones, count);
  head[0]++;
  head[1] += count;
  return PY_DICT_OK;
}

/* ---- User dictionary check ---- */

static int PYDict_Pte_CompareIds(void *, const void *a, const void *b) {
  u32 x = *(const u32 *)a, y = *(const u32 *)b;
  return x < y ? -1 : (x > y ? 1 : 0);
}

/* Walks every list of a head table, collecting phrase ids; false on an id
** out of range or more ids than phrases stored. */
static bool PYDict_Pte_CollectLists(_PY_DICT_STATE *s, u32 headId, u32 nodeId, u32 lists, u32 *out, u32 *pCount) {
  u32 capacity = PYDict_Pte_Head(s, PY_HEAD_CAPACITY), used = PYDict_GetPhraseTotal(s);
  const u32 *heads = PYDict_Pte_Words(s, headId);
  _PY_DICT_NODE *nodes = PYDict_Pte_Nodes(s, nodeId);
  u32 n = 0;
  for (u32 l = 0; l < lists; l++) {
    _PY_DICT_LIST_CURSOR c;
    PYDict_ListBegin(&c, heads[l]);
    for (u32 k = c.nNode; k != PY_DICT_NODE_NONE; k = PYDict_ListNext(nodes, capacity, heads[l], &c)) {
      if (k >= capacity || n >= used || !PYDict_Pte_IsStoredId(s, nodes[k].nPhraseId)) return false;
      out[n++] = nodes[k].nPhraseId;
    }
  }
  *pCount = n;
  return true;
}

u32 PYDict_IsUsableUsrDict(_PY_DICT_STATE *s) {
  if (!PYDict_IsValidDict(s) || !s->apBlock[PY_BLOCK_USER_GROUP_NODE]) return 0;
  /* The header names a user dictionary of a real date. */
  u32 date = PYDict_Pte_Head(s, PY_HEAD_DATE);
  if (PYDict_Pte_Head(s, PY_HEAD_TOTAL) < PY_DICT_USER_MIN_BLOCK ||
      PYDict_Pte_Head(s, PY_HEAD_DICT_ID) != KQ_DICT_ID_PY_USER || PYDict_Pte_Head(s, PY_HEAD_VERSION) != 1 ||
      date % 10000 < 100 || date % 10000 > 1299 || date % 100 < 1 || date % 100 > 31)
    return 0;
  /* That the class records tile the image was checked when attaching. */

  /* Collect the phrases of both list families. */
  u32 used = PYDict_GetPhraseTotal(s);
  u32 *a = (u32 *)malloc((size_t)(used ? used : 1) * 4);
  u32 *b = (u32 *)malloc((size_t)(used ? used : 1) * 4);
  u32 ok = 0, na = 0, nb = 0;
  if (a && b && PYDict_Pte_CollectLists(s, PY_BLOCK_USER_GROUP_HEAD, PY_BLOCK_USER_GROUP_NODE, PY_DICT_PINYIN_GROUPS, a, &na) &&
      PYDict_Pte_CollectLists(s, PY_BLOCK_USER_RW_HEAD, PY_BLOCK_USER_RW_NODE, PY_DICT_RW_GROUPS * PYDict_GetClassCount(s), b,
                              &nb) &&
      na == nb) {
    /* Both hold the same phrases once, each valid. */
    KQGnuQsort_s(a, na, 4, PYDict_Pte_CompareIds, nullptr);
    KQGnuQsort_s(b, nb, 4, PYDict_Pte_CompareIds, nullptr);
    ok = 1;
    for (u32 i = 0; i < na && ok; i++) {
      if (a[i] != b[i] || (i > 0 && a[i] == a[i - 1])) ok = 0;
      const u16 *data = ok ? PYDict_GetPhraseData(s, a[i]) : nullptr;
      if (ok && (!data || !PYEncode_IsValidEncodeString(&s->stEncode, data, (u8)PY_PHRASE_LEN(a[i])))) ok = 0;
    }
  }
  free(a);
  free(b);
  return ok;
}
