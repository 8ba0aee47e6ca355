/*
** The Pinyin dictionary container.
**
** One binary format holds every Pinyin dictionary: the built-in base, bigram
** and core images, the user dictionary that learns, category and contacts
** dictionaries and the component dictionary. An image is a 220-byte header,
** a table of 12-byte sections {block id, offset from the body, size} and a
** body of blocks. Each block id fixes a layout; each dictionary kind carries
** a fixed list of block ids. Phrases are strings of encode ids in length
** classes, found through group indexes built from their syllables' initials.
**
** Image layout (little endian, every block 4-aligned):
**
**   offset  width  field
**        0  u32    magic "KQ" as two UTF-16 units: 0x0051004B
**        4  u32    total bytes (a user image: the whole caller block)
**        8  u32    number of sections n
**       12  u32    offset of the section table: 220
**       16  u32    offset of the body: 220 + 12n
**       32  u32    dict id the image was built as
**       36  u32    format version: 1
**       40  u16[32] name          104  u16[32] author
**      168  u32    phrases used   172  u32 phrase capacity
**      176  u32    length classes 180  u32 date yyyymmdd
**      220         sections, then the body
**
** Images are read in place; nothing is copied. An image is untrusted: it may
** come from a file another program wrote or from a download. Attaching runs
** a strict validator over the header, the section table and every block the
** kind uses, so that lookups may index the blocks by the header's counts;
** the editing code still checks every index it follows before it writes.
**
** The state a registry item holds (_PY_DICT_STATE, 512 bytes at most) keeps
** pointers into the caller's image and one counter of the eviction rotation.
** One thread per state; built-in images are read-only and may be shared.
*/
#ifndef PYDICT_H
#define PYDICT_H

#include <string.h>

#include "KQDict.h"
#include "KQTypes.h"
#include "PYEncode.h"

#define PY_DICT_MAGIC 0x0051004Bu
#define PY_DICT_HEAD_SIZE 220u
#define PY_DICT_SECTION_SIZE 12u
#define PY_DICT_VERSION 1u
#define PY_DICT_BLOCK_MAX 52u
#define PY_DICT_CLASS_MAX 64u
#define PY_DICT_USER_CLASSES 32u
#define PY_DICT_NAME_MAX 32u

#define PY_DICT_PINYIN_GROUPS 18279u /* groups 0..18278 */
#define PY_DICT_RW_GROUPS 446u
#define PY_DICT_RW2_GROUPS 11596u
/* RW group: a syllable's Pinyin id (2..419), or 419 + letter value. */
#define PY_DICT_RW_LETTER_BASE 419u
#define PY_DICT_SEED_GROUPS 703u    /* groups 0..702 hold one- and two-character phrases */
#define PY_DICT_CONTEXT_MAX 4000u
#define PY_DICT_USER_MIN_BLOCK 102400u

#define PY_PHRASE_ID_BOS 0xff000001u
#define PY_PHRASE_ID_EOS 0xff000002u
#define PY_PHRASE_ID_NONE 0xFFFFFFFFu
#define PY_DICT_NODE_NONE 0xFFFFFFFFu
#define PY_BIGRAM_NONE 0xFFFFFFu

#define PY_PHRASE_LEN(id) ((u32)(id) >> 24)
#define PY_PHRASE_INDEX(id) ((u32)(id)&0xFFFFFFu)
#define PY_PHRASE_MAKE(len, index) (((u32)(len) << 24) | (u32)(index))

/* Flag bits of block 46. */
#define PY_PHRASE_FLAG_ALPHA 0x01u
#define PY_PHRASE_FLAG_HAN 0x02u
#define PY_PHRASE_FLAG_IMPORT 0x10u
#define PY_PHRASE_FLAG_DELETED 0x20u

/* Result codes of building and editing. */
#define PY_DICT_OK 0u
#define PY_DICT_ERR_IMAGE 1u
#define PY_DICT_ERR_INPUT 2u
#define PY_DICT_ERR_FULL 4u

/* Block ids: see the table in PYDictInt.h. */
enum {
  PY_BLOCK_TEXT = 1,
  PY_BLOCK_CLASS = 2,
  PY_BLOCK_GROUP_START = 4,
  PY_BLOCK_GROUP_IDS = 5,
  PY_BLOCK_COST = 6,
  PY_BLOCK_WEIGHT = 7,
  PY_BLOCK_PAIR_COUNT = 9,
  PY_BLOCK_PAIR_CAPACITY = 11,
  PY_BLOCK_PAIR_START = 14,
  PY_BLOCK_PAIR_SECOND = 15,
  PY_BLOCK_PAIR_WEIGHT = 16,
  PY_BLOCK_FREQUENCY = 19,
  PY_BLOCK_USER_GROUP_HEAD = 20,
  PY_BLOCK_USER_GROUP_NODE = 21,
  PY_BLOCK_USER_COUNTER1 = 22,
  PY_BLOCK_MAX_WEIGHT = 23,
  PY_BLOCK_USER_COUNTER2 = 24,
  PY_BLOCK_USER_COUNTER3 = 25,
  PY_BLOCK_PARAMS = 26,
  PY_BLOCK_SUBTITLE = 27,
  PY_BLOCK_STRING_ID = 28,
  PY_BLOCK_BUILDER_VALUE = 29,
  PY_BLOCK_USER_RW_HEAD = 32,
  PY_BLOCK_USER_RW_NODE = 33,
  PY_BLOCK_DESCRIPTION = 34,
  PY_BLOCK_THIRD = 35,
  PY_BLOCK_DELETED_TEXT = 36,
  PY_BLOCK_DELETED_CLASS = 37,
  PY_BLOCK_CURVE = 38,
  PY_BLOCK_MAX_COUNT = 39,
  PY_BLOCK_NOTE_COUNT = 40,
  PY_BLOCK_NOTE_KEY = 41,
  PY_BLOCK_NOTE_INDEX = 42,
  PY_BLOCK_NOTE_TEXT = 43,
  PY_BLOCK_CONTEXT_COUNT = 44,
  PY_BLOCK_CONTEXT = 45,
  PY_BLOCK_FLAGS = 46,
  PY_BLOCK_BUILD_GROUP_COUNT = 47,
  PY_BLOCK_BUILD_RW_COUNT = 48,
  PY_BLOCK_LAST_INSERT = 49,
  PY_BLOCK_COMPONENT = 50,
  PY_BLOCK_RW2_START = 51,
  PY_BLOCK_RW2_IDS = 52,
};

/* One length class record of block 2. */
struct _PY_DICT_CLASS {
  u32 nUsed;
  u32 nCapacity;
  u32 nDataOffset; /* in block 1, in u16 units */
  u32 nFirstPos;   /* position of the class's first phrase */
};

/* One node of blocks 21 and 33. */
struct _PY_DICT_NODE {
  u32 nPhraseId; /* 0: free */
  u32 nNext;     /* PY_DICT_NODE_NONE at the end */
};

/* Last-insertion record, block 49. */
struct _PY_DICT_INSERT_RECORD {
  u32 nPhraseId;      /* PY_PHRASE_ID_NONE: nothing to undo */
  u32 nNode;          /* 0xFFFFFFFE: found and left in place */
  u16 nPinyinGroup;
  u16 nRWGroup;
  u32 nGroupPrevNow;  /* predecessor in the Pinyin group list now */
  u32 nRWPrevNow;     /* predecessor in the RW list now */
  u32 nGroupPrevWas;  /* predecessor in the Pinyin group list before */
  u32 nRWPrevWas;     /* predecessor in the RW list before */
  u32 nCountAfter;
  u32 nCountBefore;
  u32 nWeightAfter;
  u32 nWeightBefore;
  u32 nWasNew;
  u32 nWasLinked;
  u32 nWasDeleted;    /* taken out of the deleted list */
};
static_assert(sizeof(_PY_DICT_INSERT_RECORD) == 56, "14 words");

#define PY_DICT_NODE_IN_PLACE 0xFFFFFFFEu

/* What PYDict_Initialize writes into a registry item's state area. Block
** pointers of a bigram image attached to a base point into the bigram. */
struct _PY_DICT_STATE {
  u8 *pHead;                           /* the image; null: no image */
  u8 *apBlock[PY_DICT_BLOCK_MAX + 1];  /* by block id; null: absent */
  u8 *pBigramHead;                     /* the attached bigram image, if any */
  _PY_ENCODE_HANDLE stEncode;          /* over the built-in encode table */
  u32 nEvictCursor;                    /* rotating list index of eviction */
  u32 nNoteIndexBytes;                 /* room of blocks 42 and 43 */
  u32 nNoteTextBytes;
};
static_assert(sizeof(_PY_DICT_STATE) <= KQ_DICT_STATE_SIZE, "fits a registry item");

/* The kind of a dict id: its block list. */
struct _PY_DICT_KIND_DATA {
  u32 nClassCount;        /* user kind: 32; others: 0 (given by the build record) */
  const u16 *pRatio;      /* user kind: per-mille class ratios; else null */
  u32 nBlockCount;
  const u8 *pBlockIds;    /* in section order */
};

/* Build record. */
struct _PY_DICT_BUILD_INFO {
  u32 nClassCount;
  u32 anCapacity[PY_DICT_CLASS_MAX];
  u32 nReserved;
  u32 nPairCapacity;
  u32 nDate;
  u16 szName[PY_DICT_NAME_MAX];
  u16 szAuthor[PY_DICT_NAME_MAX];
  u32 nNoteCount;
  u32 nNoteBytes;
  /* Both given: fast appending. Group counts: u32[18279] per Pinyin group.
  ** RW counts: u32[64][446] per (length, RW group); for kinds with RW2
  ** groups (the core) its first 11596 words count phrases per RW2 group. */
  const u32 *pGroupCounts;
  const u32 *pRWCounts;
};

extern const u16 G_PHRASE_RATIO[PY_DICT_USER_CLASSES];

/* ---- Container (reading) ---- */

u32 PYDict_GetHeadSize(void);
u32 PYDict_IsValidBlock(const _KQ_BLOCK *pBlock);
/* 1 when the state holds an image (its magic is in place). Inline: every
** reader asks. */
static inline u32 PYDict_IsValidDict(const _PY_DICT_STATE *pState) {
  u32 magic;
  if (!pState || !pState->pHead) return 0;
  memcpy(&magic, pState->pHead, 4);
  return magic == PY_DICT_MAGIC ? 1 : 0;
}
u32 PYDict_Initialize(void *pState, const _KQ_BLOCK *pBlock);
/* Adds a bigram image to a state holding a base image; refuses anything
** else and then leaves the state as it was. */
u32 PYDict_AttachBigram(void *pState, const _KQ_BLOCK *pBlock);
void PYDict_Terminate(void *pState);
u32 PYDict_GetLatestPyVersionData(u32 dictId, _PY_DICT_KIND_DATA *pOut, u32 *pVersion);

/* Deep check of an image of size bytes, as attaching runs it. */
u32 PYDict_ValidateImage(const u8 *pImage, u32 size);

u16 PYDict_GetPinyinGroupIndex(const _PY_ENCODE_HANDLE *pEncode, const u16 *ids, u8 length);
u16 PYDict_GetRWPinyinGroupIndex(const _PY_ENCODE_HANDLE *pEncode, const u16 *ids, u8 unused);
u16 PYDict_GetRW2PinyinGroupIndex(const _PY_ENCODE_HANDLE *pEncode, const u16 *ids, u8 length);
u16 PYDict_GetRW2PinyinGroupIdList(const _PY_ENCODE_HANDLE *pEncode, const u16 *ids, u8 length, u16 *out,
                                   u16 max);
u8 PYDict_GetPyGroupSubIndex(u16 character);
u16 PYDict_GetPinyinGroupIndexAscii(const _PY_ENCODE_HANDLE *pEncode, u16 base, u8 depth, u16 character);
u16 PYDict_GetPinyinGroupIndexByPinyinId(const _PY_ENCODE_HANDLE *pEncode, u16 base, u8 depth, u16 pinyinId);

u32 PYDict_IsValidEncodeString(const _PY_DICT_STATE *pState, const u16 *ids, u8 length);
u32 PYDict_FindPhraseIdByData(_PY_DICT_STATE *pState, const u16 *ids, u8 length);
u32 PYDict_FindPhraseId(_PY_DICT_STATE *pState, const u16 *text, u8 length, const u16 *pinyin,
                        u16 pinyinLength);
u32 PYDict_GetUnicodeAndPinyinByPhraseId(const _PY_DICT_STATE *pState, u32 phraseId, u16 *text,
                                         u8 *pTextLength, u16 *pinyin, u16 *pPinyinLength);
u32 PYDict_GetBigramWeight(const _PY_DICT_STATE *pState, u32 first, u32 second);
/* The pairs stored for a first phrase (a base id or a sentinel): their
** second ids, ascending, and weights; 1 when the base has bigram data and
** knows the phrase. PYDict_FindBigramPair then answers for one second id
** what PYDict_GetBigramWeight answers for the pair. */
u32 PYDict_GetBigramPairs(const _PY_DICT_STATE *pState, u32 first, const u32 **ppSecond, const u16 **ppWeight,
                          u32 *pCount);
/* Narrowed without a branch on the comparison (the graph asks by the
** hundred thousand): the last second id not above the one sought. */
static inline u32 PYDict_FindBigramPair(const u32 *seconds, const u16 *weights, u32 count, u32 second) {
  if (count == 0) return PY_BIGRAM_NONE;
  const u32 *at = seconds;
  for (u32 n = count; n > 1;) {
    u32 half = n / 2;
    at = at[half] <= second ? at + half : at;
    n -= half;
  }
  return *at == second ? weights[at - seconds] : PY_BIGRAM_NONE;
}
u32 PYDict_GetBigramPhrase(const _PY_DICT_STATE *pState, u32 phraseId, const u32 **ppSecond, u32 *pCount);
/* Every stored pair at once, in stored order: second ids and weights; 1 when
** the base has bigram data. */
u32 PYDict_GetAllBigramPairs(const _PY_DICT_STATE *pState, const u32 **ppSecond, const u16 **ppWeight,
                             u32 *pCount);
u32 PYDict_IsDeletedPhrase(const _PY_DICT_STATE *pState, const u16 *ids, u8 length);
u32 PYDict_IsDeletedPhraseId(const _PY_DICT_STATE *pState, u32 phraseId);
int PYDict_CrtPronItemCompare(void *pContext, const void *pKey, const void *pEntry);

/* Accessors over a validated state. */
u32 PYDict_GetPhraseTotal(const _PY_DICT_STATE *pState);
u32 PYDict_GetClassCount(const _PY_DICT_STATE *pState);
const _PY_DICT_CLASS *PYDict_GetClass(const _PY_DICT_STATE *pState, u32 length);
/* Position of a stored phrase, or PY_PHRASE_ID_NONE for an id the image
** does not hold. */
u32 PYDict_GetPhrasePos(const _PY_DICT_STATE *pState, u32 phraseId);
/* Encode ids of a stored phrase (length = PY_PHRASE_LEN), or null. */
const u16 *PYDict_GetPhraseData(const _PY_DICT_STATE *pState, u32 phraseId);

/* Readers for the search. A state may hold an image of another kind than
** the id it is registered under, so each says when its block is absent.
** All of them take any state, valid or not. */

/* 1 when the state's image has the block (a bigram's blocks count once
** attached to its base). */
u32 PYDict_HasBlock(const _PY_DICT_STATE *pState, u32 blockId);
/* Dict id the image was built as (header); 0 without an image. */
u32 PYDict_GetHeaderDictId(const _PY_DICT_STATE *pState);
/* Phrase capacity of the image (positions, list nodes); 0 without one. */
u32 PYDict_GetCapacity(const _PY_DICT_STATE *pState);
/* The phrase ids filed under a Pinyin group (1..18278), in stored order
** (best first in supplied images); 1 when the image has group tables. */
u32 PYDict_GetGroupPhrases(const _PY_DICT_STATE *pState, u16 group, const u32 **ppIds, u32 *pCount);
/* The per-position value of a stored phrase in one of the blocks 6 and 50
** (u16), 7, 19, 35 and 41 (u32) or 46 (u8); 1 when block and phrase exist. */
u32 PYDict_GetPhraseValue(const _PY_DICT_STATE *pState, u32 blockId, u32 phraseId, u32 *pValue);
/* A block of fixed size in words: 23, 39 and 44 (1 word), 26 (8), 38
** (1000), 40 (2), 49 (14). Null for other ids or when absent. */
const u32 *PYDict_GetFixedBlock(const _PY_DICT_STATE *pState, u32 blockId, u32 *pWords);
/* The pronunciation note filed under key: its tone digits, one byte per
** character, ending with 0 inside the note bytes; 1 when found. */
u32 PYDict_GetCrtPronNote(const _PY_DICT_STATE *pState, u32 key, const u8 **ppTones, u32 *pBytes);
/* User image: head node of a Pinyin group's list (PY_DICT_NODE_NONE when
** empty or absent) and the node array of those lists with its capacity. */
u32 PYDict_GetUserGroupHead(const _PY_DICT_STATE *pState, u16 group);
_PY_DICT_NODE *PYDict_GetUserGroupNodes(const _PY_DICT_STATE *pState, u32 *pCapacity);
/* User image: head node of a (length, RW group) list, PY_DICT_NODE_NONE
** when empty, absent or out of range, and the node array of those lists. */
u32 PYDict_GetUserRWHead(const _PY_DICT_STATE *pState, u32 length, u16 rwGroup);
_PY_DICT_NODE *PYDict_GetUserRWNodes(const _PY_DICT_STATE *pState, u32 *pCapacity);
/* User image: the stored context pairs {first id, second id}, most used
** first; 1 when the image has them (the count is cut to the block). */
u32 PYDict_GetUserContextPairs(const _PY_DICT_STATE *pState, const u32 **ppPairs, u32 *pCount);
/* The phrase ids filed under an RW2 group (1..11595), in stored order (most
** frequent first in the core); 1 when the image has RW2 tables. */
u32 PYDict_GetRW2GroupPhrases(const _PY_DICT_STATE *pState, u16 group, const u32 **ppIds, u32 *pCount);

/* The blocks the search reads phrase by phrase, taken once per dictionary
** pass so that its inner loops neither validate the state again nor walk
** the block table: the same answers as PYDict_GetPhraseData and
** PYDict_GetPhraseValue. Valid while the image is neither replaced nor
** rebuilt; a user image may learn in between (its blocks stay in place). */
struct _PY_DICT_VIEW {
  const _PY_DICT_CLASS *pClass; /* null: no phrase is stored */
  u32 nClassCount;
  const u16 *pText;   /* block 1 */
  const u8 *pFlags;   /* block 46, or null */
  const u16 *pCost;   /* block 6, or null */
  const u32 *pFreq;   /* block 19, or null */
  const u32 *pWeight; /* block 7, or null */
  const u32 *pGroupStart; /* block 4, or null; not while a build reserves group ranges */
  const u32 *pGroupIds;   /* block 5, or null */
  u32 nPhraseTotal;       /* phrases used (header) */
};

/* 1 when the state holds an image; the view then has its blocks. */
u32 PYDict_GetView(const _PY_DICT_STATE *pState, _PY_DICT_VIEW *pView);

/* Position of a stored phrase, or PY_PHRASE_ID_NONE. */
static inline u32 PYDict_ViewPos(const _PY_DICT_VIEW *v, u32 phraseId) {
  u32 length = PY_PHRASE_LEN(phraseId);
  if (!v->pClass || length < 1 || length > v->nClassCount) return PY_PHRASE_ID_NONE;
  const _PY_DICT_CLASS *cls = &v->pClass[length - 1];
  if (PY_PHRASE_INDEX(phraseId) >= cls->nCapacity) return PY_PHRASE_ID_NONE;
  return cls->nFirstPos + PY_PHRASE_INDEX(phraseId);
}

/* PYDict_GetGroupPhrases through the view: 0 when it has no group tables
** (they are absent, or a build still reserves their ranges). */
static inline u32 PYDict_ViewGroup(const _PY_DICT_VIEW *v, u16 group, const u32 **ppIds, u32 *pCount) {
  if (!v->pGroupStart || !v->pGroupIds || group == 0 || group >= PY_DICT_PINYIN_GROUPS) return 0;
  u32 first = v->pGroupStart[group];
  u32 end = group + 1u < PY_DICT_PINYIN_GROUPS ? v->pGroupStart[group + 1] : v->nPhraseTotal;
  *ppIds = v->pGroupIds + first;
  *pCount = end > first ? end - first : 0;
  return 1;
}

/* Encode ids of a stored phrase, or null. */
static inline const u16 *PYDict_ViewData(const _PY_DICT_VIEW *v, u32 phraseId) {
  u32 length = PY_PHRASE_LEN(phraseId);
  if (!v->pClass || !v->pText || length < 1 || length > v->nClassCount) return nullptr;
  const _PY_DICT_CLASS *cls = &v->pClass[length - 1];
  if (PY_PHRASE_INDEX(phraseId) >= cls->nCapacity) return nullptr;
  return v->pText + cls->nDataOffset + (u64)PY_PHRASE_INDEX(phraseId) * length;
}

/* ---- Walking stored lists ---- */

/* A cursor over a list of blocks 21 or 33. nPhase 0: the loop check runs
** (nFast moves two nodes per step); 1: the fast cursor reached the end, the
** list has no loop. A detected loop is cut at the node whose link closes it,
** so every phrase of the list stays and is visited once. */
struct _PY_DICT_LIST_CURSOR {
  u32 nNode;
  u32 nFast;
  u8 nPhase;
};

void PYDict_ListBegin(_PY_DICT_LIST_CURSOR *pCursor, u32 head);
/* Moves to the next node of the list that starts at head; PY_DICT_NODE_NONE
** at the end. Links out of range end the list (and are cut). */
u32 PYDict_ListNext(_PY_DICT_NODE *pNodes, u32 capacity, u32 head, _PY_DICT_LIST_CURSOR *pCursor);

/* ---- Building and trimming ---- */

u32 PYDict_GetBodySize(u32 dictId, const _PY_DICT_BUILD_INFO *pInfo);
u32 PYDict_GetSize(u32 dictId, const _PY_DICT_BUILD_INFO *pInfo);
u32 PYDict_Build(u32 dictId, const _PY_DICT_BUILD_INFO *pInfo, const _KQ_BLOCK *pBlock);
u32 PYDict_GetUserDictBuildInfo(u32 blockSize, const _PY_DICT_KIND_DATA *pKind, _PY_DICT_BUILD_INFO *pOut,
                                u32 deletedCapacity[PY_DICT_USER_CLASSES]);
u32 PYDict_UserBuild(const _KQ_BLOCK *pBlock, const _KQ_DICT_USER_INFO *pInfo, const _KQ_BLOCK *pCore,
                     u32 rebuild);
u32 PYDict_ClearUserData(_PY_DICT_STATE *pState);
u32 PYDict_Append(_PY_DICT_STATE *pState, const u16 *text, u8 length, const u16 *pinyin, u16 pinyinLength,
                  u32 frequency, u32 weight, u32 third);
u32 PYDict_AppendByEncodeString(_PY_DICT_STATE *pState, const u16 *ids, u8 length, u32 frequency, u32 weight,
                                u32 third);
u32 PYDict_TrimData(_KQ_BLOCK *pBlock);
u32 PYDict_TrimSubData(_KQ_BLOCK *pBase, _KQ_BLOCK *pBigram);
u32 PYDict_BigramAppend(_PY_DICT_STATE *pState, u32 first, u32 second, u16 weight);
u32 PYDict_CrtPronAppend(_PY_DICT_STATE *pState, u32 key, u32 phraseId, const u8 *tones, u16 count);
u32 PYDict_IsUsableUsrDict(_PY_DICT_STATE *pState);

/* ---- User dictionary editing ---- */

u32 PYDict_InsertByEncodeString(_PY_DICT_STATE *pState, u32 mode, const u16 *ids, u8 length, u32 weight,
                                u32 importFlag);
u32 PYDict_Insert(_PY_DICT_STATE *pState, u32 mode, const u16 *text, u8 length, const u16 *pinyin,
                  u16 pinyinLength, u32 weight, u32 importFlag);
u32 PYDict_RollbackInsert(_PY_DICT_STATE *pState);
u32 PYDict_Delete(_PY_DICT_STATE *pState, const u16 *text, u8 length, const u16 *pinyin, u16 pinyinLength);
u32 PYDict_DeleteByEncodeString(_PY_DICT_STATE *pState, const u16 *ids, u8 length);
u32 PYDict_RemovePhraseDelStatus(_PY_DICT_STATE *pState, const u16 *ids, u8 length,
                                 _PY_DICT_INSERT_RECORD *pRecord);
u32 PYDict_InsertUserContext(_PY_DICT_STATE *pState, u32 first, u32 second);
u32 PYDict_DeleteLast(_PY_DICT_STATE *pState, u8 length, u32 unused, u16 rwGroup);
u32 PYDict_MakeNewPhraseId(_PY_DICT_STATE *pState, u8 length);
u32 PYDict_MakeNewPhraseNode(_PY_DICT_STATE *pState);

/* ---- Merging ---- */

/* Re-applies to the user image theirs what was learned in mine since base
** (the image mine started from; null or not a user image: all of mine
** counts as learned), editing theirs in place. 1 merged; 0 when mine or
** theirs is not a valid user image (theirs is then untouched). */
u32 PYDict_MergeLearned(const _KQ_BLOCK *pBase, const _KQ_BLOCK *pMine, const _KQ_BLOCK *pTheirs);

#endif
