/*
** The category package install: a downloaded package becomes a category
** image (0x3000001) written to the output path. One routine serves the
** online installation and the table's ImportDictByDiz.
**
** Package layout (little endian):
**
**   offset  width        field
**        0  4 bytes      not read
**        4  u32          record count: the quantile sampling step is count / 1000
**        8  i32          builder value
**       12  u32          build date yyyymmdd
**       16  char[36]     string id (ASCII)
**       52  u16[32]      name          116  u16[32]  subtitle
**      180  u16[32]      author        244  u16[640] description
**     1524               body: one zlib stream to the end of the file
**
** Body records, back to back: u32 frequency, u16 n (text units), u16 m
** (pinyin bytes), n UTF-16 units of text, m ASCII bytes of pinyin with "'"
** between syllables.
**
** The package comes from the network: it is read under the download cap,
** the body is inflated as a stream into a buffer growing in 4 MiB steps up
** to the inflate cap (a bomb stops there, and growing never starts the
** inflation over), and every record is checked against what remains of
** the body before a field of it is read. Records the image cannot hold (no
** text, more than 64 units, no pinyin, more than 384 letters) are passed
** over; a record running past the body fails the package.
*/
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <zlib.h>

#include <optional>

#include "KQDictMgr.h"
#include "KQDictMgrInt.h"
#include "platform/core/Files.h"

#define KQ_DICTMGR_INFLATE_STEP (4u << 20)
#define KQ_DICTMGR_PINYIN_MAX 384u

namespace {

struct KQDictMgr_Record {
  u32 nFrequency;
  u16 nText;              /* units */
  u16 nPinyin;            /* bytes */
  const u8 *pText;        /* inside the body */
  const u8 *pPinyin;
};

/* A walk over the body's records. */
struct KQDictMgr_RecordWalk {
  const u8 *pBody;
  u64 nLength;
  u64 nAt;
};

}  // namespace

static u32 KQDictMgr_Pte_LE32(const u8 *p) { return (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24); }
static u16 KQDictMgr_Pte_LE16(const u8 *p) { return (u16)(p[0] | (p[1] << 8)); }

/* ---- The body ---- */

/* Hands zlib the next piece of input once it has used the last (zlib
** counts in 32 bits). */
static void KQDictMgr_Pte_Feed(z_stream *z, const u8 *in, u64 inLength, u64 *pFed) {
  if (z->avail_in != 0 || *pFed >= inLength) return;
  u64 piece = inLength - *pFed > 0x40000000u ? 0x40000000u : inLength - *pFed;
  z->next_in = const_cast<u8 *>(in + *pFed);
  z->avail_in = (uInt)piece;
  *pFed += piece;
}

/* Inflates the body into *pOut (malloc'd), growing it in 4 MiB steps up to
** the cap; the code. */
static u32 KQDictMgr_Pte_Inflate(const u8 *in, u64 inLength, u64 cap, u8 **pOut, u64 *pLength) {
  *pOut = nullptr;
  *pLength = 0;
  z_stream z;
  memset(&z, 0, sizeof z);
  if (inflateInit(&z) != Z_OK) return KQ_DICTMGR_ERR_MEMORY;
  u64 room = cap < KQ_DICTMGR_INFLATE_STEP ? cap : KQ_DICTMGR_INFLATE_STEP;
  u8 *out = (u8 *)malloc(room ? room : 1);
  u32 code = out ? KQ_DICTMGR_OK : KQ_DICTMGR_ERR_MEMORY;
  u64 used = 0, fed = 0;
  while (code == KQ_DICTMGR_OK) {
    if (used == room) {
      if (room >= cap) {
        /* At the cap: anything more the stream holds makes it too large. */
        u8 probe;
        z.next_out = &probe;
        z.avail_out = 1;
        KQDictMgr_Pte_Feed(&z, in, inLength, &fed);
        int r = inflate(&z, Z_NO_FLUSH);
        if (z.avail_out == 0)
          code = KQ_DICTMGR_ERR_TOO_LARGE;
        else if (r != Z_STREAM_END)
          code = KQ_DICTMGR_ERR_UNUSABLE; /* damaged or cut short */
        break;
      }
      u64 grown = room + KQ_DICTMGR_INFLATE_STEP > cap ? cap : room + KQ_DICTMGR_INFLATE_STEP;
      u8 *bigger = (u8 *)realloc(out, grown);
      if (!bigger) {
        code = KQ_DICTMGR_ERR_MEMORY;
        break;
      }
      out = bigger;
      room = grown;
    }
    KQDictMgr_Pte_Feed(&z, in, inLength, &fed);
    u64 space = room - used;
    z.next_out = out + used;
    z.avail_out = (uInt)(space > 0x40000000u ? 0x40000000u : space);
    uInt before = z.avail_out;
    int r = inflate(&z, Z_NO_FLUSH);
    used += before - z.avail_out;
    if (r == Z_STREAM_END) break;
    if (r == Z_BUF_ERROR && z.avail_in == 0 && fed >= inLength) code = KQ_DICTMGR_ERR_UNUSABLE; /* truncated */
    else if (r != Z_OK && r != Z_BUF_ERROR) code = r == Z_MEM_ERROR ? KQ_DICTMGR_ERR_MEMORY : KQ_DICTMGR_ERR_UNUSABLE;
  }
  inflateEnd(&z);
  if (code != KQ_DICTMGR_OK) {
    free(out);
    return code;
  }
  *pOut = out;
  *pLength = used;
  return KQ_DICTMGR_OK;
}

/* The next record; 1, 0 at the end of the body, -1 for a record that runs
** past it. */
static int KQDictMgr_Pte_NextRecord(KQDictMgr_RecordWalk *w, KQDictMgr_Record *rec) {
  if (w->nAt >= w->nLength) return 0;
  u64 left = w->nLength - w->nAt;
  if (left < 8) return -1;
  const u8 *p = w->pBody + w->nAt;
  rec->nFrequency = KQDictMgr_Pte_LE32(p);
  rec->nText = KQDictMgr_Pte_LE16(p + 4);
  rec->nPinyin = KQDictMgr_Pte_LE16(p + 6);
  u64 size = 8u + 2u * (u64)rec->nText + rec->nPinyin;
  if (size > left) return -1;
  rec->pText = p + 8;
  rec->pPinyin = p + 8 + 2u * (u64)rec->nText;
  w->nAt += size;
  return 1;
}

/* Whether the image can hold the record at all. */
static bool KQDictMgr_Pte_Takes(const KQDictMgr_Record *rec) {
  return rec->nText >= 1 && rec->nText <= PY_DICT_CLASS_MAX && rec->nPinyin >= 1 &&
         rec->nPinyin <= KQ_DICTMGR_PINYIN_MAX;
}

/* The record's text and pinyin as UTF-16 units. */
static void KQDictMgr_Pte_Widen(const KQDictMgr_Record *rec, u16 *text, u16 *pinyin) {
  for (u32 i = 0; i < rec->nText; i++) text[i] = KQDictMgr_Pte_LE16(rec->pText + 2 * i);
  for (u32 i = 0; i < rec->nPinyin; i++) pinyin[i] = rec->pPinyin[i];
}

/* The first pass: the build record and its group tables, counting the
** records an append will take; -1 for a record running past the body. */
static u32 KQDictMgr_Pte_CountRecords(const u8 *body, u64 length, _PY_DICT_BUILD_INFO *info, u32 *pRecords) {
  _PY_ENCODE_HANDLE enc;
  if (!PYEncode_Initialize(&enc, PYEncode_GetEncodeData())) return KQ_DICTMGR_ERR_ENCODE;
  u32 *groups = const_cast<u32 *>(info->pGroupCounts), *rw = const_cast<u32 *>(info->pRWCounts);
  KQDictMgr_RecordWalk w = {body, length, 0};
  KQDictMgr_Record rec;
  u32 records = 0;
  int more;
  while ((more = KQDictMgr_Pte_NextRecord(&w, &rec)) > 0) {
    records++;
    if (!KQDictMgr_Pte_Takes(&rec)) continue;
    u16 text[PY_DICT_CLASS_MAX], pinyin[KQ_DICTMGR_PINYIN_MAX], ids[PY_DICT_CLASS_MAX];
    KQDictMgr_Pte_Widen(&rec, text, pinyin);
    u8 n = KQDictMgr_Pri_EncodePhrase(&enc, text, rec.nText, pinyin, rec.nPinyin, ids);
    if (n) KQDictMgr_Pri_CountPhrase(&enc, info, groups, rw, ids, n);
  }
  if (more < 0) return KQ_DICTMGR_ERR_UNUSABLE;
  KQDictMgr_Pri_FinishBuildInfo(info);
  *pRecords = records;
  return KQ_DICTMGR_OK;
}

/* ---- Building ---- */

namespace {

struct KQDictMgr_Install {
  const u8 *pHead;      /* the package's first 1524 bytes */
  const u8 *pBody;
  u64 nBody;
  u32 nRecords;
  const _KQ_DICTMGR_IMPORT_OPTIONS *pOptions;
  _KQ_DICTMGR_INTERFACE stTable;
  _KQ_DICTMGR *pMgr;
  _KQ_BLOCK stImage;
};

}  // namespace

static void KQDictMgr_Pte_HeaderText(const u8 *at, u16 *out, u32 units) {
  for (u32 i = 0; i < units; i++) out[i] = KQDictMgr_Pte_LE16(at + 2 * i);
}

static void KQDictMgr_Pte_SetHeaderValues(KQDictMgr_Install *in) {
  const _KQ_DICTMGR_INTERFACE *t = &in->stTable;
  u16 subtitle[KQ_DICTMGR_TEXT_MAX + 1] = {};
  KQDictMgr_Pte_HeaderText(in->pHead + 116, subtitle, KQ_DICTMGR_TEXT_MAX);
  char id[KQ_DICTMGR_STRING_ID_MAX + 1] = {};
  memcpy(id, in->pHead + 16, KQ_DICTMGR_STRING_ID_MAX);
  u16 description[KQ_DICTMGR_DESCRIPTION_MAX];
  KQDictMgr_Pte_HeaderText(in->pHead + 244, description, KQ_DICTMGR_DESCRIPTION_MAX);
  u32 builder = KQDictMgr_Pte_LE32(in->pHead + 8);
  t->pfnSetValue(in->pMgr, KQ_DICTMGR_VALUE_SUBTITLE, subtitle);
  t->pfnSetValue(in->pMgr, KQ_DICTMGR_VALUE_STRING_ID, id);
  t->pfnSetValue(in->pMgr, KQ_DICTMGR_VALUE_DESCRIPTION, description);
  t->pfnSetValue(in->pMgr, KQ_DICTMGR_VALUE_BUILDER, &builder);
}

/* The second pass: every record the image takes is appended, and every
** record is a candidate for the quantile table, sampled at the integer
** parts of k x (record count / 1000) in single precision. */
static void KQDictMgr_Pte_AppendRecords(KQDictMgr_Install *in) {
  const _KQ_DICTMGR_INTERFACE *t = &in->stTable;
  float step = (float)KQDictMgr_Pte_LE32(in->pHead + 4) / 1000.0f;
  u32 k = 0;
  KQDictMgr_RecordWalk w = {in->pBody, in->nBody, 0};
  KQDictMgr_Record rec;
  for (u32 i = 0; KQDictMgr_Pte_NextRecord(&w, &rec) > 0; i++) {
    if (KQDictMgr_Pte_Takes(&rec)) {
      u16 text[PY_DICT_CLASS_MAX], pinyin[KQ_DICTMGR_PINYIN_MAX];
      KQDictMgr_Pte_Widen(&rec, text, pinyin);
      _KQ_DICTMGR_PHRASE phrase = {rec.nFrequency, text, pinyin, (u8)rec.nText, rec.nPinyin};
      t->pfnAppendPhrase(in->pMgr, &phrase);
    }
    float at = (float)k * step;
    if (at < 4294967296.0f && i == (u32)at) {
      t->pfnSetValue(in->pMgr, KQ_DICTMGR_VALUE_QUANTILE, &rec.nFrequency);
      k++;
    }
    if ((i & 4095u) == 4095u && in->nRecords)
      KQDictMgr_Pri_Progress(in->pOptions, (float)((double)i / (double)in->nRecords) * 0.999f);
  }
}

/* Lays out, fills and trims the image through the manager's table; the
** build record's group tables are released once the image holds them. */
static u32 KQDictMgr_Pte_BuildImage(KQDictMgr_Install *in, _PY_DICT_BUILD_INFO *info) {
  KQDictMgr_GetInterface(&in->stTable);
  const _KQ_DICTMGR_INTERFACE *t = &in->stTable;
  u32 instance = t->pfnGetInstanceSize();
  void *memory = aligned_alloc(8, (instance + 7u) & ~7u);
  in->pMgr = memory ? t->pfnInitialize(memory, instance) : nullptr;

  info->nDate = KQDictMgr_Pte_LE32(in->pHead + 12);
  KQDictMgr_Pte_HeaderText(in->pHead + 52, info->szName, PY_DICT_NAME_MAX);
  KQDictMgr_Pte_HeaderText(in->pHead + 180, info->szAuthor, PY_DICT_NAME_MAX);
  /* Up to the first 0 unit: what follows it is not the name. */
  KQDictMgr_Pri_CopyText(info->szName, info->szName, PY_DICT_NAME_MAX);
  KQDictMgr_Pri_CopyText(info->szAuthor, info->szAuthor, PY_DICT_NAME_MAX);

  u32 code = in->pMgr ? KQ_DICTMGR_OK : KQ_DICTMGR_ERR_MEMORY;
  u32 size = code == KQ_DICTMGR_OK ? t->pfnGetDictSize(KQ_DICT_ID_CATEGORY, info) : 0;
  if (code == KQ_DICTMGR_OK && size <= PY_DICT_HEAD_SIZE) code = KQ_DICTMGR_ERR_BUILD;
  if (code == KQ_DICTMGR_OK && !(in->stImage.pAddress = (u8 *)malloc(size))) code = KQ_DICTMGR_ERR_MEMORY;
  if (code == KQ_DICTMGR_OK) {
    in->stImage.nSize = size;
    t->pfnDictOpen(in->pMgr, KQ_DICT_ID_CATEGORY,
                   t->pfnBuild(&in->stImage, KQ_DICT_ID_CATEGORY, info) ? &in->stImage : nullptr);
    if (!in->pMgr->nOpened) code = KQ_DICTMGR_ERR_BUILD;
  }
  KQDictMgr_FreeCatBuildInfo(info);
  if (code == KQ_DICTMGR_OK) {
    KQDictMgr_Pte_SetHeaderValues(in);
    KQDictMgr_Pte_AppendRecords(in);
    if (!t->pfnDictTrim(in->pMgr, &in->stImage)) code = KQ_DICTMGR_ERR_BUILD;
  }
  if (in->pMgr) t->pfnTerminate(in->pMgr);
  free(memory);
  return code;
}

/* ---- The install ---- */

/* The package file under the download cap: the code and its bytes. */
static u32 KQDictMgr_Pte_ReadPackage(const char *package, u64 cap, std::optional<kq::plat::Bytes> *pBytes) {
  if (!package || !*package) return KQ_DICTMGR_ERR_INPUT;
  struct stat st;
  if (stat(package, &st) == 0 && S_ISREG(st.st_mode) && (u64)st.st_size > cap) return KQ_DICTMGR_ERR_TOO_LARGE;
  *pBytes = kq::plat::readFile(package, cap > SIZE_MAX ? SIZE_MAX : (size_t)cap);
  return *pBytes ? KQ_DICTMGR_OK : KQ_DICTMGR_ERR_INPUT;
}

u32 KQDictMgr_ImportDictByDizEx(const char *package, const char *output, const _KQ_DICTMGR_IMPORT_OPTIONS *pOptions,
                                u32 *pRecords) {
  if (pRecords) *pRecords = 0;
  _KQ_DICTMGR_IMPORT_OPTIONS defaults;
  KQDictMgr_DefaultImportOptions(&defaults);
  const _KQ_DICTMGR_IMPORT_OPTIONS *o = pOptions ? pOptions : &defaults;

  std::optional<kq::plat::Bytes> bytes;
  u32 code = KQDictMgr_Pte_ReadPackage(package, o->nMaxDownloadBytes, &bytes);
  if (code != KQ_DICTMGR_OK) return code;
  if (bytes->size() < KQ_DICTMGR_PACKAGE_HEAD) return KQ_DICTMGR_ERR_UNUSABLE;

  KQDictMgr_Install in;
  memset(&in, 0, sizeof in);
  in.pHead = bytes->data();
  in.pOptions = o;
  u8 *body = nullptr;
  code = KQDictMgr_Pte_Inflate(bytes->data() + KQ_DICTMGR_PACKAGE_HEAD, bytes->size() - KQ_DICTMGR_PACKAGE_HEAD,
                               o->nMaxInflateBytes, &body, &in.nBody);
  in.pBody = body;
  _PY_DICT_BUILD_INFO info;
  memset(&info, 0, sizeof info);
  if (code == KQ_DICTMGR_OK && !KQDictMgr_Pri_AllocGroupTables(&info)) code = KQ_DICTMGR_ERR_MEMORY;
  if (code == KQ_DICTMGR_OK) code = KQDictMgr_Pte_CountRecords(in.pBody, in.nBody, &info, &in.nRecords);
  if (code == KQ_DICTMGR_OK) code = KQDictMgr_Pte_BuildImage(&in, &info);
  KQDictMgr_FreeCatBuildInfo(&info);
  free(body);
  bytes.reset();
  if (code == KQ_DICTMGR_OK) code = KQDictMgr_Pri_WriteImage(output, in.stImage.pAddress, in.stImage.nSize);
  free(in.stImage.pAddress);
  if (code != KQ_DICTMGR_OK) return code;
  if (pRecords) *pRecords = in.nRecords;
  KQDictMgr_Pri_Progress(o, 1.0f);
  return KQ_DICTMGR_OK;
}
