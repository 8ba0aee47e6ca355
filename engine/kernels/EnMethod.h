/*
** English method (method id 3): the typed keys and the caret, the English
** kernel run on every change, candidates handed out page by page, a small
** or capital form per key on the auxiliary bar, learning of what is
** selected and, after a selection, the words that follow it.
**
** Searchable keys are letters, digits and ' - . @. Any other key (a space)
** turns searching off: the typed text is then the only candidate until the
** keys are deleted back to searchable ones. '@' turns it on again whatever
** came before, so an address can be completed after a mistyped name.
**
** Memory: EnMethod_GetInstanceSize(level) bytes: the _EN_METHOD record,
** then the kernel. Units above 0xFF are no keys: they are refused, never
** cut to their low byte. One thread per instance.
*/
#ifndef ENMETHOD_H
#define ENMETHOD_H

#include "EnKernel.h"
#include "KQEngine.h"
#include "KQTypes.h"

#define EN_METHOD_KEYS_MAX 63u
#define EN_METHOD_NO_LIMIT 255u
#define EN_METHOD_FRUITLESS_KEYS 10u /* more keys than this finding nothing stop the search */
#define EN_KEY_BACKSPACE 8u

struct _EN_METHOD {
  u8 aKeys[EN_METHOD_KEYS_MAX + 1];
  u8 aAttrs[EN_METHOD_KEYS_MAX + 1]; /* EN_KEY_FIXED: chosen on the auxiliary bar */
  u8 aSegments[32 * 16];             /* fixed segments: none in this method */
  _EN_KERNEL *pKernel;
  _KQ_DICT_REGISTRY *pReg;
  u32 bSearch;     /* 1: the keys are searched with corrections */
  u32 nSchemeId;   /* PY_SCHEME_NINE_KEY or PY_SCHEME_FULL_PINYIN */
  u16 nPendingKey; /* a committing key, shown after the converted text */
  u16 nHanded;     /* candidates handed out */
  u8 nKeys;
  u8 nCaret;
  u8 nSegments;
  u8 nLimit; /* searching resumes at or below this key count */
  u8 nAuxCursor;
  u8 aReserved[3];
  u32 nAsn;   /* following words after a commit */
  u32 nLearn; /* selections learn */
};

u32 EnMethod_GetInstanceSize(u32 level);
void EnMethod_GetInterface(_KQ_METHOD_INTERFACE *pInterface);

void *EnMethod_Initialize(void *pMemory, u32 size, u32 level, _KQ_DICT_REGISTRY *pReg);
void EnMethod_Reset(void *pInst);
/* Whether a key is searched (letters, digits, ' - . @). */
bool EnMethod_IsSearchKey(u32 key);

#endif
