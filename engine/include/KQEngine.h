/*
** The engine frame: the input engine's only entry point.
**
** A caller fills its own copy of the operation table with
** KQEngine_GetInterface, asks pfnGetInstanceSize for the bytes an engine of
** a capacity level with a list of methods needs, allocates them, and hands
** them to pfnInitialize with the dictionary descriptors. The frame formats
** that memory into an engine instance, builds the dictionary registry in it,
** creates the listed methods (0 Pinyin, 2 stroke, 3 English) and keeps the
** first that came up active. Almost every other operation is forwarded to
** the active method's own table with the handle replaced by the method's
** instance; a slot the method leaves empty gives a fixed "without" value.
**
** Caller's block (each sub-block rounded up to 8 bytes):
**
**   _KQ_ENGINE_INSTANCE   4 method slots {instance, table}, active table,
**                         active instance, registry pointer
**   _KQ_DICT_REGISTRY     registry and its items (KQDict.h)
**   method instances      in the order of the method id list
**
** The frame owns nothing: it keeps pointers into the caller's block and the
** caller's dictionary images, which must stay in place until replaced by
** pfnUpdateDict or until pfnTerminate. One thread per instance; nothing is
** locked.
**
** Operation names keep their historical spellings (KQEninge_..., GerPrefxi);
** callers bind to them.
*/
#ifndef KQENGINE_H
#define KQENGINE_H

#include "KQDictId.h"
#include "KQOption.h"
#include "KQTypes.h"

struct _KQ_DICT_REGISTRY;
struct _PY_KEYMAP_SCHEME;

#define KQ_ENGINE_VERSION 0x010001E6u
#define KQ_METHOD_PINYIN 0u
#define KQ_METHOD_STROKE 2u
#define KQ_METHOD_ENGLISH 3u
#define KQ_METHOD_SLOTS 4u
#define KQ_METHOD_NONE 4u

/* Operation table of one input method. A null slot: the method lacks it. */
struct _KQ_METHOD_INTERFACE {
  u32 nSize; /* 488 */
  /*  0 */ u32 (*pfnGetInstanceSize)(u32 level);
  /*  1 */ void *(*pfnInitialize)(void *pMemory, u32 nSize, u32 level, _KQ_DICT_REGISTRY *pReg);
  /*  2 */ void (*pfnTerminate)(void *pInst);
  /*  3 */ void (*pfnUpdateDict)(void *pInst, u32 kind);
  /*  4 */ u32 (*pfnSetOption)(void *pInst, const _KQ_ENGINE_OPTION *pOption);
  /*  5 */ void (*pfnGetOption)(void *pInst, _KQ_ENGINE_OPTION *pOption);
  /*  6 */ u32 (*pfnSetScheme)(void *pInst, const _PY_KEYMAP_SCHEME *pScheme);
  /*  7 */ const _PY_KEYMAP_SCHEME *(*pfnGetScheme)(void *pInst);
  /*  8 */ u32 (*pfnAddPhrase)(void *pInst, const u16 *text, u32 textLen, const u16 *pinyin, u32 pinyinLen);
  /*  9 */ u32 (*pfnDelPhrase)(void *pInst, const u16 *text, u32 textLen, const u16 *pinyin, u32 pinyinLen);
  /* 10 */ u32 (*pfnDump)(void *pInst);
  /* 11 */ void (*pfnInputReset)(void *pInst);
  /* 12 */ void (*pfnInputResetContext)(void *pInst);
  /* 13 */ void (*pfnInputRollback)(void *pInst);
  /* 14 */ u8 (*pfnInputGetKeyString)(void *pInst, u16 *buffer, u8 max);
  /* 15 */ u32 (*pfnInputAddKey)(void *pInst, u16 key, u16 flag);
  /* 16 */ u32 (*pfnInputAddKeys)(void *pInst, const u16 *keys, u8 count);
  /* 17 */ u32 (*pfnInputAddPoints)(void *pInst);
  /* 18 */ u32 (*pfnInputSetCaret)(void *pInst, u8 index);
  /* 19 */ u8 (*pfnInputGetCaret)(void *pInst);
  /* 20 */ u32 (*pfnInputMoveCaret)(void *pInst, u32 direction);
  /* 21 */ u32 (*pfnInputLocateCaret)(void *pInst, u16 key);
  /* 22 */ u16 (*pfnInputGetConvertedPhrase)(void *pInst, u16 *buffer, u16 max);
  /* 23 */ u16 (*pfnInputGetConvertedEncode)(void *pInst, u16 *buffer, u16 max);
  /* 24 */ u8 (*pfnInputCommitCompString)(void *pInst, u16 index, u16 *buffer, u8 max);
  /* 25 */ u32 (*pfnInputIsValidKeys)(void *pInst, const u16 *keys, u8 count);
  /* 26 */ u32 (*pfnInputGetState)(void *pInst);
  /* 27 */ void (*pfnCandReset)(void *pInst);
  /* 28 */ u16 (*pfnCandPrepareItems)(void *pInst, u16 count);
  /* 29 */ u16 (*pfnCandGetItemTotal)(void *pInst);
  /* 30 */ u16 (*pfnCandGetItemPhrase)(void *pInst, u16 index, u16 *buffer, u16 max);
  /* 31 */ u16 (*pfnCandGetItemEncode)(void *pInst, u16 index, u16 *buffer, u16 max);
  /* 32 */ u16 (*pfnCandGetItemDisplay)(void *pInst, u16 index, u16 *buffer, u16 max);
  /* 33 */ u16 (*pfnCandGetItemOrigin)(void *pInst, u16 index, u16 *buffer, u16 max);
  /* 34 */ u32 (*pfnCandGetItemInfo)(void *pInst, u16 index);
  /* 35 */ u32 (*pfnCandSelItem)(void *pInst, u16 index, u32 *pAllConverted);
  /* 36 */ u32 (*pfnCandDelItem)(void *pInst, u16 index);
  /* 37 */ u8 (*pfnCandGetPrefixPhrase)(void *pInst, u16 *buffer, u8 max);
  /* 38 */ u8 (*pfnCandGetPrefixDisplay)(void *pInst, u16 *buffer, u8 max);
  /* 39 */ u8 (*pfnCandGetCompString)(void *pInst, u16 index, u16 *buffer, u8 max, u8 *pCaret,
                                      _KQ_COMP_SEGMENTS *pSegments, u32 withSeparators);
  /* 40 */ u32 (*pfnCandSetCompCaret)(void *pInst, u16 index, u16 position);
  /* 41 */ u32 (*pfnCandSetFilter)(void *pInst, u32 filter);
  /* 42 */ u32 (*pfnCandGetFilter)(void *pInst);
  /* 43 */ u16 (*pfnCandSetCloudItem)(void *pInst, const u16 *text, u8 textLen, const u16 *pinyin,
                                      u16 pinyinLen, const u16 *comp, u8 compLen, u8 caret);
  /* 44 */ u32 (*pfnCandSetFixTopItem)(void *pInst, u16 index);
  /* 45 */ u32 (*pfnCandDelFixTopItem)(void *pInst, u16 index);
  /* 46 */ u16 (*pfnAuxGetItemTotal)(void *pInst);
  /* 47 */ u16 (*pfnAuxGetItemString)(void *pInst, u16 index, u16 *buffer, u16 max);
  /* 48 */ u32 (*pfnAuxSelItem)(void *pInst, u16 index);
  /* 49 */ u16 (*pfnAsnPrepareItems)(void *pInst);
  /* 50 */ u16 (*pfnAsnGetItemTotal)(void *pInst);
  /* 51 */ u8 (*pfnAsnGetItemPhrase)(void *pInst, u16 index, u16 *buffer, u8 max);
  /* 52 */ u32 (*pfnAsnGetItemInfo)(void *pInst, u16 index);
  /* 53 */ u32 (*pfnAsnSelItem)(void *pInst, u16 index);
  /* 54 */ u32 (*pfnAstEntry)(void *pInst, u32 mode, u16 shown);
  /* 55 */ u32 (*pfnAstExit)(void *pInst);
  /* 56 */ u32 (*pfnAstIsActive)(void *pInst);
  /* 57 */ void (*pfnAstReset)(void *pInst);
  /* 58 */ u32 (*pfnAstAddKey)(void *pInst, u16 key);
  /* 59 */ u8 (*pfnAstGetKeyString)(void *pInst, u16 *buffer, u8 max);
};
static_assert(sizeof(_KQ_METHOD_INTERFACE) == 488, "size word and 60 slots");

typedef void *KQ_ENGINE_HANDLE;

/* The engine's operation table. Results written as u8 in the methods come
** back widened to u16. */
struct _KQ_ENGINE_INTERFACE {
  u32 nSize; /* 504 */
  /*  0 */ u32 (*pfnGetInstanceSize)(u32 level, const u32 *ids, u16 n);
  /*  1 */ u32 (*pfnGetVersion)(void);
  /*  2 */ KQ_ENGINE_HANDLE (*pfnInitialize)(void *pMemory, u32 nSize, u32 level, const u32 *ids,
                                             u16 n, const _KQ_DICT_BLOCK *pBlocks, u16 nBlocks);
  /*  3 */ void (*pfnTerminate)(KQ_ENGINE_HANDLE h);
  /*  4 */ void (*pfnUpdateDict)(KQ_ENGINE_HANDLE h, u32 kind, const _KQ_DICT_BLOCK *pBlocks, u16 n);
  /*  5 */ u32 (*pfnAddPhrase)(KQ_ENGINE_HANDLE h, u32 unused, const u16 *text, u8 textLen,
                               const u16 *pinyin, u16 pinyinLen);
  /*  6 */ u32 (*pfnDelPhrase)(KQ_ENGINE_HANDLE h, u32 unused, const u16 *text, u8 textLen,
                               const u16 *pinyin, u16 pinyinLen);
  /*  7 */ u32 (*pfnSetOption)(KQ_ENGINE_HANDLE h, const _KQ_ENGINE_OPTION *pOption);
  /*  8 */ void (*pfnGetOption)(KQ_ENGINE_HANDLE h, _KQ_ENGINE_OPTION *pOption);
  /*  9 */ u32 (*pfnGetMethodList)(void);
  /* 10 */ u16 (*pfnGetActiveMethod)(KQ_ENGINE_HANDLE h);
  /* 11 */ u32 (*pfnSetActiveMethod)(KQ_ENGINE_HANDLE h, u32 id);
  /* 12 */ u32 (*pfnSetMethodScheme)(KQ_ENGINE_HANDLE h, u32 id, const _PY_KEYMAP_SCHEME *pScheme);
  /* 13 */ const _PY_KEYMAP_SCHEME *(*pfnGetMethodScheme)(KQ_ENGINE_HANDLE h, u32 id);
  /* 14 */ u32 (*pfnDump)(KQ_ENGINE_HANDLE h);
  /* 15 */ void (*pfnInputReset)(KQ_ENGINE_HANDLE h);
  /* 16 */ void (*pfnInputResetContext)(KQ_ENGINE_HANDLE h);
  /* 17 */ void (*pfnInputRollback)(KQ_ENGINE_HANDLE h);
  /* 18 */ u16 (*pfnInputGetKeyString)(KQ_ENGINE_HANDLE h, u16 *buffer, u8 max);
  /* 19 */ u32 (*pfnInputAddKey)(KQ_ENGINE_HANDLE h, u16 key, u16 flag);
  /* 20 */ u32 (*pfnInputAddKeys)(KQ_ENGINE_HANDLE h, const u16 *keys, u8 count);
  /* 21 */ u32 (*pfnInputSetCaret)(KQ_ENGINE_HANDLE h, u8 index);
  /* 22 */ u16 (*pfnInputGetCaret)(KQ_ENGINE_HANDLE h);
  /* 23 */ u32 (*pfnInputMoveCaret)(KQ_ENGINE_HANDLE h, u32 direction);
  /* 24 */ u32 (*pfnInputLocateCaret)(KQ_ENGINE_HANDLE h, u16 key);
  /* 25 */ u16 (*pfnInputGetConvertedPhrase)(KQ_ENGINE_HANDLE h, u16 *buffer, u16 max);
  /* 26 */ u16 (*pfnInputGetConvertedEncode)(KQ_ENGINE_HANDLE h, u16 *buffer, u16 max);
  /* 27 */ u16 (*pfnInputCommitCompString)(KQ_ENGINE_HANDLE h, u16 index, u16 *buffer, u16 max);
  /* 28 */ u32 (*pfnInputGetState)(KQ_ENGINE_HANDLE h);
  /* 29 */ void (*pfnCandReset)(KQ_ENGINE_HANDLE h);
  /* 30 */ u32 (*pfnCandSetFilter)(KQ_ENGINE_HANDLE h, u32 filter);
  /* 31 */ u32 (*pfnCandGetFilter)(KQ_ENGINE_HANDLE h);
  /* 32 */ u16 (*pfnCandPrepareItems)(KQ_ENGINE_HANDLE h, u16 count);
  /* 33 */ u16 (*pfnCandGetItemTotal)(KQ_ENGINE_HANDLE h);
  /* 34 */ u16 (*pfnCandGetItemPhrase)(KQ_ENGINE_HANDLE h, u16 index, u16 *buffer, u16 max);
  /* 35 */ u16 (*pfnCandGetItemEncode)(KQ_ENGINE_HANDLE h, u16 index, u16 *buffer, u16 max);
  /* 36 */ u16 (*pfnCandGetItemDisplay)(KQ_ENGINE_HANDLE h, u16 index, u16 *buffer, u16 max);
  /* 37 */ u16 (*pfnCandGetItemOrigin)(KQ_ENGINE_HANDLE h, u16 index, u16 *buffer, u16 max);
  /* 38 */ u32 (*pfnCandGetItemInfo)(KQ_ENGINE_HANDLE h, u16 index);
  /* 39 */ u32 (*pfnCandSelItem)(KQ_ENGINE_HANDLE h, u16 index, u32 *pAllConverted);
  /* 40 */ u32 (*pfnCandDelItem)(KQ_ENGINE_HANDLE h, u16 index);
  /* 41 */ u16 (*pfnCandGetPrefixPhrase)(KQ_ENGINE_HANDLE h, u16 *buffer, u16 max);
  /* 42 */ u16 (*pfnCandGetPrefixDisplay)(KQ_ENGINE_HANDLE h, u16 *buffer, u16 max);
  /* 43 */ u16 (*pfnCandGetCompString)(KQ_ENGINE_HANDLE h, u16 index, u16 *buffer, u16 max, u8 *pCaret,
                                       _KQ_COMP_SEGMENTS *pSegments, u32 withSeparators);
  /* 44 */ u32 (*pfnCandSetCompCaret)(KQ_ENGINE_HANDLE h, u16 index, u16 position);
  /* 45 */ u16 (*pfnCandSetCloudItem)(KQ_ENGINE_HANDLE h, const u16 *text, u8 textLen, const u16 *pinyin,
                                      u16 pinyinLen, const u16 *comp, u8 compLen, u8 caret);
  /* 46 */ u32 (*pfnCandSetFixTopItem)(KQ_ENGINE_HANDLE h, u16 index);
  /* 47 */ u32 (*pfnCandDelFixTopItem)(KQ_ENGINE_HANDLE h, u16 index);
  /* 48 */ u16 (*pfnAuxGetItemTotal)(KQ_ENGINE_HANDLE h);
  /* 49 */ u16 (*pfnAuxGetItemString)(KQ_ENGINE_HANDLE h, u16 index, u16 *buffer, u16 max);
  /* 50 */ u32 (*pfnAuxSelItem)(KQ_ENGINE_HANDLE h, u16 index);
  /* 51 */ u16 (*pfnAsnPrepareItems)(KQ_ENGINE_HANDLE h);
  /* 52 */ u16 (*pfnAsnGetItemTotal)(KQ_ENGINE_HANDLE h);
  /* 53 */ u16 (*pfnAsnGetItemPhrase)(KQ_ENGINE_HANDLE h, u16 index, u16 *buffer, u16 max);
  /* 54 */ u32 (*pfnAsnGetItemInfo)(KQ_ENGINE_HANDLE h, u16 index);
  /* 55 */ u32 (*pfnAsnSelItem)(KQ_ENGINE_HANDLE h, u16 index);
  /* 56 */ u32 (*pfnAstEntry)(KQ_ENGINE_HANDLE h, u32 mode, u16 shown);
  /* 57 */ u32 (*pfnAstExit)(KQ_ENGINE_HANDLE h);
  /* 58 */ u32 (*pfnAstIsActive)(KQ_ENGINE_HANDLE h);
  /* 59 */ void (*pfnAstReset)(KQ_ENGINE_HANDLE h);
  /* 60 */ u32 (*pfnAstAddKey)(KQ_ENGINE_HANDLE h, u16 key);
  /* 61 */ u16 (*pfnAstGetKeyString)(KQ_ENGINE_HANDLE h, u16 *buffer, u16 max);
};
static_assert(sizeof(_KQ_ENGINE_INTERFACE) == 504, "size word and 62 slots");

struct _KQ_METHOD_SLOT {
  void *pInstance;                  /* null: no method in this slot */
  _KQ_METHOD_INTERFACE stInterface; /* meaningful only with an instance */
};

struct _KQ_ENGINE_INSTANCE {
  _KQ_METHOD_SLOT aSlot[KQ_METHOD_SLOTS]; /* indexed by method id */
  _KQ_METHOD_INTERFACE *pActive;          /* points into its slot */
  void *pActiveInstance;
  _KQ_DICT_REGISTRY *pRegistry;           /* follows this record */
};

void KQEngine_GetInterface(_KQ_ENGINE_INTERFACE *pInterface);

/* The frame's own operations, also reachable through the table. */
u32 KQEngine_GetInstanceSize(u32 level, const u32 *ids, u16 n);
u32 KQEngine_GetVersion(void);
KQ_ENGINE_HANDLE KQEngine_Initialize(void *pMemory, u32 nSize, u32 level, const u32 *ids, u16 n,
                                     const _KQ_DICT_BLOCK *pBlocks, u16 nBlocks);
void KQEngine_Terminate(KQ_ENGINE_HANDLE h);
void KQEngine_UpdateDict(KQ_ENGINE_HANDLE h, u32 kind, const _KQ_DICT_BLOCK *pBlocks, u16 n);
u32 KQEngine_SetOption(KQ_ENGINE_HANDLE h, const _KQ_ENGINE_OPTION *pOption);
void KQEngine_GetOption(KQ_ENGINE_HANDLE h, _KQ_ENGINE_OPTION *pOption);
u32 KQEngine_GetMethodList(void);
u16 KQEngine_GetActiveMethod(KQ_ENGINE_HANDLE h);
u32 KQEngine_SetActiveMethod(KQ_ENGINE_HANDLE h, u32 id);
u32 KQEngine_SetMethodScheme(KQ_ENGINE_HANDLE h, u32 id, const _PY_KEYMAP_SCHEME *pScheme);
const _PY_KEYMAP_SCHEME *KQEngine_GetMethodScheme(KQ_ENGINE_HANDLE h, u32 id);
/* Exists for old callers; no table slot reaches it. */
u32 KQEngine_Input_AddPoints(KQ_ENGINE_HANDLE h);

#endif
