/*
** The dictionary registry.
**
** Every dictionary the engine reads is an image the caller owns. The caller
** describes each one by a descriptor with a dict id; the registry, formatted
** inside the engine instance, turns descriptors into items. For each item it
** runs the initialiser of the module that owns the id, which checks the
** image and writes the module's small state (at most 512 bytes) into the
** item's own state area. Kernels find dictionaries by id or walk the items
** in order and read them only through that state.
**
** Layout in the caller's block (8-byte aligned):
**
**   _KQ_DICT_REGISTRY   max, count, item pointer, module table
**   _KQ_DICT_ITEM[max]  id, flags, state pointer, 512-byte state area
**
** Invariants: items [0, count) are in registration order; each item's state
** pointer points at its own state area; a state area is zeroed before its
** initialiser runs, and a vacated item is zeroed, so no module ever adopts
** bytes another item left behind. Item addresses are valid only until the
** next change of the registry.
**
** Modules plug in through a table of initialisers by dict id
** (_KQ_DICT_MODULES); ids without an initialiser are registered without a
** state. The Pinyin specials (the bigram image attached to the base state,
** an invalid user image rebuilt from the core) go through dedicated entries
** of that table.
*/
#ifndef KQDICT_H
#define KQDICT_H

#include "KQDictId.h"
#include "KQTypes.h"

#define KQ_DICT_STATE_SIZE 512
#define KQ_DICT_USER_SEED_COUNT 10000
#define KQ_DICT_USER_NAME_MAX 32

/* "用户词库" and the empty author, written into a new user dictionary. */
extern const u16 KQ_DICT_USER_DICT_NAME[];
extern const u16 KQ_DICT_AUTHOR[];

struct _KQ_DICT_ITEM {
  u32 nDictId;
  u32 nFlags;                     /* copied from the descriptor */
  void *pState;                   /* always &aState[0] */
  alignas(8) u8 aState[KQ_DICT_STATE_SIZE]; /* the module's state */
};
static_assert(sizeof(_KQ_DICT_ITEM) == 528, "item with its state area");

/* What the registry hands to the user dictionary builder. */
struct _KQ_DICT_USER_INFO {
  u32 nSeedCount;                       /* core phrases to seed */
  u32 nDate;                            /* yyyymmdd, local time */
  u16 szName[KQ_DICT_USER_NAME_MAX];
  u16 szAuthor[KQ_DICT_USER_NAME_MAX];
};

/* A module's initialiser: checks the image and builds its state in pState
** (zeroed, 512 bytes). Nonzero on success. */
typedef u32 (*KQ_DICT_INIT_FN)(void *pState, const _KQ_BLOCK *pBlock);

struct _KQ_DICT_MODULE {
  u32 nDictId;
  KQ_DICT_INIT_FN pfnInitialize;
};

struct _KQ_DICT_MODULES {
  const _KQ_DICT_MODULE *aModule; /* initialisers by dict id */
  u16 nModule;
  /* Merges a bigram image into an initialised base state; must refuse an
  ** image that is not a bigram image. Runs on a scratch copy of the state,
  ** which replaces the base state only on success. May be null. */
  KQ_DICT_INIT_FN pfnAttachBigram;
  /* Whether a user block holds a valid Pinyin image. May be null: no
  ** rebuilding then. */
  u32 (*pfnIsValidUserBlock)(const _KQ_BLOCK *pBlock);
  /* Builds a new user dictionary in pBlock, seeded from the core image. */
  u32 (*pfnUserBuild)(const _KQ_BLOCK *pBlock, const _KQ_DICT_USER_INFO *pInfo,
                      const _KQ_BLOCK *pCore, u32 rebuild);
};

/* The modules this engine is built with. */
extern const _KQ_DICT_MODULES g_stKQDictModules;

struct _KQ_DICT_REGISTRY {
  u16 nMax;                         /* items that fit (level's maximum) */
  u16 nCount;                       /* items in use */
  _KQ_DICT_ITEM *pItem;             /* follows the record */
  const _KQ_DICT_MODULES *pModules; /* initialisers by dict id */
};

u32 KQDict_GetInstanceSize(u32 level);
_KQ_DICT_REGISTRY *KQDict_Initialize(void *pMemory, u32 nSize, u32 level);
u32 KQDict_AddDict(_KQ_DICT_REGISTRY *pReg, const _KQ_DICT_BLOCK *pBlocks, u16 n);
u32 KQDict_AddDictById(_KQ_DICT_REGISTRY *pReg, u32 id, const _KQ_DICT_BLOCK *pBlocks, u16 n);
u32 KQDict_DelDict(_KQ_DICT_REGISTRY *pReg, u32 id);
void KQDict_ClearCatDict(_KQ_DICT_REGISTRY *pReg);
u32 KQDict_UpdateCatDict(_KQ_DICT_REGISTRY *pReg, const _KQ_DICT_BLOCK *pBlocks, u16 n);
_KQ_DICT_ITEM *KQDict_FindDictInfoPtr(_KQ_DICT_REGISTRY *pReg, u32 id);
u32 KQDict_FindDict(const _KQ_DICT_REGISTRY *pReg, const u32 *pId);
const _KQ_DICT_BLOCK *KQDict_FindDictBlock(const _KQ_DICT_BLOCK *pBlocks, u16 n, u32 id);

/* Index accessors; callers stay below the count. */
u16 KQDict_GetDictTotal(const _KQ_DICT_REGISTRY *pReg);
u32 KQDict_GetDictItemType(const _KQ_DICT_REGISTRY *pReg, u16 index);
u32 KQDict_GetDictInfo(const _KQ_DICT_REGISTRY *pReg, _KQ_DICT_ITEM *pOut, u16 index);
_KQ_DICT_ITEM *KQDict_GetDictInfoPtr(_KQ_DICT_REGISTRY *pReg, u16 index);
void *KQDict_GetDictItemPtr(_KQ_DICT_REGISTRY *pReg, u16 index);

/* The built-in Pinyin images (base, bigram, core): address and size. They
** lie in read-only memory; the engine never writes into them. */
u8 *KQDict_GetPYBasePtr(void);
u32 KQDict_GetPYBaseSize(void);
u8 *KQDict_GetPYGramPtr(void);
u32 KQDict_GetPYGramSize(void);
u8 *KQDict_GetPYCorePtr(void);
u32 KQDict_GetPYCoreSize(void);

/* Replaces the module table (tests plug in fake modules). Null restores the
** built-in table. */
void KQDict_SetModules(_KQ_DICT_REGISTRY *pReg, const _KQ_DICT_MODULES *pModules);

#endif
