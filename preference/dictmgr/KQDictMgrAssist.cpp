/*
** The assist table import: a text file of lines "中 z k", one character
** and the single letters that pick it after its shuangpin syllable,
** becomes an assist block (SADict) written to the output path.
**
** Only UTF-16 little-endian files are read; the encoding is judged from
** the first bytes, and a file in another one yields no line, which the
** assist sheet reports as "only Unicode files". The file is at most
** 0xFFFFF bytes and is read whole; every line is bounded by the file.
*/
#include <stdlib.h>
#include <string.h>

#include "KQDictMgr.h"
#include "KQDictMgrInt.h"
#include "SADict.h"

/* ---- Encoding and letters ---- */

u32 KQDictMgr_SADictTxt_GetEncoding(const u8 *bytes, u32 n) {
  if (!bytes || n == 0) return 0;
  if (n > KQ_DICTMGR_SA_PROBE) n = KQ_DICTMGR_SA_PROBE;
  if (KQIsTextUTF8(bytes, n)) return 1;
  u32 zeros = 0;
  for (u32 i = 0; i < n; i++) zeros += bytes[i] == 0;
  return zeros * 20 > n ? 2 : 4;
}

u32 KQDictMgr_SplitSADictLine(const u16 *units, u32 n, u16 *letters, u32 max) {
  if (!units || !letters) return 0;
  enum { kNone, kOne, kRun } state = kNone;
  u16 seen = 0;
  u32 found = 0;
  for (u32 i = 0; i <= n && found < max; i++) {
    if (i < n && units[i] >= 'a' && units[i] <= 'z') {
      if (state == kNone) seen = units[i];
      state = state == kNone ? kOne : kRun;
      continue;
    }
    if (state == kOne) letters[found++] = seen;
    state = kNone;
  }
  return found;
}

/* ---- The import ---- */

/* Hands every data line of the file's units to the table; the lines taken.
** A last line without a line feed is a line too. */
static u32 KQDictMgr_Pte_TakeLines(_SA_DICT *sa, const _PY_ENCODE_HANDLE *enc, const u16 *units, u32 n) {
  u32 taken = 0, at = n > 0 && units[0] == 0xFEFF ? 1 : 0;
  while (at < n) {
    const u16 *line = units + at;
    u32 length = 0;
    while (at < n && units[at] != '\n') {
      at++;
      length++;
    }
    at++; /* past the line feed */
    if (length == 0 || line[0] == ';') continue;
    u16 letters[KQ_DICTMGR_SA_LETTERS];
    const u32 k = KQDictMgr_SplitSADictLine(line + 1, length - 1, letters, KQ_DICTMGR_SA_LETTERS);
    if (SADict_AddData(sa, enc, line[0], letters, (u16)k)) taken++;
  }
  return taken;
}

u32 KQDictMgr_ImportSADictByTxtBase(const char *source, const char *output, u32 *pCount) {
  if (pCount) *pCount = 0;
  _PY_ENCODE_HANDLE enc;
  if (!PYEncode_Initialize(&enc, PYEncode_GetEncodeData())) return KQ_DICTMGR_ERR_ENCODE;
  u64 size = 0;
  FILE *file = KQDictMgr_Pri_OpenSource(source, &size);
  if (!file) return KQ_DICTMGR_ERR_INPUT;
  u32 code = size > KQ_DICTMGR_SA_MAX_BYTES ? KQ_DICTMGR_ERR_TOO_LARGE : KQ_DICTMGR_OK;

  u8 head[KQ_DICTMGR_SA_PROBE];
  const u32 probed = code == KQ_DICTMGR_OK ? (u32)fread(head, 1, sizeof head, file) : 0;
  const u32 encoding = KQDictMgr_SADictTxt_GetEncoding(head, probed);
  /* Big endian passes the zero-byte test; read as little endian it would
  ** only give characters that are not there. */
  if (code == KQ_DICTMGR_OK && probed >= 2 && head[0] == 0xFE && head[1] == 0xFF)
    code = KQ_DICTMGR_ERR_UNUSABLE;

  _KQ_BLOCK block = {nullptr, SADict_GetSize()};
  _SA_DICT sa;
  if (code == KQ_DICTMGR_OK && !(block.pAddress = (u8 *)KQDictMgr_Pri_Alloc(block.nSize)))
    code = KQ_DICTMGR_ERR_MEMORY;
  if (code == KQ_DICTMGR_OK && (!SADict_BuildDict(&block) || !SADict_Initialize(&sa, &block)))
    code = KQ_DICTMGR_ERR_BUILD;

  u32 taken = 0;
  if (code == KQ_DICTMGR_OK && encoding == 2) {
    u16 *units = (u16 *)KQDictMgr_Pri_Alloc((size_t)size + 2);
    if (!units) {
      code = KQ_DICTMGR_ERR_MEMORY;
    } else {
      rewind(file);
      const u32 n = (u32)fread(units, 1, (size_t)size, file) / 2;
      /* Little endian, whatever the machine: each unit from its own two bytes. */
      u8 *bytes = (u8 *)units;
      for (u32 i = 0; i < n; i++) units[i] = (u16)(bytes[2 * i] | (bytes[2 * i + 1] << 8));
      taken = KQDictMgr_Pte_TakeLines(&sa, &enc, units, n);
      free(units);
    }
  }
  fclose(file);
  if (code == KQ_DICTMGR_OK) {
    if (pCount) *pCount = taken;
    if (taken == 0)
      code = KQ_DICTMGR_ERR_UNUSABLE;
    else if (KQDictMgr_Pri_WriteImage(output, block.pAddress, block.nSize) != KQ_DICTMGR_OK)
      code = KQ_DICTMGR_ERR_OUTPUT;
  }
  free(block.pAddress);
  return code;
}

u32 KQDictMgr_ImportSADictByTxt(const char *source, const char *output, u32 *pCount) {
  return KQDictMgr_ImportSADictByTxtBase(source, output, pCount);
}
