/*
** English kernel: the typed English string's candidates (through the
** splitter), the user's blacklist over them, selection with learning, and
** the words that follow a selection in the word-pair table. The English
** method is its only caller.
**
** Input modes: words (the whole text is searched), an e-mail address (the
** name before the last '@' is kept and put in front of every candidate;
** the text from the '@' on is searched) and no search (the typed text is
** the only candidate).
**
** Memory: EnKernel_GetInstanceSize(level) bytes, 8-aligned, carved in this
** order: the _EN_KERNEL record, the trie search, the corrector, the
** splitter and the candidate array (the level's candidate maximum of
** _EN_CAND_ITEM). The dictionaries are the registry's, taken again by
** EnKernel_UpdateDict. Nothing is allocated; one thread per instance.
*/
#ifndef ENKERNEL_H
#define ENKERNEL_H

#include "EnSplit.h"
#include "KQDict.h"
#include "KQTypes.h"

#define EN_KERNEL_SELECTION_MAX 128u /* text of the last selection */
#define EN_KERNEL_NAME_MAX 64u       /* the name before an '@' */
#define EN_KERNEL_FOLLOW_MAX 32u     /* following words offered */

#define EN_INPUT_WORDS 0u
#define EN_INPUT_ADDRESS 1u
#define EN_INPUT_NONE 2u

struct _EN_KERNEL {
  _KQ_DICT_REGISTRY *pReg;
  const _EN_SYSTEM_DICT *pSystem;
  _EN_USER_DICT *pUser;
  const _EN_BIGRAM_DICT *pBigram;
  _EN_CORRECTOR *pCorr;
  _EN_DAT_OPERATOR *pOp;
  _EN_SPLIT *pSplit;
  _KQ_CAND stCand;         /* _EN_CAND_ITEM records */
  _EN_SPLIT_OWNER stOwner; /* what the splitter is lent */
  u8 aSelection[EN_KERNEL_SELECTION_MAX];
  u8 aName[EN_KERNEL_NAME_MAX];
  u32 nMode;     /* EN_INPUT_* */
  u32 nContext;  /* trie node of the last selected word, 0 for none */
  u8 nSelection; /* length of the last selection */
  u8 nAtPos;     /* position of the last '@' */
  u8 nName;      /* length of the name */
  u8 bNoLearn;   /* selections leave the user dictionary as it is */
  u8 aReserved[4];
};

/* ---- Lifecycle ---- */

u32 EnKernel_GetInstanceSize(u32 level);
u32 EnKernel_GetCandSize(u32 level);
/* Null for null memory or memory below the level's size; else a kernel on
** the registry's English dictionaries (any may be missing), scheme 2. */
_EN_KERNEL *EnKernel_Initialize(void *pMemory, u32 size, u32 level, _KQ_DICT_REGISTRY *pReg);
/* Takes the registry's user, pair and system dictionaries again. */
u32 EnKernel_UpdateDict(_EN_KERNEL *pKernel);
/* No candidates, no last selection, the splitter reset. */
void EnKernel_Reset(_EN_KERNEL *pKernel);
void EnKernel_SetSchemeId(_EN_KERNEL *pKernel, u32 scheme);
/* Whether selections learn (they do from the start). */
void EnKernel_SetLearn(_EN_KERNEL *pKernel, u32 learn);
u32 EnKernel_GetSchemeId(const _EN_KERNEL *pKernel);

/* ---- Input and candidates ---- */

/* New input of `length` keys (attrs may be null); search 0 stores the text
** alone. The search's steps. */
u32 EnKernel_Search(_EN_KERNEL *pKernel, const u8 *text, const u8 *attrs, u32 length, u32 search);
/* Up to n more candidates, blacklisted ones left out; the number added. */
u16 EnKernel_Cand_PrepareItems(_EN_KERNEL *pKernel, u16 n, u32 search);
/* Drops blacklisted candidates after the first and refills; 1. */
u32 EnKernel_Cand_RePrepareItems(_EN_KERNEL *pKernel);
u16 EnKernel_Cand_GetItemTotal(const _EN_KERNEL *pKernel);
const _EN_CAND_ITEM *EnKernel_Cand_GetItem(const _EN_KERNEL *pKernel, u16 index);
const _EN_CAND_ITEM *EnKernel_Cand_GetItemBase(const _EN_KERNEL *pKernel);
/* A candidate's text (the name first in address mode), at most max - 1
** bytes and a 0; the length. */
u8 EnKernel_GetPhrase(const _EN_KERNEL *pKernel, u32 kind, u32 id, u8 *pOut, u8 max);
/* The typed text. */
u8 EnKernel_GetInputPhrase(const _EN_KERNEL *pKernel, u8 *pOut, u8 max);

/* ---- Selection and following words ---- */

/* Keeps the candidate's text, sets the context word and, unless learning
** is off, learns it; 1, or 0 for an index beyond the candidates. */
u32 EnKernel_Cand_SelItem(_EN_KERNEL *pKernel, u16 index);
u8 EnKernel_GetConvertedPhrase(const _EN_KERNEL *pKernel, u8 *pOut, u8 max);
u8 EnKernel_GetConvertedPhraseLen(const _EN_KERNEL *pKernel);
/* The words that follow the context word, at most EN_KERNEL_FOLLOW_MAX;
** their number (0 without a context word or pairs). */
u16 EnKernel_Asn_PrepareItems(_EN_KERNEL *pKernel);

/* ---- The user's words ---- */

/* Puts the word on the blacklist; 1, or 0 without a user dictionary or for
** a length the blacklist does not hold. */
u32 EnKernel_DelPhrase(_EN_KERNEL *pKernel, const u8 *word, u8 length);
/* Lower-cases the text in place; true when something changed. */
bool EnKernel_GetUserWordLower(u8 *text, u8 length);

#endif
