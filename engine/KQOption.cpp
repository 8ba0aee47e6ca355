/*
** Option defaults and clamps.
*/
#include "KQOption.h"

// Value-initialising the struct first means a field not set below never keeps what the caller had
// there. The defaults of the fields that KQOption_Store clamps with a range lie inside those
// ranges, so storing them changes nothing; a new default should keep to that.
void KQOption_SetDefault(_KQ_ENGINE_OPTION *o) {
  if (!o) return;
  *o = _KQ_ENGINE_OPTION{};
  o->nKeepPrefix = 1;
  o->nCorrection = 1;
  o->nContextItem = 1;
  o->nPhraseAsn = 1;
  o->nEnglishAsn = 1;
  o->nCloudItem = 1;
  o->nLearn = 1;
  o->nPersonalPhrase = 1;
  o->nReserved1 = 1;
  o->nLearnMultiSegment = 1;
  o->nSuperJianpin = 1;
  o->nReserved2 = 64;
  o->nPageSize = 5;
  o->nPhraseAsnMinSyllable = 4;
  o->nPhraseAsnCount = 2;
  o->nPhraseAsnPos = 2;
  o->nCloudMaxLen = 20;
  o->nPhraseDisplayLen = 0xFFFF;
  o->nCorrectRuleMask = 63;
  o->nAssistMatch = 0;
  o->nMaxPhraseItems = KQ_OPTION_NO_LIMIT;
}

static u16 KQOption_Pte_Clamp(u16 value, u16 lo, u16 hi) {
  return value < lo ? lo : (value > hi ? hi : value);
}

/* The fields both directions move: everything but the two held elsewhere. */
static void KQOption_Pte_CopyHeld(_KQ_ENGINE_OPTION *d, const _KQ_ENGINE_OPTION *s) {
  // The assignment overwrites the whole struct, so the destination's own two values are saved
  // first and put back after it.
  u32 enAsn = d->nEnAsnAfterCommit;
  u16 displayLen = d->nPhraseDisplayLen;
  *d = *s;
  d->nEnAsnAfterCommit = enAsn;
  d->nPhraseDisplayLen = displayLen;
}

void KQOption_Store(_KQ_ENGINE_OPTION *pHeld, const _KQ_ENGINE_OPTION *pSrc) {
  if (!pHeld || !pSrc) return;
  KQOption_Pte_CopyHeld(pHeld, pSrc);
  // Clamping works on the held copy, so pSrc stays as the caller passed it. A page size of 0
  // becomes 1, and 25 becomes 10.
  pHeld->nReserved2 = KQOption_Pte_Clamp(pHeld->nReserved2, 32, 64);
  pHeld->nPageSize = KQOption_Pte_Clamp(pHeld->nPageSize, 1, 10);
  pHeld->nPhraseAsnMinSyllable = KQOption_Pte_Clamp(pHeld->nPhraseAsnMinSyllable, 3, 5);
  pHeld->nPhraseAsnCount = KQOption_Pte_Clamp(pHeld->nPhraseAsnCount, 1, 3);
  pHeld->nPhraseAsnPos = KQOption_Pte_Clamp(pHeld->nPhraseAsnPos, 2, 5);
  pHeld->nCloudMaxLen = KQOption_Pte_Clamp(pHeld->nCloudMaxLen, 16, 32);
  pHeld->nAssistMatch = KQOption_Pte_Clamp(pHeld->nAssistMatch, 0, 2);
  // Only a floor applies here; larger counts pass unchanged.
  if (pHeld->nMaxPhraseItems < 16) pHeld->nMaxPhraseItems = 16;
}

void KQOption_Load(const _KQ_ENGINE_OPTION *pHeld, _KQ_ENGINE_OPTION *pDst) {
  if (!pHeld || !pDst) return;
  KQOption_Pte_CopyHeld(pDst, pHeld);
}
