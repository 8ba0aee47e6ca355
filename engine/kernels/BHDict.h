/*
** Stroke dictionaries: the block format of the stroke method's system
** dictionary (0xb000001, read-only, made by a builder) and user dictionary
** (0xb000002: learned phrases, a cache of committed text, deleted lists),
** and every operation on them.
**
** Phrases are Han ids (indexes of the stroke tables' characters, BHEncode.h)
** kept in length classes; every phrase is filed under the stroke group ids
** of its first two characters, and each group keeps its entries in
** descending weight, so that the candidates can merge groups best first.
**
** Block layout (little endian):
**
**   offset  width   field
**        0  u32     magic 0x00480042 ("BH" in UTF-16)
**        4  u32     total block size
**        8  u32     section count: 6 (system) or 11 (user)
**       12  u32     section table offset, 64
**       16  u32     data area offset: 136 (system) or 196 (user)
**       20  3 x u32 0
**       32  u32     dict id
**       36  u32     version 1
**       40  u32     0
**       44  u32     group entries in use
**       48  u32     group entry limit
**       52  u32     length classes n (system 0..65, user 16)
**       56  u32     frequency threshold (a single character above it is common)
**       60  u32     highest weight stored
**       64  n x {u32 type, u32 offset from the data area, u32 size}, types ascending
**
**   type  content                                        system            user (u units)
**      1  text: per class L, c_L slots of L Han ids       align8(2 sum L c)  648u, 0xFFFF-filled
**      2  classes {used, capacity, first unit, first id}  16n               256
**      3  group starts, u32 x 781                         3124              3124
**      4  group entries, u32 phrase ids                   4 x limit         480u
**      5  weights, u32 per phrase index                   4 sum c           400u
**      6  group counts, u8 per phrase index               -                 align8(100u)
**      7  cache length, u32                               -                 4
**      8  input cache, u16 x 512                          -                 1024
**      9  stroke-pair masks, 25 bytes per phrase of 2+    align8(25 sum c)  align8(1750u)
**     10  deleted lists {first unit, capacity, used} x 16 -                 6000
**     11  deleted pool, u16 x 1620                        -                 3240
**
** A phrase id is (length << 24) | slot; its index (weights, counts) is the
** class's first index + slot, its mask (length 2 and more) at index - c_1.
** Group g holds entries start[g] .. start[g + 1] (group 780: .. in use). A
** user dictionary has u = (size - 13844) / 3378 units, lowered while the
** aligned sections would not fit, and class capacities nPhraseRatio x u
** (30, 30, 14, 10, 2, 2, 2, 2 and eight 1s percent); a free user slot holds
** 0xFFFF in its first unit.
**
** Both blocks come from files and the user block is written into, so a
** block is checked whole before anything binds (BHDict_CheckBlock): header,
** every section inside the block and of exactly the size its capacities
** make, class records at their running sums, counts within capacity,
** occupied slots matching the used counts, group starts monotone, every
** entry a phrase of its class, the cache and deleted lists within bounds.
** Every operation keeps those invariants, so an edited block opens again.
**
** The opened dictionary (_BH_DICT, twelve pointers into the caller's block)
** lives in a registry item's state; the module owns nothing and allocates
** nothing: learning shifts the entry arrays in place and works on the stack.
** Group ids and masks come from the built-in stroke tables, except where a
** caller hands an encoder state (building). One thread per user block.
*/
#ifndef BHDICT_H
#define BHDICT_H

#include "BHEncode.h"
#include "KQTypes.h"

#define BH_DICT_MAGIC 0x00480042u
#define BH_DICT_VERSION 1u
#define BH_DICT_HEADER_SIZE 64u
#define BH_DICT_TABLE_AT 64u
#define BH_DICT_SYSTEM_SECTIONS 6u
#define BH_DICT_USER_SECTIONS 11u
#define BH_DICT_SYSTEM_DATA_AT 136u
#define BH_DICT_USER_DATA_AT 196u
#define BH_DICT_CLASS_MAX 65u     /* length classes of a system dictionary */
#define BH_DICT_USER_CLASSES 16u  /* and of a user dictionary: its longest phrase */
#define BH_DICT_USER_FIXED 13844u /* header, table and the sections of fixed size */
#define BH_DICT_USER_UNIT 3378u   /* bytes per capacity unit */
#define BH_DICT_CACHE_MAX 512u    /* units of the input cache */
#define BH_DICT_SENTENCE_END 0xFFFFu
#define BH_DICT_GROUP_EVERY 781u      /* Insert: every group of the phrase */
#define BH_DICT_GROUPS_MAX 255u       /* groups one phrase is filed under (a u8 count) */
#define BH_DICT_CACHE_SENTENCES 64u   /* newest sentences the sentence step reads */
#define BH_DICT_CACHE_OCCURRENCES 64u /* newest occurrences it removes */
#define BH_DICT_DELETED_POOL 1620u    /* units of all deleted lists */
#define BH_DICT_FREE 0xFFFFu          /* first unit of a free user slot */

/* Section types. */
#define BH_SECTION_TEXT 1u
#define BH_SECTION_CLASS 2u
#define BH_SECTION_GROUP_START 3u
#define BH_SECTION_GROUP_ENTRY 4u
#define BH_SECTION_WEIGHT 5u
#define BH_SECTION_GROUP_COUNT 6u
#define BH_SECTION_CACHE_LENGTH 7u
#define BH_SECTION_CACHE 8u
#define BH_SECTION_MASK 9u
#define BH_SECTION_DELETED 10u
#define BH_SECTION_DELETED_POOL 11u

/* Results of Append and Insert. */
#define BH_DICT_OK 0u
#define BH_DICT_BAD_INPUT 2u /* a length, group or Han id out of range, no group, not a user dictionary */
#define BH_DICT_FULL 4u      /* no room, and nothing could be evicted (nothing was) */
#define BH_DICT_NO_SLOT 7u   /* no free slot of the class */

/* The capacity percent per length 1..16 of a user dictionary. */
extern const u16 nPhraseRatio[BH_DICT_USER_CLASSES];

struct _BH_DICT_HEADER {
  u32 nMagic;
  u32 nSize;        /* the block's bytes */
  u32 nSections;    /* 6 or 11 */
  u32 nTableAt;     /* 64 */
  u32 nDataAt;      /* 136 or 196 */
  u32 aReserved[3]; /* 0 */
  u32 nDictId;
  u32 nVersion; /* 1 */
  u32 nReserved;
  u32 nEntryUsed;  /* group entries in use */
  u32 nEntryLimit; /* entries learning and building may fill */
  u32 nClassCount; /* n */
  u32 nThreshold;  /* a single character above it is common */
  u32 nHighest;    /* highest weight stored */
};
static_assert(sizeof(_BH_DICT_HEADER) == BH_DICT_HEADER_SIZE, "the 64-byte header");

/* One length class. */
struct _BH_DICT_CLASS {
  u32 nUsed;     /* slots in use */
  u32 nCapacity; /* c_L */
  u32 nTextAt;   /* first unit in the text section */
  u32 nIndexAt;  /* first phrase index */
};
static_assert(sizeof(_BH_DICT_CLASS) == 16, "class record");

/* The deleted list of one length. */
struct _BH_DICT_DELETED {
  u32 nPoolAt;   /* first unit in the pool */
  u32 nCapacity; /* entries of the length's units */
  u32 nUsed;     /* entries, oldest first */
};
static_assert(sizeof(_BH_DICT_DELETED) == 12, "deleted list record");

/* What a build lays out: aInfo[0] the class count n, aInfo[L] the capacity
** of length L, then the three fields below. A user build reads only
** aInfo[1]: the single characters to seed. */
#define BH_BUILD_ENTRIES 66   /* group entries */
#define BH_BUILD_PHRASES2 67  /* phrases of two and more characters */
#define BH_BUILD_THRESHOLD 68 /* frequency threshold */
struct _BH_DICT_BUILD_INFO {
  u32 aInfo[69];
};

/* The opened dictionary: pointers into the block, null for a section the
** block lacks (a system dictionary has no counts, cache or deleted lists). */
struct _BH_DICT {
  _BH_DICT_HEADER *pHeader;
  u16 *pText;
  _BH_DICT_CLASS *pClass; /* n records */
  u32 *pGroupStart;       /* 781 */
  u32 *pGroupEntry;
  u32 *pWeight;
  u8 *pGroupCount;
  u16 *pCache;
  u32 *pCacheLength;
  u8 *pMask;
  _BH_DICT_DELETED *pDeleted; /* 16 records */
  u16 *pDeletedPool;
};
static_assert(sizeof(_BH_DICT) == 12 * sizeof(void *), "twelve pointers in a registry item's state");

/* ---- Sizes, building and opening ---- */

/* The bytes a system dictionary of this layout takes; 0 for another id, a
** class count above 65, an inconsistent record or more than 4 GiB. */
u32 BHDict_GetSize(u32 dictId, const _BH_DICT_BUILD_INFO *pInfo);
/* Clears the block and lays out an empty system dictionary; 1, or 0 for
** another id or a block smaller than BHDict_GetSize. */
u32 BHDict_Build(u32 dictId, const _BH_DICT_BUILD_INFO *pInfo, _KQ_BLOCK *pBlock);
/* The capacity units of a user block of this many bytes (0 below 13844). */
u32 BHDict_GetUserUnits(u32 size);
/* Formats a user dictionary over the whole block and seeds it with the
** heaviest single characters of the source (aInfo[1] of them, weights
** 3 x (s - k)); 1. 0, with the block untouched, for a block under 13844
** bytes or of unknown length, or a source that does not open. A null
** source or info seeds nothing. */
u32 BHDict_UserBuild(_KQ_BLOCK *pNew, const _BH_DICT_BUILD_INFO *pInfo, const _KQ_BLOCK *pSource);
/* The checked view's reason for a block (KQ_BLOCK_OK when it opens). */
u32 BHDict_CheckBlock(const _KQ_BLOCK *pBlock);
/* Checks the block whole, then binds; 1, or 0 with the object cleared. */
u32 BHDict_Initialize(_BH_DICT *pDict, const _KQ_BLOCK *pBlock);
/* The registry's initialiser for both ids. */
u32 BHDict_Attach(void *pState, const _KQ_BLOCK *pBlock);
u32 BHDict_Terminate(_BH_DICT *pDict);

/* ---- Reading ---- */

/* 1 for a user dictionary (counts, cache and deleted lists present). */
u32 BHDict_IsUser(const _BH_DICT *pDict);
u32 BHDict_GetThreshold(const _BH_DICT *pDict);
/* The entries of a group (0..780), best first; null and 0 for none. */
const u32 *BHDict_GetGroupEntries(const _BH_DICT *pDict, u16 group, u32 *pCount);
/* A phrase's Han ids (id >> 24 of them), weight and stroke-pair mask (null
** for a single character); null or 0 for an id outside its class or a
** free slot. */
const u16 *BHDict_GetPhraseData(const _BH_DICT *pDict, u32 phraseId);
u32 BHDict_GetPhraseWeight(const _BH_DICT *pDict, u32 phraseId);
const u8 *BHDict_GetPhraseMask(const _BH_DICT *pDict, u32 phraseId);
/* min(max, length) code points of a phrase, stopping before a Han id the
** tables lack; 0 for an unknown id. */
u16 BHDict_GetUnicodeByPhraseId(const _BH_DICT *pDict, u32 phraseId, u16 *pOut, u16 max);

/* ---- Building ---- */

/* Appends a phrase of a builder's list, which comes in descending weight:
** under the group given, or every group of the phrase for group 0, at the
** end of each. 0 appended, 2 bad input, 4 full. */
u32 BHDict_Append(_BH_DICT *pDict, _BH_ENCODE_STATE *pState, const u16 *pHanIds, u8 len, u32 weight,
                  u16 group);
/* The same from code points (2 for one the tables lack, or len above 64). */
u32 BHDict_AppendByUnicode(_BH_DICT *pDict, _BH_ENCODE_STATE *pState, const u16 *pText, u8 len, u32 weight,
                           u16 group);

/* ---- Learning (user dictionary) ---- */

/* Learns a phrase under a group (0..780) or every group of it (781); the
** phrase moves up in every group that holds it. 0 learned, 2 bad input, 4
** no room and nothing could be evicted, 7 no free slot. A failed learn
** changes nothing. */
u32 BHDict_Insert(_BH_DICT *pDict, const u16 *pHanIds, u8 len, u16 group);
/* Adds committed text (Han ids; a lone 0xFFFF ends a sentence) to the input
** cache and learns what repeats; 1 when something was learned, else 0 (also
** without a cache or for a text with a unit that is no Han id). */
u32 BHDict_ProcessInputCache(_BH_DICT *pDict, const u16 *pHanIds, u8 len);
/* Lists a phrase (1..16 characters) as deleted, the oldest entry dropped
** from a full list; 1, or 0 when it was listed already or cannot be. */
u32 BHDict_Delete(_BH_DICT *pDict, const u16 *pHanIds, u8 len);
u32 BHDict_IsDeleted(const _BH_DICT *pDict, const u16 *pHanIds, u8 len);
/* The same from code points; 0 for one the state's tables lack. */
u32 BHDict_DeleteByUnicode(_BH_DICT *pDict, const _BH_ENCODE_STATE *pState, const u16 *pText, u8 len);
u32 BHDict_IsDeletedByUnicode(const _BH_DICT *pDict, const _BH_ENCODE_STATE *pState, const u16 *pText,
                              u8 len);

#endif
