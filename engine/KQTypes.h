/*
** Basic types of the input engine.
**
** The engine is plain C-style C++: fixed-width integers, records and tables
** of operation pointers, no exceptions, no allocation. Text is UTF-16 code
** units (u16) with explicit lengths; wchar_t is never used because it is 32
** bits wide here.
**
** Every record here crosses module boundaries and some of them are stored in
** or handed over with dictionary images, so their sizes are asserted.
*/
#ifndef KQTYPES_H
#define KQTYPES_H

#include <stddef.h>
#include <stdint.h>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef uint64_t u64;
typedef int8_t i8;
typedef int16_t i16;
typedef int32_t i32;
typedef int64_t i64;

/* One dictionary image in memory. The caller owns the bytes; the engine
** keeps the pointer and writes only into user dictionaries. */
struct _KQ_BLOCK {
  u8 *pAddress; /* first byte of the image */
  u32 nSize;    /* bytes; 0xFFFFFFFF: unknown, the image's own total counts */
};

/* Dictionary descriptor handed to engine initialisation and update. */
struct _KQ_DICT_BLOCK {
  u32 nDictId;       /* kind in the high byte, number in the low bytes */
  u32 nFlags;        /* copied into the registry item; nothing reads it */
  _KQ_BLOCK stBlock; /* the image */
};
static_assert(sizeof(_KQ_DICT_BLOCK) == 24, "descriptor is 24 bytes");

#define KQ_BLOCK_SIZE_UNKNOWN 0xFFFFFFFFu

/* One region of a composition string, in UTF-16 units. */
struct _KQ_COMP_REGION {
  u8 nStart;
  u8 nLength;
};

/* The four regions of a composition string: chosen syllables, converted
** text, candidate text and the remaining keys. */
struct _KQ_COMP_SEGMENTS {
  _KQ_COMP_REGION stChosen;
  _KQ_COMP_REGION stConverted;
  _KQ_COMP_REGION stCandidate;
  _KQ_COMP_REGION stRemain;
};
static_assert(sizeof(_KQ_COMP_SEGMENTS) == 8, "four {start, length} pairs");

/* Rounds a byte count up to the 8-byte alignment of every sub-block carved
** from caller memory. Works in 64 bits so that callers can detect overflow. */
static inline u64 KQ_Align8(u64 n) { return (n + 7u) & ~(u64)7u; }

#endif
