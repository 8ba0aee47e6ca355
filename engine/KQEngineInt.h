/*
** Engine frame internals shared with the method table and with tests.
**
** A method provider tells the frame how large a method's instance is for a
** level and fills its operation table. The built-in providers are indexed
** by method id; an empty entry means the engine was built without that
** method, and the id then behaves like an unknown one.
*/
#ifndef KQENGINEINT_H
#define KQENGINEINT_H

#include "KQEngine.h"

struct _KQ_METHOD_PROVIDER {
  u32 (*pfnGetInstanceSize)(u32 level);
  void (*pfnGetInterface)(_KQ_METHOD_INTERFACE *pInterface);
};

extern const _KQ_METHOD_PROVIDER g_aKQMethodProvider[KQ_METHOD_SLOTS];

/* GetInstanceSize and Initialize over a given provider table. */
u32 KQEngine_Pte_GetInstanceSize(const _KQ_METHOD_PROVIDER *aProvider, u32 level, const u32 *ids,
                                 u16 n);
KQ_ENGINE_HANDLE KQEngine_Pte_Initialize(const _KQ_METHOD_PROVIDER *aProvider, void *pMemory,
                                         u32 nSize, u32 level, const u32 *ids, u16 n,
                                         const _KQ_DICT_BLOCK *pBlocks, u16 nBlocks);

#endif
