/*
** The category text import: a UTF-16 little-endian file the user picked,
** one phrase a line ("text pinyin frequency", or pinyin first), becomes a
** category image written to the output path.
**
** The file is read twice and never held whole: the first pass counts the
** phrases per length and per group, so that the image is laid out once at
** its final size with every group's range reserved; the second appends.
** Both passes go through one line reader and one encoder call, so a line
** counted is exactly a line appended, and a group never receives more
** phrases than were reserved for it.
**
** The file is the user's and may be anything: it must be a regular file
** below the size cap, lines are cut at KQ_DICTMGR_TXT_LINE_MAX units (a
** longer line is a bad line), and every length is checked before it
** narrows to the image's u8 and u16 fields.
*/
#include <stdlib.h>
#include <string.h>

#include "KQDictMgr.h"
#include "KQDictMgrInt.h"
#include "KQPlatform.h"

#define KQ_DICTMGR_UTF8_PROBE 2048u
#define KQ_DICTMGR_PLAUSIBLE_PROBE 4096u

namespace {

/* Reads lines of units from a file; a line ends at LF. */
struct KQDictMgr_TxtReader {
  _KQ_DICTMGR_UNITS stUnits;
  bool bStart;           /* nothing read yet */
  u16 aLine[KQ_DICTMGR_TXT_LINE_MAX];
  u32 nLine;             /* units kept, at most the line maximum */
  bool bOverlong;
};

enum KQDictMgr_LineKind { kLineSkip, kLineComment, kLineBad, kLineData };

struct KQDictMgr_Line {
  KQDictMgr_LineKind eKind;
  const u16 *apField[3];
  u32 anField[3];
};

/* What the passes carry from line to line. */
struct KQDictMgr_TxtState {
  int nOrientation;  /* -1 undecided, 0 text first, 1 pinyin first */
  u32 nFrequency;    /* the last frequency given */
};

}  // namespace

/* ---- Lines ---- */

static void KQDictMgr_Pte_ReaderBegin(KQDictMgr_TxtReader *r, FILE *file, u32 wide,
                                      const _KQ_DICTMGR_IMPORT_OPTIONS *options, u64 size, u32 pass) {
  KQDictMgr_Pri_UnitsBegin(&r->stUnits, file, wide, options, size, pass);
  r->bStart = true;
}

/* The next line into aLine; false when the file has ended. A byte-order
** mark opening the file is not part of the first line. */
static bool KQDictMgr_Pte_ReadLine(KQDictMgr_TxtReader *r) {
  r->nLine = 0;
  r->bOverlong = false;
  u16 unit;
  bool any = false;
  while (KQDictMgr_Pri_NextUnit(&r->stUnits, &unit)) {
    any = true;
    if (r->bStart) {
      r->bStart = false;
      if (unit == 0xFEFF) continue;
    }
    if (unit == '\n') return true;
    if (r->nLine < KQ_DICTMGR_TXT_LINE_MAX)
      r->aLine[r->nLine++] = unit;
    else
      r->bOverlong = true;
  }
  return any;
}

/* Sorts a line. It ends at its first 0 unit; the field walk also stops at
** CR. Every space or tab starts a field, so two in a row leave one empty. */
static void KQDictMgr_Pte_SplitLine(const KQDictMgr_TxtReader *r, KQDictMgr_Line *line) {
  memset(line, 0, sizeof *line);
  const u16 *u = r->aLine;
  u32 n = 0;
  while (n < r->nLine && u[n] != 0) n++;
  if (n == 0) {
    line->eKind = kLineSkip;
    return;
  }
  if (u[0] == ';' || (n > 1 && u[1] == ';')) {
    line->eKind = kLineComment;
    return;
  }
  if (r->bOverlong) {
    line->eKind = kLineBad;
    return;
  }
  u32 separators = 0, start = 0;
  for (u32 i = 0;; i++) {
    bool end = i == n || u[i] == '\r';
    if (end || u[i] == ' ' || u[i] == '\t') {
      if (separators < 3) {
        line->apField[separators] = u + start;
        line->anField[separators] = i - start;
      }
      if (end) break;
      separators++;
      start = i + 1;
    }
  }
  line->eKind = separators >= 2 && separators <= 4 ? kLineData : kLineBad;
}

/* "%d" over the low bytes of the field's units: the value, or false when
** it has no digits. A negative frequency means nothing and is taken as 0;
** one too large for an int stops at its maximum. */
static bool KQDictMgr_Pte_ReadFrequency(const u16 *field, u32 n, u32 *pValue) {
  u32 i = 0;
  while (i < n && ((u8)field[i] == '\v' || (u8)field[i] == '\f' || (u8)field[i] == '\r' || (u8)field[i] == '\n'))
    i++;
  bool negative = false;
  if (i < n && ((u8)field[i] == '+' || (u8)field[i] == '-')) negative = (u8)field[i++] == '-';
  u64 v = 0;
  u32 digits = 0;
  for (; i < n && (u8)field[i] >= '0' && (u8)field[i] <= '9'; i++, digits++) {
    v = v * 10 + ((u8)field[i] - '0');
    if (v > 0x7FFFFFFFu) v = 0x7FFFFFFFu + 1ull; /* held above the maximum */
  }
  if (digits == 0) return false;
  *pValue = negative ? 0u : (v > 0x7FFFFFFFu ? 0x7FFFFFFFu : (u32)v);
  return true;
}

/* The encoder call both passes make for a data line: the orientation (set
** by the first data line), the frequency and the encode ids. The phrase's
** length, or 0 for a bad line. */
static u8 KQDictMgr_Pte_EncodeLine(const _PY_ENCODE_HANDLE *enc, KQDictMgr_TxtState *st, KQDictMgr_Line *line,
                                   u16 *ids, u32 *pFrequency) {
  if (st->nOrientation < 0) {
    if (line->anField[0] > 0 && line->apField[0][0] == 0xFEFF) {
      line->apField[0]++;
      line->anField[0]--;
    }
    st->nOrientation = 0;
    for (u32 i = 0; i < line->anField[0]; i++) {
      if (line->apField[0][i] == '\'' || line->apField[0][i] == '|') st->nOrientation = 1;
    }
  }
  u32 frequency;
  if (KQDictMgr_Pte_ReadFrequency(line->apField[2], line->anField[2], &frequency)) st->nFrequency = frequency;
  *pFrequency = st->nFrequency;
  u32 t = st->nOrientation == 1 ? 1 : 0;
  return KQDictMgr_Pri_EncodePhrase(enc, line->apField[t], line->anField[t], line->apField[1 - t],
                                    line->anField[1 - t], ids);
}

/* ---- Checks before the passes ---- */

u32 KQDictMgr_Pri_IsValidTextBlock(FILE *file, u32 wide) {
  if (!file) return 0;
  u8 bytes[KQ_DICTMGR_PLAUSIBLE_PROBE];
  size_t n = 0;
  if (fseek(file, 2, SEEK_SET) == 0) n = fread(bytes, 1, sizeof bytes, file);
  rewind(file);
  u32 unitBytes = wide ? 2 : 1, units = (u32)n / unitBytes, unusual = 0;
  for (u32 i = 0; i < units; i++) {
    u16 u = wide ? (u16)(bytes[2 * i] | (bytes[2 * i + 1] << 8)) : bytes[i];
    if ((u > 0x9FFF || (u >= 129 && u <= 0x2FFF)) && u != 0xFF0C && u != 0xFF1A) unusual++;
  }
  /* A file without units has nothing unusual in it. */
  return (u64)unusual * 100u <= (u64)units * 3u ? 1 : 0;
}

/* ---- The first pass ---- */

static u32 KQDictMgr_Pte_FirstPass(KQDictMgr_TxtReader *r, const char *source, _PY_DICT_BUILD_INFO *info) {
  memset(info, 0, sizeof *info);
  if (!KQDictMgr_Pri_AllocGroupTables(info)) return KQ_DICTMGR_ERR_MEMORY;
  info->nDate = KQPlatform_GetLocalDate();
  KQDictMgr_GetFileName(source, info->szName, PY_DICT_NAME_MAX, 1);

  _PY_ENCODE_HANDLE enc;
  if (!PYEncode_Initialize(&enc, PYEncode_GetEncodeData())) return KQ_DICTMGR_ERR_ENCODE;
  u32 *groups = const_cast<u32 *>(info->pGroupCounts), *rw = const_cast<u32 *>(info->pRWCounts);
  KQDictMgr_TxtState st = {-1, 0};
  u64 lines = 0, bad = 0;
  while (KQDictMgr_Pte_ReadLine(r)) {
    KQDictMgr_Line line;
    KQDictMgr_Pte_SplitLine(r, &line);
    if (line.eKind == kLineSkip || line.eKind == kLineComment) continue;
    lines++;
    u16 ids[PY_DICT_CLASS_MAX];
    u32 frequency;
    u8 n = line.eKind == kLineData ? KQDictMgr_Pte_EncodeLine(&enc, &st, &line, ids, &frequency) : 0;
    if (n == 0) {
      bad++;
      continue;
    }
    KQDictMgr_Pri_CountPhrase(&enc, info, groups, rw, ids, n);
  }
  KQDictMgr_Pri_FinishBuildInfo(info);
  /* Usable while no more than 60 % of its lines are bad. */
  return bad * 10 <= lines * 6 ? KQ_DICTMGR_OK : KQ_DICTMGR_ERR_UNUSABLE;
}

u32 KQDictMgr_GetCatBuildInfoByTxt(FILE *file, const char *source, _PY_DICT_BUILD_INFO *pInfo, u32 wide) {
  if (!file || !pInfo) return 0;
  KQDictMgr_TxtReader *r = (KQDictMgr_TxtReader *)malloc(sizeof *r);
  if (!r) return 0;
  KQDictMgr_Pte_ReaderBegin(r, file, wide, nullptr, 0, 0);
  pInfo->pGroupCounts = pInfo->pRWCounts = nullptr;
  u32 code = KQDictMgr_Pte_FirstPass(r, source, pInfo);
  free(r);
  if (code != KQ_DICTMGR_OK) KQDictMgr_FreeCatBuildInfo(pInfo);
  return code == KQ_DICTMGR_OK ? 1 : 0;
}

/* ---- The import ---- */

/* The second pass: appends every line the first pass counted. */
static u32 KQDictMgr_Pte_SecondPass(KQDictMgr_TxtReader *r, _PY_DICT_STATE *s) {
  KQDictMgr_TxtState st = {-1, 0};
  u32 appended = 0;
  while (KQDictMgr_Pte_ReadLine(r)) {
    KQDictMgr_Line line;
    KQDictMgr_Pte_SplitLine(r, &line);
    if (line.eKind != kLineData) continue;
    u16 ids[PY_DICT_CLASS_MAX];
    u32 frequency;
    u8 n = KQDictMgr_Pte_EncodeLine(&s->stEncode, &st, &line, ids, &frequency);
    if (n && PYDict_AppendByEncodeString(s, ids, n, frequency, 0, 0) == PY_DICT_OK) appended++;
  }
  return appended;
}

/* Builds the image from a usable file; the code, the block in *pImage. */
static u32 KQDictMgr_Pte_BuildFromText(FILE *file, u64 size, const char *source, const char *output, u32 dictId,
                                       const _KQ_DICTMGR_IMPORT_OPTIONS *options, _KQ_BLOCK *pImage,
                                       u32 *pAppended) {
  KQDictMgr_TxtReader *r = (KQDictMgr_TxtReader *)malloc(sizeof *r);
  if (!r) return KQ_DICTMGR_ERR_MEMORY;
  _PY_DICT_BUILD_INFO info;
  memset(&info, 0, sizeof info);
  KQDictMgr_Pte_ReaderBegin(r, file, 1, options, size, 0);
  u32 code = KQDictMgr_Pte_FirstPass(r, source, &info);

  u32 bytes = code == KQ_DICTMGR_OK ? PYDict_GetSize(dictId, &info) : 0;
  if (code == KQ_DICTMGR_OK && !(pImage->pAddress = (u8 *)malloc(bytes ? bytes : 1))) code = KQ_DICTMGR_ERR_MEMORY;
  _PY_DICT_STATE s;
  memset(&s, 0, sizeof s);
  if (code == KQ_DICTMGR_OK) {
    pImage->nSize = bytes;
    if (!PYDict_Build(dictId, &info, pImage) || !PYDict_Initialize(&s, pImage)) code = KQ_DICTMGR_ERR_BUILD;
  }
  /* The group ranges are in the image now. */
  KQDictMgr_FreeCatBuildInfo(&info);

  if (code == KQ_DICTMGR_OK) {
    KQDictMgr_Pte_ReaderBegin(r, file, 1, options, size, 1);
    *pAppended = KQDictMgr_Pte_SecondPass(r, &s);
    char stem[KQ_DICTMGR_STRING_ID_MAX];
    KQDictMgr_GetFileName(output, stem, sizeof stem, 0);
    const u32 builder = 1;
    KQDictMgr_Pri_SetCategoryValue(&s, KQ_DICTMGR_VALUE_SUBTITLE, KQ_DICT_LOCAL_DICT_NAME);
    KQDictMgr_Pri_SetCategoryValue(&s, KQ_DICTMGR_VALUE_STRING_ID, stem);
    KQDictMgr_Pri_SetCategoryValue(&s, KQ_DICTMGR_VALUE_BUILDER, &builder);
    if (!PYDict_TrimData(pImage)) code = KQ_DICTMGR_ERR_BUILD;
  }
  free(r);
  return code;
}

u32 KQDictMgr_ImportDictByTxtEx(const char *source, const char *output, u32 dictId, u32 *pCount,
                                const _KQ_DICTMGR_IMPORT_OPTIONS *pOptions) {
  if (pCount) *pCount = 0;
  if (dictId < KQ_DICT_ID_CATEGORY || dictId > KQ_DICT_ID_CATE_IMPORT) return KQ_DICTMGR_ERR_TYPE;
  u64 size = 0;
  FILE *file = KQDictMgr_Pri_OpenSource(source, &size);
  if (!file) return KQ_DICTMGR_ERR_INPUT;
  u32 code = KQ_DICTMGR_OK;
  if (size >= KQ_DICTMGR_TXT_MAX_BYTES) code = KQ_DICTMGR_ERR_TOO_LARGE;
  if (code == KQ_DICTMGR_OK) {
    u8 head[KQ_DICTMGR_UTF8_PROBE];
    size_t n = fread(head, 1, sizeof head, file);
    rewind(file);
    if (KQIsTextUTF8(head, (u32)n)) code = KQ_DICTMGR_ERR_UTF8;
  }
  if (code == KQ_DICTMGR_OK && !KQDictMgr_Pri_IsValidTextBlock(file, 1)) code = KQ_DICTMGR_ERR_UNUSABLE;

  _KQ_BLOCK image = {nullptr, 0};
  u32 appended = 0;
  if (code == KQ_DICTMGR_OK) code = KQDictMgr_Pte_BuildFromText(file, size, source, output, dictId, pOptions, &image, &appended);
  fclose(file);
  if (code == KQ_DICTMGR_OK) code = KQDictMgr_Pri_WriteImage(output, image.pAddress, image.nSize);
  free(image.pAddress);
  if (code != KQ_DICTMGR_OK) return code;
  if (pCount) *pCount = appended;
  KQDictMgr_Pri_Progress(pOptions, 1.0f);
  return KQ_DICTMGR_OK;
}

u32 KQDictMgr_ImportPyDictByTxt(const char *source, const char *output, u32 dictId, u32 *pCount) {
  return KQDictMgr_ImportDictByTxtEx(source, output, dictId, pCount, nullptr);
}
