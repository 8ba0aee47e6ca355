/*
** The Pinyin kernel: key string to ranked candidates, the composition
** string and the weight under which a learned phrase enters the user
** dictionary.
**
** PYKernel owns the modules of one conversion: its own Pinyin table handle,
** the splitter, the sentence graph, the dictionary search, the ranking and
** the syllable list. The Pinyin method hands it the keys, the selected
** segments and the chosen syllables after every edit; the kernel splits
** from the end of the last segment, ranks with the left context (the last
** segment's encode ids, or the method's last committed data) and hands out
** candidates. It keeps the candidates the user was shown (pass 0 only, at
** most 30), so that a commit can be placed among them, and it builds the
** marked text for a candidate with the caret mapping both ways.
**
** Callers: the Pinyin method (one kernel per method instance). Owns
** nothing outside its instance; points into the engine's dictionary
** registry, the method's option copy and the input the method last passed
** (keys, segments and syllables must stay in place until the next search).
**
** Memory: one block of caller memory of PYKernel_GetInstanceSize(level)
** bytes, 8-aligned:
**
**   _PY_KERNEL          the record (contexts of every module)
**   split nodes         PYSplit_GetInstanceSize(level)
**   graph storage       PYGraph_GetInstanceSize(level)
**   search list         PYCandSearch_GetInstanceSize(level)
**   ranking items       PYCandPri_GetInstanceSize(level)
**
** Invariants: the shown list holds at most PY_KERNEL_SHOWN_MAX items, each
** a pass-0 item of the current ranking; a composition string never exceeds
** PY_KERNEL_COMP_MAX units, so every region fits its u8 fields.
**
** Untrusted input: none directly. Indexes, positions and counts from the
** method are checked; dictionary contents are read through the search's
** checked accessors.
**
** Threads: one thread per kernel.
*/
#ifndef PYKERNEL_H
#define PYKERNEL_H

#include "KQDict.h"
#include "KQOption.h"
#include "KQTypes.h"
#include "PYCandAux.h"
#include "PYCandPri.h"
#include "PYCandSearch.h"
#include "PYGraph.h"
#include "PYPinyin.h"
#include "PYSplit.h"

/* ---- Sizes ---- */

#define PY_KERNEL_SHOWN_MAX 30u   /* candidates remembered for the weight rule */
#define PY_KERNEL_COMP_MAX 168u   /* units of any composition string */
#define PY_KERNEL_SEGMENT_MAX 64u /* characters of one selected segment */
#define PY_KERNEL_CARET_NONE 255u /* SetCompCaret: no key */
#define PY_KERNEL_PHRASE_NONE 0xFFFFFFFFu
#define PY_KERNEL_HINT_AUTO 65535u   /* AddPhraseByPhraseData: place by the shown list */
#define PY_KERNEL_PLACE_NONE 0xFFFFu /* CalcUserPhraseWeight: the phrase was not shown */

/* Weights the rule hands out when nothing is known. */
#define PY_KERNEL_WEIGHT_FIRST 10000u /* a target place with no user phrase shown */
#define PY_KERNEL_WEIGHT_EMPTY 100u   /* automatic with no user phrase shown */

/* ---- Records the method shares with the kernel ---- */

/* One selected segment. */
struct _PY_METHOD_FIXED_ITEM {
  u16 aData[PY_KERNEL_SEGMENT_MAX];   /* encode ids */
  u16 aPhrase[PY_KERNEL_SEGMENT_MAX]; /* text as committed (traditional when shown so) */
  u8 nFirstKey;                       /* keys the segment covers */
  u8 nKeyCount;
  u16 nSourceIndex; /* candidate index in its kernel (pinned, personal, v, u, URL) */
  u8 nLength;       /* units of aData and aPhrase */
  u8 nKind;         /* the method's candidate kind it came from */
};

/* One chosen syllable: the layout of the splitter's fixed item. */
typedef _PY_SPLIT_FIXED_ITEM _PY_METHOD_AUX_FIXED_ITEM;

/* One user phrase among the shown candidates, for the weight rule. */
struct _PY_KERNEL_SHOWN_USER {
  u32 nWeight;      /* stored user weight */
  const u16 *pData; /* encode ids in the user image */
  u8 nLength;
};

/* ---- The instance ---- */

struct _PY_KERNEL {
  _PY_PINYIN stPinyin;
  _PY_SPLIT_CONTEXT stSplit;
  _PY_GRAPH_CONTEXT stGraph;
  _PY_CAND_SEARCH_CONTEXT stSearch;
  _PY_CAND_PRI_CONTEXT stPri;
  _PY_CAND_AUX_CONTEXT stAux;
  const _KQ_ENGINE_OPTION *pOption; /* the method's copy */
  /* Shown candidates of the full input, in shown order. */
  _PY_CAND_PRI_ITEM aShown[PY_KERNEL_SHOWN_MAX];
  u16 nShownPos;   /* ranking items already looked at */
  u16 nShownCount; /* entries of aShown */
  /* Scratch of the weight rule: the shown user phrases, heaviest first. */
  _PY_KERNEL_SHOWN_USER aShownUser[PY_KERNEL_SHOWN_MAX];
  u16 nShownUserCount;
  u32 nShownUserTop; /* the larger of the stored top weight and the heaviest shown */
  /* The input as the method last gave it. */
  const u16 *pKeys;
  const u16 *pKeyFlags;
  const _PY_METHOD_FIXED_ITEM *pSegments;
  const _PY_METHOD_AUX_FIXED_ITEM *pSyllables;
  const u16 *pContext;
  u8 nSegmentCount;
  u8 nSyllableCount;
  u8 nKeyCount;
  u8 nCaret;
  u8 nContextLength;
  u8 nStart; /* conversion start: key after the last segment */
  u32 nLettersMode;
  u32 nLevel;
};

/* ---- Lifecycle ---- */

u32 PYKernel_GetInstanceSize(u32 level);
/* The instance at the start of the memory, or null when the memory is
** missing, too small or misaligned, or a module refuses (no base or core
** dictionary in the registry). */
_PY_KERNEL *PYKernel_Initialize(void *pMemory, u32 nSize, u32 level, _KQ_DICT_REGISTRY *pRegistry,
                                const _KQ_ENGINE_OPTION *pOption);
void PYKernel_Terminate(_PY_KERNEL *pKernel);
void PYKernel_Input_Reset(_PY_KERNEL *pKernel);
void PYKernel_SetOption(_PY_KERNEL *pKernel, const _KQ_ENGINE_OPTION *pOption);
u32 PYKernel_SetScheme(_PY_KERNEL *pKernel, const _PY_KEYMAP_SCHEME *pScheme);
const _PY_KEYMAP_SCHEME *PYKernel_GetScheme(const _PY_KERNEL *pKernel);
/* PY_KEYBOARD_LETTERS (full Pinyin or the digit scheme) or PY_KEYBOARD_SHUANGPIN. */
u32 PYKernel_GetSchemeType(const _PY_KERNEL *pKernel);
_PY_PINYIN *PYKernel_GetPinyinData(_PY_KERNEL *pKernel);

/* ---- Input ---- */

/* Splits and ranks the keys. Keys, flags, segments, syllables and context
** must stay in place until the next search. Returns 0. */
u32 PYKernel_Input_Search(_PY_KERNEL *pKernel, const u16 *keys, const u16 *keyFlags, u8 count, u8 caret,
                          const _PY_METHOD_FIXED_ITEM *segments, u8 segmentCount,
                          const _PY_METHOD_AUX_FIXED_ITEM *syllables, u8 syllableCount, const u16 *context,
                          u8 contextLength, u32 lettersMode);
u32 PYKernel_Input_IsQuanpinPath(const _PY_KERNEL *pKernel);
u32 PYKernel_Input_HasPinyinNode(const _PY_KERNEL *pKernel);

/* ---- Candidates ---- */

void PYKernel_Cand_Reset(_PY_KERNEL *pKernel);
/* Hands out up to n more items and remembers the shown ones. */
u16 PYKernel_Cand_PrepareItems(_PY_KERNEL *pKernel, u16 n);
u16 PYKernel_Cand_GetItemTotal(const _PY_KERNEL *pKernel);
u8 PYKernel_Cand_GetItemData(_PY_KERNEL *pKernel, u16 i, u16 *out, u8 max);
u8 PYKernel_Cand_GetItemPhrase(_PY_KERNEL *pKernel, u16 i, u16 *out, u8 max);
u8 PYKernel_Cand_GetItemOrigin(_PY_KERNEL *pKernel, u16 i, u16 *out, u8 max);
u16 PYKernel_Cand_GetItemEncode(_PY_KERNEL *pKernel, u16 i, u16 *out, u32 max);
u16 PYKernel_Cand_GetItemDisplay(_PY_KERNEL *pKernel, u16 i, u16 *out, u16 max);
u32 PYKernel_Cand_GetItemInfo(_PY_KERNEL *pKernel, u16 i);
u8 PYKernel_Cand_GetItemMatchRange(_PY_KERNEL *pKernel, u16 i, _PY_CHAR_RANGE *pOverall,
                                   _PY_CHAR_RANGE *pRanges, u8 max);
u32 PYKernel_Cand_SetFilter(_PY_KERNEL *pKernel, u32 filter);
u32 PYKernel_Cand_GetFilter(const _PY_KERNEL *pKernel);
u32 PYKernel_Cand_DeleteItem(_PY_KERNEL *pKernel, u16 i);
u8 PYKernel_Cand_GetChaiziItemData(_PY_KERNEL *pKernel, u16 i, u16 *out, u8 max);
u8 PYKernel_Cand_GetChaiziItemMatchRange(_PY_KERNEL *pKernel, u16 i, _PY_CHAR_RANGE *pOverall,
                                         _PY_CHAR_RANGE *pRanges, u8 max);

/* The kept prefix; 0 when nKeepPrefix is clear. */
u8 PYKernel_Cand_GetPrefixPhrase(_PY_KERNEL *pKernel, u16 *out, u8 max);
u8 PYKernel_Cand_GetPrefixDisplay(_PY_KERNEL *pKernel, u16 *out, u8 max);
u8 PYKernel_Cand_GetPrefixData(_PY_KERNEL *pKernel, u16 *out, u8 max);
u8 PYKernel_Cand_GetPrefixMatchRange(_PY_KERNEL *pKernel, _PY_CHAR_RANGE *out, u8 max);

/* The shown list: its length and entry i (null beyond it). */
u16 PYKernel_Cand_GetShownTotal(const _PY_KERNEL *pKernel);
const _PY_CAND_PRI_ITEM *PYKernel_Cand_GetShownItem(const _PY_KERNEL *pKernel, u16 i);

/* ---- Composition ---- */

/* The marked text of candidate i: min(length, max) units copied when a
** buffer and a maximum are given, and that number returned (the full
** length otherwise). Caret and regions are written when given; an empty
** string (bad index, or ids and ranges that disagree) gives caret 0 and
** empty regions. Never longer than PY_KERNEL_COMP_MAX. */
u8 PYKernel_Cand_GetCompString(_PY_KERNEL *pKernel, u16 i, u16 *out, u8 max, u8 *pCaret,
                               _KQ_COMP_SEGMENTS *pSegments, u32 separators);
/* The key index shown at composition position p (with separators);
** PY_KERNEL_CARET_NONE when none. */
u8 PYKernel_Cand_SetCompCaret(_PY_KERNEL *pKernel, u16 i, u8 position);

/* ---- Syllable list ---- */

u32 PYKernel_Aux_Search(_PY_KERNEL *pKernel, u8 start, u32 lettersMode);
u16 PYKernel_Aux_GetItemTotal(const _PY_KERNEL *pKernel);
u16 PYKernel_Aux_GetItemString(const _PY_KERNEL *pKernel, u16 i, u16 *out, u16 max);
u32 PYKernel_Aux_GetFixedItem(const _PY_KERNEL *pKernel, u16 i, _PY_SPLIT_FIXED_ITEM *pItem);
u8 PYKernel_Aux_GetDefSplitNodeString(const _PY_KERNEL *pKernel, u8 key, _PY_CHAR_RANGE *pRange, u16 *out,
                                      u8 max);
u8 PYKernel_Aux_GetSplitNodeString(const _PY_KERNEL *pKernel, u16 pinyinId, _PY_CHAR_RANGE range, u16 *out,
                                   u8 max);

/* ---- Learning and the user dictionary ---- */

/* Inserts or updates the phrase in the user dictionary: hint is the target
** place among the shown user phrases, PY_KERNEL_HINT_AUTO to place it by
** where it was shown. The user phrase id, PY_KERNEL_PHRASE_NONE without a
** user dictionary or on failure. */
u32 PYKernel_AddPhraseByPhraseData(_PY_KERNEL *pKernel, const u16 *ids, u8 length, u16 hint);
/* The weight that moves a shown user phrase from place `from` to place
** `to` among the shown user phrases (aShownUser, heaviest first; filled by
** AddPhraseByPhraseData). from PY_KERNEL_PLACE_NONE: not shown, taken as
** past the end. */
u32 PYKernel_CalcUserPhraseWeight(const _PY_KERNEL *pKernel, u16 from, u16 to);
/* Text and a Pinyin string with syllables separated by "'"; placed with
** the automatic weight. The user phrase id or PY_KERNEL_PHRASE_NONE. */
u32 PYKernel_AddPhrase(_PY_KERNEL *pKernel, const u16 *text, u8 length, const u16 *pinyin, u32 pinyinLength);
u32 PYKernel_RollbackPhraseAdd(_PY_KERNEL *pKernel);
/* 1 when the phrase has a user id and is not marked deleted. */
u32 PYKernel_IsUsrPhrase(_PY_KERNEL *pKernel, const u16 *ids, u8 length);
u32 PYKernel_FindUsrPhraseId(_PY_KERNEL *pKernel, const u16 *ids, u8 length);
u32 PYKernel_AddContextPhrase(_PY_KERNEL *pKernel, u32 previousId, u32 id);
/* Deletes a phrase by text and Pinyin, then ranks the stored input again. */
u32 PYKernel_DelPhrase(_PY_KERNEL *pKernel, const u16 *text, u32 length, const u16 *pinyin, u32 pinyinLength);
u32 PYKernel_UpdateSystemDict(_PY_KERNEL *pKernel);
u32 PYKernel_UpdateFixedDict(_PY_KERNEL *pKernel);
u32 PYKernel_UpdateUserDict(_PY_KERNEL *pKernel);

#endif
