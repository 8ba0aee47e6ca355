/*
** Stored layouts of the character information block (HIDict) and the
** shuangpin assist block (SADict).
**
** Both modules read these blocks in place and the data tools write them, so
** the offsets live here once. Everything is little-endian; fields are read
** and written through memcpy, since a block from a file need not be aligned.
**
** Character information block:
**
**   offset size  field
**   0      u32   magic HI_DICT_MAGIC ("DCSA" in memory)
**   4      u32   total block size
**   8      28    not read (0)
**   36     u16   first encode id covered
**   38     u16   record size, at least HI_DICT_RECORD_SIZE
**   40     u32   offset of the record section (at least the header size)
**   44     u32   offset of the stroke section, the end of the records
**   48     u32   offset of the component section
**   52     u32   offset of the component reading map
**   56     u32   end of the reading map (at most the total size)
**   60     4     not read (0)
**
**   record of encode id c, at (c - first id) x record size:
**   0      u8    tone: 1..4, 5 neutral, 0 unknown
**   1      u8    stroke pointer, bits 16..23
**   2      u16   stroke pointer, bits 0..15
**   4      u16   index of the component list, in units (0: none)
**
**   strokes: 3-bit codes, eight to a big-endian 24-bit group, the first in
**   the top bits; pointer = group x 8 + position. Codes 1..5 are the five
**   stroke classes, 0 and 6 end a sequence; pointer 0 means no strokes, so
**   the writer leaves position 0 empty.
**
**   components: u16 units. A list starts at its index and ends at a 0 unit;
**   0x20 separates alternative decompositions; a unit 128..255 is a run of
**   the character's own strokes (bit 6 the single flag, bits 0..5 the count);
**   any other unit is the encode id of a component.
**
**   reading map: u32 entries, component in bits 0..15, its Pinyin id in
**   bits 16..31.
**
** Assist block, exactly SA_DICT_SIZE bytes:
**
**   0      u32   magic SA_DICT_MAGIC
**   4      u32   block size, SA_DICT_SIZE
**   8      24    0
**   32     u16   mask count, SA_DICT_MASKS
**   34     u16   first encode id, SA_DICT_FIRST_ID
**   36     u32[] letter mask of each id from the first: bit k is 'a' + k
*/
#ifndef HIDICTLAYOUT_H
#define HIDICTLAYOUT_H

#include <string.h>

#include "KQTypes.h"

/* ---- Character information block ---- */

#define HI_DICT_MAGIC 0x41534344u
#define HI_DICT_HEAD_SIZE 64u
#define HI_HEAD_MAGIC 0u
#define HI_HEAD_SIZE 4u
#define HI_HEAD_FIRST_ID 36u    /* u16 */
#define HI_HEAD_RECORD_SIZE 38u /* u16 */
#define HI_HEAD_RECORDS 40u
#define HI_HEAD_STROKES 44u
#define HI_HEAD_COMPONENTS 48u
#define HI_HEAD_MAP 52u
#define HI_HEAD_MAP_END 56u

#define HI_DICT_RECORD_SIZE 6u /* the fields below; larger records are padded */
#define HI_RECORD_TONE 0u
#define HI_RECORD_STROKE_HIGH 1u
#define HI_RECORD_STROKE_LOW 2u /* u16 */
#define HI_RECORD_COMPONENT 4u  /* u16 */

#define HI_STROKE_END 0u
#define HI_STROKE_END_ALT 6u  /* also ends a sequence; the writer never uses it */
#define HI_STROKE_CODE_MAX 5u /* codes 1..5: h s p n z */
#define HI_STROKE_PER_GROUP 8u
#define HI_STROKE_GROUP_BYTES 3u
#define HI_STROKE_POINTER_MAX 0xFFFFFFu

#define HI_UNIT_END 0u
#define HI_UNIT_SPACE 0x20u
#define HI_UNIT_RUN_FIRST 128u
#define HI_UNIT_RUN_LAST 255u
#define HI_RUN_SINGLE 0x40u
#define HI_RUN_COUNT_MASK 0x3Fu
#define HI_DICT_UNITS_MAX 65536u /* a list index is a u16 */

#define HI_MAP_ENTRY_SIZE 4u

/* ---- Assist block ---- */

#define SA_DICT_MAGIC 0x0330688Fu
#define SA_DICT_SIZE 99008u
#define SA_DICT_HEAD_SIZE 36u
#define SA_DICT_MASKS 24743u /* (SA_DICT_SIZE - SA_DICT_HEAD_SIZE) / 4 */
#define SA_DICT_FIRST_ID 256u
#define SA_HEAD_MAGIC 0u
#define SA_HEAD_SIZE 4u
#define SA_HEAD_MASKS 32u    /* u16 */
#define SA_HEAD_FIRST_ID 34u /* u16 */
static_assert(SA_DICT_MASKS == (SA_DICT_SIZE - SA_DICT_HEAD_SIZE) / 4, "the mask array fills the block");

/* ---- Field access ---- */

static inline u16 HILayout_U16(const u8 *p, u32 offset) {
  u16 v;
  memcpy(&v, p + offset, 2);
  return v;
}
static inline u32 HILayout_U32(const u8 *p, u32 offset) {
  u32 v;
  memcpy(&v, p + offset, 4);
  return v;
}
static inline void HILayout_SetU16(u8 *p, u32 offset, u16 v) { memcpy(p + offset, &v, 2); }
static inline void HILayout_SetU32(u8 *p, u32 offset, u32 v) { memcpy(p + offset, &v, 4); }

/* The 24-bit stroke pointer of a record. */
static inline u32 HILayout_StrokePointer(const u8 *record) {
  return (u32)record[HI_RECORD_STROKE_HIGH] << 16 | HILayout_U16(record, HI_RECORD_STROKE_LOW);
}
static inline void HILayout_SetStrokePointer(u8 *record, u32 pointer) {
  record[HI_RECORD_STROKE_HIGH] = (u8)(pointer >> 16);
  HILayout_SetU16(record, HI_RECORD_STROKE_LOW, (u16)pointer);
}

/* Code at a position of a 24-bit group. */
static inline u8 HILayout_StrokeCode(const u8 *group, u32 position) {
  u32 g = (u32)group[0] << 16 | (u32)group[1] << 8 | group[2];
  return (u8)(g >> ((HI_STROKE_PER_GROUP - 1 - position) * 3) & 7);
}
static inline void HILayout_SetStrokeCode(u8 *group, u32 position, u8 code) {
  u32 g = (u32)group[0] << 16 | (u32)group[1] << 8 | group[2];
  u32 shift = (HI_STROKE_PER_GROUP - 1 - position) * 3;
  g = (g & ~(7u << shift)) | (u32)(code & 7) << shift;
  group[0] = (u8)(g >> 16);
  group[1] = (u8)(g >> 8);
  group[2] = (u8)g;
}

#endif
