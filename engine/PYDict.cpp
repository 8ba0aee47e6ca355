/*
** Pinyin dictionary container: kinds, block sizes, the strict validator,
** attaching, group indexes and lookups.
**
** The validator runs before attach keeps any pointer. It checks the header,
** that the section table and every block the kind uses lie inside the image,
** are 4-aligned and are as large as the kind's counts require, that class
** records tile block 1, that group tables are monotone and within the
** phrases placed, that every phrase id a table holds names a stored slot,
** and, for user images, that every list head and link is in range. Sections
** of ids the kind does not use are ignored: trimmed images keep build-time
** sections that point past their end. After that, lookups index blocks by
** the header's counts without further checks.
*/
#include "PYDict.h"

#include "KQSort.h"
#include "KQText.h"
#include "PYDictInt.h"
#include "PYEncode.h"

// Handed out through PYDict_GetLatestPyVersionData for the user kind; the other kinds get a null
// ratio pointer. The 32 values written here add up to 1000, so a change to one entry shifts the
// total unless another entry makes up for it.
const u16 G_PHRASE_RATIO[PY_DICT_USER_CLASSES] = {
    150, 290, 290, 100, 60, 40, 25, 16, 2, 2, 2, 2, 2, 1, 1, 1,
    1,   1,   1,   1,   1,  1,  1,  1,  1, 1, 1, 1, 1, 1, 1, 1,
};

/* ---- Kinds ---- */

static const u8 s_aBaseBlocks[] = {1, 2, 4, 5, 6, 26, 35, 38, 40, 41, 42, 43, 46};
// Of these blocks none appears in the base list, which lets one state hold the pointers of a base
// image and of a bigram image side by side. There is no class block here, so the validator and
// GetClass treat a bigram image apart.
static const u8 s_aBigramBlocks[] = {9, 11, 14, 15, 16};
static const u8 s_aCoreBlocks[] = {1, 2, 4, 5, 51, 52, 19, 38, 46};
static const u8 s_aComponentBlocks[] = {1, 2, 4, 5, 50};
static const u8 s_aUserBlocks[] = {1, 2, 7, 19, 20, 21, 22, 23, 39, 24, 25, 32, 33, 36, 37, 44, 45, 46, 49};
static const u8 s_aCategoryBlocks[] = {1, 2, 4, 5, 27, 28, 29, 34, 19, 38, 46};

#define PY_COUNT_OF(a) (u32)(sizeof(a) / sizeof((a)[0]))

// Indexed directly by the PY_DICT_KIND value, with no search and no range check, so the rows must
// stay in the order of the enum. The empty first row makes the loops over a kind's blocks do
// nothing.
static const struct {
  const u8 *pIds;
  u32 nIds;
} s_aKindBlocks[] = {
    {nullptr, 0},
    {s_aBaseBlocks, PY_COUNT_OF(s_aBaseBlocks)},
    {s_aBigramBlocks, PY_COUNT_OF(s_aBigramBlocks)},
    {s_aCoreBlocks, PY_COUNT_OF(s_aCoreBlocks)},
    {s_aComponentBlocks, PY_COUNT_OF(s_aComponentBlocks)},
    {s_aUserBlocks, PY_COUNT_OF(s_aUserBlocks)},
    {s_aCategoryBlocks, PY_COUNT_OF(s_aCategoryBlocks)},
};

// Several dictionary ids share a kind because they share a block layout. An id that is not listed
// gives PY_KIND_NONE, which makes the header check refuse the image.
PY_DICT_KIND PYDict_Pte_KindOf(u32 dictId) {
  switch (dictId) {
    case KQ_DICT_ID_PY_BASE:
    case KQ_DICT_ID_PY_EXTRA1:
    case KQ_DICT_ID_PY_EXTRA2: return PY_KIND_BASE;
    case KQ_DICT_ID_PY_BIGRAM: return PY_KIND_BIGRAM;
    case KQ_DICT_ID_PY_CORE: return PY_KIND_CORE;
    case KQ_DICT_ID_PY_CHAIZI: return PY_KIND_COMPONENT;
    case KQ_DICT_ID_PY_USER: return PY_KIND_USER;
    case KQ_DICT_ID_CATEGORY:
    case KQ_DICT_ID_CONTACTS:
    case KQ_DICT_ID_CATE_RESERVED:
    case KQ_DICT_ID_CATE_IMPORT: return PY_KIND_CATEGORY;
    default: return PY_KIND_NONE;
  }
}

// Plain scan of the kind's short id list. The kind is used as a table index unchecked, so it has
// to come from PYDict_Pte_KindOf.
u32 PYDict_Pte_KindHasBlock(PY_DICT_KIND kind, u32 blockId) {
  for (u32 i = 0; i < s_aKindBlocks[kind].nIds; i++) {
    if (s_aKindBlocks[kind].pIds[i] == blockId) return 1;
  }
  return 0;
}

// On an unknown id or a null output pointer it returns 0 before writing anything. The block list
// and the ratios it hands out point at static tables, so the receiver must not free or change
// them.
u32 PYDict_GetLatestPyVersionData(u32 dictId, _PY_DICT_KIND_DATA *pOut, u32 *pVersion) {
  PY_DICT_KIND kind = PYDict_Pte_KindOf(dictId);
  if (kind == PY_KIND_NONE || !pOut || !pVersion) return 0;
  pOut->nClassCount = kind == PY_KIND_USER ? PY_DICT_USER_CLASSES : 0;
  pOut->pRatio = kind == PY_KIND_USER ? G_PHRASE_RATIO : nullptr;
  pOut->nBlockCount = s_aKindBlocks[kind].nIds;
  pOut->pBlockIds = s_aKindBlocks[kind].pIds;
  *pVersion = PY_DICT_VERSION;
  return 1;
}

// Gives the bytes a block needs for the counts in d, so the matching fields of d must be filled
// first: nTextUnits by CheckClasses, nDeletedUnits by CheckUser, the note and pair counts by their
// own checks. An id that is not listed needs 0 bytes, which passes a size comparison with a block
// of any size.
u64 PYDict_Pte_BlockSize(u32 blockId, const _PY_DICT_DIMS *d) {
  switch (blockId) {
    case 1: return PYDict_Pte_Align4(2 * d->nTextUnits);
    case 2: return 16 * d->nClasses;
    case 4:
    case 20:
    case 47: return PY_GROUP_TABLE_BYTES;
    case 5:
    case 7:
    case 19:
    case 35:
    case 41:
    case 52: return 4 * d->nCapacity;
    case 6:
    case 50: return PYDict_Pte_Align4(2 * d->nCapacity);
    case 9:
    case 11:
    case 22:
    case 23:
    case 24:
    case 25:
    case 29:
    case 39:
    case 44: return 4;
    // One start word per base position plus two more, for the begin and end markers. A capacity of
    // 10 gives 48 bytes, that is 12 words.
    case 14: return 4 * d->nCapacity + 8;
    case 15: return 4 * d->nPairs;
    // Weights are 16 bits wide, so an odd number of pairs needs padding: 5 pairs take 10 bytes and
    // the block takes 12.
    case 16: return PYDict_Pte_Align4(2 * d->nPairs);
    case 21:
    case 33: return 8 * d->nCapacity;
    case 26: return 32;
    case 27: return 64;
    case 28: return 36;
    // One list head for every combination of phrase length and group, laid out length by length as
    // GetUserRWHead indexes it.
    case 32: return 4 * PY_DICT_RW_GROUPS * d->nClasses;
    case 34: return 1280;
    case 36: return PYDict_Pte_Align4(2 * d->nDeletedUnits);
    // Three words per class: the start in block 36 in units, the room in phrases and the phrases
    // listed.
    case 37: return 12 * d->nClasses;
    case 38: return 4 * PY_CURVE_ENTRIES;
    case 40: return 8;
    case 42: return 8 * d->nNotes;
    case 43: return PYDict_Pte_Align4(d->nNoteBytes);
    case 45: return PY_CONTEXT_BYTES;
    /* One byte per position, rounded up so that a block after it (the
    ** user kind's record, the build-time counts) stays 4-aligned. */
    case 46: return PYDict_Pte_Align4(d->nCapacity);
    case 48: return PY_BUILD_RW_BYTES;
    case 49: return sizeof(_PY_DICT_INSERT_RECORD);
    case 51: return PY_RW2_TABLE_BYTES;
    default: return 0;
  }
}

/* ---- Validation ---- */

/* A block of the image as the section table gives it. */
struct PYDict_Span {
  u32 nOffset; /* from the image start */
  u32 nSize;
  bool bPresent;
};

// Working state of one validation. CheckHeader fills the counts, CheckSections fills aBlock from
// them, and the later checks only read it, so the order of these calls matters.
struct PYDict_Check {
  const u8 *pImage;
  u32 nSize;
  PY_DICT_KIND eKind;
  u32 nCapacity;
  u32 nUsed;
  u32 nClasses;
  // Indexed by block id, with one extra element so that PY_DICT_BLOCK_MAX itself is a usable
  // index.
  PYDict_Span aBlock[PY_DICT_BLOCK_MAX + 1];
  bool bBuilding; /* build-time count blocks 47 and 48 are inside */
};

// Meant for blocks that CheckSections has marked present. An absent block has offset 0, so the
// result would point at the image header instead of at a block.
static const u32 *PYDict_Pte_SpanWords(const PYDict_Check *c, u32 id) {
  return (const u32 *)(const void *)(c->pImage + c->aBlock[id].nOffset);
}

// Checks the fixed header and copies the counts into c. Nothing else in the image may be read
// before this passes, since the section loop relies on the table lying inside the image.
static bool PYDict_Pte_CheckHeader(PYDict_Check *c) {
  const u8 *p = c->pImage;
  // The size test comes first because every read below assumes a complete header; the alignment
  // test is needed because the blocks are later read through u32 pointers.
  if (c->nSize < PY_DICT_HEAD_SIZE || ((uintptr_t)p & 3u)) return false;
  if (PYDict_Pte_U32(p, PY_HEAD_MAGIC) != PY_DICT_MAGIC) return false;
  // The stored total must equal the given size exactly, so both a truncated image and one with
  // extra bytes behind it are refused.
  if (PYDict_Pte_U32(p, PY_HEAD_TOTAL) != c->nSize) return false;
  if (PYDict_Pte_U32(p, PY_HEAD_VERSION) != PY_DICT_VERSION) return false;
  // Held in 64 bits so that a huge section count cannot wrap in the multiplication and pass as a
  // small table.
  u64 sections = PYDict_Pte_U32(p, PY_HEAD_SECTIONS);
  u64 body = PY_DICT_HEAD_SIZE + PY_DICT_SECTION_SIZE * sections;
  if (PYDict_Pte_U32(p, PY_HEAD_TABLE) != PY_DICT_HEAD_SIZE || PYDict_Pte_U32(p, PY_HEAD_BODY) != body ||
      body > c->nSize)
    return false;
  c->eKind = PYDict_Pte_KindOf(PYDict_Pte_U32(p, PY_HEAD_DICT_ID));
  c->nUsed = PYDict_Pte_U32(p, PY_HEAD_USED);
  c->nCapacity = PYDict_Pte_U32(p, PY_HEAD_CAPACITY);
  c->nClasses = PYDict_Pte_U32(p, PY_HEAD_CLASSES);
  if (c->eKind == PY_KIND_NONE) return false;
  if (c->nClasses < 1 || c->nClasses > PY_DICT_CLASS_MAX) return false;
  // The user kind has a fixed number of classes, the same number GetLatestPyVersionData reports
  // for it.
  if (c->eKind == PY_KIND_USER && c->nClasses != PY_DICT_USER_CLASSES) return false;
  /* Indexes travel in 24 bits of a phrase id. */
  if (c->nUsed > c->nCapacity || c->nCapacity > 0xFFFFFFu) return false;
  return true;
}

// Records where each block lies and then demands that every block of the kind was found. Blocks of
// other kinds are skipped before their offsets are looked at, so bad values there do no harm.
static bool PYDict_Pte_CheckSections(PYDict_Check *c) {
  const u8 *p = c->pImage;
  u32 n = PYDict_Pte_U32(p, PY_HEAD_SECTIONS);
  u32 body = PYDict_Pte_U32(p, PY_HEAD_BODY);
  for (u32 i = 0; i < n; i++) {
    u32 at = PY_DICT_HEAD_SIZE + PY_DICT_SECTION_SIZE * i;
    u32 id = PYDict_Pte_U32(p, at), off = PYDict_Pte_U32(p, at + 4), size = PYDict_Pte_U32(p, at + 8);
    bool used = PYDict_Pte_KindHasBlock(c->eKind, id);
    bool building = id == PY_BLOCK_BUILD_GROUP_COUNT || id == PY_BLOCK_BUILD_RW_COUNT;
    // This filter also protects the array: aBlock is indexed by id further down, and an arbitrary
    // id from the image must not get that far.
    if (!used && !building) continue;
    // The sum is 64 bits wide, so an offset such as 0xFFFFFFFC lands far past the end instead of
    // wrapping round to the start of the image.
    u64 start = (u64)body + off;
    bool inside = (off & 3u) == 0 && start + size <= c->nSize;
    if (!inside) {
      /* Stale build-time sections of trimmed images point past the end. */
      if (building) continue;
      return false;
    }
    // A second section with the same id is refused. Otherwise the checks could run on one copy
    // while MapBlocks, which keeps the last one it sees, attached the other.
    if (c->aBlock[id].bPresent) return false;
    c->aBlock[id] = {(u32)start, size, true};
  }
  // After this loop the later checks may use any block of the kind without asking whether it is
  // present.
  for (u32 i = 0; i < s_aKindBlocks[c->eKind].nIds; i++) {
    if (!c->aBlock[s_aKindBlocks[c->eKind].pIds[i]].bPresent) return false;
  }
  c->bBuilding = c->aBlock[PY_BLOCK_BUILD_GROUP_COUNT].bPresent && c->aBlock[PY_BLOCK_BUILD_RW_COUNT].bPresent;
  // The two count blocks are useful as a pair: CheckGroups picks its limits from one flag for both
  // tables. If one is missing the other is dropped too and the image is read as finished.
  if (!c->bBuilding) {
    c->aBlock[PY_BLOCK_BUILD_GROUP_COUNT].bPresent = false;
    c->aBlock[PY_BLOCK_BUILD_RW_COUNT].bPresent = false;
  }
  return true;
}

/* Class records must tile block 1 exactly as the builder lays them out. */
static bool PYDict_Pte_CheckClasses(PYDict_Check *c, _PY_DICT_DIMS *d) {
  // The records are read right below, so their block must be shown to be large enough first.
  if (c->aBlock[PY_BLOCK_CLASS].nSize < 16u * c->nClasses) return false;
  const u32 *rec = PYDict_Pte_SpanWords(c, PY_BLOCK_CLASS);
  // Running totals for the next record: text units, positions and phrases used. Capacities 10 and
  // 5 for lengths 1 and 2 give offsets 0 and 10, first positions 0 and 10, and for length 3 offset
  // 20 (10 * 1 + 5 * 2) and first position 15.
  u64 units = 0, pos = 0, used = 0;
  for (u32 k = 0; k < c->nClasses; k++) {
    u32 cUsed = rec[4 * k], cCap = rec[4 * k + 1], cOff = rec[4 * k + 2], cFirst = rec[4 * k + 3];
    // Offsets and first positions must equal the running totals, which rules out gaps as well as
    // overlaps between classes.
    if (cUsed > cCap || cOff != units || cFirst != pos) return false;
    units += (u64)cCap * (k + 1);
    pos += cCap;
    used += cUsed;
  }
  // The header's capacity and used count must be the sums over the classes, because other tables
  // are sized by the header while slots are found through the classes.
  if (pos != c->nCapacity || used != c->nUsed) return false;
  // Lets BlockSize work out the text block; whether that block is large enough is tested later, in
  // ValidateImage.
  d->nTextUnits = units;
  return true;
}

// The length part has to name a class and the index must be below the phrases used in it, not
// merely below its capacity. The class records are read here, so CheckClasses must have passed.
static bool PYDict_Pte_ValidId(const PYDict_Check *c, u32 id) {
  u32 len = PY_PHRASE_LEN(id);
  if (len < 1 || len > c->nClasses) return false;
  const u32 *rec = PYDict_Pte_SpanWords(c, PY_BLOCK_CLASS);
  return PY_PHRASE_INDEX(id) < rec[4 * (len - 1)];
}

/* A group start table over an id table: starts monotone; every id placed
** names a stored phrase. Build-time images reserve ranges and count the
** phrases placed in each. */
static bool PYDict_Pte_CheckGroups(const PYDict_Check *c, u32 startId, u32 idsId, u32 groups, u32 placedId) {
  // Covers the start table alone. The id table's size has to be checked by the caller beforehand.
  if (c->aBlock[startId].nSize < 4u * groups) return false;
  const u32 *start = PYDict_Pte_SpanWords(c, startId);
  const u32 *ids = PYDict_Pte_SpanWords(c, idsId);
  const u32 *placed = c->bBuilding ? PYDict_Pte_SpanWords(c, placedId) : nullptr;
  // A finished image packs its ids, so ranges end at the used count; while building, the reserved
  // ranges may reach up to the capacity.
  u32 limit = c->bBuilding ? c->nCapacity : c->nUsed;
  /* PYDict_Pte_ValidId with the class records read once: every id of the
  ** images passes here at start-up. */
  const u32 *rec = PYDict_Pte_SpanWords(c, PY_BLOCK_CLASS);
  /* Per length byte, the first id past the class's stored phrases: an id
  ** is stored when it is below the bound of its own length (0 for lengths
  ** that name no class). */
  u64 bound[256];
  // The table has an entry for all 256 values of the length byte, so the loop below can index it
  // with whatever an id contains.
  for (u32 n = 0; n < 256; n++) {
    bool known = n >= 1 && n <= c->nClasses && n <= PY_DICT_CLASS_MAX;
    // With 5 phrases of length 2 the bound is 0x02000005: id 0x02000004 passes and 0x02000005
    // fails. An unknown length has bound 0, and no unsigned id is below 0.
    bound[n] = known ? ((u64)n << 24) + rec[4 * (n - 1)] : 0;
  }
  // Group 0 means that no group could be worked out and the lookups refuse it, so its start word
  // is not checked.
  for (u32 g = 1; g < groups; g++) {
    // A group ends where the next one starts, and the last group ends at the limit because no
    // start word follows it.
    u32 end = g + 1 < groups ? start[g + 1] : limit;
    if (start[g] > end || end > limit) return false;
    u32 last = placed ? start[g] + placed[g] : end;
    if (last > end) return false;
    for (u32 i = start[g]; i < last; i++) {
      if (ids[i] >= bound[PY_PHRASE_LEN(ids[i])]) return false;
    }
  }
  return true;
}

// Needs CheckClasses to have passed, since node ids are tested against the class records. It
// leaves nDeletedUnits in d for the block sizes.
static bool PYDict_Pte_CheckUser(const PYDict_Check *c, _PY_DICT_DIMS *d) {
  /* Deleted-phrase lists tile block 36. */
  const u32 *del = PYDict_Pte_SpanWords(c, PY_BLOCK_DELETED_CLASS);
  if (c->aBlock[PY_BLOCK_DELETED_CLASS].nSize < 12u * c->nClasses) return false;
  u64 units = 0;
  for (u32 k = 0; k < c->nClasses; k++) {
    // Starts must follow on from the room of the shorter lengths. Room for 4 phrases of length 1
    // and 2 of length 2 gives starts 0, 4 and 8. The listed count may not exceed the room.
    if (del[3 * k] != units || del[3 * k + 2] > del[3 * k + 1]) return false;
    units += (u64)del[3 * k + 1] * (k + 1);
  }
  d->nDeletedUnits = units;
  if (PYDict_Pte_BlockSize(PY_BLOCK_DELETED_TEXT, d) > c->aBlock[PY_BLOCK_DELETED_TEXT].nSize) return false;
  if (*PYDict_Pte_SpanWords(c, PY_BLOCK_CONTEXT_COUNT) > PY_DICT_CONTEXT_MAX) return false;

  /* Heads and links in range, nodes of both arrays holding one phrase. */
  const u32 *heads = PYDict_Pte_SpanWords(c, PY_BLOCK_USER_GROUP_HEAD);
  // A head is either the end marker or a node index below the capacity. Group 0 is included here.
  for (u32 g = 0; g < PY_DICT_PINYIN_GROUPS; g++) {
    if (heads[g] != PY_DICT_NODE_NONE && heads[g] >= c->nCapacity) return false;
  }
  const u32 *rwHeads = PYDict_Pte_SpanWords(c, PY_BLOCK_USER_RW_HEAD);
  for (u32 i = 0; i < PY_DICT_RW_GROUPS * c->nClasses; i++) {
    if (rwHeads[i] != PY_DICT_NODE_NONE && rwHeads[i] >= c->nCapacity) return false;
  }
  const u32 *a = PYDict_Pte_SpanWords(c, PY_BLOCK_USER_GROUP_NODE);
  const u32 *b = PYDict_Pte_SpanWords(c, PY_BLOCK_USER_RW_NODE);
  for (u32 k = 0; k < c->nCapacity; k++) {
    // A node is two words, phrase id and next index. Node k stands for the same phrase in both
    // arrays and differs in its link alone, so the ids must agree.
    u32 id = a[2 * k];
    if (id != b[2 * k]) return false;
    // An id of 0 marks a node that holds no phrase and is accepted as it is.
    if (id != 0 && !PYDict_Pte_ValidId(c, id)) return false;
    u32 na = a[2 * k + 1], nb = b[2 * k + 1];
    // Only the range of the links is tested. A chain that runs in a circle passes here and is cut
    // by PYDict_ListNext during a walk.
    if ((na != PY_DICT_NODE_NONE && na >= c->nCapacity) || (nb != PY_DICT_NODE_NONE && nb >= c->nCapacity)) return false;
  }
  return true;
}

// The count block holds the number of notes and the bytes of note text in use; both go into d so
// that the index and text blocks can be measured before they are read.
static bool PYDict_Pte_CheckNotes(const PYDict_Check *c, _PY_DICT_DIMS *d) {
  const u32 *count = PYDict_Pte_SpanWords(c, PY_BLOCK_NOTE_COUNT);
  d->nNotes = count[0];
  d->nNoteBytes = count[1];
  if (PYDict_Pte_BlockSize(PY_BLOCK_NOTE_INDEX, d) > c->aBlock[PY_BLOCK_NOTE_INDEX].nSize ||
      PYDict_Pte_BlockSize(PY_BLOCK_NOTE_TEXT, d) > c->aBlock[PY_BLOCK_NOTE_TEXT].nSize)
    return false;
  const u32 *index = PYDict_Pte_SpanWords(c, PY_BLOCK_NOTE_INDEX);
  const u8 *text = c->pImage + c->aBlock[PY_BLOCK_NOTE_TEXT].nOffset;
  for (u32 i = 0; i < count[0]; i++) {
    // Index entries are pairs of key and text offset, so the offset of note i is word 2 * i + 1.
    u32 at = index[2 * i + 1];
    /* Each note ends with 0 inside the bytes used. */
    if (at >= count[1] || !memchr(text + at, 0, count[1] - at)) return false;
  }
  return true;
}

// Checks the pair tables of a bigram image. The start table is tested against the pairs stored,
// the blocks against the pair capacity, which leaves room for appending.
static bool PYDict_Pte_CheckBigram(const PYDict_Check *c, _PY_DICT_DIMS *d) {
  u32 count = *PYDict_Pte_SpanWords(c, PY_BLOCK_PAIR_COUNT);
  d->nPairs = *PYDict_Pte_SpanWords(c, PY_BLOCK_PAIR_CAPACITY);
  if (count > d->nPairs) return false;
  if (PYDict_Pte_BlockSize(PY_BLOCK_PAIR_START, d) > c->aBlock[PY_BLOCK_PAIR_START].nSize ||
      PYDict_Pte_BlockSize(PY_BLOCK_PAIR_SECOND, d) > c->aBlock[PY_BLOCK_PAIR_SECOND].nSize ||
      PYDict_Pte_BlockSize(PY_BLOCK_PAIR_WEIGHT, d) > c->aBlock[PY_BLOCK_PAIR_WEIGHT].nSize)
    return false;
  /* Ranges ordered and within the pairs stored; a trailing run of
  ** 0xFFFFFFFF marks entries appending has not reached yet. */
  const u32 *start = PYDict_Pte_SpanWords(c, PY_BLOCK_PAIR_START);
  u32 prev = 0;
  bool tail = false;
  // Runs over the two marker entries as well, since PairRange reads them like any other start.
  for (u64 i = 0; i < d->nCapacity + 2; i++) {
    u32 v = start[i];
    if (v == 0xFFFFFFFFu) {
      tail = true;
      continue;
    }
    // With 5 pairs stored, starts 0, 2, 5 followed by unreached entries pass; 0, 5, 2 fails
    // because it goes back, and a real start after an unreached entry fails too.
    if (tail || v < prev || v > count) return false;
    prev = v;
  }
  return true;
}

// Returns 1 when every check passes and 0 otherwise, without changing the image. The steps build
// on each other: header, sections, classes, checks of the kind, block sizes, then the group
// tables.
u32 PYDict_ValidateImage(const u8 *pImage, u32 size) {
  if (!pImage) return 0;
  PYDict_Check c;
  // Zeroing marks all blocks as absent, which the duplicate test in CheckSections depends on.
  memset(&c, 0, sizeof c);
  c.pImage = pImage;
  c.nSize = size;
  if (!PYDict_Pte_CheckHeader(&c) || !PYDict_Pte_CheckSections(&c)) return 0;

  _PY_DICT_DIMS d;
  memset(&d, 0, sizeof d);
  d.nCapacity = c.nCapacity;
  d.nClasses = c.nClasses;
  // Bigram images have no class records and no group tables, so the rest of the checks do not
  // apply to them.
  if (c.eKind == PY_KIND_BIGRAM) return PYDict_Pte_CheckBigram(&c, &d) ? 1 : 0;

  // Has to come before the calls below: they look ids up in the class records and need the text
  // size that this works out.
  if (!PYDict_Pte_CheckClasses(&c, &d)) return 0;
  if (c.eKind == PY_KIND_USER && !PYDict_Pte_CheckUser(&c, &d)) return 0;
  if (c.eKind == PY_KIND_BASE && !PYDict_Pte_CheckNotes(&c, &d)) return 0;
  // Must stay ahead of CheckGroups, which indexes the id tables by position and trusts them to
  // hold the full capacity.
  for (u32 i = 0; i < s_aKindBlocks[c.eKind].nIds; i++) {
    u32 id = s_aKindBlocks[c.eKind].pIds[i];
    /* Flags need one byte per position; images that end with them may
    ** leave out the rounding. */
    u64 need = id == PY_BLOCK_FLAGS ? d.nCapacity : PYDict_Pte_BlockSize(id, &d);
    if (need > c.aBlock[id].nSize) return 0;
  }
  if (c.bBuilding && (c.aBlock[47].nSize < PY_GROUP_TABLE_BYTES || c.aBlock[48].nSize < PY_BUILD_RW_BYTES)) return 0;
  if (PYDict_Pte_KindHasBlock(c.eKind, PY_BLOCK_GROUP_START) &&
      !PYDict_Pte_CheckGroups(&c, PY_BLOCK_GROUP_START, PY_BLOCK_GROUP_IDS, PY_DICT_PINYIN_GROUPS,
                              PY_BLOCK_BUILD_GROUP_COUNT))
    return 0;
  if (PYDict_Pte_KindHasBlock(c.eKind, PY_BLOCK_RW2_START) &&
      !PYDict_Pte_CheckGroups(&c, PY_BLOCK_RW2_START, PY_BLOCK_RW2_IDS, PY_DICT_RW2_GROUPS,
                              PY_BLOCK_BUILD_RW_COUNT))
    return 0;
  return 1;
}

/* ---- Attaching ---- */

u32 PYDict_GetHeadSize(void) { return PY_DICT_HEAD_SIZE; }

/* The size to validate: the caller's, or the header's for an image the
** caller owns but did not measure. */
static bool PYDict_Pte_BlockExtent(const _KQ_BLOCK *pBlock, u32 *pSize) {
  // Compares the block's own size with the header's total and hands back that total. With an
  // unknown size the header is read on the caller's word that a whole image is there.
  if (!pBlock || !pBlock->pAddress) return false;
  if (pBlock->nSize != KQ_BLOCK_SIZE_UNKNOWN && pBlock->nSize < PY_DICT_HEAD_SIZE) return false;
  u32 total = PYDict_Pte_U32(pBlock->pAddress, PY_HEAD_TOTAL);
  if (PYDict_Pte_U32(pBlock->pAddress, PY_HEAD_MAGIC) != PY_DICT_MAGIC) return false;
  // A known size must match exactly, as it does in CheckHeader.
  if (pBlock->nSize != KQ_BLOCK_SIZE_UNKNOWN && pBlock->nSize != total) return false;
  *pSize = total;
  return true;
}

// A quick test of magic and size. It says nothing about the contents; ValidateImage does that, and
// Initialize runs both.
u32 PYDict_IsValidBlock(const _KQ_BLOCK *pBlock) {
  u32 size;
  return PYDict_Pte_BlockExtent(pBlock, &size) ? 1 : 0;
}

/* Points the state's block pointers at the image's sections the kind uses. */
static void PYDict_Pte_MapBlocks(_PY_DICT_STATE *s, u8 *image) {
  // The kind comes from the image and not from the state, so mapping a bigram image adds its own
  // blocks and leaves the pointers to the base's blocks in place. The image must have been
  // validated.
  PY_DICT_KIND kind = PYDict_Pte_KindOf(PYDict_Pte_U32(image, PY_HEAD_DICT_ID));
  u32 n = PYDict_Pte_U32(image, PY_HEAD_SECTIONS), body = PYDict_Pte_U32(image, PY_HEAD_BODY);
  u32 total = PYDict_Pte_U32(image, PY_HEAD_TOTAL);
  for (u32 i = 0; i < n; i++) {
    u32 at = PY_DICT_HEAD_SIZE + PY_DICT_SECTION_SIZE * i;
    u32 id = PYDict_Pte_U32(image, at), off = PYDict_Pte_U32(image, at + 4), size = PYDict_Pte_U32(image, at + 8);
    bool building = id == PY_BLOCK_BUILD_GROUP_COUNT || id == PY_BLOCK_BUILD_RW_COUNT;
    if (!PYDict_Pte_KindHasBlock(kind, id) && !building) continue;
    // The sum is made in 64 bits so that a large offset cannot wrap and look as if it were inside.
    if ((u64)body + off + size > total) continue; /* stale build-time section */
    s->apBlock[id] = image + body + off;
    // The sizes of the two note blocks are kept because GetCrtPronNote tests the counts against
    // them at each lookup.
    if (id == PY_BLOCK_NOTE_INDEX) s->nNoteIndexBytes = size;
    if (id == PY_BLOCK_NOTE_TEXT) s->nNoteTextBytes = size;
  }
  // Keeps the pair rule of the validator: group lookups test one count pointer to tell whether the
  // image is still being built.
  if (!s->apBlock[PY_BLOCK_BUILD_GROUP_COUNT] || !s->apBlock[PY_BLOCK_BUILD_RW_COUNT]) {
    s->apBlock[PY_BLOCK_BUILD_GROUP_COUNT] = nullptr;
    s->apBlock[PY_BLOCK_BUILD_RW_COUNT] = nullptr;
  }
}

// Validates before touching the state, so a refused image leaves it as it was. The image is not
// copied: the state points into the caller's memory, which must stay in place for as long as the
// state is used. For a bigram image the old state is examined first, so that memory must be zeroed
// or already initialized.
u32 PYDict_Initialize(void *pState, const _KQ_BLOCK *pBlock) {
  _PY_DICT_STATE *s = (_PY_DICT_STATE *)pState;
  u32 size;
  if (!s || !PYDict_Pte_BlockExtent(pBlock, &size) || !PYDict_ValidateImage(pBlock->pAddress, size)) return 0;
  u8 *image = pBlock->pAddress;
  /* A bigram image joins the base image a state already holds. */
  if (PYDict_Pte_U32(image, PY_HEAD_DICT_ID) == KQ_DICT_ID_PY_BIGRAM && PYDict_IsValidDict(s) &&
      PYDict_Pte_KindOf(PYDict_Pte_Head(s, PY_HEAD_DICT_ID)) == PY_KIND_BASE)
    return PYDict_AttachBigram(s, pBlock);
  // Clears the pointers of any earlier image; a block the new image lacks would otherwise still
  // point into the old one.
  memset(s, 0, sizeof *s);
  PYEncode_Initialize(&s->stEncode, PYEncode_GetEncodeData());
  // A bigram image attached by itself also ends up here. pBigramHead then stays null, and the pair
  // lookups report no data until it is joined to a base.
  s->pHead = image;
  PYDict_Pte_MapBlocks(s, image);
  return 1;
}

// Adds pair data to a state that holds a base image, and fails without changing the state if there
// is no base, the image is invalid or the capacities differ. This image too must outlive the
// state.
u32 PYDict_AttachBigram(void *pState, const _KQ_BLOCK *pBlock) {
  _PY_DICT_STATE *s = (_PY_DICT_STATE *)pState;
  u32 size;
  if (!s || !PYDict_IsValidDict(s) || PYDict_Pte_KindOf(PYDict_Pte_Head(s, PY_HEAD_DICT_ID)) != PY_KIND_BASE)
    return 0;
  if (!PYDict_Pte_BlockExtent(pBlock, &size) || !PYDict_ValidateImage(pBlock->pAddress, size)) return 0;
  u8 *image = pBlock->pAddress;
  /* Block 14 is indexed by the base's positions. */
  if (PYDict_Pte_U32(image, PY_HEAD_DICT_ID) != KQ_DICT_ID_PY_BIGRAM ||
      PYDict_Pte_U32(image, PY_HEAD_CAPACITY) != PYDict_Pte_Head(s, PY_HEAD_CAPACITY))
    return 0;
  PYDict_Pte_MapBlocks(s, image);
  // Pair lookups test this pointer, so it is set last, once the blocks are mapped.
  s->pBigramHead = image;
  return 1;
}

// Nothing is released or cleared: the images belong to the caller, and the state keeps its
// pointers.
void PYDict_Terminate(void *) {}

/* ---- Accessors ---- */

u32 PYDict_GetPhraseTotal(const _PY_DICT_STATE *s) { return PYDict_Pte_Head(s, PY_HEAD_USED); }

u32 PYDict_GetClassCount(const _PY_DICT_STATE *s) { return PYDict_Pte_Head(s, PY_HEAD_CLASSES); }

// Record length - 1 describes phrases of that length. Null means that the image has no class block
// or no such length, and the id functions below rely on that to refuse bad ids.
const _PY_DICT_CLASS *PYDict_GetClass(const _PY_DICT_STATE *s, u32 length) {
  if (!s->apBlock[PY_BLOCK_CLASS] || length < 1 || length > PYDict_GetClassCount(s)) return nullptr;
  return &PYDict_Pte_Classes(s)[length - 1];
}

// The limit is the class's capacity, not its used count, so an id for a reserved but empty slot is
// accepted. The validator is stricter with the ids it finds in tables.
u32 PYDict_Pte_IsStoredId(const _PY_DICT_STATE *s, u32 phraseId) {
  const _PY_DICT_CLASS *cls = PYDict_GetClass(s, PY_PHRASE_LEN(phraseId));
  return cls && PY_PHRASE_INDEX(phraseId) < cls->nCapacity ? 1 : 0;
}

// Turns an id into the index shared by the per-phrase blocks. If class 2 starts at position 10,
// its phrase with index 3 is at position 13.
u32 PYDict_GetPhrasePos(const _PY_DICT_STATE *s, u32 phraseId) {
  if (!PYDict_Pte_IsStoredId(s, phraseId)) return PY_PHRASE_ID_NONE;
  return PYDict_GetClass(s, PY_PHRASE_LEN(phraseId))->nFirstPos + PY_PHRASE_INDEX(phraseId);
}

// Returns a writable pointer into the image although the state is const. The text is not
// terminated; its length is the one in the id.
u16 *PYDict_Pte_PhraseSlot(const _PY_DICT_STATE *s, u32 phraseId) {
  if (!PYDict_Pte_IsStoredId(s, phraseId)) return nullptr;
  const _PY_DICT_CLASS *cls = PYDict_GetClass(s, PY_PHRASE_LEN(phraseId));
  // With class 2 starting at unit 10, index 3 begins at unit 10 + 3 * 2 = 16. The product is taken
  // in 64 bits so that it cannot wrap.
  return PYDict_Pte_Units(s, PY_BLOCK_TEXT) + cls->nDataOffset + (u64)PY_PHRASE_INDEX(phraseId) * PY_PHRASE_LEN(phraseId);
}

const u16 *PYDict_GetPhraseData(const _PY_DICT_STATE *s, u32 phraseId) { return PYDict_Pte_PhraseSlot(s, phraseId); }

// The id is compared with PY_DICT_BLOCK_MAX before it is used as an index, so any number may be
// passed.
u32 PYDict_HasBlock(const _PY_DICT_STATE *s, u32 blockId) {
  return PYDict_IsValidDict(s) && blockId <= PY_DICT_BLOCK_MAX && s->apBlock[blockId] ? 1 : 0;
}

u32 PYDict_GetHeaderDictId(const _PY_DICT_STATE *s) {
  return PYDict_IsValidDict(s) ? PYDict_Pte_Head(s, PY_HEAD_DICT_ID) : 0;
}

u32 PYDict_GetCapacity(const _PY_DICT_STATE *s) {
  return PYDict_IsValidDict(s) ? PYDict_Pte_Head(s, PY_HEAD_CAPACITY) : 0;
}

// Returns 1 for a valid group even if it is empty, with a count of 0; a return of 0 means there is
// no table or no such group. The ids are not copied and stay valid as long as the image does.
u32 PYDict_GetGroupPhrases(const _PY_DICT_STATE *s, u16 group, const u32 **ppIds, u32 *pCount) {
  if (!PYDict_IsValidDict(s) || !ppIds || !pCount || !s->apBlock[PY_BLOCK_GROUP_START] ||
      !s->apBlock[PY_BLOCK_GROUP_IDS] || group == 0 || group >= PY_DICT_PINYIN_GROUPS)
    return 0;
  const u32 *start = PYDict_Pte_Words(s, PY_BLOCK_GROUP_START);
  // If group 7 starts at 20 and group 8 at 23, group 7 holds entries 20 to 22. The last group has
  // no successor and runs to the phrase total.
  u32 end = group + 1u < PY_DICT_PINYIN_GROUPS ? start[group + 1] : PYDict_GetPhraseTotal(s);
  /* While building, a group's range is reserved and partly placed. */
  if (s->apBlock[PY_BLOCK_BUILD_GROUP_COUNT])
    end = start[group] + PYDict_Pte_Words(s, PY_BLOCK_BUILD_GROUP_COUNT)[group];
  *ppIds = PYDict_Pte_Words(s, PY_BLOCK_GROUP_IDS) + start[group];
  *pCount = end > start[group] ? end - start[group] : 0;
  return 1;
}

// Collects raw pointers so that a caller can loop without going through the accessors. The view is
// cleared first, so it is empty when the call fails.
u32 PYDict_GetView(const _PY_DICT_STATE *s, _PY_DICT_VIEW *v) {
  memset(v, 0, sizeof *v);
  if (!PYDict_IsValidDict(s)) return 0;
  if (s->apBlock[PY_BLOCK_CLASS]) {
    v->pClass = PYDict_Pte_Classes(s);
    v->nClassCount = PYDict_GetClassCount(s);
  }
  v->pText = PYDict_Pte_Units(s, PY_BLOCK_TEXT);
  v->pFlags = s->apBlock[PY_BLOCK_FLAGS];
  v->pCost = PYDict_Pte_Units(s, PY_BLOCK_COST);
  v->pFreq = PYDict_Pte_Words(s, PY_BLOCK_FREQUENCY);
  v->pWeight = PYDict_Pte_Words(s, PY_BLOCK_WEIGHT);
  // A view has no placed counts, so readers would take each reserved range for a full one. While
  // building, the group pointers therefore stay null.
  if (!s->apBlock[PY_BLOCK_BUILD_GROUP_COUNT]) {
    v->pGroupStart = PYDict_Pte_Words(s, PY_BLOCK_GROUP_START);
    v->pGroupIds = PYDict_Pte_Words(s, PY_BLOCK_GROUP_IDS);
  }
  v->nPhraseTotal = PYDict_GetPhraseTotal(s);
  return 1;
}

// Reads one phrase's entry from a per-phrase block and widens it to 32 bits. Blocks that are not
// indexed by position are refused by the switch, even when present.
u32 PYDict_GetPhraseValue(const _PY_DICT_STATE *s, u32 blockId, u32 phraseId, u32 *pValue) {
  if (!PYDict_IsValidDict(s) || !pValue || blockId > PY_DICT_BLOCK_MAX || !s->apBlock[blockId]) return 0;
  u32 pos = PYDict_GetPhrasePos(s, phraseId);
  if (pos == PY_PHRASE_ID_NONE) return 0;
  switch (blockId) {
    case PY_BLOCK_COST:
    case PY_BLOCK_COMPONENT:
      *pValue = PYDict_Pte_Units(s, blockId)[pos];
      return 1;
    case PY_BLOCK_WEIGHT:
    case PY_BLOCK_FREQUENCY:
    case PY_BLOCK_THIRD:
    case PY_BLOCK_NOTE_KEY:
      *pValue = PYDict_Pte_Words(s, blockId)[pos];
      return 1;
    case PY_BLOCK_FLAGS:
      *pValue = s->apBlock[blockId][pos];
      return 1;
    default:
      return 0;
  }
}

// For blocks whose length in words is known without the header's counts. The switch runs before
// apBlock is indexed, so an unknown id returns null without touching the array.
const u32 *PYDict_GetFixedBlock(const _PY_DICT_STATE *s, u32 blockId, u32 *pWords) {
  u32 words;
  switch (blockId) {
    case PY_BLOCK_MAX_WEIGHT:
    case PY_BLOCK_MAX_COUNT:
    case PY_BLOCK_CONTEXT_COUNT:
      words = 1;
      break;
    case PY_BLOCK_PARAMS:
      words = 8;
      break;
    case PY_BLOCK_CURVE:
      words = PY_CURVE_ENTRIES;
      break;
    case PY_BLOCK_NOTE_COUNT:
      words = 2;
      break;
    case PY_BLOCK_LAST_INSERT:
      words = sizeof(_PY_DICT_INSERT_RECORD) / 4;
      break;
    default:
      return nullptr;
  }
  if (!PYDict_IsValidDict(s) || !s->apBlock[blockId]) return nullptr;
  if (pWords) *pWords = words;
  return PYDict_Pte_Words(s, blockId);
}

// Finds the note of a key and returns a pointer to its zero-terminated bytes in the image. It
// fails on an unknown key, missing blocks or counts that do not fit the blocks.
u32 PYDict_GetCrtPronNote(const _PY_DICT_STATE *s, u32 key, const u8 **ppTones, u32 *pBytes) {
  if (!PYDict_IsValidDict(s) || !ppTones || !s->apBlock[PY_BLOCK_NOTE_COUNT] ||
      !s->apBlock[PY_BLOCK_NOTE_INDEX] || !s->apBlock[PY_BLOCK_NOTE_TEXT])
    return 0;
  const u32 *count = PYDict_Pte_Words(s, PY_BLOCK_NOTE_COUNT);
  /* The validator checked the counts against the blocks at attach; the
  ** bounds are kept here as well, since builders append notes later. */
  u32 entries = count[0], used = count[1];
  // An index entry is 8 bytes, a key and an offset. The product is 64 bits wide so that a huge
  // count cannot wrap below the block size.
  if ((u64)entries * 8 > s->nNoteIndexBytes || used > s->nNoteTextBytes) return 0;
  const u32 *index = PYDict_Pte_Words(s, PY_BLOCK_NOTE_INDEX);
  // This is a binary search, so whoever adds notes must keep the entries in ascending order of
  // key.
  const u32 *hit = (const u32 *)KQGnuBsearch_s(&key, index, entries, 8, PYDict_CrtPronItemCompare, nullptr);
  if (!hit || hit[1] >= used) return 0;
  const u8 *text = s->apBlock[PY_BLOCK_NOTE_TEXT] + hit[1];
  const u8 *end = (const u8 *)memchr(text, 0, used - hit[1]);
  if (!end) return 0;
  *ppTones = text;
  // The count includes the closing 0: three bytes of text are reported as 4.
  if (pBytes) *pBytes = (u32)(end - text) + 1;
  return 1;
}

// First node of a group's chain. The end marker stands for an empty group and for every failure,
// so callers can start a walk with the result as it is.
u32 PYDict_GetUserGroupHead(const _PY_DICT_STATE *s, u16 group) {
  if (!PYDict_IsValidDict(s) || !s->apBlock[PY_BLOCK_USER_GROUP_HEAD] || group >= PY_DICT_PINYIN_GROUPS)
    return PY_DICT_NODE_NONE;
  u32 head = PYDict_Pte_Words(s, PY_BLOCK_USER_GROUP_HEAD)[group];
  // A stored head outside the node array is reported as an empty list.
  return head < PYDict_Pte_Head(s, PY_HEAD_CAPACITY) ? head : PY_DICT_NODE_NONE;
}

// The nodes are writable because PYDict_ListNext repairs bad links in place while walking them.
_PY_DICT_NODE *PYDict_GetUserGroupNodes(const _PY_DICT_STATE *s, u32 *pCapacity) {
  if (!PYDict_IsValidDict(s) || !s->apBlock[PY_BLOCK_USER_GROUP_NODE] || !pCapacity) return nullptr;
  *pCapacity = PYDict_Pte_Head(s, PY_HEAD_CAPACITY);
  return PYDict_Pte_Nodes(s, PY_BLOCK_USER_GROUP_NODE);
}

u32 PYDict_GetUserRWHead(const _PY_DICT_STATE *s, u32 length, u16 rwGroup) {
  if (!PYDict_IsValidDict(s) || !s->apBlock[PY_BLOCK_USER_RW_HEAD] || length == 0 ||
      length > PYDict_GetClassCount(s) || rwGroup >= PY_DICT_RW_GROUPS)
    return PY_DICT_NODE_NONE;
  // Heads are stored in runs of PY_DICT_RW_GROUPS, one run per length: length 2 and group 5 is
  // word PY_DICT_RW_GROUPS + 5.
  u32 head = PYDict_Pte_Words(s, PY_BLOCK_USER_RW_HEAD)[(length - 1u) * PY_DICT_RW_GROUPS + rwGroup];
  return head < PYDict_Pte_Head(s, PY_HEAD_CAPACITY) ? head : PY_DICT_NODE_NONE;
}

_PY_DICT_NODE *PYDict_GetUserRWNodes(const _PY_DICT_STATE *s, u32 *pCapacity) {
  if (!PYDict_IsValidDict(s) || !s->apBlock[PY_BLOCK_USER_RW_NODE] || !pCapacity) return nullptr;
  *pCapacity = PYDict_Pte_Head(s, PY_HEAD_CAPACITY);
  return PYDict_Pte_Nodes(s, PY_BLOCK_USER_RW_NODE);
}

u32 PYDict_GetUserContextPairs(const _PY_DICT_STATE *s, const u32 **ppPairs, u32 *pCount) {
  if (!PYDict_IsValidDict(s) || !ppPairs || !pCount || !s->apBlock[PY_BLOCK_CONTEXT_COUNT] ||
      !s->apBlock[PY_BLOCK_CONTEXT])
    return 0;
  // The count is limited again below, because it lives in the image and can change after the
  // validator has seen it.
  u32 n = *PYDict_Pte_Words(s, PY_BLOCK_CONTEXT_COUNT);
  *ppPairs = PYDict_Pte_Words(s, PY_BLOCK_CONTEXT);
  *pCount = n > PY_DICT_CONTEXT_MAX ? PY_DICT_CONTEXT_MAX : n;
  return 1;
}

// The same scheme as GetGroupPhrases over the second pair of tables, with the same meaning of a 0
// count and a 0 return.
u32 PYDict_GetRW2GroupPhrases(const _PY_DICT_STATE *s, u16 group, const u32 **ppIds, u32 *pCount) {
  if (!PYDict_IsValidDict(s) || !ppIds || !pCount || !s->apBlock[PY_BLOCK_RW2_START] ||
      !s->apBlock[PY_BLOCK_RW2_IDS] || group == 0 || group >= PY_DICT_RW2_GROUPS)
    return 0;
  const u32 *start = PYDict_Pte_Words(s, PY_BLOCK_RW2_START);
  u32 end = group + 1u < PY_DICT_RW2_GROUPS ? start[group + 1] : PYDict_GetPhraseTotal(s);
  /* While building, the first words of block 48 count what each group holds. */
  if (s->apBlock[PY_BLOCK_BUILD_RW_COUNT]) end = start[group] + PYDict_Pte_Words(s, PY_BLOCK_BUILD_RW_COUNT)[group];
  *ppIds = PYDict_Pte_Words(s, PY_BLOCK_RW2_IDS) + start[group];
  *pCount = end > start[group] ? end - start[group] : 0;
  return 1;
}

/* ---- Groups ---- */

u16 PYDict_Pte_EncodeTotal(const _PY_ENCODE_HANDLE *pEncode) { return PYEncode_GetEncodeItemTotal(pEncode); }

// Returns the character a unit is grouped by: the first letter of the spelling for a Han unit,
// otherwise the lower-case letter or digit itself. 0 means it has none, and GetPyGroupSubIndex
// turns that into 255.
u16 PYDict_Pte_LeadLetter(const _PY_ENCODE_HANDLE *pEncode, u16 id) {
  u16 value = PYEncode_GetPinyinIdByEncodeId(pEncode, id);
  if (value == PY_ENCODE_NONE || id == 0) return 0;
  // For a Han unit the value is a pinyin id and has to be turned into its spelling; for others it
  // is compared as a character code.
  if (PYEncode_IsHan(pEncode, id)) {
    const char *spelling = PYEncode_GetPinyinStringPtr(pEncode, value);
    return spelling && PYEncode_GetPinyinStringLen(pEncode, value) ? (u16)(unsigned char)spelling[0] : 0;
  }
  bool alnum = (value >= 'a' && value <= 'z') || (value >= '0' && value <= '9');
  return alnum ? value : 0;
}

// Letters give 1 to 26 and digits 1 to 10, so '0' shares index 1 with 'a'. Groups can therefore
// mix different texts, and lookups have to compare the text itself.
u8 PYDict_GetPyGroupSubIndex(u16 c) {
  if (c >= 'a' && c <= 'z') return (u8)(c - 'a' + 1);
  if (c >= 'A' && c <= 'Z') return (u8)(c - 'A' + 1);
  if (c >= '0' && c <= '9') return (u8)(c - '0' + 1);
  return 255;
}

// Builds a number from the lead letters of the last three units, the last one counting most
// finely. For two units with letters b and c this is 3 + 2 * 26 = 55. Counting from 1 keeps
// lengths apart: z alone is 26, two units with a are 27. Longer phrases share a group with others
// that end alike.
u16 PYDict_GetPinyinGroupIndex(const _PY_ENCODE_HANDLE *pEncode, const u16 *ids, u8 length) {
  if (!ids || length == 0) return 0;
  u32 group = 0, scale = 1;
  for (u32 k = 0; k < 3 && k < length; k++) {
    u8 v = PYDict_GetPyGroupSubIndex(PYDict_Pte_LeadLetter(pEncode, ids[length - 1 - k]));
    // One unit without a usable letter puts the whole phrase in no group; 0 cannot come from valid
    // letters, since each adds at least 1.
    if (v == 255) return 0;
    group += v * scale;
    scale *= 26;
  }
  return group < PY_DICT_PINYIN_GROUPS ? (u16)group : 0;
}

// Groups by the first unit alone. A Han unit uses its pinyin id as the group, a letter or digit
// goes above PY_DICT_RW_LETTER_BASE, so the two ranges do not overlap.
u16 PYDict_GetRWPinyinGroupIndex(const _PY_ENCODE_HANDLE *pEncode, const u16 *ids, u8) {
  if (!ids || ids[0] == 0 || ids[0] >= PYDict_Pte_EncodeTotal(pEncode)) return 0;
  if (PYEncode_IsHan(pEncode, ids[0])) {
    u16 pinyin = PYEncode_GetPinyinIdByEncodeId(pEncode, ids[0]);
    // Ids below 2 are not used as groups, and those above the base would run into the letter
    // groups.
    return pinyin >= 2 && pinyin <= PY_DICT_RW_LETTER_BASE ? pinyin : 0;
  }
  u8 v = PYDict_GetPyGroupSubIndex(PYDict_Pte_LeadLetter(pEncode, ids[0]));
  return v == 255 ? 0 : (u16)(PY_DICT_RW_LETTER_BASE + v);
}

// Combines the first unit's group with the second unit's lead letter by multiplying. Different
// pairs can meet in one group, as 6 * 2 and 4 * 3 do, so the ids found there still need a
// comparison of the text.
u16 PYDict_GetRW2PinyinGroupIndex(const _PY_ENCODE_HANDLE *pEncode, const u16 *ids, u8 length) {
  if (!ids || length == 0) return 0;
  u16 rw = PYDict_GetRWPinyinGroupIndex(pEncode, ids, length);
  if (rw == 0 || length == 1) return rw;
  u8 v = PYDict_GetPyGroupSubIndex(PYDict_Pte_LeadLetter(pEncode, ids[1]));
  return v == 255 ? 0 : (u16)(rw * v);
}

// Lists the groups in which phrases starting with the input can lie. With two or more units that
// is one group; with a single unit the second letter is open, so its 26 possible values are
// listed.
u16 PYDict_GetRW2PinyinGroupIdList(const _PY_ENCODE_HANDLE *pEncode, const u16 *ids, u8 length, u16 *out, u16 max) {
  if (!out || max == 0) return 0;
  if (length != 1) {
    u16 g = PYDict_GetRW2PinyinGroupIndex(pEncode, ids, length);
    if (g == 0) return 0;
    out[0] = g;
    return 1;
  }
  u16 rw = PYDict_GetRWPinyinGroupIndex(pEncode, ids, length);
  if (rw == 0) return 0;
  // A smaller output array gets the first groups alone, without a sign that the rest were left
  // out. For group 5 the full list is 5, 10, 15 and so on up to 130.
  u16 n = max < 26 ? max : 26;
  for (u16 i = 0; i < n; i++) out[i] = (u16)(rw * (i + 1));
  return n;
}

// Builds the number of GetPinyinGroupIndex one letter at a time, from the last unit backwards.
// Starting from 3 for c, adding b at depth 1 gives 3 + 2 * 26 = 55. A result of 0 means failure
// and must not be passed on as the next base.
static u16 PYDict_Pte_AddLetter(u16 base, u8 depth, u16 letter) {
  u8 v = PYDict_GetPyGroupSubIndex(letter);
  if (v == 255 || depth > 2) return 0;
  u32 scale = depth == 0 ? 1 : (depth == 1 ? 26 : 676);
  u32 g = base + v * scale;
  return g < PY_DICT_PINYIN_GROUPS ? (u16)g : 0;
}

u16 PYDict_GetPinyinGroupIndexAscii(const _PY_ENCODE_HANDLE *, u16 base, u8 depth, u16 character) {
  return PYDict_Pte_AddLetter(base, depth, character);
}

// The id is checked before its spelling is fetched, because the first character is read without a
// null test.
u16 PYDict_GetPinyinGroupIndexByPinyinId(const _PY_ENCODE_HANDLE *pEncode, u16 base, u8 depth, u16 pinyinId) {
  if (pinyinId < 2 || pinyinId >= PYEncode_GetPinyinItemTotal(pEncode)) return 0;
  return PYDict_Pte_AddLetter(base, depth, (u16)PYEncode_GetPinyinStringPtr(pEncode, pinyinId)[0]);
}

/* ---- Lookups ---- */

u32 PYDict_IsValidEncodeString(const _PY_DICT_STATE *pState, const u16 *ids, u8 length) {
  if (length == 0) return 1;
  if (!pState || !ids) return 0;
  u16 total = PYDict_Pte_EncodeTotal(&pState->stEncode);
  for (u8 i = 0; i < length; i++) {
    if (ids[i] == 0 || ids[i] >= total) return 0;
    // Han units pass without further tests; other units must be a letter or digit that can be
    // grouped.
    if (!PYEncode_IsHan(&pState->stEncode, ids[i]) && PYDict_GetPyGroupSubIndex(PYDict_Pte_LeadLetter(&pState->stEncode, ids[i])) == 255)
      return 0;
  }
  return 1;
}

/* Scans a range of an id table for the text. */
static u32 PYDict_Pte_ScanIds(const _PY_DICT_STATE *s, const u32 *ids, u32 from, u32 to, const u16 *text, u8 length) {
  for (u32 i = from; i < to; i++) {
    // A group mixes lengths, so this comes first: it is cheap and keeps the comparison from
    // reading past a shorter phrase's slot.
    if (PY_PHRASE_LEN(ids[i]) != length) continue;
    const u16 *data = PYDict_GetPhraseData(s, ids[i]);
    if (data && PYDict_Pte_SameText(data, text, length)) return ids[i];
  }
  return PY_PHRASE_ID_NONE;
}

// Searches by whatever index the image has: the group table, else the user lists, else a scan of
// all phrases of that length. A phrase that gets no group is reported as not found in the first
// two cases.
u32 PYDict_FindPhraseIdByData(_PY_DICT_STATE *pState, const u16 *ids, u8 length) {
  if (!PYDict_IsValidDict(pState) || !ids || length == 0) return PY_PHRASE_ID_NONE;
  const _PY_DICT_CLASS *cls = PYDict_GetClass(pState, length);
  if (!cls) return PY_PHRASE_ID_NONE;
  if (pState->apBlock[PY_BLOCK_GROUP_START] && pState->apBlock[PY_BLOCK_GROUP_IDS]) {
    u16 g = PYDict_GetPinyinGroupIndex(&pState->stEncode, ids, length);
    const u32 *table;
    u32 count;
    if (!PYDict_GetGroupPhrases(pState, g, &table, &count)) return PY_PHRASE_ID_NONE;
    return PYDict_Pte_ScanIds(pState, table, 0, count, ids, length);
  }
  if (pState->apBlock[PY_BLOCK_USER_RW_HEAD]) {
    u16 rw = PYDict_GetRWPinyinGroupIndex(&pState->stEncode, ids, length);
    u32 node;
    return rw ? PYDict_Pte_FindUserPhrase(pState, ids, length, rw, &node) : PY_PHRASE_ID_NONE;
  }
  // Without an index, the used slots of the class are compared one after another; slot i of the
  // class gives the index part of the id.
  const u16 *text = PYDict_Pte_Units(pState, PY_BLOCK_TEXT) + cls->nDataOffset;
  for (u32 i = 0; i < cls->nUsed; i++) {
    if (PYDict_Pte_SameText(text + (u64)i * length, ids, length)) return PY_PHRASE_MAKE(length, i);
  }
  return PY_PHRASE_ID_NONE;
}

static bool PYDict_Pte_IsSentinel(const u16 *s, u32 n, const char *z) {
  if (n != 5 || !s) return false;
  for (u32 i = 0; i < 5; i++) {
    if (s[i] != (u16)z[i]) return false;
  }
  return true;
}

// Text and pinyin must both spell a marker for it to count as one. That is tested before the
// state, so markers are recognized without a dictionary.
u32 PYDict_FindPhraseId(_PY_DICT_STATE *pState, const u16 *text, u8 length, const u16 *pinyin, u16 pinyinLength) {
  if (PYDict_Pte_IsSentinel(text, length, "<BOS>") && PYDict_Pte_IsSentinel(pinyin, pinyinLength, "<BOS>"))
    return PY_PHRASE_ID_BOS;
  if (PYDict_Pte_IsSentinel(text, length, "<EOS>") && PYDict_Pte_IsSentinel(pinyin, pinyinLength, "<EOS>"))
    return PY_PHRASE_ID_EOS;
  if (!PYDict_IsValidDict(pState) || !text || !pinyin || length == 0 || length > PY_DICT_CLASS_MAX)
    return PY_PHRASE_ID_NONE;
  u16 ids[PY_DICT_CLASS_MAX];
  // The encoder must deliver exactly one unit per character. The length test above keeps the
  // output within ids.
  if (PYDict_Pte_Encode(&pState->stEncode, text, length, pinyin, pinyinLength, ids) != length) return PY_PHRASE_ID_NONE;
  return PYDict_FindPhraseIdByData(pState, ids, length);
}

// The reverse of FindPhraseId for stored phrases. The markers have no slot, so they give 0 here.
u32 PYDict_GetUnicodeAndPinyinByPhraseId(const _PY_DICT_STATE *pState, u32 phraseId, u16 *text, u8 *pTextLength,
                                         u16 *pinyin, u16 *pPinyinLength) {
  if (!PYDict_IsValidDict(pState)) return 0;
  const u16 *data = PYDict_GetPhraseData(pState, phraseId);
  if (!data) return 0;
  return PYEncode_GetUnicodeAndPinyinString(&pState->stEncode, data, (u8)PY_PHRASE_LEN(phraseId), text, pTextLength,
                                            pinyin, pPinyinLength);
}

/* The pair range of a first phrase in block 14, clamped to the pairs
** stored; false without bigram data or for an id the base does not hold. */
static bool PYDict_Pte_PairRange(const _PY_DICT_STATE *s, u32 first, u32 *pBegin, u32 *pEnd) {
  if (!s->pBigramHead || !s->apBlock[PY_BLOCK_PAIR_START]) return false;
  u32 capacity = PYDict_Pte_Head(s, PY_HEAD_CAPACITY);
  u32 entry;
  // The two markers have no position in the base and use the two entries behind the last one.
  if (first == PY_PHRASE_ID_BOS) {
    entry = capacity;
  } else if (first == PY_PHRASE_ID_EOS) {
    entry = capacity + 1;
  } else {
    entry = PYDict_GetPhrasePos(s, first);
    if (entry == PY_PHRASE_ID_NONE) return false;
  }
  const u32 *start = PYDict_Pte_Words(s, PY_BLOCK_PAIR_START);
  u32 count = *PYDict_Pte_Words(s, PY_BLOCK_PAIR_COUNT);
  u32 begin = start[entry];
  // The end marker has the last start word, so its range runs to the number of pairs stored.
  u32 end = entry == capacity + 1 ? count : start[entry + 1];
  // An unreached entry reads as 0xFFFFFFFF and is cut back here. With starts 0, 2, 5 and 7 pairs
  // stored, entry 2 gets pairs 5 and 6, and every later entry becomes empty at 7.
  if (end > count) end = count;
  if (begin > end) begin = end;
  *pBegin = begin;
  *pEnd = end;
  return true;
}

// Compares instead of subtracting, since the difference of two unsigned values can wrap and give
// the wrong sign.
static int PYDict_Pte_CompareU32(void *, const void *a, const void *b) {
  u32 x = *(const u32 *)a, y = *(const u32 *)b;
  return x < y ? -1 : (x > y ? 1 : 0);
}

// A first phrase without pairs succeeds with a count of 0. The output pointers are written without
// a test, so all three must be given.
u32 PYDict_GetBigramPairs(const _PY_DICT_STATE *pState, u32 first, const u32 **ppSecond, const u16 **ppWeight,
                          u32 *pCount) {
  u32 begin, end;
  if (!PYDict_IsValidDict(pState) || !PYDict_Pte_PairRange(pState, first, &begin, &end)) return 0;
  *ppSecond = PYDict_Pte_Words(pState, PY_BLOCK_PAIR_SECOND) + begin;
  *ppWeight = PYDict_Pte_Units(pState, PY_BLOCK_PAIR_WEIGHT) + begin;
  *pCount = end - begin;
  return 1;
}

u32 PYDict_GetAllBigramPairs(const _PY_DICT_STATE *pState, const u32 **ppSecond, const u16 **ppWeight,
                             u32 *pCount) {
  if (!PYDict_IsValidDict(pState) || !pState->pBigramHead || !pState->apBlock[PY_BLOCK_PAIR_START]) return 0;
  *ppSecond = PYDict_Pte_Words(pState, PY_BLOCK_PAIR_SECOND);
  *ppWeight = PYDict_Pte_Units(pState, PY_BLOCK_PAIR_WEIGHT);
  *pCount = *PYDict_Pte_Words(pState, PY_BLOCK_PAIR_COUNT);
  return 1;
}

// The range is found by the first phrase, then searched for the second. PY_BIGRAM_NONE covers
// missing data as well as a missing pair.
u32 PYDict_GetBigramWeight(const _PY_DICT_STATE *pState, u32 first, u32 second) {
  const u32 *seconds;
  const u16 *weights;
  u32 count;
  if (!PYDict_GetBigramPairs(pState, first, &seconds, &weights, &count)) return PY_BIGRAM_NONE;
  return PYDict_FindBigramPair(seconds, weights, count, second);
}

// Like GetBigramPairs but without the weights, and it checks its output pointers.
u32 PYDict_GetBigramPhrase(const _PY_DICT_STATE *pState, u32 phraseId, const u32 **ppSecond, u32 *pCount) {
  u32 begin, end;
  if (!ppSecond || !pCount || phraseId == PY_PHRASE_ID_NONE || !PYDict_IsValidDict(pState) ||
      !PYDict_Pte_PairRange(pState, phraseId, &begin, &end))
    return 0;
  *ppSecond = PYDict_Pte_Words(pState, PY_BLOCK_PAIR_SECOND) + begin;
  *pCount = end - begin;
  return 1;
}

// Looks at the first word of the entry alone, which is the key; the offset behind it plays no part
// in the order.
int PYDict_CrtPronItemCompare(void *, const void *pKey, const void *pEntry) {
  return PYDict_Pte_CompareU32(nullptr, pKey, pEntry);
}

/* ---- Deleted phrases ---- */

u32 PYDict_Pte_FindDeleted(const _PY_DICT_STATE *s, const u16 *ids, u8 length) {
  // The result is an index within the list of this length, so 0 is a hit and 0xFFFFFFFF stands for
  // not found.
  if (!s->apBlock[PY_BLOCK_DELETED_CLASS] || length < 1 || length > PYDict_GetClassCount(s)) return 0xFFFFFFFFu;
  const u32 *rec = PYDict_Pte_Words(s, PY_BLOCK_DELETED_CLASS) + 3u * (length - 1u);
  // The record's start counts units, not phrases, so it can be added to the text pointer directly.
  const u16 *list = PYDict_Pte_Units(s, PY_BLOCK_DELETED_TEXT) + rec[0];
  for (u32 i = 0; i < rec[2]; i++) {
    if (PYDict_Pte_SameText(list + (u64)i * length, ids, length)) return i;
  }
  return 0xFFFFFFFFu;
}

u32 PYDict_IsDeletedPhrase(const _PY_DICT_STATE *pState, const u16 *ids, u8 length) {
  if (!PYDict_IsValidDict(pState) || !ids) return 0;
  return PYDict_Pte_FindDeleted(pState, ids, length) != 0xFFFFFFFFu ? 1 : 0;
}

// Compares by text, so it reports a phrase whose text is on the deleted list while its id still
// has a slot.
u32 PYDict_IsDeletedPhraseId(const _PY_DICT_STATE *pState, u32 phraseId) {
  if (!PYDict_IsValidDict(pState)) return 0;
  const u16 *data = PYDict_GetPhraseData(pState, phraseId);
  return data ? PYDict_IsDeletedPhrase(pState, data, (u8)PY_PHRASE_LEN(phraseId)) : 0;
}

/* ---- Lists ---- */

void PYDict_ListBegin(_PY_DICT_LIST_CURSOR *c, u32 head) {
  // Both cursors start at the head, which is itself the first node to handle; ListNext then yields
  // the ones after it.
  c->nNode = head;
  c->nFast = head;
  // Phase 0 means that the search for a loop is still running, 1 that it is finished.
  c->nPhase = 0;
}

/* Finds where a loop closes and cuts that link. meet lies on the loop. */
static void PYDict_Pte_CutLoop(_PY_DICT_NODE *nodes, u32 head, u32 meet) {
  /* The loop's first node: walk from the head and from the meeting point at
  ** one step each until they meet. */
  u32 a = head, b = meet;
  // The two meet at the loop's first node because meet lies a whole number of loop lengths along
  // the walk from the head. For 0, 1, 2, 3 and back to 1, meet is 3, and one step takes both to
  // node 1.
  while (a != b) {
    a = nodes[a].nNext;
    b = nodes[b].nNext;
  }
  // Goes once round the loop to the node that links back to its start. In the example that is node
  // 3, whose link becomes the end.
  u32 last = a;
  while (nodes[last].nNext != a) last = nodes[last].nNext;
  nodes[last].nNext = PY_DICT_NODE_NONE;
}

// Moves the cursor to the next node and returns it, or the end marker. Bad links are repaired in
// the nodes themselves, so the change outlasts the walk. head must be the value given to
// ListBegin, since a loop is measured from there.
u32 PYDict_ListNext(_PY_DICT_NODE *nodes, u32 capacity, u32 head, _PY_DICT_LIST_CURSOR *c) {
  if (c->nNode == PY_DICT_NODE_NONE) return PY_DICT_NODE_NONE;
  if (c->nNode >= capacity) {
    c->nNode = PY_DICT_NODE_NONE;
    return c->nNode;
  }
  u32 next = nodes[c->nNode].nNext;
  // A link out of range ends the list at this node for good; the nodes before it are kept.
  if (next != PY_DICT_NODE_NONE && next >= capacity) {
    nodes[c->nNode].nNext = PY_DICT_NODE_NONE;
    next = PY_DICT_NODE_NONE;
  }
  if (c->nPhase == 0) {
    /* The fast cursor runs two links ahead; the list is loop-free once it
    ** falls off the end. Every link it follows was range-checked by the
    ** validator or by the step above. */
    for (int step = 0; step < 2 && c->nPhase == 0; step++) {
      u32 f = c->nFast == PY_DICT_NODE_NONE || c->nFast >= capacity ? PY_DICT_NODE_NONE : nodes[c->nFast].nNext;
      // Reaching the end proves there is no loop, so later calls skip the search.
      if (f == PY_DICT_NODE_NONE || f >= capacity) {
        c->nPhase = 1;
      } else {
        c->nFast = f;
      }
    }
    // The fast cursor has made twice as many steps as next, so on a loop the two meet before any
    // node has been returned a second time.
    if (c->nPhase == 0 && c->nFast == next && next != PY_DICT_NODE_NONE) {
      /* The cursors met on a loop. Cutting the link into the loop's first
      ** node keeps every node, and those not visited yet follow this one. */
      PYDict_Pte_CutLoop(nodes, head, next);
      c->nPhase = 1;
      // The link just cut may be this node's own. With 0, 1 and back to 0, the cursors meet when
      // leaving node 1, whose link is then the end; the old value would start the list over.
      next = nodes[c->nNode].nNext;
    }
  }
  c->nNode = next;
  return next;
}
