/*
** Stroke method (method id 2): the keys a user types turned into stroke
** keys for the stroke kernel (BHKernel.h), the personal phrases filed
** under the key "0", and association after a commit.
**
** Keys: "1".."5" the strokes, "6" any one stroke, "7" types 1 2, "8"
** types 2 5, "9" and "'" the separator (only after a key), Backspace.
** Modes:
**   0 stroke input, the start and the state after every reset;
**   1 personal phrases: "0" typed into an empty input lists the phrases
**     whose key is "0"; it ends when the key is deleted or the input reset;
**   2 association: entered when Asn_PrepareItems finds continuations; any
**     key ends it without being taken.
** With the traditional option every text handed out is converted in place
** (KQSimpToTrad keeps the length).
**
** Memory: BHMethod_GetInstanceSize(level) bytes, 8-aligned: the
** _BH_METHOD record, then the stroke kernel, then the personal phrase
** kernel (bound to 0x4000001's object, found again by UpdateDict). One
** thread per instance.
*/
#ifndef BHMETHOD_H
#define BHMETHOD_H

#include "BHKernel.h"
#include "KQEngine.h"
#include "KQTypes.h"

struct _PP_KERNEL;

#define BH_METHOD_KEY_BACKSPACE 8u
#define BH_METHOD_PHRASE_KEY 0x30u /* "0" */
#define BH_METHOD_INFO_PHRASE 0x110u /* KQ_CAND_INFO_FULL | KQ_CAND_INFO_PERSONAL */

#define BH_MODE_STROKE 0u
#define BH_MODE_PHRASE 1u
#define BH_MODE_ASSOCIATE 2u

struct _BH_METHOD {
  u16 aKeys[BH_KEY_MAX];
  u32 nTraditional; /* traditional output; the kernel's option word */
  u32 nAsn;         /* association after a commit */
  _BH_KERNEL *pKernel;
  _PP_KERNEL *pPhrase;
  _KQ_DICT_REGISTRY *pReg;
  u32 nMode;           /* BH_MODE_* */
  u32 bPhraseSelected; /* mode 1: a personal phrase was selected */
  u16 nKeyCount;
  u16 nPrepared;    /* candidates handed out */
  u16 nPhraseIndex; /* the selected personal phrase */
  u16 nReserved;
};

u32 BHMethod_GetInstanceSize(u32 level);
void BHMethod_GetInterface(_KQ_METHOD_INTERFACE *pInterface);
void *BHMethod_Initialize(void *pMemory, u32 size, u32 level, _KQ_DICT_REGISTRY *pReg);

#endif
