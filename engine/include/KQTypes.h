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

/* KQ_CAND_INFO: the info bits every method returns per candidate. */
#define KQ_CAND_INFO_PINYIN 0x1u             /* a Pinyin kernel candidate (without other bits) */
#define KQ_CAND_INFO_ALPHA 0x2u              /* its text is all Latin letters */
#define KQ_CAND_INFO_CLOUD 0x4u              /* the cloud place */
#define KQ_CAND_INFO_URL 0x8u                /* URL or e-mail */
#define KQ_CAND_INFO_PERSONAL 0x10u          /* personal phrase */
#define KQ_CAND_INFO_FIXTOP 0x20u            /* pinned */
#define KQ_CAND_INFO_CHAIZI 0x40u            /* component spelling */
#define KQ_CAND_INFO_FULL 0x100u             /* converts every unselected key */
#define KQ_CAND_INFO_SENTENCE 0x200u         /* sentence */
#define KQ_CAND_INFO_COMPLETION 0x400u       /* phrase or word completion */
#define KQ_CAND_INFO_PREFIX 0x800u           /* the kept rest after the caret */
#define KQ_CAND_INFO_CONTEXT 0x1000u         /* follows the last commit */
#define KQ_CAND_INFO_CORRECTED 0x2000u       /* a typo correction was used */
#define KQ_CAND_INFO_PERSONAL_LIST 0x4000u   /* personal phrase: choice list or function value */
#define KQ_CAND_INFO_V_MODE 0x8000u          /* "v" mode */
#define KQ_CAND_INFO_U_MODE 0x10000u         /* "u" mode */
#define KQ_CAND_INFO_CLOUD_REPEAT 0x20000u   /* the cloud sentence repeats a listed candidate */
#define KQ_CAND_INFO_CONTACT 0x40000u        /* contact name */
#define KQ_CAND_INFO_RAW 0x80000u            /* the keys as typed */
#define KQ_CAND_INFO_USER 0x1000000u         /* from the user dictionary */
#define KQ_CAND_INFO_BASE 0x2000000u         /* from the base dictionary */
#define KQ_CAND_INFO_CATEGORY 0x4000000u     /* from a category dictionary */

/* KQ_INPUT_STATE: the input mode bits. */
#define KQ_INPUT_STATE_V_MODE 0x1u
#define KQ_INPUT_STATE_U_MODE 0x2u
#define KQ_INPUT_STATE_LETTERS 0x4u
#define KQ_INPUT_STATE_URL 0x8u
#define KQ_INPUT_STATE_NO_PINYIN 0x10u /* no key of the string spells a syllable */

/* Rounds a byte count up to the 8-byte alignment of every sub-block carved
** from caller memory. Works in 64 bits so that callers can detect overflow. */
static inline u64 KQ_Align8(u64 n) { return (n + 7u) & ~(u64)7u; }

#endif
