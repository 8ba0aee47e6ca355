/*
** English dictionaries: the system word trie with its correction data
** (0x6000001), the word pairs (0x6000002) and the user's words
** (0x6000003). Layouts in EnDictLayout.h.
**
** EnDict opens the three blocks and edits the user block; the English
** search, splitter and kernel read what it opens, and the preferences
** program's dictionary manager formats an empty user block with
** EnDict_User_BuildDict. It knows nothing of any input method.
**
** The opened objects are small records of pointers into the caller's
** blocks and live in the registry items' states (each well within 512
** bytes). They own nothing; the system and bigram blocks are never written,
** the user block is edited in place. One thread per user block.
**
** Every block is untrusted and checked whole before a pointer is taken:
**   - system: the header's node count and the two area offsets (in 64
**     bits, both inside the block, not overlapping, in either order), every
**     node (a leaf, or |base| + 66 inside the array; every check a node;
**     the root nobody's child) and one insertion cost below 255, which the
**     corrector relies on;
**   - bigram: M pairs and M costs inside the block (in 64 bits), every
**     word a node of the trie the header names, pairs ascending by first
**     word; a bad block opens as an empty table;
**   - user: the stated size and header words, the three areas inside the
**     block in ascending order, every bucket at most 512 words and 16384
**     text bytes, every entry 2..32 bytes inside the used text, and the
**     entries tiling that text without overlap, so no edit can run out of
**     a bucket.
** A refused block leaves its object cleared and is never written.
**
** User word ids are (bucket << 16) | index; EN_DICT_NONE means none.
*/
#ifndef ENDICT_H
#define ENDICT_H

#include "EnDictLayout.h"
#include "KQTypes.h"

#define EN_DICT_NONE 0xFFFFFFFFu
#define EN_DICT_INSTANCE_MAX 512u /* a registry item's state */
#define EN_DICT_WORD_STEPS 64u    /* the longest word a node may spell, the search's depth */

/* The opened system trie. */
struct _EN_SYSTEM_DICT {
  const u8 *pHeader;          /* the block's first byte */
  const _EN_DAT_NODE *pNodes; /* nNodes nodes */
  const u8 *pCorrection;      /* EN_CORRECTION_SIZE bytes */
  u32 nNodes;
  u32 nReserved;
};

/* The opened word pairs; empty (count 0) for a missing or bad block. */
struct _EN_BIGRAM_DICT {
  u32 nCount;        /* pairs */
  u32 nNodes;        /* node count of the trie the pairs name */
  const u32 *pPairs; /* nCount x {first, second} */
  const u8 *pCost;   /* nCount costs */
};

/* The opened user block: 58 pointers. */
struct _EN_USER_DICT {
  u8 *pBlock;
  _EN_USER_COUNTER *pCounters;              /* EN_USER_BUCKETS */
  _EN_USER_ENTRY *apIndex[EN_USER_BUCKETS]; /* EN_USER_WORDS each */
  u8 *apText[EN_USER_BUCKETS];              /* EN_USER_TEXT_BYTES each */
};
static_assert(sizeof(_EN_USER_DICT) == 58 * sizeof(void *), "block, counters, 28 index and 28 text pointers");
static_assert(sizeof(_EN_USER_DICT) <= EN_DICT_INSTANCE_MAX, "fits a registry item's state");
static_assert(sizeof(_EN_SYSTEM_DICT) <= EN_DICT_INSTANCE_MAX, "fits a registry item's state");
static_assert(sizeof(_EN_BIGRAM_DICT) <= EN_DICT_INSTANCE_MAX, "fits a registry item's state");

/* One user search result. */
struct _EN_USER_RESULT {
  u32 nId;       /* (bucket << 16) | index */
  u16 nLength;   /* of the stored word */
  u16 nDistance; /* 0: the stored word begins with the typed one */
};
static_assert(sizeof(_EN_USER_RESULT) == 8, "result record");

/* ---- System block ---- */

/* The reason the block is refused (KQ_BLOCK_ERR_*), KQ_BLOCK_OK if not.
** The block's length must be real: KQ_BLOCK_SIZE_UNKNOWN is refused. */
u32 EnDict_CheckSystem(const _KQ_BLOCK *pBlock);
/* 1 with the object set, or 0 with it cleared. */
u32 EnDict_InitializeSystem(_EN_SYSTEM_DICT *pDict, const _KQ_BLOCK *pBlock);
/* The registry's initialiser. */
u32 EnDict_AttachSystem(void *pState, const _KQ_BLOCK *pBlock);
/* The node of a text by an exact walk from the root (the root for length
** 0), or 0 when the trie has no such path. */
u32 EnDict_System_FindNode(const _EN_SYSTEM_DICT *pDict, const u8 *text, u32 length);
/* The text of a node along its parent chain into pOut, at most max - 1
** bytes and a 0; the length, 0 for nodes 0 and 1, a node outside the
** array, a chain longer than max - 1 or EN_DICT_WORD_STEPS, or max 0. */
u8 EnDict_System_GetNodeString(const _EN_SYSTEM_DICT *pDict, u32 node, u8 *pOut, u8 max);
/* The same two over a bare node array of `count` nodes, as the trie search
** holds it. Every step is checked against the array, so a node array that
** did not pass EnDict_CheckSystem cannot move a read outside it. */
u32 EnDict_Nodes_Find(const _EN_DAT_NODE *nodes, u32 count, const u8 *text, u32 length);
u8 EnDict_Nodes_GetString(const _EN_DAT_NODE *nodes, u32 count, u32 node, u8 *pOut, u8 max);

/* ---- Bigram block ---- */

u32 EnDict_CheckBigram(const _KQ_BLOCK *pBlock);
/* Always 1: a valid block fills the object, any other leaves it empty. */
u32 EnDict_InitializeBigram(_EN_BIGRAM_DICT *pDict, const _KQ_BLOCK *pBlock);
/* The registry's initialiser: 0 for an empty table, so a bad block
** registers nothing. */
u32 EnDict_AttachBigram(void *pState, const _KQ_BLOCK *pBlock);
/* The first pair with this first word, or EN_DICT_NONE. */
u32 EnDict_Bigram_FindStartIdByFirst(const _EN_BIGRAM_DICT *pDict, u32 first);
/* The cost of the pair, 0 when it is not stored. */
u8 EnDict_Bigram_GetFreq(const _EN_BIGRAM_DICT *pDict, u32 first, u32 second);

/* ---- User block ---- */

u32 EnDict_CheckUser(const _KQ_BLOCK *pBlock);
/* 1 with the 57 pointers set, or 0 with the object cleared. A block longer
** than EN_USER_SIZE is used for its first EN_USER_SIZE bytes. */
u32 EnDict_InitializeUser(_EN_USER_DICT *pDict, const _KQ_BLOCK *pBlock);
u32 EnDict_AttachUser(void *pState, const _KQ_BLOCK *pBlock);
u32 EnDict_User_GetSize(void); /* EN_USER_SIZE */
/* Formats an empty user block: 0 for a block below EN_USER_SIZE bytes; else
** zeroes the whole block and writes the header. */
u32 EnDict_User_BuildDict(const _KQ_BLOCK *pBlock);

/* Learns a word of 2..32 bytes: off the blacklist, then selected when its
** bucket holds it (its old index is returned) or put in at three quarters
** of the bucket (a full bucket drops its last word first). EN_DICT_NONE for
** a bad length or an unopened object. */
u32 EnDict_User_InsertPhrase(_EN_USER_DICT *pDict, const u8 *word, u32 length);
/* Moves the word up to three quarters of its index; its new index, or
** EN_DICT_NONE for a bad id. */
u32 EnDict_User_SelectItem(_EN_USER_DICT *pDict, u32 id);
/* Removes the word, compacting its bucket's text; 1, or 0 for a bad id. */
u32 EnDict_User_DeleteItem(_EN_USER_DICT *pDict, u32 id);
/* Words of the typed word's bucket that begin with it (distance 0) or are
** near it by longest common subsequence, in index order, at most max.
** Typed lengths 1..32; returns the count. */
u32 EnDict_User_SearchItem(const _EN_USER_DICT *pDict, _EN_USER_RESULT *pResults, u8 max, const u8 *word,
                           u8 length);
/* Whether the stored text begins with the word: spaces in the stored text
** are skipped, a stored capital matches its small letter. */
bool EnDict_User_IsWordEqual(const u8 *stored, u32 length, const u8 *word, u8 wordLength);
/* The word into pOut, cut to max bytes, with a 0 behind it when there is
** room; the bytes copied, 0 for a bad id. */
u8 EnDict_User_GetPhrase(const _EN_USER_DICT *pDict, u32 id, u8 *pOut, u8 max);
/* The same for the word's last part from its last space on (the space
** included), or the whole word. */
u8 EnDict_User_GetLastWordPhrase(const _EN_USER_DICT *pDict, u32 id, u8 *pOut, u8 max);

/* The blacklist: words the user removed, 2..32 bytes, newest first. Adding
** a listed word changes nothing; a full list drops its entry 0 first. */
u32 EnDict_User_BlackList_AddItem(_EN_USER_DICT *pDict, const u8 *word, u32 length);
/* The exact word's index in the blacklist (lengths 1..32), or EN_DICT_NONE. */
u32 EnDict_User_BlackList_GetItemId(const _EN_USER_DICT *pDict, const u8 *word, u32 length);
bool EnDict_User_BlackList_CheckItem(const _EN_USER_DICT *pDict, const u8 *word, u32 length);
/* Removes the word from the blacklist when it is there; always 0. */
u32 EnDict_User_BlackList_DeleteItem(_EN_USER_DICT *pDict, const u8 *word, u32 length);

#endif
