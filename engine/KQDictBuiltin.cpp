/*
** The built-in Pinyin images: base, bigram and core, generated at build time
** from open data (data/README.md) and embedded in the engine library as
** read-only bytes, each 8-aligned as the container's in-place reads need.
**
** The build passes each image's path (KQ_PY_*_IMAGE); the assembler copies
** the file into a read-only section, so the images are never copied or
** unpacked at run time and a stray write faults instead of corrupting them.
*/
#include "KQDict.h"

// clang-format off
#define KQ_DICT_Pte_EMBED(sym, path)                      \
  ".section .rodata.kq_builtin_dicts,\"a\",@progbits\n"  \
  ".balign 8\n"                                           \
  ".globl " sym "\n"                                      \
  ".hidden " sym "\n"                                     \
  sym ":\n"                                               \
  ".incbin \"" path "\"\n"                                \
  sym "_end:\n"                                           \
  ".balign 8\n"                                           \
  ".globl " sym "_size\n"                                 \
  ".hidden " sym "_size\n"                                \
  sym "_size:\n"                                          \
  ".long " sym "_end - " sym "\n"                         \
  ".previous\n"
// clang-format on

__asm__(KQ_DICT_Pte_EMBED("kq_py_base_image", KQ_PY_BASE_IMAGE));
__asm__(KQ_DICT_Pte_EMBED("kq_py_bigram_image", KQ_PY_BIGRAM_IMAGE));
__asm__(KQ_DICT_Pte_EMBED("kq_py_core_image", KQ_PY_CORE_IMAGE));

extern "C" {
extern u8 kq_py_base_image[];
extern const u32 kq_py_base_image_size;
extern u8 kq_py_bigram_image[];
extern const u32 kq_py_bigram_image_size;
extern u8 kq_py_core_image[];
extern const u32 kq_py_core_image_size;
}

u8 *KQDict_GetPYBasePtr(void) { return kq_py_base_image; }
u32 KQDict_GetPYBaseSize(void) { return kq_py_base_image_size; }
u8 *KQDict_GetPYGramPtr(void) { return kq_py_bigram_image; }
u32 KQDict_GetPYGramSize(void) { return kq_py_bigram_image_size; }
u8 *KQDict_GetPYCorePtr(void) { return kq_py_core_image; }
u32 KQDict_GetPYCoreSize(void) { return kq_py_core_image_size; }
