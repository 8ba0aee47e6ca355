/*
** The "u" mode and assist kernel's instance, for the kernel and its tests
** (which check that a test leaves the match stack as it found it).
*/
#ifndef MUKERNELINT_H
#define MUKERNELINT_H

#include "HIDict.h"
#include "MUKernel.h"
#include "PYDict.h"
#include "SADict.h"

#define MU_DEPTH_MAX 31u      /* levels of the spelling search */
#define MU_STACK_MAX 256u     /* match stack entries */
#define MU_CAND_MAX 8u        /* characters of a candidate the full test spells */
#define MU_ALT_MAX 8u         /* decompositions of one component tried */
#define MU_LIST_MAX 96u       /* units of one component list a level reads */
#define MU_STROKE_MAX 64u     /* a standard sequence and its terminator */
#define MU_STEP_BUDGET 16384u /* levels one full test may visit */
#define MU_GROUPS 26u         /* one-character Pinyin groups a..z of the core */
#define MU_EXACT_MAX 64u
#define MU_PREFIX_MAX 256u
#define MU_OWN_STROKES 0xFFFFFFFFu /* a component advances the offset by its own strokes */
#define MU_SPELL_MAX 8u            /* letters of a syllable, or two keys */
#define MU_DISPLAY_READINGS 32u    /* a display maximum from which readings follow */

struct _MU_KERNEL {
  _KQ_DICT_REGISTRY *pReg;          /* registry the dictionaries are bound from */
  const _HI_DICT *pHanInfo;         /* 0x8000001, or null */
  const _SA_DICT *pAssist;          /* 0x9000001, or null */
  const _PY_DICT_STATE *pCore;      /* 0x1000003, or null */
  const _PY_ENCODE_HANDLE *pEncode; /* the method's, else stEncode */
  const _PY_PINYIN *pPinyin;        /* the method's tables: current shuangpin scheme; may be null */
  _PY_ENCODE_HANDLE stEncode;       /* over the built-in tables, without the method's */
  /* "u" mode */
  u32 aCursor[MU_GROUPS];     /* next phrase of each group a..z */
  u32 aFront[MU_GROUPS];      /* the frequency at each cursor, 0 once the group is walked */
  u32 nFrontsReady;           /* aFront follows the cursors */
  u16 aPrefix[MU_PREFIX_MAX]; /* encode ids that begin with the keys */
  u16 aExact[MU_EXACT_MAX];   /* encode ids the keys spell whole */
  u8 aOffered[65536 / 8];     /* characters listed, by code unit */
  u8 bOffered;                /* some bit of aOffered is set */
  u16 nPrefix;                /* entries of aPrefix */
  u16 nExact;                 /* entries of aExact */
  u16 nPrepared;              /* items that may be handed out */
  u16 nHandedOut;             /* items handed out */
  u32 nExhausted;             /* every group walked */
  /* assist */
  u8 aKey[MU_KERNEL_KEY_MAX];      /* letters and ';' */
  u8 aCode[MU_KERNEL_KEY_MAX + 1]; /* stroke code of each key, 0 for none; 0 after the last */
  u16 aStack[MU_STACK_MAX];        /* the match stack; 0 in every slot not in use */
  u32 nValid;                      /* the keys were all understood */
  u32 nStrokeChar;                 /* a stroke character was typed: no components */
  u32 nSteps;                      /* levels visited by the current test */
  u16 nCurrent;                    /* the candidate's character being spelt */
  u8 nKeyCount;                    /* keys, 0..MU_KERNEL_KEY_MAX */
  u8 nMatched;                     /* keys consumed */
  u16 nDepth;                      /* stack entries in use, 0..MU_STACK_MAX */
  u8 nBoundary;                    /* depth at which the next whole character lies */
  u8 nOffset;                      /* strokes of the current character consumed */
};
static_assert(sizeof(_MU_KERNEL) <= MU_KERNEL_INSTANCE_SIZE, "fits the size the method reserves");

/* The full test of a candidate's first characters (at most MU_CAND_MAX):
** 1 when the keys spell them or begin to, *pWhole (may be null) 1 when they
** spell them whole. The stack, depth, offsets and current character are as
** before the call. */
u32 MUKernel_Pte_FullTest(_MU_KERNEL *k, const u16 *ids, u8 length, u32 *pWhole);

#endif
