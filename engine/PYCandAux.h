/*
** The syllable list: the Pinyin spellings that can start at a key, for the
** syllable bar, and the spellings the composition string shows.
**
** PYCandAux lists, for a start key, the key strings of the lattice that
** begin there and spell a syllable (zhuang, zhuan, zhua, zhu, zh, z for the
** keys z h u a n g), longest first, or the letters the key stands for when
** none does; a chosen entry becomes a chosen syllable that the splitter
** fixes. It also spells a given syllable over given keys and the default
** (longest) spelling at a key, which the composition string shows for the
** digit scheme and for the unconverted rest.
**
** Callers: the Pinyin kernel (it owns the context). Owns nothing; points
** into the kernel's split context, valid until Terminate. The list is a
** fixed array of 24 entries of at most 7 letters; entries beyond it are
** dropped (only the digit scheme can offer more).
**
** Threads: one thread per context.
*/
#ifndef PYCANDAUX_H
#define PYCANDAUX_H

#include "KQTypes.h"
#include "PYSplit.h"

#define PY_CANDAUX_ITEM_MAX 24u
#define PY_CANDAUX_TEXT_MAX 8u /* units of an entry, terminator included */

struct _PY_CAND_AUX_CONTEXT {
  _PY_SPLIT_CONTEXT *pSplit;
  u16 aItem[PY_CANDAUX_ITEM_MAX][PY_CANDAUX_TEXT_MAX]; /* letters, 0-terminated */
  u16 nCount;
  u8 nStart; /* key the entries begin at */
};

u32 PYCandAux_Initialize(_PY_CAND_AUX_CONTEXT *pCtx, _PY_SPLIT_CONTEXT *pSplit);
void PYCandAux_Reset(_PY_CAND_AUX_CONTEXT *pCtx);
void PYCandAux_Terminate(_PY_CAND_AUX_CONTEXT *pCtx);

/* Builds the list for a start key; 1 when it is not empty. */
u32 PYCandAux_Search(_PY_CAND_AUX_CONTEXT *pCtx, u8 start, u32 lettersMode);
u16 PYCandAux_GetItemTotal(const _PY_CAND_AUX_CONTEXT *pCtx);
u16 PYCandAux_GetItemString(const _PY_CAND_AUX_CONTEXT *pCtx, u16 i, u16 *out, u16 max);
/* The chosen syllable of entry i: its letters over the keys from the start
** to the next key that is not a separator. */
u32 PYCandAux_GetFixedItem(const _PY_CAND_AUX_CONTEXT *pCtx, u16 i, _PY_SPLIT_FIXED_ITEM *pItem);
/* The longest spelling that starts at key (0 when none) and, when asked,
** its key range (separators after it included). */
u8 PYCandAux_GetDefSplitNodeString(const _PY_CAND_AUX_CONTEXT *pCtx, u8 key, _PY_CHAR_RANGE *pRange, u16 *out,
                                   u8 max);
/* The spelling of a syllable over exactly the keys of range; 0 when no key
** string there spells it. */
u8 PYCandAux_GetSplitNodeString(const _PY_CAND_AUX_CONTEXT *pCtx, u16 pinyinId, _PY_CHAR_RANGE range, u16 *out,
                                u8 max);

#endif
