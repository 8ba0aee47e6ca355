/*
** The Pinyin input method behind the engine table.
**
** PYMethod holds what the user typed (keys, the segments already selected,
** the syllables chosen on the syllable bar, the input mode) and turns each
** change into one merged candidate list: the Pinyin kernel's ranked
** candidates, the pinned and personal phrases, the "v", "u" and URL and
** e-mail kernels, the cloud place and the whole converted text. Selecting
** candidates pushes segments; when every key is covered the input is
** complete and the commit is learned into the user dictionary. Association
** after a commit and assist codes that narrow the list live here too.
**
** Callers: the engine frame through the method table (PYMethod_GetInterface)
** and tests. Owns nothing outside its block; points into the engine's
** dictionary registry and, through the kernels, the dictionary images, valid
** until UpdateDict or Terminate.
**
** Memory: one block of caller memory of PYMethod_GetInstanceSize(level)
** bytes, 8-aligned, carved by one layout function:
**
**   _PY_METHOD            the record below
**   _PY_KERNEL            PYKernel_GetInstanceSize(level)
**   _PP_KERNEL x 2        fix-top, then personal phrases
**   _MU_KERNEL            "u" mode and assist codes
**   _AS_KERNEL            association
**   _MV_KERNEL            "v" mode
**   _UM_KERNEL            URL and e-mail
**   merged list           _PY_METHOD_CAND_ITEM[level's candidate maximum]
**
** Invariants: the caret never lies before S, the larger of the fixed end
** (end of the last selected segment) and the chosen end (end of the last
** chosen syllable), so no edit lands inside keys a segment or a syllable
** already holds; segments and syllables lie inside [0, key count]; the
** merged list holds no hole once a rebuild returned and never more than its
** capacity; the handed-out count is at most the list count.
**
** Untrusted input: keys, indexes, positions and buffers from the caller are
** checked at every operation; cloud texts are cut to their arrays.
**
** Threads: one thread per instance.
*/
#ifndef PYMETHOD_H
#define PYMETHOD_H

#include "ASKernel.h"
#include "KQDict.h"
#include "KQEngine.h"
#include "KQOption.h"
#include "KQTypes.h"
#include "MUKernel.h"
#include "MVKernel.h"
#include "PPKernel.h"
#include "PYKernel.h"
#include "PYPinyin.h"
#include "UMKernel.h"

/* ---- Sizes ---- */

#define PY_METHOD_KEY_MAX 64u        /* keys of one input */
#define PY_METHOD_STACK_MAX 64u      /* selected segments, chosen syllables */
#define PY_METHOD_WORD_MAX 64u       /* syllables of the word index */
#define PY_METHOD_DATA_MAX 64u       /* encode ids of a commit, a cloud sentence, an association */
#define PY_METHOD_AST_KEY_MAX 32u    /* assist keys */
#define PY_METHOD_QUEUE_MAX 16u      /* learning queue entries (15 kept) */
#define PY_METHOD_QUEUE_LEN 32u      /* encode ids of one queue entry */
#define PY_METHOD_CLOUD_COMP_MAX 168u /* units of the stored cloud composition */
#define PY_METHOD_TEXT_MAX 128u      /* units compared when looking for a listed text */
#define PY_METHOD_KIND_TOTAL 10u     /* assist limits, one per kind */
#define PY_METHOD_CONTEXT_NONE 0xFFFFFFFFu
#define PY_METHOD_INDEX_NONE 0xFFFFu

/* Kinds of merged candidates. */
#define PY_METHOD_KIND_HOLE 0u      /* a reserved place not filled yet */
#define PY_METHOD_KIND_KERNEL 1u    /* Pinyin kernel candidate */
#define PY_METHOD_KIND_CLOUD 2u     /* cloud sentence */
#define PY_METHOD_KIND_FIXTOP 3u    /* pinned */
#define PY_METHOD_KIND_PERSONAL 4u  /* personal phrase */
#define PY_METHOD_KIND_V 5u         /* "v" mode */
#define PY_METHOD_KIND_U 6u         /* "u" mode */
#define PY_METHOD_KIND_URL 7u       /* URL or e-mail */
#define PY_METHOD_KIND_CONVERTED 8u /* the whole converted text */

/* Last action, for Backspace. */
#define PY_METHOD_ACTION_EDIT 0u
#define PY_METHOD_ACTION_SEGMENT 1u
#define PY_METHOD_ACTION_SYLLABLE 2u

/* Caret directions of Input_MoveCaret. */
#define PY_METHOD_CARET_HOME 0u
#define PY_METHOD_CARET_END 1u
#define PY_METHOD_CARET_LEFT 2u
#define PY_METHOD_CARET_RIGHT 3u
#define PY_METHOD_CARET_PREV_WORD 4u
#define PY_METHOD_CARET_NEXT_WORD 5u

/* Assist types of Ast_Entry. */
#define PY_METHOD_AST_CODE 1u       /* component or stroke code */
#define PY_METHOD_AST_CODE_HIDE 2u  /* the same, hiding the candidates shown */
#define PY_METHOD_AST_SHUANGPIN 3u  /* shuangpin assist letter */

#define PY_METHOD_KEY_DELETE 127u
#define PY_METHOD_KEY_BACKSPACE 8u

/* ---- Records ---- */

/* One merged candidate. */
struct _PY_METHOD_CAND_ITEM {
  u8 nKind;   /* PY_METHOD_KIND_* */
  u16 nIndex; /* in the owning kernel's list; PY_METHOD_INDEX_NONE for a hole */
};

/* One syllable of the first candidate, for the syllable-wise caret. */
struct _PY_METHOD_WORD {
  u8 nFirstKey;
  u8 nKeyCount;
};

/* One string of the learning queue. */
struct _PY_METHOD_QUEUE_ITEM {
  u16 aData[PY_METHOD_QUEUE_LEN]; /* encode ids */
  u16 nLength;
};

struct _PY_METHOD {
  /* Sub-kernels, in the block behind this record, and the registry. */
  _PY_KERNEL *pKernel;
  _PP_KERNEL *pFixTop;   /* over 0x4000004 */
  _PP_KERNEL *pPersonal; /* over 0x4000001 */
  _MU_KERNEL *pU;
  _AS_KERNEL *pAsn;
  _MV_KERNEL *pV;
  _UM_KERNEL *pUrl;
  _KQ_DICT_REGISTRY *pRegistry;
  /* Own Pinyin tables for encode-id and spelling conversions. */
  _PY_PINYIN stPinyin;
  /* The clamped option copy every kernel reads. */
  _KQ_ENGINE_OPTION stOption;
  /* Keys as typed, their flags (non-zero: not taken into a syllable) and
  ** the assist keys. */
  u16 aKeyFlag[PY_METHOD_KEY_MAX];
  u16 aKey[PY_METHOD_KEY_MAX];
  u16 aAstKey[PY_METHOD_AST_KEY_MAX];
  /* Stacks: selected segments and chosen syllables, oldest first. */
  _PY_METHOD_FIXED_ITEM aSegment[PY_METHOD_STACK_MAX];
  _PY_METHOD_AUX_FIXED_ITEM aSyllable[PY_METHOD_STACK_MAX];
  _PY_METHOD_WORD aWord[PY_METHOD_WORD_MAX];
  /* Left context for the next input: encode ids of the last commit. */
  u16 aLastData[PY_METHOD_DATA_MAX];
  /* Cloud sentence as the front end gave it. */
  u16 aCloudData[PY_METHOD_DATA_MAX];
  u16 aCloudComp[PY_METHOD_CLOUD_COMP_MAX];
  _PY_METHOD_QUEUE_ITEM aQueue[PY_METHOD_QUEUE_MAX];
  u16 aAsnData[PY_METHOD_DATA_MAX];
  u16 aAstLimit[PY_METHOD_KIND_TOTAL]; /* type 2: indexes below are hidden, by kind */
  /* Merged list. */
  _PY_METHOD_CAND_ITEM *pList;
  u16 nListMax;   /* capacity: the level's candidate maximum */
  u16 nCount;     /* candidates listed */
  u16 nHandOut;   /* given to the caller through PrepareItems */
  i16 nLetters;   /* listed kernel candidates whose text is all letters */
  u16 nNextV;     /* "v" candidates taken */
  u16 nNextUrl;   /* URL candidates taken */
  u32 nContextId; /* user phrase id of the last learned commit */
  /* Modes. */
  u32 nLettersMode;
  u32 nUrlMode;
  u32 nVMode;
  u32 nUMode;
  u32 nUHasCand;
  u32 nDirectAst;
  u32 nAstActive;
  u32 nAllSelected; /* a deletion left only selected keys */
  u32 nCloudRepeat; /* the cloud text repeats a listed candidate */
  u32 nLevel;
  u8 nKeyCount;
  u8 nCaret;
  u8 nAstType;
  u8 nAstKeyCount;
  u8 nAstCaret;
  u8 nDirectAstLen; /* 0 or 1 */
  u8 nFixedEnd;     /* end key of the top segment, 0 when none */
  u8 nChosenEnd;    /* end key of the top syllable, 0 when none */
  u8 nSegmentCount;
  u8 nSyllableCount;
  u8 nWordCount;
  u8 nLastLength;
  u8 nCloudLength;
  u8 nCloudCompLength;
  u8 nQueueHead;
  u8 nQueueTail;
  u8 nCloudCaret;
  u8 nAsnLength;
  u8 nLastAction;
};

/* ---- Lifecycle and table ---- */

u32 PYMethod_GetInstanceSize(u32 level);
void PYMethod_GetInterface(_KQ_METHOD_INTERFACE *pInterface);
void *PYMethod_Initialize(void *pMemory, u32 nSize, u32 level, _KQ_DICT_REGISTRY *pRegistry);
void PYMethod_Terminate(void *pInst);
void PYMethod_UpdateDict(void *pInst, u32 kind);
u32 PYMethod_SetOption(void *pInst, const _KQ_ENGINE_OPTION *pOption);
void PYMethod_GetOption(void *pInst, _KQ_ENGINE_OPTION *pOption);
u32 PYMethod_SetScheme(void *pInst, const _PY_KEYMAP_SCHEME *pScheme);
const _PY_KEYMAP_SCHEME *PYMethod_GetScheme(void *pInst);
u32 PYMethod_AddPhrase(void *pInst, const u16 *text, u32 textLen, const u16 *pinyin, u32 pinyinLen);
u32 PYMethod_DelPhrase(void *pInst, const u16 *text, u32 textLen, const u16 *pinyin, u32 pinyinLen);
u32 PYMethod_Dump(void *pInst);

/* ---- Input ---- */

void PYMethod_Input_Reset(void *pInst);
void PYMethod_Input_ResetContext(void *pInst);
void PYMethod_Input_Rollback(void *pInst);
u8 PYMethod_Input_GetKeyString(void *pInst, u16 *buffer, u8 max);
u32 PYMethod_Input_AddKey(void *pInst, u16 key, u16 flag);
u32 PYMethod_Input_AddKeys(void *pInst, const u16 *keys, u8 count);
u32 PYMethod_Input_AddPoints(void *pInst);
u32 PYMethod_Input_SetCaret(void *pInst, u8 position);
u8 PYMethod_Input_GetCaret(void *pInst);
u32 PYMethod_Input_MoveCaret(void *pInst, u32 direction);
u32 PYMethod_Input_LocateCaret(void *pInst, u16 key);
u16 PYMethod_Input_GetConvertedPhrase(void *pInst, u16 *buffer, u16 max);
u16 PYMethod_Input_GetConvertedEncode(void *pInst, u16 *buffer, u16 max);
u8 PYMethod_Input_CommitCompString(void *pInst, u16 index, u16 *buffer, u8 max);
u32 PYMethod_Input_IsValidKeys(void *pInst, const u16 *keys, u8 count);
u32 PYMethod_Input_GetState(void *pInst);

/* ---- Candidates ---- */

void PYMethod_Cand_Reset(void *pInst);
u16 PYMethod_Cand_PrepareItems(void *pInst, u16 n);
u16 PYMethod_Cand_GetItemTotal(void *pInst);
u16 PYMethod_Cand_GetItemPhrase(void *pInst, u16 index, u16 *buffer, u16 max);
u16 PYMethod_Cand_GetItemEncode(void *pInst, u16 index, u16 *buffer, u16 max);
u16 PYMethod_Cand_GetItemDisplay(void *pInst, u16 index, u16 *buffer, u16 max);
u16 PYMethod_Cand_GetItemOrigin(void *pInst, u16 index, u16 *buffer, u16 max);
u32 PYMethod_Cand_GetItemInfo(void *pInst, u16 index);
u32 PYMethod_Cand_SelItem(void *pInst, u16 index, u32 *pComplete);
u32 PYMethod_Cand_DelItem(void *pInst, u16 index);
u8 PYMethod_Cand_GetPrefixPhrase(void *pInst, u16 *buffer, u8 max);
u8 PYMethod_Cand_GetPrefixDisplay(void *pInst, u16 *buffer, u8 max);
u8 PYMethod_Cand_GetCompString(void *pInst, u16 index, u16 *buffer, u8 max, u8 *pCaret,
                               _KQ_COMP_SEGMENTS *pSegments, u32 separators);
u32 PYMethod_Cand_SetCompCaret(void *pInst, u16 index, u16 position);
u32 PYMethod_Cand_SetFilter(void *pInst, u32 filter);
u32 PYMethod_Cand_GetFilter(void *pInst);
u16 PYMethod_Cand_SetCloudItem(void *pInst, const u16 *text, u8 textLen, const u16 *pinyin, u16 pinyinLen,
                               const u16 *comp, u8 compLen, u8 caret);
u32 PYMethod_Cand_SetFixTopItem(void *pInst, u16 index);
u32 PYMethod_Cand_DelFixTopItem(void *pInst, u16 index);

/* ---- Syllable bar ---- */

u16 PYMethod_Aux_GetItemTotal(void *pInst);
u16 PYMethod_Aux_GetItemString(void *pInst, u16 index, u16 *buffer, u16 max);
u32 PYMethod_Aux_SelItem(void *pInst, u16 index);

/* ---- Association ---- */

u16 PYMethod_Asn_PrepareItems(void *pInst);
u16 PYMethod_Asn_GetItemTotal(void *pInst);
u8 PYMethod_Asn_GetItemPhrase(void *pInst, u16 index, u16 *buffer, u8 max);
u32 PYMethod_Asn_GetItemInfo(void *pInst, u16 index);
u32 PYMethod_Asn_SelItem(void *pInst, u16 index);

/* ---- Assist codes ---- */

u32 PYMethod_Ast_Entry(void *pInst, u32 type, u16 shown);
u32 PYMethod_Ast_Exit(void *pInst);
u32 PYMethod_Ast_IsActive(void *pInst);
void PYMethod_Ast_Reset(void *pInst);
u32 PYMethod_Ast_AddKey(void *pInst, u16 key);
u8 PYMethod_Ast_GetKeyString(void *pInst, u16 *buffer, u8 max);

#endif
