/*
** What the imports share: how they open and read text files, the rule they
** write their output by, the build record's group tables, the phrase
** encoder both passes use, the category header values, and the routing of
** the table's import slots.
*/
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "KQDictMgr.h"
#include "KQDictMgrInt.h"
#include "KQText.h"
#include "common/KQDictLimits.h"
#include "platform/core/Files.h"
#include "platform/core/Settings.h"

/* ---- The output rule ---- */

u32 KQDictMgr_Pri_FileMax(void) { return (u32)KQDictLimits::kFileMax; }

#ifdef KQ_TEST_HOOKS
static u32 g_nFailAllocation; /* tests run one import at a time */
void KQDictMgr_Pri_FailAllocation(u32 nth) { g_nFailAllocation = nth; }
#endif

void *KQDictMgr_Pri_Alloc(size_t bytes) {
#ifdef KQ_TEST_HOOKS
  // With the counter at 2, the first call lowers it to 1 and allocates, the second lowers it to 0
  // and returns null. At 0 the left side stops the test, so later calls allocate again.
  if (g_nFailAllocation && --g_nFailAllocation == 0) return nullptr;
#endif
  // calloc may answer null for zero bytes, which a caller would read as out of memory, so an empty
  // request still gets one byte.
  return calloc(1, bytes ? bytes : 1);
}

u32 KQDictMgr_Pri_WriteImage(const char *path, const u8 *image, u32 size) {
  // The size is tested first, so an oversized image answers KQ_DICTMGR_ERR_BUILD even when the
  // path is missing too.
  if (size > KQDictMgr_Pri_FileMax()) return KQ_DICTMGR_ERR_BUILD;
  if (!path || !*path || !image) return KQ_DICTMGR_ERR_OUTPUT;
  return kq::plat::writeAtomic(path, kq::plat::ByteView(image, size)) ? KQ_DICTMGR_OK : KQ_DICTMGR_ERR_OUTPUT;
}

/* ---- Reading text files ---- */

FILE *KQDictMgr_Pri_OpenSource(const char *source, u64 *pSize) {
  if (!source) return nullptr;
  // Without O_NONBLOCK, opening a FIFO that has no writer would block right here, before fstat can
  // turn it away.
  int fd = open(source, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st;
  // Checking the open descriptor, not the path, ties the answer to the very file that will be
  // read, even if the path is replaced meanwhile.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  FILE *file = fdopen(fd, "rb");
  if (!file) {
    // Until fdopen succeeds the descriptor belongs to this function; afterwards the stream owns it
    // and fclose releases both.
    close(fd);
    return nullptr;
  }
  *pSize = (u64)st.st_size;
  return file;
}

void KQDictMgr_Pri_UnitsBegin(_KQ_DICTMGR_UNITS *u, FILE *file, u32 wide, const _KQ_DICTMGR_IMPORT_OPTIONS *options,
                              u64 fileBytes, u32 pass) {
  // rewind also clears the end-of-file state the previous pass left, so one stream serves both
  // passes.
  rewind(file);
  u->pFile = file;
  u->nUnitBytes = wide ? 2 : 1;
  u->nBufLen = u->nBufPos = 0;
  u->nFileRead = 0;
  u->pOptions = options;
  u->nFileBytes = fileBytes;
  u->nPass = pass;
}

bool KQDictMgr_Pri_NextUnit(_KQ_DICTMGR_UNITS *u, u16 *pUnit) {
  // In wide mode a read may end in the middle of a unit. The one byte left over moves to the front
  // of the buffer, and the next read continues behind it.
  if (u->nBufLen - u->nBufPos < u->nUnitBytes) {
    u32 keep = u->nBufLen - u->nBufPos;
    memmove(u->aBuf, u->aBuf + u->nBufPos, keep);
    size_t got = fread(u->aBuf + keep, 1, sizeof u->aBuf - keep, u->pFile);
    u->nBufLen = keep + (u32)got;
    u->nBufPos = 0;
    u->nFileRead += got;
    if (u->nFileBytes && got) {
      // For a file of 1000 bytes, pass 1 with 500 bytes read gives 1500 / 2000 = 0.75. The end of
      // pass 1 reports 0.999, so this function never reports completion itself.
      u64 total = 2 * u->nFileBytes, done = u->nPass * u->nFileBytes + u->nFileRead;
      KQDictMgr_Pri_Progress(u->pOptions, done >= total ? 0.999f : (float)((double)done / (double)total));
    }
    if (u->nBufLen < u->nUnitBytes) return false;
  }
  const u8 *p = u->aBuf + u->nBufPos;
  *pUnit = u->nUnitBytes == 2 ? (u16)(p[0] | (p[1] << 8)) : p[0];
  u->nBufPos += u->nUnitBytes;
  return true;
}

/* ---- Build records ---- */

bool KQDictMgr_Pri_AllocGroupTables(_PY_DICT_BUILD_INFO *pInfo) {
  u32 *groups = (u32 *)calloc(PY_DICT_PINYIN_GROUPS, 4);
  // One row of PY_DICT_RW_GROUPS counters for each phrase length; KQDictMgr_Pri_CountPhrase
  // indexes it as (length - 1) * PY_DICT_RW_GROUPS + group.
  u32 *rw = (u32 *)calloc((size_t)PY_DICT_CLASS_MAX * PY_DICT_RW_GROUPS, 4);
  if (!groups || !rw) {
    free(groups);
    free(rw);
    return false;
  }
  pInfo->pGroupCounts = groups;
  pInfo->pRWCounts = rw;
  return true;
}

void KQDictMgr_FreeCatBuildInfo(_PY_DICT_BUILD_INFO *pInfo) {
  if (!pInfo) return;
  free(const_cast<u32 *>(pInfo->pGroupCounts));
  free(const_cast<u32 *>(pInfo->pRWCounts));
  // Cleared pointers make a second call harmless. The package import relies on this: it releases
  // the tables after building the image and again on its common exit.
  pInfo->pGroupCounts = nullptr;
  pInfo->pRWCounts = nullptr;
}

void KQDictMgr_Pri_FinishBuildInfo(_PY_DICT_BUILD_INFO *pInfo) {
  u32 longest = 0;
  // The last class with a count wins: phrases of 2 and 5 units only give a class count of 5, the
  // empty classes between included.
  for (u32 c = 0; c < PY_DICT_CLASS_MAX; c++) {
    if (pInfo->anCapacity[c]) longest = c + 1;
  }
  pInfo->nClassCount = longest ? longest : 1;
}

// dst and src may be the same array, as in the package import, because each unit is written onto
// itself before the tail is zeroed. A text of max units or more gets no terminating 0.
void KQDictMgr_Pri_CopyText(u16 *dst, const u16 *src, u32 max) {
  u32 n = 0;
  for (; src && n < max && src[n] != 0; n++) dst[n] = src[n];
  for (; n < max; n++) dst[n] = 0;
}

/* ---- Encoding ---- */

u8 KQDictMgr_Pri_EncodePhrase(const _PY_ENCODE_HANDLE *pEncode, const u16 *text, u32 length, const u16 *pinyin,
                              u32 pinyinLength, u16 *ids) {
  /* The limits PYDict_Append refuses beyond, checked before the lengths
  ** narrow to its u8 and u16. */
  if (!text || !pinyin || length == 0 || length > PY_DICT_CLASS_MAX || pinyinLength > 384) return 0;
  u16 lower[385];
  KQWcstolower(pinyin, lower, pinyinLength);
  static const u16 separators[2] = {'\'', '|'};
  u8 n = 0;
  // The second separator is tried only when the first did not yield exactly one id per text unit;
  // its attempt reuses the ids array.
  for (u16 separator : separators) {
    n = PYEncode_GetEncodeString(pEncode, ids, PY_DICT_CLASS_MAX, text, (u8)length, lower, (u16)pinyinLength,
                                 separator);
    if (n == length) break;
  }
  if (n != length || !PYEncode_IsValidEncodeString(pEncode, ids, n)) return 0;
  // Group index 0 means the phrase has no group, so one missing group of the three rejects it.
  if (PYDict_GetPinyinGroupIndex(pEncode, ids, n) == 0 || PYDict_GetRWPinyinGroupIndex(pEncode, ids, n) == 0 ||
      PYDict_GetRW2PinyinGroupIndex(pEncode, ids, n) == 0)
    return 0;
  return n;
}

// Nothing is checked here: length must be 1 to PY_DICT_CLASS_MAX and the groups must exist, which
// callers establish first through KQDictMgr_Pri_EncodePhrase or an equal test. A phrase of length
// 3 counts in row 2 and in anCapacity[2].
void KQDictMgr_Pri_CountPhrase(const _PY_ENCODE_HANDLE *pEncode, _PY_DICT_BUILD_INFO *pInfo, u32 *groups,
                               u32 *rwCounts, const u16 *ids, u8 length) {
  groups[PYDict_GetPinyinGroupIndex(pEncode, ids, length)]++;
  rwCounts[(u32)(length - 1) * PY_DICT_RW_GROUPS + PYDict_GetRWPinyinGroupIndex(pEncode, ids, length)]++;
  pInfo->anCapacity[length - 1]++;
}

/* ---- Category header values ---- */

u32 KQDictMgr_Pri_SetCategoryValue(_PY_DICT_STATE *s, u32 item, const void *pValue) {
  if (!s || !pValue) return 0;
  switch (item) {
    case KQ_DICTMGR_VALUE_SUBTITLE: {
      u8 *block = s->apBlock[PY_BLOCK_SUBTITLE];
      if (!block) return 0;
      u16 text[KQ_DICTMGR_TEXT_MAX];
      KQDictMgr_Pri_CopyText(text, (const u16 *)pValue, KQ_DICTMGR_TEXT_MAX);
      memcpy(block, text, sizeof text);
      return 1;
    }
    case KQ_DICTMGR_VALUE_STRING_ID: {
      u8 *block = s->apBlock[PY_BLOCK_STRING_ID];
      if (!block) return 0;
      const char *id = (const char *)pValue;
      u32 n = (u32)strnlen(id, KQ_DICTMGR_STRING_ID_MAX);
      // Clearing first keeps the tail of a longer earlier id from showing behind a shorter one. An
      // id that fills the whole field is stored without a terminator.
      memset(block, 0, KQ_DICTMGR_STRING_ID_MAX);
      memcpy(block, id, n);
      return 1;
    }
    case KQ_DICTMGR_VALUE_DESCRIPTION: {
      u8 *block = s->apBlock[PY_BLOCK_DESCRIPTION];
      if (!block) return 0;
      // Unlike the subtitle, this copies the full field without stopping at a 0 unit, so pValue
      // must point to KQ_DICTMGR_DESCRIPTION_MAX readable units.
      memcpy(block, pValue, KQ_DICTMGR_DESCRIPTION_MAX * 2);
      return 1;
    }
    case KQ_DICTMGR_VALUE_BUILDER: {
      u8 *block = s->apBlock[PY_BLOCK_BUILDER_VALUE];
      if (!block) return 0;
      memcpy(block, pValue, 4);
      return 1;
    }
    case KQ_DICTMGR_VALUE_QUANTILE: {
      u8 *block = s->apBlock[PY_BLOCK_CURVE];
      if (!block) return 0;
      // Each call fills the first slot still holding 0, so the table keeps the order of the calls
      // and the caller passes no index.
      for (u32 i = 0; i < KQ_DICTMGR_QUANTILES; i++) {
        u32 slot;
        memcpy(&slot, block + 4 * i, 4);
        if (slot == 0) {
          memcpy(block + 4 * i, pValue, 4);
          return 1;
        }
      }
      return 0;
    }
    default: return 0;
  }
}

/* ---- The table's import slots ---- */

void KQDictMgr_DefaultImportOptions(_KQ_DICTMGR_IMPORT_OPTIONS *pOptions) {
  if (!pOptions) return;
  const kq::plat::Settings defaults;
  pOptions->nMaxDownloadBytes = (u64)defaults.maxDownloadBytes;
  pOptions->nMaxInflateBytes = (u64)defaults.maxInflateBytes;
  pOptions->pfnProgress = nullptr;
  pOptions->pContext = nullptr;
}

u32 KQDictMgr_ImportDictByTxt(const char *source, const char *output, u32 dictId, u32 *pCount) {
  if (dictId == KQ_DICT_ID_SP_ASSIST) return KQDictMgr_ImportSADictByTxt(source, output, pCount);
  if (dictId == KQ_DICT_ID_CATE_RESERVED || dictId == KQ_DICT_ID_CATE_IMPORT)
    return KQDictMgr_ImportPyDictByTxt(source, output, dictId, pCount);
  return KQ_DICTMGR_ERR_TYPE;
}

// Answers a record count instead of a code: a package or output that cannot be opened gives
// KQ_DICTMGR_DIZ_UNOPENED, and other failures give 0, the same as a package without records.
u32 KQDictMgr_ImportDictByDiz(const char *package, const char *output) {
  _KQ_DICTMGR_IMPORT_OPTIONS options;
  KQDictMgr_DefaultImportOptions(&options);
  u32 records = 0;
  switch (KQDictMgr_ImportDictByDizEx(package, output, &options, &records)) {
    case KQ_DICTMGR_OK: return records;
    case KQ_DICTMGR_ERR_INPUT:
    case KQ_DICTMGR_ERR_OUTPUT: return KQ_DICTMGR_DIZ_UNOPENED;
    default: return 0;
  }
}

u32 KQDictMgr_ImportDictByArray(const _KQ_CONTACT_ITEM *pItems, u32 n, const char *output, u32 dictId,
                                u32 *pCount) {
  // Stricter than the function it calls, which accepts a range of dictionary ids; through this
  // slot only contacts pass.
  if (dictId == KQ_DICT_ID_CONTACTS) return KQDictMgr_ImportPyDictByArray(pItems, n, output, dictId, pCount);
  return KQ_DICTMGR_ERR_TYPE;
}
