/*
** The stroke dictionaries' inner steps, for the module, the dictionary
** writer of the data tools and the tests.
*/
#ifndef BHDICTINT_H
#define BHDICTINT_H

#include "BHDict.h"

/* Section sizes of a user dictionary of u units, by type (index 0 unused),
** and the bytes all of them take with header and table. */
u64 BHDict_Pte_UserLayout(u32 units, u32 aSize[BH_DICT_USER_SECTIONS + 1]);

/* A phrase's index (weights, counts) and text; the caller checked the id. */
u32 BHDict_Pte_Index(const _BH_DICT *pDict, u32 phraseId);
u16 *BHDict_Pte_Text(const _BH_DICT *pDict, u32 phraseId);
/* The end of group g's entries. */
u32 BHDict_Pte_GroupEnd(const _BH_DICT *pDict, u16 group);

/* Files a phrase id at the end of a group (ids above 780 are ignored). */
void _BHDict_AppendPhraseIdByBhGroup(_BH_DICT *pDict, u32 phraseId, u16 group);
/* Files a phrase id into a group before the first entry lighter than the
** weight, or moves it up there when the group holds it below that place;
** 1 when a new entry was made. */
u32 _BHDict_InsertPhraseIdByBhGroup(_BH_DICT *pDict, u32 phraseId, u32 weight, u16 group);
/* Takes a phrase off the deleted list of its length; 1 when it was listed. */
u32 _BHDict_RemovePhraseDelStatus(_BH_DICT *pDict, const u16 *pHanIds, u8 len);
/* The cache steps; both answer 1 when they learned something. */
u32 _BHDict_ProcessPhraseInLatestCache(_BH_DICT *pDict, u8 len);
u32 _BHDict_ProcessPhraseInCacheSentences(_BH_DICT *pDict);

#endif
