/*
** Association kernel: after a complete commit, what is likely to follow the
** committed word.
**
** The Pinyin method passes the committed word as encode ids (at most 8),
** pages the items and, on selection, appends a phrase item's continuation to
** the word and searches again. Items come from a built-in table of
** punctuation marks that follow words, the contacts dictionary and the user,
** core and base Pinyin dictionaries.
**
** Items, in the order they are listed: at most two marks of the
** punctuation table (shown behind the first two other items), a contact
** equal to the committed word, the user dictionary's pairs and longer
** phrases, the core's longer phrases and the base's bigram successors, each
** dictionary source at most 16; a completion shows only what it adds to the
** committed word. No item repeats the text of another, none is a phrase the
** user deleted, and after a word ending in a letter no completion goes on
** with Latin letters, digits or full-width forms.
**
** Memory: ASKernel_GetInstanceSize bytes of the owner's block, 8-aligned.
** Owns nothing; points into the registry, valid until UpdateDict or
** Terminate. One thread per instance.
*/
#ifndef ASKERNEL_H
#define ASKERNEL_H

#include "KQDict.h"
#include "KQOption.h"
#include "KQTypes.h"

#define AS_KERNEL_INSTANCE_SIZE 824u
#define AS_KERNEL_ITEM_MAX 64u /* items of one search */
#define AS_KERNEL_WORD_MAX 8u  /* encode ids of the committed word */

/* Item kinds as GetItemInfo reports them. */
#define AS_ITEM_INFO_PHRASE 0u
#define AS_ITEM_INFO_PUNCT 1u
#define AS_ITEM_INFO_CONTACT 2u

#define AS_SYM_MARK_COUNT 5u /* the marks the punctuation table indexes */

/* One word of the punctuation table, 6 bytes. */
struct _AS_SYM_BIGRAM_ITEM {
  u16 nWord;     /* unit offset of the word text (0-terminated) */
  u16 nMarks;    /* byte offset of its mark list */
  u8 nMarkCount; /* 1 or 2 */
  u8 nReserved;  /* 0 */
};
static_assert(sizeof(_AS_SYM_BIGRAM_ITEM) == 6, "table rows are 6 bytes");

/* The punctuation table: words sorted by UTF-16 code units, each with the
** marks (indexes into pMarks) that often follow it. */
struct _AS_SYM_BIGRAM_DATA {
  const u16 *pWords;                 /* word texts */
  const u16 *pMarks;                 /* AS_SYM_MARK_COUNT marks, one unit each */
  const u8 *pMarkLists;              /* mark indexes 0..4 */
  const _AS_SYM_BIGRAM_ITEM *pItems; /* by word text */
  u32 nCount;                        /* rows of pItems */
};

struct _AS_KERNEL; /* the instance, in the owner's block */

/* ---- Lifecycle ---- */

u32 ASKernel_GetInstanceSize(void);
/* Null for null memory or fewer than ASKernel_GetInstanceSize bytes. With
** nNoDict set no dictionary is ever bound. */
_AS_KERNEL *ASKernel_Initialize(void *pMemory, u32 nSize, u32 nNoDict, _KQ_DICT_REGISTRY *pReg);
void ASKernel_Reset(_AS_KERNEL *pKernel);
void ASKernel_Terminate(_AS_KERNEL *pKernel);
/* Takes nTraditional; a null record changes nothing. */
void ASKernel_SetOption(_AS_KERNEL *pKernel, const _KQ_ENGINE_OPTION *pOption);
/* Binds the dictionaries again after a registry change; 1. */
u32 ASKernel_UpdateDict(_AS_KERNEL *pKernel);

/* ---- Search and items ---- */

/* Items following the committed word (1..8 encode ids); the item count. */
u16 ASKernel_Search(_AS_KERNEL *pKernel, const u16 *word, u32 wordLen);
u16 ASKernel_GetItemTotal(const _AS_KERNEL *pKernel);
/* The item's continuation as encode ids, cut to max; with a null buffer its
** length. 0 for a bad index. */
u8 ASKernel_GetItemData(const _AS_KERNEL *pKernel, u16 index, u16 *out, u8 max);
/* The item's text in UTF-16; 0 for a bad index or a null buffer. */
u8 ASKernel_GetItemPhrase(const _AS_KERNEL *pKernel, u16 index, u16 *out, u8 max);
/* AS_ITEM_INFO_*; 0 for a bad index. */
u32 ASKernel_GetItemInfo(const _AS_KERNEL *pKernel, u16 index);

/* The built-in table, generated into data/tables/ (data/README.md). */
extern const _AS_SYM_BIGRAM_DATA G_SYM_BIGRAM_DATA;
const _AS_SYM_BIGRAM_DATA *KQ_GetSymBigramData(void);

#endif
