/*
** "u" mode and assist-code kernel.
**
** In "u" mode the user types 'u' and then stroke letters or component
** readings; the kernel offers single characters that they spell, taken
** from the core Pinyin dictionary by frequency. In assist mode the keys
** typed after the syllables narrow the Pinyin method's candidates: the
** method asks Assist_Match (strokes and components, from the character
** information dictionary 0x8000001) or SP_Match (one letter per character,
** from the shuangpin assist table 0x9000001) for every candidate it lists.
**
** Keys: lower-case letters and ';'; the stroke characters 一 丨 丶 丿 乙 stand
** for h s n p z and turn component matching off for the key string. The
** stroke letters h s p n (or d) z spell the five stroke classes.
**
** Spelling: a character is spelt by its standard strokes, or by its
** components, each by its reading (encode table or the dictionary's reading
** map; under a shuangpin scheme by the reading's two keys), its strokes or
** its own components, depth first. Each level of the search keeps what it
** walks in its own stack frame; the match stack (256 entries), the depth
** (31) and a step budget bound the work on any dictionary.
**
** Without the character information dictionary Assist_Match accepts every
** candidate and "u" mode offers nothing; without an assist table SP_Match
** refuses every key (the method then reads the key as Pinyin).
**
** Memory: MUKernel_GetInstanceSize bytes of the owner's block, 8-aligned.
** Owns nothing; points into the registry, the dictionary images and the
** method's Pinyin tables (for the current shuangpin scheme), valid until
** UpdateDict or Terminate. One thread per instance.
*/
#ifndef MUKERNEL_H
#define MUKERNEL_H

#include "KQDict.h"
#include "KQTypes.h"
#include "PYPinyin.h"

#define MU_KERNEL_INSTANCE_SIZE 9912u
#define MU_KERNEL_KEY_MAX 64u /* assist keys */

struct _MU_KERNEL; /* the instance, in the owner's block */

/* ---- Lifecycle ---- */

u32 MUKernel_GetInstanceSize(void);
/* Null for null memory; else a kernel with no keys and no candidates. */
_MU_KERNEL *MUKernel_Initialize(void *pMemory, _KQ_DICT_REGISTRY *pReg, const _PY_PINYIN *pPinyin);
/* Binds the three dictionaries again; 1, 0 without instance or registry. */
u32 MUKernel_UpdateDict(_MU_KERNEL *pKernel);
void MUKernel_Reset(_MU_KERNEL *pKernel);
void MUKernel_Terminate(_MU_KERNEL *pKernel);

/* ---- Assist codes ---- */

/* Stores the assist keys (letters, ';', the five stroke characters) and
** clears the "u" lists, so paging starts afresh; the key count, 0 when
** invalid or without the character information dictionary. */
u8 MUKernel_Assist_SetAssist(_MU_KERNEL *pKernel, const u16 *keys, u8 count);
/* 1 when the candidate's characters (encode ids) spell the assist keys. */
u32 MUKernel_Assist_Match(_MU_KERNEL *pKernel, const u16 *ids, u8 length);
/* 1 when the one key is in the assist mask of one of the given characters;
** no key matches, more than one never does. */
u32 MUKernel_SP_Match(const _MU_KERNEL *pKernel, const u16 *keys, u8 keyCount, const u16 *ids, u8 count);

/* ---- "u" mode ---- */

/* Starts "u" mode over the input ('u' and its keys); the number prepared. */
u16 MUKernel_U_Search(_MU_KERNEL *pKernel, const u16 *input, u8 length);
/* Prepares n more candidates; the number newly handed out. */
u16 MUKernel_U_PrepareItems(_MU_KERNEL *pKernel, u16 n);
void MUKernel_U_CandReset(_MU_KERNEL *pKernel);
u16 MUKernel_U_GetItemTotal(const _MU_KERNEL *pKernel); /* handed out */
/* The character (1 unit): 1, or 0 for a bad index. */
u8 MUKernel_U_GetItemPhrase(const _MU_KERNEL *pKernel, u16 index, u16 *out, u8 max);
/* The character, and its readings when max is 32 or more. */
u8 MUKernel_U_GetItemDisplay(const _MU_KERNEL *pKernel, u16 index, u16 *out, u8 max);
/* The character's default encode id, for committing. */
u8 MUKernel_U_GetItemDefData(const _MU_KERNEL *pKernel, u16 index, u16 *out, u8 max);

#endif
