/*
** The engine option record: the user's conversion settings, handed by the
** front end to every method's SetOption and read back through GetOption.
**
** The layout is fixed: nineteen u32 flags and settings, ten u16 settings and
** one u64, 104 bytes. The front end allocates 112 bytes for it; the tail is
** never touched. A u32 flag counts as set when it is not 0.
**
** The Pinyin method holds a clamped copy of every field except
** nEnAsnAfterCommit (the English method's) and nPhraseDisplayLen (the
** personal phrase kernel's); KQOption_Store and KQOption_Load move the held
** fields between a caller's record and that copy.
*/
#ifndef KQOPTION_H
#define KQOPTION_H

#include "KQTypes.h"

struct _KQ_ENGINE_OPTION {
  u32 nFuzzy;              /* fuzzy-pair bits */
  u32 nKeepPrefix;         /* keep converted text before a caret moved back */
  u32 nTraditional;        /* output traditional characters */
  u32 nCorrection;         /* typo correction of syllables */
  u32 nContextItem;        /* context candidates (only with nLearn) */
  u32 nPhraseAsn;          /* phrase completions in the list */
  u32 nEnglishAsn;         /* English word completions in the list */
  u32 nCloudItem;          /* reserve the cloud place */
  u32 nLearn;              /* learn commits and context pairs */
  u32 nPersonalPhrase;     /* search personal phrases */
  u32 nSPAssist;           /* shuangpin assist codes */
  u32 nAsnAfterCommit;     /* association after a complete commit */
  u32 nEnAsnAfterCommit;   /* English method only; not held by Pinyin */
  u32 nReserved1;          /* held and returned */
  u32 nRawInputItem;       /* raw keys as a candidate when unsplittable */
  u32 nPlatformMode;       /* 0: platform 1 behaviour; set: platform 2 */
  u32 nLearnMultiSegment;  /* learn multi-segment commits with nLearn off */
  u32 nSuperJianpin;       /* super-jianpin matching (shuangpin) */
  u32 nDirectAssistFirst;  /* direct assist: move first candidate back */
  u16 nReserved2;          /* 32..64, held and returned */
  u16 nPageSize;           /* 1..10 candidates per page */
  u16 nPhraseAsnMinSyllable; /* 3..5 */
  u16 nPhraseAsnCount;     /* 1..3 */
  u16 nPhraseAsnPos;       /* 2..5, 1-based */
  u16 nCloudMaxLen;        /* 16..32 characters */
  u16 nPhraseDisplayLen;   /* personal phrase kernel only */
  u16 nCorrectRuleMask;    /* one bit per correction rule */
  u16 nAssistMatch;        /* 0 first, 1 last, 2 every character */
  u16 nMaxPhraseItems;     /* at least 16; 0xFFFF: no limit */
  u64 nReserved3;          /* held and returned */
};
static_assert(sizeof(_KQ_ENGINE_OPTION) == 104, "19 u32, 10 u16 and a u64");
static_assert(offsetof(_KQ_ENGINE_OPTION, nReserved2) == 76, "u16 fields follow the u32s");
static_assert(offsetof(_KQ_ENGINE_OPTION, nReserved3) == 96, "u64 is 8-aligned at the end");

/* What the front end allocates for the record. */
#define KQ_ENGINE_OPTION_ALLOC 112

#define KQ_OPTION_NO_LIMIT 0xFFFF

/* Fills the defaults the Pinyin method starts with; the two fields other
** owners hold get 0 and 0xFFFF. */
void KQOption_SetDefault(_KQ_ENGINE_OPTION *pOption);

/* Copies every field the Pinyin method holds from src into held, applying
** the clamps. nEnAsnAfterCommit and nPhraseDisplayLen are left as held. */
void KQOption_Store(_KQ_ENGINE_OPTION *pHeld, const _KQ_ENGINE_OPTION *pSrc);

/* Writes every held field into dst, leaving nEnAsnAfterCommit and
** nPhraseDisplayLen as dst had them. */
void KQOption_Load(const _KQ_ENGINE_OPTION *pHeld, _KQ_ENGINE_OPTION *pDst);

#endif
