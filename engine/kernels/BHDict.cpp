/*
** Stroke dictionaries: layout, the whole-block check, building, seeding,
** learning with eviction, the input cache and the deleted lists.
**
** Learning keeps three promises the candidates and the checker rely on:
** every group stays in descending weight (a phrase whose weight rises moves
** up in every group that holds it), no text is stored twice (a phrase is
** looked up in its whole class, free slots skipped, before it is taken as
** new), and a learn that fails changes nothing (every check, the group list
** and the mask come before the first write; eviction removes whole phrases
** and only when it can make all the room the learn needs).
*/
#include "BHDict.h"

#include <string.h>

#include "BHDictInt.h"
#include "BHEncodeInt.h"
#include "KQBlockView.h"
#include "KQDict.h"

// Slots per unit for phrase lengths 1 to 16. The sixteen ratios add up to 100, so one unit holds
// 100 phrases, 70 of them longer than one character, and 30*1 + 30*2 + 14*3 + ... = 324 text
// units. Changing a ratio changes every user block's layout, and the check then refuses blocks
// built before.
const u16 nPhraseRatio[BH_DICT_USER_CLASSES] = {30, 30, 14, 10, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1};

#define BH_DICT_NONE 0xFFFFFFFFu
#define BH_DICT_SLOT_MAX 0x1000000u /* slots a class may have: ids keep 24 bits */
#define BH_DICT_RATIO_TOTAL 100u    /* the ratios' sum: phrases per unit */
#define BH_DICT_DELETED_RATIO 5u    /* deleted entries per ratio point */
#define BH_DICT_DELETED_SIZE 6000u  /* the deleted lists' section, 16 records used */
#define BH_DICT_GROUP_START_SIZE (BH_GROUP_TOTAL * 4u)

// Both lists run in ascending type, which is also the order of the sections in the block. The
// builders find a section by adding the sizes of the lower types, so a reordering here would break
// their offsets.
static const u32 s_aSystemType[BH_DICT_SYSTEM_SECTIONS] = {1, 2, 3, 4, 5, 9};
static const u32 s_aUserType[BH_DICT_USER_SECTIONS] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
/* The alignment each section's records need, by type. */
static const u32 s_aAlign[BH_DICT_USER_SECTIONS + 1] = {1, 2, 4, 4, 4, 4, 1, 4, 2, 1, 4, 2};

/* ---- Layout ---- */

/* Sizes by type of the sections whose size follows from the classes; the
** sum of L x c_L (text units) and of c_L (phrases) and of c_L for L >= 2. */
struct _BH_DICT_SUMS {
  u64 nUnits, nPhrases, nLonger;
};

// The sizes both kinds of dictionary share. Text and masks are padded to 8 bytes because their
// records may end off a 4-byte boundary and sections with stricter alignment can follow them.
static void BHDict_Pte_CommonSizes(const _BH_DICT_SUMS &s, u32 classes,
                                   u64 aSize[BH_DICT_USER_SECTIONS + 1]) {
  aSize[BH_SECTION_TEXT] = KQ_Align8(2 * s.nUnits);
  aSize[BH_SECTION_CLASS] = 16ull * classes;
  aSize[BH_SECTION_GROUP_START] = BH_DICT_GROUP_START_SIZE;
  aSize[BH_SECTION_WEIGHT] = 4 * s.nPhrases;
  aSize[BH_SECTION_MASK] = KQ_Align8((u64)BH_MASK_SIZE * s.nLonger);
}

/* A system layout from its build record; the total bytes, 0 for a record
** that breaks it. */
static u64 BHDict_Pte_SystemLayout(const _BH_DICT_BUILD_INFO *pInfo, u64 aSize[BH_DICT_USER_SECTIONS + 1]) {
  // Sizes of types the dictionary does not have stay 0, so callers can index the array by type
  // without asking which kind it is.
  memset(aSize, 0, sizeof(u64) * (BH_DICT_USER_SECTIONS + 1));
  // The record holds the class count in aInfo[0] and the capacity of length L in aInfo[L].
  const u32 n = pInfo->aInfo[0];
  if (n > BH_DICT_CLASS_MAX) return 0;
  _BH_DICT_SUMS s = {0, 0, 0};
  for (u32 L = 1; L <= n; L++) {
    const u32 c = pInfo->aInfo[L];
    if (c > BH_DICT_SLOT_MAX) return 0;
    s.nUnits += (u64)L * c;
    s.nPhrases += c;
    if (L >= 2) s.nLonger += c;
  }
  // The record states the number of phrases of two or more characters a second time. It has to
  // agree with the classes, since the mask section is sized from their sum.
  if (s.nLonger != pInfo->aInfo[BH_BUILD_PHRASES2]) return 0;
  BHDict_Pte_CommonSizes(s, n, aSize);
  aSize[BH_SECTION_GROUP_ENTRY] = 4ull * pInfo->aInfo[BH_BUILD_ENTRIES];
  u64 total = BH_DICT_SYSTEM_DATA_AT;
  for (u32 t : s_aSystemType) total += aSize[t];
  // Sizes and offsets are stored as 32-bit values, so a layout that needs more is refused here,
  // before a later cast could cut it.
  return total > 0xFFFFFFFFull ? 0 : total;
}

// Sums for a unit count, in 64 bits so that a large count cannot wrap. One unit gives 324 text
// units, 100 phrases and 70 longer phrases.
static _BH_DICT_SUMS BHDict_Pte_UserSums(u64 units) {
  _BH_DICT_SUMS s = {0, 0, 0};
  for (u32 L = 1; L <= BH_DICT_USER_CLASSES; L++) {
    s.nUnits += (u64)L * nPhraseRatio[L - 1] * units;
    s.nPhrases += (u64)nPhraseRatio[L - 1] * units;
    if (L >= 2) s.nLonger += (u64)nPhraseRatio[L - 1] * units;
  }
  return s;
}

static u64 BHDict_Pte_UserSizes(u64 units, u64 aSize[BH_DICT_USER_SECTIONS + 1]) {
  const _BH_DICT_SUMS s = BHDict_Pte_UserSums(units);
  BHDict_Pte_CommonSizes(s, BH_DICT_USER_CLASSES, aSize);
  // 480 bytes are 120 entries a unit, while nEntryLimit allows 100 a unit, so the section is
  // larger than learning may fill.
  aSize[BH_SECTION_GROUP_ENTRY] = 480 * units;
  // One byte per phrase, padded because the cache length that follows is read as a 32-bit value.
  aSize[BH_SECTION_GROUP_COUNT] = KQ_Align8(s.nPhrases);
  aSize[BH_SECTION_CACHE_LENGTH] = 4;
  aSize[BH_SECTION_CACHE] = 2 * BH_DICT_CACHE_MAX;
  aSize[BH_SECTION_DELETED] = BH_DICT_DELETED_SIZE;
  aSize[BH_SECTION_DELETED_POOL] = 2 * BH_DICT_DELETED_POOL;
  u64 total = BH_DICT_USER_DATA_AT;
  for (u32 t = 1; t <= BH_DICT_USER_SECTIONS; t++) total += aSize[t];
  return total;
}

u64 BHDict_Pte_UserLayout(u32 units, u32 aSize[BH_DICT_USER_SECTIONS + 1]) {
  u64 s[BH_DICT_USER_SECTIONS + 1] = {0};
  const u64 total = BHDict_Pte_UserSizes(units, s);
  // A section too large for 32 bits is reported as 0xFFFFFFFF, while the returned total keeps its
  // full 64 bits. Callers should judge whether the layout fits by the total.
  for (u32 t = 0; t <= BH_DICT_USER_SECTIONS; t++) aSize[t] = s[t] > 0xFFFFFFFFull ? 0xFFFFFFFFu : (u32)s[t];
  return total;
}

/* The unit count the size gives: 3378 bytes a unit, but the group counts
** and masks are padded to 8 bytes, so a block of exactly 13844 + 3378u
** bytes may hold only u - 1 units. */
u32 BHDict_GetUserUnits(u32 size) {
  if (size == KQ_BLOCK_SIZE_UNKNOWN || size < BH_DICT_USER_FIXED) return 0;
  // The quotient is only an upper estimate. The loop below lowers it until the padded layout fits;
  // the 100 group counts of one unit, for example, take 104 bytes.
  u32 u = (size - BH_DICT_USER_FIXED) / BH_DICT_USER_UNIT;
  /* 30u slots of one length must keep their ids inside 24 bits. */
  if (u > BH_DICT_SLOT_MAX / 30) u = BH_DICT_SLOT_MAX / 30;
  u64 s[BH_DICT_USER_SECTIONS + 1];
  while (u > 0 && BHDict_Pte_UserSizes(u, s) > size) u--;
  return u;
}

/* Header and section table of a fresh block (the block cleared before). */
static void BHDict_Pte_WriteHeader(u8 *p, u32 size, u32 dictId, const u32 *pTypes, u32 nTypes, u32 dataAt,
                                   const u64 *pSize) {
  // Fields not set here (used entries, limit, class count, threshold, highest weight) keep the
  // zero of the cleared block until the builder fills in those it knows.
  _BH_DICT_HEADER *h = (_BH_DICT_HEADER *)p;
  h->nMagic = BH_DICT_MAGIC;
  h->nSize = size;
  h->nSections = nTypes;
  h->nTableAt = BH_DICT_TABLE_AT;
  h->nDataAt = dataAt;
  h->nDictId = dictId;
  h->nVersion = BH_DICT_VERSION;
  u32 *table = (u32 *)(p + BH_DICT_TABLE_AT);
  u32 at = 0;
  for (u32 i = 0; i < nTypes; i++) {
    // A table record is three words: type, offset and size. The offset counts from the start of
    // the data area, not of the block, so the first section has offset 0.
    table[3 * i] = pTypes[i];
    table[3 * i + 1] = at;
    table[3 * i + 2] = (u32)pSize[pTypes[i]];
    at += (u32)pSize[pTypes[i]];
  }
}

/* ---- The whole-block check ---- */

static u32 BHDict_Pte_Open(const _KQ_BLOCK *pBlock, _BH_DICT *pOut) {
  // Cleared before the first check, so a refused block leaves all pointers null and
  // BHDict_Pte_IsOpen answers false for the object.
  memset(pOut, 0, sizeof *pOut);
  static const _KQ_BLOCK_FORMAT s_stHead = {BH_DICT_MAGIC, 36, BH_DICT_VERSION, BH_DICT_HEADER_SIZE, 0};
  _KQ_BLOCK_VIEW v;
  if (!KQBlockView_Open(&v, pBlock, &s_stHead)) return KQBlockView_Reason(&v);
  // The view reads fields by byte offset. These numbers and those further down must follow the
  // field order of _BH_DICT_HEADER, or the check and the accessors would look at different values.
  const u32 dictId = KQBlockView_U32(&v, 32), sections = KQBlockView_U32(&v, 8);
  bool user;
  // The id and the section count must name the same kind. A system id with the user section count
  // is refused, as is the reverse.
  if (dictId == KQ_DICT_ID_BH_SYSTEM && sections == BH_DICT_SYSTEM_SECTIONS) {
    user = false;
  } else if (dictId == KQ_DICT_ID_BH_USER && sections == BH_DICT_USER_SECTIONS) {
    user = true;
  } else {
    return KQBlockView_Refuse(&v, KQ_BLOCK_ERR_LAYOUT);
  }
  const u32 dataAt = user ? BH_DICT_USER_DATA_AT : BH_DICT_SYSTEM_DATA_AT;
  if (KQBlockView_U32(&v, 12) != BH_DICT_TABLE_AT || KQBlockView_U32(&v, 16) != dataAt)
    return KQBlockView_Refuse(&v, KQ_BLOCK_ERR_LAYOUT);
  /* Again with the section table inside the header, so that the view
  ** reads it. */
  const _KQ_BLOCK_FORMAT full = {BH_DICT_MAGIC, 36, BH_DICT_VERSION, dataAt, 0};
  if (!KQBlockView_Open(&v, pBlock, &full)) return KQBlockView_Reason(&v);
  const u32 classes = KQBlockView_U32(&v, 52), limit = KQBlockView_U32(&v, 48),
            used = KQBlockView_U32(&v, 44);

  // Indexed by section type, not by table position, so the code below can address a section by
  // name for both kinds.
  _KQ_BLOCK_SECTION sec[BH_DICT_USER_SECTIONS + 1];
  memset(sec, 0, sizeof sec);
  const u32 *types = user ? s_aUserType : s_aSystemType;
  for (u32 i = 0; i < sections; i++)
    KQBlockView_TableSection(&v, BH_DICT_TABLE_AT, dataAt, i, types[i], s_aAlign[types[i]], &sec[types[i]]);
  // The loop does not stop at a bad section. The reason is read once after it, and before any
  // section data is dereferenced.
  if (KQBlockView_Reason(&v)) return KQBlockView_Reason(&v);

  /* The classes, at their running sums; a user dictionary's capacities are
  ** the ratios of one unit count. */
  if (user ? classes != BH_DICT_USER_CLASSES : classes > BH_DICT_CLASS_MAX)
    return KQBlockView_Refuse(&v, KQ_BLOCK_ERR_LENGTH);
  // The class section must have its exact size before cls is read, since every later step walks it
  // up to the class count.
  if (sec[BH_SECTION_CLASS].nSize != 16ull * classes) return KQBlockView_Refuse(&v, KQ_BLOCK_ERR_LAYOUT);
  const _BH_DICT_CLASS *cls = (const _BH_DICT_CLASS *)sec[BH_SECTION_CLASS].pData;
  // Rounding down does no harm here. A first capacity of 100 gives 3 units, and the loop then
  // expects 90 and refuses the block.
  const u64 units = user ? cls[0].nCapacity / nPhraseRatio[0] : 0;
  _BH_DICT_SUMS sums = {0, 0, 0};
  for (u32 L = 1; L <= classes; L++) {
    const _BH_DICT_CLASS &c = cls[L - 1];
    // Each class must begin where the one before it ended, in text units and in phrase indexes, so
    // that classes neither overlap nor leave gaps. BHDict_Pte_Index and BHDict_Pte_Text rely on
    // these offsets without checking them again.
    if (c.nTextAt != sums.nUnits || c.nIndexAt != sums.nPhrases || c.nCapacity > BH_DICT_SLOT_MAX ||
        (user && c.nCapacity != nPhraseRatio[L - 1] * units))
      return KQBlockView_Refuse(&v, KQ_BLOCK_ERR_LAYOUT);
    if (!KQBlockView_Count(&v, c.nUsed, c.nCapacity)) return KQBlockView_Reason(&v);
    sums.nUnits += (u64)L * c.nCapacity;
    sums.nPhrases += c.nCapacity;
    if (L >= 2) sums.nLonger += c.nCapacity;
  }
  u64 want[BH_DICT_USER_SECTIONS + 1] = {0};
  if (user) {
    BHDict_Pte_UserSizes(units, want);
    if (limit != BH_DICT_RATIO_TOTAL * units) return KQBlockView_Refuse(&v, KQ_BLOCK_ERR_LAYOUT);
  } else {
    BHDict_Pte_CommonSizes(sums, classes, want);
    // A system dictionary's entry section has room for exactly its stated limit, unlike the
    // user's, which has spare entries.
    want[BH_SECTION_GROUP_ENTRY] = 4ull * limit;
  }
  for (u32 i = 0; i < sections; i++)
    if (sec[types[i]].nSize != want[types[i]]) return KQBlockView_Refuse(&v, KQ_BLOCK_ERR_LAYOUT);

  /* Occupied slots agree with the used counts (a user slot is free by its
  ** first unit; a system class fills its slots in order). */
  const u16 *text = (const u16 *)sec[BH_SECTION_TEXT].pData;
  // Learning decides from nUsed whether a class has room and then searches the text for the free
  // slot. If the two disagreed, the search could come back empty after a phrase had been evicted.
  if (user) {
    for (u32 L = 1; L <= classes; L++) {
      u32 occupied = 0;
      for (u32 slot = 0; slot < cls[L - 1].nCapacity; slot++)
        occupied += text[cls[L - 1].nTextAt + (u64)slot * L] != BH_DICT_FREE;
      if (occupied != cls[L - 1].nUsed) return KQBlockView_Refuse(&v, KQ_BLOCK_ERR_COUNT);
    }
  }

  /* Groups: starts monotone from 0 and within the entries in use, every
  ** entry an occupied slot of its class. */
  if (!KQBlockView_Count(&v, used, KQBlockView_Capacity(&sec[BH_SECTION_GROUP_ENTRY], 4)))
    return KQBlockView_Reason(&v);
  const u32 *start = (const u32 *)sec[BH_SECTION_GROUP_START].pData;
  // The first group must start at 0, or the entries before it would belong to no group.
  if (start[0] != 0) return KQBlockView_Refuse(&v, KQ_BLOCK_ERR_OFFSET);
  for (u32 g = 1; g < BH_GROUP_TOTAL; g++)
    if (start[g] < start[g - 1]) return KQBlockView_Refuse(&v, KQ_BLOCK_ERR_OFFSET);
  // With the starts ascending, bounding the last one bounds them all. The last group itself ends
  // at the used count.
  if (start[BH_GROUP_LAST] > used) return KQBlockView_Refuse(&v, KQ_BLOCK_ERR_OFFSET);
  const u32 *entry = (const u32 *)sec[BH_SECTION_GROUP_ENTRY].pData;
  for (u32 i = 0; i < used; i++) {
    // An id is the length in the top byte and the slot in the low 24 bits: 0x02000005 is slot 5 of
    // the two-character class.
    const u32 L = entry[i] >> 24, slot = entry[i] & 0xFFFFFFu;
    if (L == 0 || L > classes) return KQBlockView_Refuse(&v, KQ_BLOCK_ERR_LENGTH);
    const _BH_DICT_CLASS &c = cls[L - 1];
    // A user class can have holes after eviction, so the slot itself must be occupied. A system
    // class is filled from slot 0, so comparing with the used count is enough.
    if (user ? slot >= c.nCapacity || text[c.nTextAt + (u64)slot * L] == BH_DICT_FREE : slot >= c.nUsed)
      return KQBlockView_Refuse(&v, KQ_BLOCK_ERR_OFFSET);
  }

  if (user) {
    if (*(const u32 *)sec[BH_SECTION_CACHE_LENGTH].pData > BH_DICT_CACHE_MAX)
      return KQBlockView_Refuse(&v, KQ_BLOCK_ERR_COUNT);
    const _BH_DICT_DELETED *del = (const _BH_DICT_DELETED *)sec[BH_SECTION_DELETED].pData;
    u32 poolAt = 0;
    for (u32 L = 1; L <= BH_DICT_USER_CLASSES; L++) {
      // The deleted lists are packed one after the other. Length 1 keeps 150 entries from unit 0,
      // length 2 keeps 150 from unit 150, and length 3 keeps 70 from unit 450.
      const u32 cap = BH_DICT_DELETED_RATIO * nPhraseRatio[L - 1];
      if (del[L - 1].nPoolAt != poolAt || del[L - 1].nCapacity != cap)
        return KQBlockView_Refuse(&v, KQ_BLOCK_ERR_LAYOUT);
      if (!KQBlockView_Count(&v, del[L - 1].nUsed, cap)) return KQBlockView_Reason(&v);
      poolAt += cap * L;
    }
  }

  // The object owns nothing: its pointers lead into the block and are set only now that every
  // check has passed. The block must stay in place for as long as the object is used.
  u8 *base = pBlock->pAddress;
  pOut->pHeader = (_BH_DICT_HEADER *)base;
  pOut->pText = (u16 *)sec[BH_SECTION_TEXT].pData;
  pOut->pClass = (_BH_DICT_CLASS *)sec[BH_SECTION_CLASS].pData;
  pOut->pGroupStart = (u32 *)sec[BH_SECTION_GROUP_START].pData;
  pOut->pGroupEntry = (u32 *)sec[BH_SECTION_GROUP_ENTRY].pData;
  pOut->pWeight = (u32 *)sec[BH_SECTION_WEIGHT].pData;
  pOut->pMask = sec[BH_SECTION_MASK].pData;
  // In a system dictionary these pointers stay null, and that is how BHDict_IsUser tells the two
  // kinds apart.
  if (user) {
    pOut->pGroupCount = sec[BH_SECTION_GROUP_COUNT].pData;
    pOut->pCache = (u16 *)sec[BH_SECTION_CACHE].pData;
    pOut->pCacheLength = (u32 *)sec[BH_SECTION_CACHE_LENGTH].pData;
    pOut->pDeleted = (_BH_DICT_DELETED *)sec[BH_SECTION_DELETED].pData;
    pOut->pDeletedPool = (u16 *)sec[BH_SECTION_DELETED_POOL].pData;
  }
  return KQ_BLOCK_OK;
}

u32 BHDict_CheckBlock(const _KQ_BLOCK *pBlock) {
  _BH_DICT d;
  return BHDict_Pte_Open(pBlock, &d);
}

// Runs the whole check each time, at a cost that grows with the block. On failure the object is
// left cleared, with nothing of an earlier block kept.
u32 BHDict_Initialize(_BH_DICT *pDict, const _KQ_BLOCK *pBlock) {
  if (!pDict) return 0;
  return BHDict_Pte_Open(pBlock, pDict) == KQ_BLOCK_OK;
}

// The state handed in must be a _BH_DICT; the cast cannot check that.
u32 BHDict_Attach(void *pState, const _KQ_BLOCK *pBlock) {
  return BHDict_Initialize((_BH_DICT *)pState, pBlock);
}

// Nothing is released, and the pointers keep their values, because the memory belongs to whoever
// holds the block.
u32 BHDict_Terminate(_BH_DICT *pDict) {
  (void)pDict;
  return 1;
}

/* ---- Building ---- */

u32 BHDict_GetSize(u32 dictId, const _BH_DICT_BUILD_INFO *pInfo) {
  // Only system dictionaries have a size that follows from a record. For a user dictionary it is
  // the other way round: the caller picks the size and BHDict_GetUserUnits derives the capacity.
  if (dictId != KQ_DICT_ID_BH_SYSTEM || !pInfo) return 0;
  u64 size[BH_DICT_USER_SECTIONS + 1];
  return (u32)BHDict_Pte_SystemLayout(pInfo, size);
}

static bool BHDict_Pte_Writable(const _KQ_BLOCK *b) {
  // The builders write 32-bit fields straight into the block, so it has to be 4-byte aligned, and
  // its size must be known because the whole of it is cleared.
  return b && b->pAddress && !((uintptr_t)b->pAddress & 3u) && b->nSize != KQ_BLOCK_SIZE_UNKNOWN;
}

// Lays out an empty system dictionary: header, section table and class records. Phrases are added
// afterwards through BHDict_Append, heaviest first within each group.
u32 BHDict_Build(u32 dictId, const _BH_DICT_BUILD_INFO *pInfo, _KQ_BLOCK *pBlock) {
  if (dictId != KQ_DICT_ID_BH_SYSTEM || !pInfo || !BHDict_Pte_Writable(pBlock)) return 0;
  u64 size[BH_DICT_USER_SECTIONS + 1];
  const u64 total = BHDict_Pte_SystemLayout(pInfo, size);
  if (!total || pBlock->nSize < total) return 0;
  u8 *p = pBlock->pAddress;
  // Clearing also sets the used counts and all group starts to 0, which is the valid form of an
  // empty dictionary.
  memset(p, 0, pBlock->nSize);
  // The header records the size of the block, not the layout's total, so a larger block keeps an
  // unused tail.
  BHDict_Pte_WriteHeader(p, pBlock->nSize, dictId, s_aSystemType, BH_DICT_SYSTEM_SECTIONS,
                         BH_DICT_SYSTEM_DATA_AT, size);
  _BH_DICT_HEADER *h = (_BH_DICT_HEADER *)p;
  h->nEntryLimit = pInfo->aInfo[BH_BUILD_ENTRIES];
  h->nClassCount = pInfo->aInfo[0];
  h->nThreshold = pInfo->aInfo[BH_BUILD_THRESHOLD];
  // Classes directly follow the text, the only section of a lower type.
  _BH_DICT_CLASS *cls = (_BH_DICT_CLASS *)(p + BH_DICT_SYSTEM_DATA_AT + size[BH_SECTION_TEXT]);
  u32 textAt = 0, indexAt = 0;
  for (u32 L = 1; L <= h->nClassCount; L++) {
    cls[L - 1].nCapacity = pInfo->aInfo[L];
    cls[L - 1].nTextAt = textAt;
    cls[L - 1].nIndexAt = indexAt;
    // These sums cannot wrap, since the layout was refused if its total passed 32 bits.
    textAt += L * pInfo->aInfo[L];
    indexAt += pInfo->aInfo[L];
  }
  return 1;
}

/* ---- Reading ---- */

static bool BHDict_Pte_IsOpen(const _BH_DICT *d) {
  return d && d->pHeader && d->pText && d->pClass && d->pGroupStart && d->pGroupEntry && d->pWeight;
}

u32 BHDict_IsUser(const _BH_DICT *pDict) {
  return BHDict_Pte_IsOpen(pDict) && pDict->pGroupCount && pDict->pCache && pDict->pDeleted;
}

u32 BHDict_GetThreshold(const _BH_DICT *pDict) {
  return BHDict_Pte_IsOpen(pDict) ? pDict->pHeader->nThreshold : 0;
}

// The position of a phrase in the arrays kept per phrase (weight, group count). The id must have a
// length from 1 to the class count; nothing is checked here. With one user unit, 0x02000005 gives
// 30 + 5 = 35.
u32 BHDict_Pte_Index(const _BH_DICT *d, u32 id) {
  return d->pClass[(id >> 24) - 1].nIndexAt + (id & 0xFFFFFFu);
}

u16 *BHDict_Pte_Text(const _BH_DICT *d, u32 id) {
  const u32 L = id >> 24;
  // Slots of a class are L units wide and lie side by side. With one user unit, 0x02000005 starts
  // at unit 30 + 5 * 2 = 40.
  return d->pText + d->pClass[L - 1].nTextAt + (u64)(id & 0xFFFFFFu) * L;
}

u32 BHDict_Pte_GroupEnd(const _BH_DICT *d, u16 g) {
  // No start is stored after the last group, so its end is the count of entries in use.
  return g < BH_GROUP_LAST ? d->pGroupStart[g + 1] : d->pHeader->nEntryUsed;
}

/* Whether an id names a phrase the dictionary holds. */
static bool BHDict_Pte_Holds(const _BH_DICT *d, u32 id) {
  // The test for ids that come from callers. An id kept from before an eviction can fail it, or
  // can name the phrase that has since taken the slot.
  if (!BHDict_Pte_IsOpen(d)) return false;
  const u32 L = id >> 24, slot = id & 0xFFFFFFu;
  if (L == 0 || L > d->pHeader->nClassCount) return false;
  const _BH_DICT_CLASS &c = d->pClass[L - 1];
  if (!BHDict_IsUser(d)) return slot < c.nUsed;
  return slot < c.nCapacity && *BHDict_Pte_Text(d, id) != BH_DICT_FREE;
}

const u32 *BHDict_GetGroupEntries(const _BH_DICT *pDict, u16 group, u32 *pCount) {
  if (pCount) *pCount = 0;
  if (!BHDict_Pte_IsOpen(pDict) || group > BH_GROUP_LAST) return nullptr;
  // The pointer leads into the live entry array. Any append, learn or eviction can shift the
  // entries under it, so it should not be kept across those calls.
  const u32 b = pDict->pGroupStart[group], e = BHDict_Pte_GroupEnd(pDict, group);
  if (pCount) *pCount = e - b;
  return pDict->pGroupEntry + b;
}

const u16 *BHDict_GetPhraseData(const _BH_DICT *pDict, u32 phraseId) {
  // The text has no terminator; its length is the top byte of the id.
  return BHDict_Pte_Holds(pDict, phraseId) ? BHDict_Pte_Text(pDict, phraseId) : nullptr;
}

u32 BHDict_GetPhraseWeight(const _BH_DICT *pDict, u32 phraseId) {
  // 0 stands both for a phrase that is not held and for a stored weight of 0.
  return BHDict_Pte_Holds(pDict, phraseId) ? pDict->pWeight[BHDict_Pte_Index(pDict, phraseId)] : 0;
}

static u8 *BHDict_Pte_Mask(const _BH_DICT *d, u32 id) {
  // Single characters have no mask, so the mask array starts with the first phrase of length 2 and
  // the first class's capacity is subtracted. With one user unit, index 35 has mask 5. An id of
  // length 1 must not get here.
  return d->pMask + (u64)(BHDict_Pte_Index(d, id) - d->pClass[0].nCapacity) * BH_MASK_SIZE;
}

const u8 *BHDict_GetPhraseMask(const _BH_DICT *pDict, u32 phraseId) {
  return (phraseId >> 24) >= 2 && BHDict_Pte_Holds(pDict, phraseId) ? BHDict_Pte_Mask(pDict, phraseId)
                                                                    : nullptr;
}

u16 BHDict_GetUnicodeByPhraseId(const _BH_DICT *pDict, u32 phraseId, u16 *pOut, u16 max) {
  const u16 *text = BHDict_GetPhraseData(pDict, phraseId);
  if (!text || !pOut) return 0;
  const _BH_ENCODE_DATA *t = BHEncode_GetEncodeData();
  const u32 L = phraseId >> 24;
  const u16 n = (u16)(L < max ? L : max);
  for (u16 i = 0; i < n; i++) {
    // An id outside the encoder's table ends the text early, and the result is then the number of
    // code points already written.
    if (text[i] >= t->nHanTotal) return i;
    pOut[i] = t->pUnicode[text[i]];
  }
  return n;
}

/* ---- Filing ---- */

static u32 BHDict_Pte_AddSaturated(u32 a, u32 b) { return a > 0xFFFFFFFFu - b ? 0xFFFFFFFFu : a + b; }

static void BHDict_Pte_CountUp(_BH_DICT *d, u32 id) {
  // System dictionaries have no group counts. In a user dictionary the count stops at
  // BH_DICT_GROUPS_MAX.
  if (!d->pGroupCount) return;
  u8 &c = d->pGroupCount[BHDict_Pte_Index(d, id)];
  if (c < BH_DICT_GROUPS_MAX) c++;
}

/* Opens a hole at entry position at, lying in group g. */
static void BHDict_Pte_OpenEntry(_BH_DICT *d, u32 at, u16 g, u32 id) {
  // The caller must have made sure there is room for one more entry, since the tail is moved up
  // without a check.
  u32 *e = d->pGroupEntry;
  memmove(e + at + 1, e + at, (size_t)(d->pHeader->nEntryUsed - at) * 4);
  e[at] = id;
  // Only the starts after g move, which makes the new entry part of g even when at equals g's old
  // end. With starts 0, 2, 2, an insert at 2 for group 1 gives 0, 2, 3.
  for (u32 h = g + 1u; h < BH_GROUP_TOTAL; h++) d->pGroupStart[h]++;
  d->pHeader->nEntryUsed++;
  BHDict_Pte_CountUp(d, id);
}

// Puts the id at the end of the group without comparing weights. The group stays in descending
// order only if callers append phrases from heaviest to lightest.
void _BHDict_AppendPhraseIdByBhGroup(_BH_DICT *pDict, u32 phraseId, u16 group) {
  if (group > BH_GROUP_LAST) return;
  BHDict_Pte_OpenEntry(pDict, BHDict_Pte_GroupEnd(pDict, group), group, phraseId);
}

static u32 BHDict_Pte_Weight(const _BH_DICT *d, u32 id) { return d->pWeight[BHDict_Pte_Index(d, id)]; }

/* The position of an id in a group, or BH_DICT_NONE. */
static u32 BHDict_Pte_FindInGroup(const _BH_DICT *d, u16 g, u32 id) {
  const u32 e = BHDict_Pte_GroupEnd(d, g);
  for (u32 i = d->pGroupStart[g]; i < e; i++)
    if (d->pGroupEntry[i] == id) return i;
  return BH_DICT_NONE;
}

// Files a phrase by weight, or moves it up if the group already holds it. Returns 1 only when an
// entry was added. The weight is an argument because pWeight may still hold the old value;
// BHDict_Insert stores the new one afterwards.
u32 _BHDict_InsertPhraseIdByBhGroup(_BH_DICT *pDict, u32 phraseId, u32 weight, u16 group) {
  if (group > BH_GROUP_LAST) return 0;
  u32 *e = pDict->pGroupEntry;
  const u32 b = pDict->pGroupStart[group], end = BHDict_Pte_GroupEnd(pDict, group);
  const u32 own = BHDict_Pte_FindInGroup(pDict, group, phraseId);
  // The scan stops at the first lighter entry, so a phrase goes behind others of equal weight. The
  // phrase's own entry is stepped over, as its stored weight may be out of date.
  u32 place = b;
  while (place < end && (place == own || BHDict_Pte_Weight(pDict, e[place]) >= weight)) place++;
  if (own == BH_DICT_NONE) {
    BHDict_Pte_OpenEntry(pDict, place, group, phraseId);
    return 1;
  }
  // Entries between the two positions move down by one. With weights 90, 70, 50 and the last
  // phrase rising to 75, it moves from position 2 to 1. A phrase whose weight fell keeps its
  // position.
  if (own > place) {
    memmove(e + place + 1, e + place, (size_t)(own - place) * 4);
    e[place] = phraseId;
  }
  return 0;
}

/* ---- Appending ---- */

static bool BHDict_Pte_ValidIds(const _BH_ENCODE_DATA *t, const u16 *p, u32 len) {
  for (u32 i = 0; i < len; i++)
    if (p[i] >= t->nHanTotal) return false;
  return true;
}

/* The first free slot of a user class. */
static u32 BHDict_Pte_FreeSlot(const _BH_DICT *d, u32 L) {
  const _BH_DICT_CLASS &c = d->pClass[L - 1];
  const u16 *text = d->pText + c.nTextAt;
  for (u32 slot = 0; slot < c.nCapacity; slot++)
    if (text[(u64)slot * L] == BH_DICT_FREE) return slot;
  return BH_DICT_NONE;
}

// Writes a phrase into a slot the caller knows to be free and counts it as used. The mask is read
// only for two or more characters, so it may be unset for a single one.
static void BHDict_Pte_Place(_BH_DICT *d, u32 id, const u16 *pHanIds, const u8 *pMask, u32 weight) {
  const u32 L = id >> 24;
  memcpy(BHDict_Pte_Text(d, id), pHanIds, L * sizeof(u16));
  if (L >= 2) memcpy(BHDict_Pte_Mask(d, id), pMask, BH_MASK_SIZE);
  d->pWeight[BHDict_Pte_Index(d, id)] = weight;
  d->pClass[L - 1].nUsed++;
}

static void BHDict_Pte_RaiseHighest(_BH_DICT *d, u32 weight, bool threshold) {
  if (weight <= d->pHeader->nHighest) return;
  d->pHeader->nHighest = weight;
  // The threshold follows the highest weight at three quarters, so a new highest of 400 sets it to
  // 300. The product is made in 64 bits because three times a large weight would wrap.
  if (threshold) d->pHeader->nThreshold = (u32)((u64)weight * 3 / 4);
}

static u32 BHDict_Pte_Append(_BH_DICT *d, const _BH_ENCODE_DATA *t, const u16 *pHanIds, u8 len, u32 weight,
                             u16 group) {
  // Appending does not look for the text in the class, so a caller that may meet a phrase twice
  // has to check first, as BHDict_Pte_Seed does.
  if (!BHDict_Pte_IsOpen(d) || !t || !pHanIds || !len || len > d->pHeader->nClassCount ||
      group > BH_GROUP_LAST || !BHDict_Pte_ValidIds(t, pHanIds, len))
    return BH_DICT_BAD_INPUT;
  _BH_DICT_HEADER *h = d->pHeader;
  _BH_DICT_CLASS &c = d->pClass[len - 1];
  if (h->nEntryUsed >= h->nEntryLimit || c.nUsed >= c.nCapacity) return BH_DICT_FULL;
  /* A class fills in order until something is evicted, so while a user
  ** dictionary is seeded the slot after the used ones is the free one. */
  u32 slot = c.nUsed;
  if (BHDict_IsUser(d) && d->pText[c.nTextAt + (u64)slot * len] != BH_DICT_FREE)
    slot = BHDict_Pte_FreeSlot(d, len);
  if (slot == BH_DICT_NONE) return BH_DICT_FULL;
  u16 groups[BH_DICT_GROUPS_MAX];
  u16 n = 1;
  groups[0] = group;
  // Group 0 here means that the groups are worked out from the phrase's strokes. BHDict_Insert
  // differs: there 0 is an ordinary group and BH_DICT_GROUP_EVERY makes this request.
  if (!group) n = _BHEncode_GetBihuaIdListOf(t, pHanIds, len, groups, BH_DICT_GROUPS_MAX);
  if (!n) return BH_DICT_BAD_INPUT;
  // The first limit test covered one entry only; a phrase filed under several groups needs room
  // for all of them.
  if ((u64)h->nEntryUsed + n > h->nEntryLimit) return BH_DICT_FULL;
  u8 mask[BH_MASK_SIZE];
  if (len >= 2 && !_BHEncode_GetBihuaMaskOf(t, pHanIds, len, mask)) return BH_DICT_BAD_INPUT;
  const u32 id = (u32)len << 24 | slot;
  // Nothing was written before this point, so every refusal above leaves the dictionary as it was.
  for (u16 i = 0; i < n; i++) _BHDict_AppendPhraseIdByBhGroup(d, id, groups[i]);
  BHDict_Pte_Place(d, id, pHanIds, mask, weight);
  // Appending raises the highest weight but leaves the threshold alone, which comes from the build
  // record or from seeding.
  BHDict_Pte_RaiseHighest(d, weight, false);
  return BH_DICT_OK;
}

u32 BHDict_Append(_BH_DICT *pDict, _BH_ENCODE_STATE *pState, const u16 *pHanIds, u8 len, u32 weight,
                  u16 group) {
  // Without a state there is no encoder table, and the append answers BH_DICT_BAD_INPUT.
  return BHDict_Pte_Append(pDict, pState ? pState->pData : nullptr, pHanIds, len, weight, group);
}

u32 BHDict_AppendByUnicode(_BH_DICT *pDict, _BH_ENCODE_STATE *pState, const u16 *pText, u8 len, u32 weight,
                           u16 group) {
  u16 ids[BH_KEY_MAX];
  if (!BHDict_Pte_IsOpen(pDict) || !pText || len > pDict->pHeader->nClassCount || len > BH_KEY_MAX)
    return BH_DICT_BAD_INPUT;
  // The conversion must cover the whole text. A phrase with one unknown character is refused
  // rather than stored shortened.
  if (BHEncode_GetHanIdString(pState, pText, len, ids, len) != len) return BH_DICT_BAD_INPUT;
  return BHDict_Append(pDict, pState, ids, len, weight, group);
}

/* ---- User build and seeding ---- */

static bool BHDict_Pte_SameText(const _BH_DICT *d, u32 id, const u16 *pHanIds, u32 len) {
  // The length is compared first, because a group mixes lengths and the memcmp would otherwise
  // read past a shorter phrase.
  return (id >> 24) == len && memcmp(BHDict_Pte_Text(d, id), pHanIds, len * sizeof(u16)) == 0;
}

/* The slot of a class that holds the text, free slots skipped. */
static u32 BHDict_Pte_FindInClass(const _BH_DICT *d, const u16 *pHanIds, u32 L) {
  const _BH_DICT_CLASS &c = d->pClass[L - 1];
  const u16 *text = d->pText + c.nTextAt;
  for (u32 slot = 0; slot < c.nCapacity; slot++) {
    const u16 *p = text + (u64)slot * L;
    if (p[0] == pHanIds[0] && p[0] != BH_DICT_FREE && memcmp(p, pHanIds, L * sizeof(u16)) == 0) return slot;
  }
  return BH_DICT_NONE;
}

/* The heaviest entries of the source's groups 1..30, a character filed
** under several of them taken once. */
static void BHDict_Pte_Seed(_BH_DICT *dst, const _BH_DICT *src, u32 s) {
  // A merge of the source groups: each round takes the heaviest entry waiting at any cursor. The
  // result is one list in descending weight, of which the first s usable phrases are filed.
  const _BH_ENCODE_DATA *t = BHEncode_GetEncodeData();
  u32 cursor[BH_GROUP_FIRST_LAYER + 1] = {0};
  // One bit per Han id marks the characters already placed. Longer phrases are looked up in the
  // new dictionary instead.
  u8 seen[BH_HAN_MAX / 8 + 1];
  memset(seen, 0, sizeof seen);
  // The phrase at three quarters of the places sets the threshold. For s = 1000 that is place 750,
  // with weight 3 * 250 = 750, while the first place has 3000.
  const u64 thresholdAt = (u64)s * 3 / 4;
  // k counts phrases placed, not entries read, so duplicates and failed appends use up no place.
  // The loop still ends, since each round advances a cursor or returns.
  for (u32 k = 0; k < s;) {
    u16 best = 0;
    u32 bestWeight = 0;
    for (u16 g = 1; g <= BH_GROUP_FIRST_LAYER; g++) {
      u32 count;
      const u32 *e = BHDict_GetGroupEntries(src, g, &count);
      if (cursor[g] >= count) continue;
      const u32 w = BHDict_Pte_Weight(src, e[cursor[g]]);
      // Group 0 is not among the candidates, so best = 0 can mean that none was found. On equal
      // weights the lower group wins.
      if (!best || w > bestWeight) best = g, bestWeight = w;
    }
    if (!best) return;
    const u32 id = BHDict_GetGroupEntries(src, best, nullptr)[cursor[best]++];
    const u32 L = id >> 24;
    const u16 *text = BHDict_Pte_Text(src, id);
    if (L == 1 ? text[0] < BH_HAN_MAX && (seen[text[0] / 8] >> (text[0] % 8) & 1)
               : L <= dst->pHeader->nClassCount && BHDict_Pte_FindInClass(dst, text, L) != BH_DICT_NONE)
      continue;
    // Source weights are replaced by weights made from the rank, 3 apart. As they do not rise from
    // one phrase to the next, appending at the end keeps each new group in order.
    const u64 w = 3 * ((u64)s - k);
    // best is at least 1, so the phrase is filed under that single group and not under all groups
    // of its strokes.
    if (BHDict_Pte_Append(dst, t, text, (u8)L, w > 0xFFFFFFFFu ? 0xFFFFFFFFu : (u32)w, best) != BH_DICT_OK)
      continue;
    if (L == 1) seen[text[0] / 8] |= (u8)(1u << (text[0] % 8));
    if (k == thresholdAt) dst->pHeader->nThreshold = (u32)(w > 0xFFFFFFFFu ? 0xFFFFFFFFu : w);
    k++;
  }
}

// Makes a user dictionary that fills the block given, seeded when both a source and a record are
// passed. Without either of them it starts empty.
u32 BHDict_UserBuild(_KQ_BLOCK *pNew, const _BH_DICT_BUILD_INFO *pInfo, const _KQ_BLOCK *pSource) {
  if (!BHDict_Pte_Writable(pNew) || pNew->nSize < BH_DICT_USER_FIXED) return 0;
  _BH_DICT src{};
  if (pSource) {
    if (!BHDict_Initialize(&src, pSource)) return 0;
    /* Seeding reads the source while it writes the new block. */
    const u8 *a = pNew->pAddress, *b = pSource->pAddress;
    // The two ranges overlap when each begins before the other ends. This has to be known before
    // the memset below, which would wipe the source.
    if (a < b + src.pHeader->nSize && b < a + pNew->nSize) return 0;
  }
  // A size just above the fixed part can give 0 units. All classes then have capacity 0 and
  // learning a new phrase answers BH_DICT_FULL.
  const u32 size = pNew->nSize, u = BHDict_GetUserUnits(size);
  u64 sz[BH_DICT_USER_SECTIONS + 1];
  BHDict_Pte_UserSizes(u, sz);
  u8 *p = pNew->pAddress;
  memset(p, 0, size);
  BHDict_Pte_WriteHeader(p, size, KQ_DICT_ID_BH_USER, s_aUserType, BH_DICT_USER_SECTIONS,
                         BH_DICT_USER_DATA_AT, sz);
  _BH_DICT_HEADER *h = (_BH_DICT_HEADER *)p;
  h->nEntryLimit = BH_DICT_RATIO_TOTAL * u;
  h->nClassCount = BH_DICT_USER_CLASSES;
  u8 *data = p + BH_DICT_USER_DATA_AT;
  // Free slots are marked in the text itself, so the zeros of the cleared block will not do: 0
  // would count as an occupied slot.
  memset(data, 0xFF, sz[BH_SECTION_TEXT]);
  u64 at = 0;
  // The class and deleted sections are found by adding up the sizes of the lower types, matching
  // the offsets BHDict_Pte_WriteHeader put into the table.
  for (u32 t = 1; t < BH_SECTION_CLASS; t++) at += sz[t];
  _BH_DICT_CLASS *cls = (_BH_DICT_CLASS *)(data + at);
  for (u32 t = BH_SECTION_CLASS; t < BH_SECTION_DELETED; t++) at += sz[t];
  _BH_DICT_DELETED *del = (_BH_DICT_DELETED *)(data + at);
  u32 textAt = 0, indexAt = 0, poolAt = 0;
  for (u32 L = 1; L <= BH_DICT_USER_CLASSES; L++) {
    cls[L - 1].nCapacity = nPhraseRatio[L - 1] * u;
    cls[L - 1].nTextAt = textAt;
    cls[L - 1].nIndexAt = indexAt;
    textAt += L * cls[L - 1].nCapacity;
    indexAt += cls[L - 1].nCapacity;
    del[L - 1].nCapacity = BH_DICT_DELETED_RATIO * nPhraseRatio[L - 1];
    del[L - 1].nPoolAt = poolAt;
    poolAt += L * del[L - 1].nCapacity;
  }
  _BH_DICT dst;
  // The new block passes the same check as any opened one before it is seeded, so a mismatch
  // between builder and check shows up here.
  if (!BHDict_Initialize(&dst, pNew)) return 0;
  // Of the record only aInfo[1] is used, as the number of phrases to seed.
  if (pSource && pInfo) BHDict_Pte_Seed(&dst, &src, pInfo->aInfo[1]);
  return 1;
}

/* ---- Learning ---- */

/* Takes every entry of a phrase out of its groups and frees its slot. */
static void BHDict_Pte_RemovePhrase(_BH_DICT *d, u32 id) {
  // Works on user dictionaries only, as it writes the group counts.
  u32 *e = d->pGroupEntry, *start = d->pGroupStart, w = 0;
  for (u32 g = 0; g < BH_GROUP_TOTAL; g++) {
    // The old end must be read before start[g] is overwritten. The start of g + 1 is still the old
    // one at this moment, and nEntryUsed is updated after the loop for the same reason.
    const u32 b = start[g], end = BHDict_Pte_GroupEnd(d, (u16)g);
    start[g] = w;
    // Kept entries slide down in their order, so one pass closes all gaps and every group stays
    // sorted.
    for (u32 i = b; i < end; i++)
      if (e[i] != id) e[w++] = e[i];
  }
  d->pHeader->nEntryUsed = w;
  const u32 L = id >> 24, index = BHDict_Pte_Index(d, id);
  u16 *text = BHDict_Pte_Text(d, id);
  for (u32 i = 0; i < L; i++) text[i] = BH_DICT_FREE;
  if (L >= 2) memset(BHDict_Pte_Mask(d, id), 0, BH_MASK_SIZE);
  d->pWeight[index] = 0;
  d->pGroupCount[index] = 0;
  if (d->pClass[L - 1].nUsed) d->pClass[L - 1].nUsed--;
}

/* The phrase eviction takes: walking the groups after the given one, the
** lightest entry of the first group that has one of the length wanted (any
** length for 0), never the phrase being learned. */
static u32 BHDict_Pte_FindVictim(const _BH_DICT *d, u16 group, u32 length, u32 self) {
  // The walk starts after the given group and wraps round, so that group comes last and loses
  // phrases only when no other group offers one. The last group goes on to 0; BH_DICT_GROUP_EVERY
  // starts at 1 and ends with 0.
  const u32 first = group >= BH_GROUP_LAST ? (group == BH_GROUP_LAST ? 0u : 1u) : group + 1u;
  for (u32 step = 0; step < BH_GROUP_TOTAL; step++) {
    const u16 g = (u16)((first + step) % BH_GROUP_TOTAL);
    // Groups are in descending weight, so going backwards meets the lightest entry first.
    for (u32 i = BHDict_Pte_GroupEnd(d, g); i > d->pGroupStart[g]; i--) {
      const u32 id = d->pGroupEntry[i - 1];
      if (id != self && (!length || (id >> 24) == length)) return id;
    }
  }
  return BH_DICT_NONE;
}

static u32 BHDict_Pte_Raise(u32 w, u32 highest) {
  // A phrase gains a quarter of its distance to the highest weight, and at least 1. With a highest
  // of 500, 100 becomes 200 and 498 becomes 499; a phrase already at 500 becomes 501 and sets a
  // new highest.
  const u32 step = highest > w ? (highest - w) / 4 : 0;
  return BHDict_Pte_AddSaturated(w, step ? step : 1);
}

// Learns a phrase or strengthens a known one. The work goes in stages: find the phrase and its new
// weight, collect groups and mask, make room, then write.
u32 BHDict_Insert(_BH_DICT *pDict, const u16 *pHanIds, u8 len, u16 group) {
  const _BH_ENCODE_DATA *t = BHEncode_GetEncodeData();
  if (!BHDict_IsUser(pDict) || !pHanIds || !len || len > pDict->pHeader->nClassCount ||
      group > BH_DICT_GROUP_EVERY || !BHDict_Pte_ValidIds(t, pHanIds, len))
    return BH_DICT_BAD_INPUT;
  _BH_DICT_HEADER *h = pDict->pHeader;
  _BH_DICT_CLASS &c = pDict->pClass[len - 1];
  const u32 highest = h->nHighest;

  /* Looking the phrase up: in its group (noting the median weight), then in
  ** the whole class, so a phrase filed elsewhere is not learned twice. */
  u32 id = BH_DICT_NONE, weight = 0, median = 0;
  bool noted = false;
  if (group <= BH_GROUP_LAST) {
    const u32 b = pDict->pGroupStart[group], count = BHDict_Pte_GroupEnd(pDict, group) - b;
    const u32 *e = pDict->pGroupEntry + b;
    // Entries are in descending weight, so the one at count / 2 carries the median: position 2 of
    // 5.
    if (count) median = BHDict_Pte_Weight(pDict, e[count / 2]), noted = true;
    for (u32 p = 0; p < count && id == BH_DICT_NONE; p++) {
      if (!BHDict_Pte_SameText(pDict, e[p], pHanIds, len)) continue;
      id = e[p];
      // A phrase found further down takes the weight of the entry halfway to the top plus one, and
      // so moves ahead of it: from position 6 past the one at 3. The first entry is raised towards
      // the highest weight instead.
      weight = p ? BHDict_Pte_AddSaturated(BHDict_Pte_Weight(pDict, e[p / 2]), 1)
                 : BHDict_Pte_Raise(BHDict_Pte_Weight(pDict, id), highest);
    }
  }
  if (id == BH_DICT_NONE) {
    const u32 slot = BHDict_Pte_FindInClass(pDict, pHanIds, len);
    if (slot != BH_DICT_NONE) {
      id = (u32)len << 24 | slot;
      weight = BHDict_Pte_Raise(BHDict_Pte_Weight(pDict, id), highest);
    }
  }
  const bool isNew = id == BH_DICT_NONE;
  // A new phrase starts just above the group's median unless that is below a quarter of the
  // highest weight. With a highest of 800, a median of 300 gives 301 and one of 100 gives 200. An
  // empty group, or learning under every group, also gives 200.
  if (isNew) weight = noted && median >= highest / 4 ? BHDict_Pte_AddSaturated(median, 1) : highest / 4;

  /* The groups, the new entries they need and the mask, before any write. */
  u16 groups[BH_DICT_GROUPS_MAX];
  u16 n = 1;
  groups[0] = group;
  if (group == BH_DICT_GROUP_EVERY)
    n = _BHEncode_GetBihuaIdListOf(t, pHanIds, len, groups, BH_DICT_GROUPS_MAX);
  if (!n) return BH_DICT_BAD_INPUT;
  u8 mask[BH_MASK_SIZE] = {0};
  if (isNew && len >= 2 && !_BHEncode_GetBihuaMaskOf(t, pHanIds, len, mask)) return BH_DICT_BAD_INPUT;
  // The entries the phrase already has. Eviction passes over the phrase itself and cannot free
  // them, so own + nAdds must fit the limit by itself.
  u32 own = 0;
  if (!isNew)
    for (u32 i = 0; i < h->nEntryUsed; i++) own += pDict->pGroupEntry[i] == id;
  u16 adds[BH_DICT_GROUPS_MAX], nAdds = 0;
  // Groups that already hold the phrase need no new entry. Together with the old entries the total
  // stays within BH_DICT_GROUPS_MAX, and further groups are left out.
  for (u16 i = 0; i < n && own + nAdds < BH_DICT_GROUPS_MAX; i++)
    if (isNew || BHDict_Pte_FindInGroup(pDict, groups[i], id) == BH_DICT_NONE) adds[nAdds++] = groups[i];

  /* Room: a free slot of the class and entries within the limit, made by
  ** evicting whole phrases, and only when all of it can be made. */
  if ((u64)own + nAdds > h->nEntryLimit || (isNew && !c.nCapacity)) return BH_DICT_FULL;
  // A full class is helped only by evicting a phrase of the same length, so one must exist before
  // anything is removed.
  if (isNew && c.nUsed >= c.nCapacity && BHDict_Pte_FindVictim(pDict, group, len, id) == BH_DICT_NONE)
    return BH_DICT_FULL;
  while ((isNew && c.nUsed >= c.nCapacity) || (u64)h->nEntryUsed + nAdds > h->nEntryLimit) {
    // As long as the slot is missing, the victim must have the phrase's length. Once only entries
    // are short, any length will do.
    const u32 victim = BHDict_Pte_FindVictim(pDict, group, isNew && c.nUsed >= c.nCapacity ? len : 0, id);
    if (victim == BH_DICT_NONE) return BH_DICT_FULL;
    BHDict_Pte_RemovePhrase(pDict, victim);
  }
  if (isNew) {
    // The slot is searched for after eviction, as the one just freed may be the only one.
    const u32 slot = BHDict_Pte_FreeSlot(pDict, len);
    if (slot == BH_DICT_NONE) return BH_DICT_NO_SLOT;
    id = (u32)len << 24 | slot;
    // The weight 0 is a placeholder: filing takes the new weight as an argument, and the real
    // value is stored once the entries are in place.
    BHDict_Pte_Place(pDict, id, pHanIds, mask, 0);
    pDict->pGroupCount[BHDict_Pte_Index(pDict, id)] = 0;
  }

  /* Filing, then the phrase moves up wherever else it stands. */
  for (u16 i = 0; i < nAdds; i++) _BHDict_InsertPhraseIdByBhGroup(pDict, id, weight, adds[i]);
  // A known phrase may stand in groups other than the one asked for. Its weight is shared by all
  // of them, so it must move up in each or those groups would lose their order.
  if (!isNew)
    for (u16 g = 0; g < BH_GROUP_TOTAL; g++)
      if (BHDict_Pte_FindInGroup(pDict, g, id) != BH_DICT_NONE)
        _BHDict_InsertPhraseIdByBhGroup(pDict, id, weight, g);
  pDict->pWeight[BHDict_Pte_Index(pDict, id)] = weight;
  BHDict_Pte_RaiseHighest(pDict, weight, true);
  // Learning a phrase again takes it off the deleted list.
  _BHDict_RemovePhraseDelStatus(pDict, pHanIds, len);
  return BH_DICT_OK;
}

/* ---- Input cache ---- */

u32 _BHDict_ProcessPhraseInLatestCache(_BH_DICT *pDict, u8 len) {
  // A repeat has to be longer than the newest input, and phrases end at 16 characters, so an input
  // of 16 or more leaves nothing to look for.
  if (len > 15) return 0;
  u16 *cache = pDict->pCache;
  const u32 n = *pDict->pCacheLength;
  u32 tail = n;
  // Finds how many units follow the last sentence end, so that a repeat is not matched across
  // sentences. Without an end in the cache the whole of it counts.
  for (u32 i = n; i > 0; i--) {
    if (cache[i - 1] == BH_DICT_SENTENCE_END) {
      tail = n - i;
      break;
    }
  }
  const u32 shortest = len + 1u > 2 ? len + 1u : 2;
  // Longest first: the last L units are compared with the L before them. After A B A and the input
  // B, L = 2 matches, A B is learned and the cache keeps one A B.
  for (u32 L = BH_DICT_USER_CLASSES; L >= shortest; L--) {
    if (2 * L > tail || memcmp(cache + n - L, cache + n - 2 * L, L * sizeof(u16)) != 0) continue;
    u16 piece[BH_DICT_USER_CLASSES];
    // The second copy is cut from the cache before the learning call, so it is gone even if that
    // call fails.
    memcpy(piece, cache + n - L, L * sizeof(u16));
    *pDict->pCacheLength = n - L;
    return BHDict_Insert(pDict, piece, (u8)L, BH_DICT_GROUP_EVERY) == BH_DICT_OK;
  }
  return 0;
}

// Looks for the longest piece of the newest sentence that also occurs in the earlier ones still
// remembered, learns it and removes those earlier occurrences. Returns 1 only when something was
// learned.
u32 _BHDict_ProcessPhraseInCacheSentences(_BH_DICT *pDict) {
  u16 *cache = pDict->pCache;
  u32 n = *pDict->pCacheLength;
  /* The newest sentences, oldest first in the ring from 'count'. */
  u16 at[BH_DICT_CACHE_SENTENCES], length[BH_DICT_CACHE_SENTENCES];
  u32 count = 0;
  for (u32 i = 0; i < n;) {
    // Sentence ends are skipped one by one, so empty sentences are not counted.
    if (cache[i] == BH_DICT_SENTENCE_END) {
      i++;
      continue;
    }
    const u32 b = i;
    while (i < n && cache[i] != BH_DICT_SENTENCE_END) i++;
    at[count % BH_DICT_CACHE_SENTENCES] = (u16)b;
    length[count % BH_DICT_CACHE_SENTENCES] = (u16)(i - b);
    count++;
  }
  if (!count) return 0;
  const u32 last = (count - 1) % BH_DICT_CACHE_SENTENCES, S = length[last];
  // The ring holds the newest sentence too, which leaves one place fewer for those searched.
  const u32 earlier = (count < BH_DICT_CACHE_SENTENCES ? count : BH_DICT_CACHE_SENTENCES) - 1;
  u16 occ[BH_DICT_CACHE_OCCURRENCES];
  u32 found = 0, L = S < BH_DICT_USER_CLASSES ? S : BH_DICT_USER_CLASSES;
  const u16 *piece = nullptr;
  for (; L >= 2 && !piece; L--) {
    for (u32 p = 0; p + L <= S && !piece; p++) {
      const u16 *want = cache + at[last] + p;
      found = 0;
      // Runs from the oldest remembered sentence to the newest, so positions are found in
      // ascending order. The removal at the end depends on that.
      for (u32 k = earlier; k > 0; k--) {
        const u32 s = (count - 1 - k) % BH_DICT_CACHE_SENTENCES;
        for (u32 j = at[s]; j + L <= (u32)at[s] + length[s];) {
          if (cache[j] == want[0] && memcmp(cache + j, want, L * sizeof(u16)) == 0) {
            occ[found % BH_DICT_CACHE_OCCURRENCES] = (u16)j;
            found++;
            // Steps over the whole match, so occurrences do not overlap and can be cut out
            // independently.
            j += L;
          } else {
            j++;
          }
        }
      }
      // One earlier occurrence is enough for three or more characters; a pair must have occurred
      // twice.
      if (found >= (L == 2 ? 2u : 1u)) piece = want;
    }
    // Leaves before the loop lowers L, which must still be the length of the piece found.
    if (piece) break;
  }
  if (!piece) return 0;
  u16 text[BH_DICT_USER_CLASSES];
  memcpy(text, piece, L * sizeof(u16));
  // When learning fails, the cache stays as it is and the 0 ends the caller's loop.
  if (BHDict_Insert(pDict, text, (u8)L, BH_DICT_GROUP_EVERY) != BH_DICT_OK) return 0;
  /* The kept occurrences in cache order; each removal moves the later ones. */
  const u32 kept = found < BH_DICT_CACHE_OCCURRENCES ? found : BH_DICT_CACHE_OCCURRENCES;
  // If more occurrences were found than the ring holds, the oldest kept one sits where the next
  // would have been written.
  const u32 oldest = found > BH_DICT_CACHE_OCCURRENCES ? found % BH_DICT_CACHE_OCCURRENCES : 0;
  for (u32 i = 0; i < kept; i++) {
    // Each earlier removal has shifted the rest down by L. With L = 3 and occurrences at 4 and 10,
    // the second is cut at 10 - 3 = 7.
    const u32 pos = occ[(oldest + i) % BH_DICT_CACHE_OCCURRENCES] - i * L;
    memmove(cache + pos, cache + pos + L, (n - pos - L) * sizeof(u16));
    n -= L;
  }
  *pDict->pCacheLength = n;
  return 1;
}

u32 BHDict_ProcessInputCache(_BH_DICT *pDict, const u16 *pHanIds, u8 len) {
  if (!BHDict_IsUser(pDict) || !pHanIds || !len) return 0;
  const _BH_ENCODE_DATA *t = BHEncode_GetEncodeData();
  // The whole input is checked before the cache changes, so one invalid id rejects all of it.
  for (u8 i = 0; i < len; i++)
    if (pHanIds[i] >= t->nHanTotal && pHanIds[i] != BH_DICT_SENTENCE_END) return 0;
  u16 *cache = pDict->pCache;
  u32 n = *pDict->pCacheLength;
  // When the cache would overflow, just as many of the oldest units are dropped as the new input
  // needs, even if that cuts a sentence.
  if (n + len > BH_DICT_CACHE_MAX) {
    const u32 drop = n + len - BH_DICT_CACHE_MAX;
    memmove(cache, cache + drop, (n - drop) * sizeof(u16));
    n -= drop;
  }
  memcpy(cache + n, pHanIds, len * sizeof(u16));
  *pDict->pCacheLength = n + len;
  // Only a sentence end sent by itself starts the search across sentences, repeated until nothing
  // more is learned. Each success shortens the cache, so the repetition ends. Other input is
  // checked for an immediate repeat.
  if (len == 1 && pHanIds[0] == BH_DICT_SENTENCE_END) {
    u32 learned = 0;
    while (_BHDict_ProcessPhraseInCacheSentences(pDict)) learned = 1;
    return learned;
  }
  return _BHDict_ProcessPhraseInLatestCache(pDict, len);
}

/* ---- Deleted lists ---- */

static u32 BHDict_Pte_DeletedAt(const _BH_DICT *d, const u16 *pHanIds, u8 len) {
  // The length picks the list, and its entries lie packed at len units each. The caller must have
  // checked len, as BHDict_Pte_DeletedArgs does.
  const _BH_DICT_DELETED &l = d->pDeleted[len - 1];
  const u16 *pool = d->pDeletedPool + l.nPoolAt;
  for (u32 i = 0; i < l.nUsed; i++)
    if (memcmp(pool + i * len, pHanIds, len * sizeof(u16)) == 0) return i;
  return BH_DICT_NONE;
}

static bool BHDict_Pte_DeletedArgs(const _BH_DICT *d, const u16 *pHanIds, u8 len) {
  return BHDict_IsUser(d) && pHanIds && len >= 1 && len <= BH_DICT_USER_CLASSES &&
         BHDict_Pte_ValidIds(BHEncode_GetEncodeData(), pHanIds, len);
}

u32 BHDict_IsDeleted(const _BH_DICT *pDict, const u16 *pHanIds, u8 len) {
  // Input that cannot be checked, or a system dictionary, counts as not deleted.
  return BHDict_Pte_DeletedArgs(pDict, pHanIds, len) &&
         BHDict_Pte_DeletedAt(pDict, pHanIds, len) != BH_DICT_NONE;
}

// Only the deleted list changes; the phrase keeps its slot, weight and group entries. The result
// is 0 for invalid input and also for a phrase already listed.
u32 BHDict_Delete(_BH_DICT *pDict, const u16 *pHanIds, u8 len) {
  if (!BHDict_Pte_DeletedArgs(pDict, pHanIds, len) ||
      BHDict_Pte_DeletedAt(pDict, pHanIds, len) != BH_DICT_NONE)
    return 0;
  _BH_DICT_DELETED &l = pDict->pDeleted[len - 1];
  if (!l.nCapacity) return 0;
  u16 *pool = pDict->pDeletedPool + l.nPoolAt;
  // A full list gives up its oldest entry, which is the first, as new ones are added at the end.
  if (l.nUsed >= l.nCapacity) {
    memmove(pool, pool + len, (size_t)(l.nCapacity - 1) * len * sizeof(u16));
    l.nUsed = l.nCapacity - 1;
  }
  memcpy(pool + (size_t)l.nUsed * len, pHanIds, len * sizeof(u16));
  l.nUsed++;
  return 1;
}

u32 _BHDict_RemovePhraseDelStatus(_BH_DICT *pDict, const u16 *pHanIds, u8 len) {
  if (!BHDict_Pte_DeletedArgs(pDict, pHanIds, len)) return 0;
  const u32 i = BHDict_Pte_DeletedAt(pDict, pHanIds, len);
  if (i == BH_DICT_NONE) return 0;
  _BH_DICT_DELETED &l = pDict->pDeleted[len - 1];
  u16 *pool = pDict->pDeletedPool + l.nPoolAt;
  // Closing the gap keeps the remaining entries in order of age, which the replacement in
  // BHDict_Delete relies on.
  memmove(pool + i * len, pool + (i + 1) * len, (size_t)(l.nUsed - i - 1) * len * sizeof(u16));
  if (--l.nUsed == 0) memset(pool, 0, (size_t)l.nCapacity * len * sizeof(u16));
  return 1;
}

static u32 BHDict_Pte_ByUnicode(const _BH_ENCODE_STATE *st, const u16 *pText, u8 len, u16 *pIds) {
  // The length is tested before the conversion because the callers' buffers hold
  // BH_DICT_USER_CLASSES ids. A text that converts only in part is refused.
  return st && pText && len <= BH_DICT_USER_CLASSES &&
         BHEncode_GetHanIdString(st, pText, len, pIds, len) == len;
}

u32 BHDict_DeleteByUnicode(_BH_DICT *pDict, const _BH_ENCODE_STATE *pState, const u16 *pText, u8 len) {
  u16 ids[BH_DICT_USER_CLASSES];
  // A text that cannot be converted gives 0, the same result as a phrase already listed.
  return BHDict_Pte_ByUnicode(pState, pText, len, ids) && BHDict_Delete(pDict, ids, len);
}

u32 BHDict_IsDeletedByUnicode(const _BH_DICT *pDict, const _BH_ENCODE_STATE *pState, const u16 *pText,
                              u8 len) {
  u16 ids[BH_DICT_USER_CLASSES];
  return BHDict_Pte_ByUnicode(pState, pText, len, ids) && BHDict_IsDeleted(pDict, ids, len);
}
