/*
** Pinyin dictionary internals shared by the reading, building and editing
** files of the module: the kinds, the block sizes, and raw accessors.
**
** Blocks (sizes in bytes; cap = phrase capacity, cls = length classes,
** text = sum over classes of capacity x length, pairs = bigram capacity):
**
**   id  size               content
**    1  align4(2*text)     phrase texts: encode ids, class after class
**    2  16*cls             class records {used, capacity, data offset, first position}
**    4  73116              u32[18279] first position in block 5 per Pinyin group
**    5  4*cap              phrase ids ordered by Pinyin group, best first
**    6  align4(2*cap)      u16 cost per position (base)
**    7  4*cap              u32 weight per position (user)
**    9  4                  u32 bigram pairs stored
**   11  4                  u32 bigram pair capacity
**   14  4*cap+8            u32 first pair per base position, then <BOS>, <EOS>
**   15  4*pairs            u32 second phrase id per pair
**   16  align4(2*pairs)    u16 weight per pair
**   19  4*cap              u32 frequency (core, category) or input count (user)
**   20  73116              u32[18279] user: head node per Pinyin group
**   21  8*cap              user: nodes of the Pinyin group lists
**   22,24,25  4            user: counters, zero
**   23  4                  user: largest weight
**   26  32                 u32[8] base parameters
**   27  64                 u16[32] category subtitle
**   28  36                 char[36] category string id
**   29  4                  category builder value
**   32  1784*cls           user: u32[cls][446] head node per (length, RW group)
**   33  8*cap              user: nodes of those lists
**   34  1280               u16[640] category description
**   35  4*cap              u32 third value per position (base)
**   36  align4(2*deleted)  user: deleted texts per class
**   37  12*cls             user: per class {offset in block 36, capacity, count}
**   38  4000               u32[1000] cost curve (base) or frequency quantiles
**   39  4                  user: largest input count
**   40  8                  notes: {entries, bytes used}
**   41  4*cap              note key per position (base)
**   42  8*notes            {key, offset in block 43}, ascending by key
**   43  align4(bytes)      note texts: tone digit bytes ending with 0
**   44  4                  user: context pairs stored
**   45  32000              user: 4000 pairs {first id, second id}
**   46  align4(cap)        u8 flags per position
**   47  73116              building: phrases placed per Pinyin group
**   48  114176             building: phrases placed per RW2 group (core)
**   49  56                 user: last-insertion record
**   50  align4(2*cap)      component: u16 encode id each phrase forms
**   51  46384              u32[11596] first position in block 52 per RW2 group
**   52  4*cap              phrase ids ordered by RW2 group
*/
#ifndef PYDICTINT_H
#define PYDICTINT_H

#include <string.h>

#include "PYDict.h"

#define PY_HEAD_MAGIC 0
#define PY_HEAD_TOTAL 4
#define PY_HEAD_SECTIONS 8
#define PY_HEAD_TABLE 12
#define PY_HEAD_BODY 16
#define PY_HEAD_DICT_ID 32
#define PY_HEAD_VERSION 36
#define PY_HEAD_NAME 40
#define PY_HEAD_AUTHOR 104
#define PY_HEAD_USED 168
#define PY_HEAD_CAPACITY 172
#define PY_HEAD_CLASSES 176
#define PY_HEAD_DATE 180

#define PY_GROUP_TABLE_BYTES (4u * PY_DICT_PINYIN_GROUPS)
#define PY_RW2_TABLE_BYTES (4u * PY_DICT_RW2_GROUPS)
#define PY_BUILD_RW_BYTES (4u * 64u * PY_DICT_RW_GROUPS)
#define PY_CONTEXT_BYTES (8u * PY_DICT_CONTEXT_MAX)
#define PY_CURVE_ENTRIES 1000u

/* Kinds. */
enum PY_DICT_KIND {
  PY_KIND_NONE,
  PY_KIND_BASE,
  PY_KIND_BIGRAM,
  PY_KIND_CORE,
  PY_KIND_COMPONENT,
  PY_KIND_USER,
  PY_KIND_CATEGORY,
};

PY_DICT_KIND PYDict_Pte_KindOf(u32 dictId);
u32 PYDict_Pte_KindHasBlock(PY_DICT_KIND kind, u32 blockId);

/* What block sizes depend on. */
struct _PY_DICT_DIMS {
  u64 nCapacity;
  u64 nClasses;
  u64 nTextUnits;     /* sum of capacity x length */
  u64 nPairs;
  u64 nNotes;
  u64 nNoteBytes;
  u64 nDeletedUnits;  /* user: sum of deleted capacity x length */
};

/* Bytes block id needs; 64-bit so that hostile counts cannot wrap. */
u64 PYDict_Pte_BlockSize(u32 blockId, const _PY_DICT_DIMS *pDims);

static inline u64 PYDict_Pte_Align4(u64 n) { return (n + 3u) & ~(u64)3u; }

/* Little-endian reads and writes at 4-aligned addresses. */
static inline u32 PYDict_Pte_U32(const u8 *p, u32 offset) {
  u32 v;
  memcpy(&v, p + offset, 4);
  return v;
}
static inline void PYDict_Pte_SetU32(u8 *p, u32 offset, u32 v) { memcpy(p + offset, &v, 4); }

static inline u32 *PYDict_Pte_Words(const _PY_DICT_STATE *s, u32 blockId) {
  return (u32 *)(void *)s->apBlock[blockId];
}
static inline u16 *PYDict_Pte_Units(const _PY_DICT_STATE *s, u32 blockId) {
  return (u16 *)(void *)s->apBlock[blockId];
}
static inline _PY_DICT_CLASS *PYDict_Pte_Classes(const _PY_DICT_STATE *s) {
  return (_PY_DICT_CLASS *)(void *)s->apBlock[PY_BLOCK_CLASS];
}
static inline _PY_DICT_NODE *PYDict_Pte_Nodes(const _PY_DICT_STATE *s, u32 blockId) {
  return (_PY_DICT_NODE *)(void *)s->apBlock[blockId];
}
static inline u32 PYDict_Pte_Head(const _PY_DICT_STATE *s, u32 offset) { return PYDict_Pte_U32(s->pHead, offset); }
static inline void PYDict_Pte_SetHead(_PY_DICT_STATE *s, u32 offset, u32 v) { PYDict_Pte_SetU32(s->pHead, offset, v); }

/* The writable slot of a phrase id inside its class, or null. */
u16 *PYDict_Pte_PhraseSlot(const _PY_DICT_STATE *s, u32 phraseId);

/* Whether a phrase id names a slot of a class of the image. */
u32 PYDict_Pte_IsStoredId(const _PY_DICT_STATE *s, u32 phraseId);

/* Encode-table facts the groups need. */
u16 PYDict_Pte_EncodeTotal(const _PY_ENCODE_HANDLE *pEncode);
/* The lead letter ('a'..'z', '0'..'9') of an encode id, or 0. */
u16 PYDict_Pte_LeadLetter(const _PY_ENCODE_HANDLE *pEncode, u16 id);

/* Texts compare equal. */
static inline bool PYDict_Pte_SameText(const u16 *a, const u16 *b, u32 length) {
  return memcmp(a, b, (size_t)length * 2u) == 0;
}

/* Finds the phrase in the user image's (length, RW) list; PY_PHRASE_ID_NONE
** when absent. pNode receives its node. */
u32 PYDict_Pte_FindUserPhrase(_PY_DICT_STATE *s, const u16 *ids, u8 length, u16 rwGroup, u32 *pNode);

/* Index of a text in the deleted list of its class, or 0xFFFFFFFF. */
u32 PYDict_Pte_FindDeleted(const _PY_DICT_STATE *s, const u16 *ids, u8 length);

/* Encodes text with its pinyin, trying "'" and then "|"; 0 unless every
** character got an id. */
u8 PYDict_Pte_Encode(const _PY_ENCODE_HANDLE *pEncode, const u16 *text, u8 length, const u16 *pinyin,
                     u16 pinyinLength, u16 *ids);

#endif
