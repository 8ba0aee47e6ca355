/*
** "v" mode kernel, placeholder: lifecycle and the number helpers are final;
** parsing and the readings wait for the full kernel.
*/
#include "MVKernel.h"

#include <string.h>

#define MV_FORMAT_NONE 255u
#define MV_ORDER_NONE 255u
#define MV_OUTPUT_MAX 32u

struct _MV_KERNEL {
  u32 nFailed;              /* the last search refused its input */
  u8 aOrder[MV_OUTPUT_MAX]; /* output slot per candidate; MV_ORDER_NONE unused */
  u8 nFormat;               /* format of the parsed input; MV_FORMAT_NONE */
  u8 nCandCount;            /* 0..MV_OUTPUT_MAX */
};
static_assert(sizeof(_MV_KERNEL) <= MV_KERNEL_INSTANCE_SIZE, "fits the size the method reserves");

/* ---- Lifecycle ---- */

u32 MVKernel_GetInstanceSize(void) { return MV_KERNEL_INSTANCE_SIZE; }

_MV_KERNEL *MVKernel_Initialize(void *pMemory, u32 nSize) {
  if (!pMemory || nSize < MV_KERNEL_INSTANCE_SIZE) return nullptr;
  _MV_KERNEL *k = (_MV_KERNEL *)pMemory;
  MVKernel_Reset(k);
  return k;
}

void MVKernel_Reset(_MV_KERNEL *pKernel) {
  if (!pKernel) return;
  memset(pKernel, 0, sizeof *pKernel);
  memset(pKernel->aOrder, MV_ORDER_NONE, sizeof pKernel->aOrder);
  pKernel->nFormat = MV_FORMAT_NONE;
}

void MVKernel_Terminate(_MV_KERNEL *) {}

/* ---- Search and candidates ---- */

u32 MVKernel_Search(_MV_KERNEL *pKernel, const u16 *, u32) {
  if (!pKernel) return 0;
  pKernel->nFailed = 1;
  pKernel->nCandCount = 0;
  return 0;
}

u16 MVKernel_GetItemTotal(const _MV_KERNEL *pKernel) {
  return pKernel && !pKernel->nFailed ? pKernel->nCandCount : 0;
}

u8 MVKernel_GetItemPhrase(const _MV_KERNEL *, u16, u16 *, u8) { return 0; }

u8 MVKernel_GetItemDisplay(const _MV_KERNEL *, u16, u16 *, u8) { return 0; }

/* ---- Number helpers ---- */

u16 MVKernel_StringToNumber(u8 start, u8 count, const u16 *text) {
  if (!text) return 0;
  u32 value = 0;
  for (u32 i = start; i < (u32)start + count; i++) {
    if (text[i] < '0' || text[i] > '9') break;
    value = value * 10 + (text[i] - '0');
    if (value > 0xFFFF) return 0xFFFF;
  }
  return (u16)value;
}

u32 MVKernel_GetLeapYear(u16 year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 1 : 0; }
