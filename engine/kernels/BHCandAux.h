/*
** Stroke components: the list shown beside the stroke candidates, from
** which the user picks a component instead of typing all of its strokes.
** For a segment it lists the components whose strokes begin with the
** segment's; once a chosen component covers the whole segment, the larger
** components built on it (BHEncode_GetSegmentRadicalList).
**
** The state lives in the stroke kernel's block and points at the kernel's
** encoder state; it owns nothing. One thread per state.
*/
#ifndef BHCANDAUX_H
#define BHCANDAUX_H

#include "BHEncode.h"
#include "KQTypes.h"

#define BH_AUX_MAX 256 /* items the encoder may fill; it counts at most BH_RADICAL_REPORTED */

struct _BH_CAND_AUX {
  _BH_ENCODE_STATE *pEncode;
  _BH_COMPONENT_ITEM aItem[BH_AUX_MAX];
  u16 nCount;
};

u32 BHCandAux_Initialize(_BH_CAND_AUX *pAux, _BH_ENCODE_STATE *pEncode);
void BHCandAux_Reset(_BH_CAND_AUX *pAux);
void BHCandAux_Terminate(_BH_CAND_AUX *pAux);
/* The components of a segment of the encoder's last search, or the larger
** ones of the chosen component when it covers the segment; the count. */
u16 BHCandAux_Generate(_BH_CAND_AUX *pAux, u16 segment, const _BH_COMPONENT_ITEM *pChosen);
u16 BHCandAux_GetItemTotal(const _BH_CAND_AUX *pAux);
/* 1 with out[0] item i's code point; 0 when max is 0 or i is out of range. */
u16 BHCandAux_GetItemPhrase(const _BH_CAND_AUX *pAux, u16 i, u16 *pOut, u16 max);
const _BH_COMPONENT_ITEM *BHCandAux_GetItem(const _BH_CAND_AUX *pAux, u16 i);
u16 BHCandAux_GetItemEncode(const _BH_CAND_AUX *pAux, u16 i, u16 *pOut, u16 max);
u16 BHCandAux_GetCompString(const _BH_CAND_AUX *pAux, u16 *pOut, u16 max);

#endif
