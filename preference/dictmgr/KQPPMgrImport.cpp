/*
** The personal phrase text import and export.
**
** An import reads its lines twice through one reader and one parser: the
** first pass counts the accepted lines and their units, so that the new
** block is laid out once at its final size; the second adds them unsorted
** after the kept entries, and one sort finishes the block. The line reader
** is the same for a file and for an array of lines, so both give the same
** block for the same lines.
**
** Lines may be anything the user saved. A line has room for the longest
** one that can be accepted (a 64-unit key, ",d", "=" and 4000 units of
** value); a longer line is skipped whole rather than cut, so that no value
** is stored shortened and no tail of one is read as a line of its own.
*/
#include <stdlib.h>
#include <string.h>

#include "KQDict.h"
#include "KQDictMgrInt.h"
#include "KQPPMgr.h"
#include "platform/core/Files.h"

#define KQ_PPMGR_LINE_ROOM (PP_DICT_KEY_MAX + 3u + PP_DICT_VALUE_MAX)

namespace {

/* Lines from a file, or from an array of 0-terminated lines. */
struct KQPPMgr_Reader {
  FILE *pFile; /* null: the array */
  u64 nFileBytes;
  const _KQ_DICTMGR_IMPORT_OPTIONS *pOptions;
  _KQ_DICTMGR_UNITS stUnits;
  const u16 *const *ppLines;
  u32 nLines, iLine, iUnit; /* the array's cursor */
  u16 aLine[KQ_PPMGR_LINE_ROOM];
  u32 nLine;
  bool bOverlong; /* the line did not fit its room */
};

/* One accepted line: pointers into the reader's line. */
struct KQPPMgr_Line {
  const u16 *pKey;
  u32 nKey;
  const u16 *pValue;
  u32 nValue;
  u16 nPos;
};

}  // namespace

/* ---- Lines ---- */

static void KQPPMgr_Pte_Restart(KQPPMgr_Reader *r, u32 pass) {
  if (r->pFile) KQDictMgr_Pri_UnitsBegin(&r->stUnits, r->pFile, 1, r->pOptions, r->nFileBytes, pass);
  r->iLine = r->iUnit = 0;
}

/* The next unit; an array line's 0 terminator comes as a line feed. */
static bool KQPPMgr_Pte_NextUnit(KQPPMgr_Reader *r, u16 *pUnit) {
  if (r->pFile) return KQDictMgr_Pri_NextUnit(&r->stUnits, pUnit);
  if (r->iLine >= r->nLines) return false;
  const u16 *line = r->ppLines[r->iLine];
  if (!line || line[r->iUnit] == 0) {
    r->iLine++;
    r->iUnit = 0;
    *pUnit = '\n';
  } else {
    *pUnit = line[r->iUnit++];
  }
  return true;
}

static bool KQPPMgr_Pte_EndsLine(u16 unit) {
  return unit == '\n' || unit == '\r' || unit == ';' || unit == 0xFEFF;
}

/* The next line, without its terminator; false when the units have ended.
** A last line without a terminator is a line too. */
static bool KQPPMgr_Pte_ReadLine(KQPPMgr_Reader *r) {
  r->nLine = 0;
  r->bOverlong = false;
  u16 unit;
  bool any = false;
  while (KQPPMgr_Pte_NextUnit(r, &unit)) {
    any = true;
    if (KQPPMgr_Pte_EndsLine(unit)) return true;
    if (r->nLine < KQ_PPMGR_LINE_ROOM)
      r->aLine[r->nLine++] = unit;
    else
      r->bOverlong = true;
  }
  return any;
}

/* key[,d]=value: the position is d - '0' only when the first ',' stands
** just before the first '=' with one unit between; otherwise the key runs to
** the '=' and the position is 1. Accepted when PPDict would take the entry
** under maxPos: key 1..64 units, value 1..4000, position 1..maxPos. */
static bool KQPPMgr_Pte_ParseLine(const KQPPMgr_Reader *r, u16 maxPos, KQPPMgr_Line *out) {
  if (r->bOverlong) return false;
  const u16 *u = r->aLine;
  const u32 a = r->nLine;
  u32 c = a, e = a;
  for (u32 i = 0; i < a && e == a; i++) {
    if (u[i] == ',' && c == a) c = i;
    if (u[i] == '=') e = i;
  }
  if (e == a) return false;
  out->pKey = u;
  out->nKey = e;
  out->nPos = 1;
  if (c < e && c + 2 == e) {
    out->nKey = c;
    out->nPos = (u16)(u[c + 1] - '0');
  }
  out->pValue = u + e + 1;
  out->nValue = a - e - 1;
  return out->nPos >= 1 && out->nPos <= maxPos && out->nKey >= 1 && out->nKey <= PP_DICT_KEY_MAX &&
         out->nValue >= 1 && out->nValue <= PP_DICT_VALUE_MAX;
}

/* ---- The import ---- */

/* Formats the new block for entries holding units. The average per entry
** divides the block between index and pool; where the room left for the
** editor is capped (long values) the index gets exactly the entries and the
** room's, so that the pool still holds every unit. */
static bool KQPPMgr_Pte_BuildBlock(_PP_DICT *d, _KQ_BLOCK *block, u64 entries, u64 units) {
  const float average = entries ? (float)units / (float)entries : KQ_PPMGR_AVERAGE;
  if (average <= KQ_PPMGR_RESERVE_AVERAGE)
    return PPDict_Build(d, block, KQ_DICT_ID_PERSONAL, average) != nullptr;
  return PPDict_BuildByCount(d, block, KQ_DICT_ID_PERSONAL, (u32)entries + KQ_PPMGR_RESERVE_ENTRIES) !=
         nullptr;
}

/* Both passes over the reader into a new block (*pImage, the caller frees
** it): a code, and the accepted lines. */
static u32 KQPPMgr_Pte_Import(const _KQ_PPMGR *m, KQPPMgr_Reader *r, u32 keep, u16 maxPos, _KQ_BLOCK *pImage,
                              u32 *pLines) {
  u64 lines = 0, units = 0;
  KQPPMgr_Line line;
  KQPPMgr_Pte_Restart(r, 0);
  while (KQPPMgr_Pte_ReadLine(r)) {
    if (!KQPPMgr_Pte_ParseLine(r, maxPos, &line)) continue;
    lines++;
    units += line.nKey + line.nValue + 2;
  }
  const _PP_DICT *cur = &m->stDict;
  const u32 kept = keep ? PPDict_GetItemTotal(cur) : 0;
  const u64 entries = lines + kept, all = units + (keep ? cur->pHeader->nPoolUsed : 0);

  const u64 size = KQPPMgr_GetImportSize(entries, all);
  /* A file the input method would not read is no import. */
  if (size > KQDictMgr_Pri_FileMax()) return KQ_PPMGR_ERR_OUTPUT;
  pImage->pAddress = (u8 *)KQDictMgr_Pri_Alloc((size_t)size);
  pImage->nSize = (u32)size;
  _PP_DICT d;
  if (!pImage->pAddress || !KQPPMgr_Pte_BuildBlock(&d, pImage, entries, all)) return KQ_PPMGR_ERR_OUTPUT;

  u32 sorted = 0;
  for (u32 i = 0; i < kept; i++) {
    const u32 r0 = PPDict_AddItemWithoutSort(
        &d, nullptr, PPDict_GetItemKeyPtr(cur, i), PPDict_GetItemKeyLen(cur, i),
        PPDict_GetItemValuePtr(cur, i), PPDict_GetItemValueLen(cur, i), PPDict_GetItemValuePos(cur, i),
        maxPos, PPDict_GetItemFlags(cur, i) & PP_DICT_FLAG_SYSTEM, nullptr);
    if (r0 == PP_DICT_OK) sorted++;
  }
  KQPPMgr_Pte_Restart(r, 1);
  while (KQPPMgr_Pte_ReadLine(r)) {
    if (!KQPPMgr_Pte_ParseLine(r, maxPos, &line)) continue;
    PPDict_AddItemWithoutSort(&d, &sorted, line.pKey, line.nKey, line.pValue, line.nValue, line.nPos, maxPos,
                              0, nullptr);
  }
  PPDict_Sort(&d, maxPos);
  *pLines = (u32)lines;
  return KQ_DICTMGR_OK;
}

static KQPPMgr_Reader *KQPPMgr_Pte_NewReader(void) {
  return (KQPPMgr_Reader *)KQDictMgr_Pri_Alloc(sizeof(KQPPMgr_Reader));
}

u32 KQPPMgr_ImportDictByTxtEx(_KQ_PPMGR *pMgr, const char *source, const char *output, u32 keep, u16 maxPos,
                              u32 *pCount, const _KQ_DICTMGR_IMPORT_OPTIONS *pOptions) {
  if (!KQPPMgr_IsValid(pMgr)) return KQ_PPMGR_ERR_DICT;
  u64 size = 0;
  FILE *file = KQDictMgr_Pri_OpenSource(source, &size);
  if (!file) return KQ_PPMGR_ERR_INPUT;
  u32 code = size >= KQ_PPMGR_TXT_MAX_BYTES ? KQ_PPMGR_ERR_TOO_LARGE : KQ_DICTMGR_OK;
  KQPPMgr_Reader *r = code == KQ_DICTMGR_OK ? KQPPMgr_Pte_NewReader() : nullptr;
  if (code == KQ_DICTMGR_OK && !r) code = KQ_PPMGR_ERR_OUTPUT;
  _KQ_BLOCK image = {nullptr, 0};
  u32 lines = 0;
  if (code == KQ_DICTMGR_OK) {
    r->pFile = file;
    r->nFileBytes = size;
    r->pOptions = pOptions;
    code = KQPPMgr_Pte_Import(pMgr, r, keep, maxPos, &image, &lines);
  }
  free(r);
  fclose(file);
  if (code == KQ_DICTMGR_OK && KQDictMgr_Pri_WriteImage(output, image.pAddress, image.nSize) != KQ_DICTMGR_OK)
    code = KQ_PPMGR_ERR_OUTPUT;
  free(image.pAddress);
  if (code != KQ_DICTMGR_OK) return code;
  if (pCount) *pCount = lines;
  KQDictMgr_Pri_Progress(pOptions, 1.0f);
  return KQ_DICTMGR_OK;
}

u32 KQPPMgr_ImportDictByTxt(_KQ_PPMGR *pMgr, const char *source, const char *output, u32 keep, u16 maxPos,
                            u32 *pCount) {
  return KQPPMgr_ImportDictByTxtEx(pMgr, source, output, keep, maxPos, pCount, nullptr);
}

u32 KQPPMgr_ImportDictByArray(_KQ_PPMGR *pMgr, const u16 *const *lines, u32 n, FILE *output, u32 keep,
                              u16 maxPos, u32 *pCount) {
  if (!KQPPMgr_IsValid(pMgr)) return KQ_PPMGR_ERR_DICT;
  if (!output || (n && !lines)) return KQ_PPMGR_ERR_OUTPUT;
  KQPPMgr_Reader *r = KQPPMgr_Pte_NewReader();
  if (!r) return KQ_PPMGR_ERR_OUTPUT;
  r->ppLines = lines;
  r->nLines = n;
  _KQ_BLOCK image = {nullptr, 0};
  u32 accepted = 0;
  u32 code = KQPPMgr_Pte_Import(pMgr, r, keep, maxPos, &image, &accepted);
  free(r);
  if (code == KQ_DICTMGR_OK &&
      (fwrite(image.pAddress, 1, image.nSize, output) != image.nSize || fflush(output) != 0))
    code = KQ_PPMGR_ERR_OUTPUT;
  free(image.pAddress);
  if (code != KQ_DICTMGR_OK) return code;
  if (pCount) *pCount = accepted;
  return KQ_DICTMGR_OK;
}

/* ---- The export ---- */

/* The position's low 8 bits in decimal, no leading zeros, nothing for 0. */
static u32 KQPPMgr_Pte_PutPosition(u16 pos, u16 *out) {
  u32 value = pos & 0xFFu, n = 0;
  u16 digits[3];
  for (; value; value /= 10) digits[n++] = (u16)('0' + value % 10);
  for (u32 i = 0; i < n; i++) out[i] = digits[n - 1 - i];
  return n;
}

static u8 *KQPPMgr_Pte_PutUnit(u8 *at, u16 unit) {
  at[0] = (u8)(unit & 0xFF);
  at[1] = (u8)(unit >> 8);
  return at + 2;
}

u32 KQPPMgr_ExportDictByTxt(const _KQ_PPMGR *pMgr, const char *output, u32 *pCount) {
  if (!KQPPMgr_IsValid(pMgr)) return KQ_PPMGR_ERR_DICT;
  const _PP_DICT *d = &pMgr->stDict;
  const u32 n = PPDict_GetItemTotal(d);
  /* Per entry: key, ',', up to three digits, '=', value, LF. */
  u64 bytes = 2;
  for (u32 i = 0; i < n; i++)
    bytes += 2ull * (PPDict_GetItemKeyLen(d, i) + PPDict_GetItemValueLen(d, i) + 6u);
  u8 *text = (u8 *)KQDictMgr_Pri_Alloc((size_t)bytes);
  if (!text) return KQ_PPMGR_ERR_OUTPUT;
  u8 *at = KQPPMgr_Pte_PutUnit(text, 0xFEFF);
  for (u32 i = 0; i < n; i++) {
    const u16 *key = PPDict_GetItemKeyPtr(d, i), *value = PPDict_GetItemValuePtr(d, i);
    for (u32 k = 0; k < PPDict_GetItemKeyLen(d, i); k++) at = KQPPMgr_Pte_PutUnit(at, key[k]);
    at = KQPPMgr_Pte_PutUnit(at, ',');
    u16 digits[3];
    const u32 nd = KQPPMgr_Pte_PutPosition(PPDict_GetItemValuePos(d, i), digits);
    for (u32 k = 0; k < nd; k++) at = KQPPMgr_Pte_PutUnit(at, digits[k]);
    at = KQPPMgr_Pte_PutUnit(at, '=');
    for (u32 k = 0; k < PPDict_GetItemValueLen(d, i); k++) at = KQPPMgr_Pte_PutUnit(at, value[k]);
    at = KQPPMgr_Pte_PutUnit(at, '\n');
  }
  const bool written =
      output && *output && kq::plat::writeAtomic(output, kq::plat::ByteView(text, (size_t)(at - text)));
  free(text);
  if (!written) return KQ_PPMGR_ERR_OUTPUT;
  if (pCount) *pCount = n;
  return KQ_DICTMGR_OK;
}
