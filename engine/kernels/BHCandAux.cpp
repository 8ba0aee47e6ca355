/*
** Stroke components: the component list of one segment. See BHCandAux.h.
*/
#include "BHCandAux.h"

#include <string.h>

u32 BHCandAux_Initialize(_BH_CAND_AUX *aux, _BH_ENCODE_STATE *pEncode) {
  if (!aux) return 0;
  memset(aux, 0, sizeof *aux);
  aux->pEncode = pEncode;
  return 1;
}

void BHCandAux_Reset(_BH_CAND_AUX *aux) {
  if (aux) aux->nCount = 0;
}

void BHCandAux_Terminate(_BH_CAND_AUX *) {}

u16 BHCandAux_Generate(_BH_CAND_AUX *aux, u16 segment, const _BH_COMPONENT_ITEM *pChosen) {
  if (!aux) return 0;
  aux->nCount = 0;
  if (!aux->pEncode) return 0;
  /* A chosen component that takes all of the segment's strokes leaves
  ** nothing to narrow: offer what can be built on it instead. */
  const u32 covers =
      pChosen && pChosen->nKeyEnd >= pChosen->nKeyFirst &&
      (u32)(pChosen->nKeyEnd - pChosen->nKeyFirst) == BHEncode_GetSplitLen(aux->pEncode, segment);
  u16 n = BHEncode_GetSegmentRadicalList(aux->pEncode, segment, pChosen, aux->aItem, BH_AUX_MAX, covers);
  aux->nCount = n < BH_AUX_MAX ? n : BH_AUX_MAX;
  return aux->nCount;
}

u16 BHCandAux_GetItemTotal(const _BH_CAND_AUX *aux) { return aux ? aux->nCount : 0; }

u16 BHCandAux_GetItemPhrase(const _BH_CAND_AUX *aux, u16 i, u16 *pOut, u16 max) {
  if (!aux || !pOut || !max || i >= aux->nCount) return 0;
  pOut[0] = aux->aItem[i].nUnicode;
  return 1;
}

const _BH_COMPONENT_ITEM *BHCandAux_GetItem(const _BH_CAND_AUX *aux, u16 i) {
  return aux && i < aux->nCount ? aux->aItem + i : nullptr;
}

u16 BHCandAux_GetItemEncode(const _BH_CAND_AUX *, u16, u16 *, u16) { return 0; }
u16 BHCandAux_GetCompString(const _BH_CAND_AUX *, u16 *, u16) { return 0; }
