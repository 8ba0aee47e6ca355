/*
** The Pinyin table record over the generated tables.
**
** The split, correction, rule and keymap tables come from data/tables
** (PYSplitData.cpp, PYKeymapData.cpp). The syllable, encode and tone counts
** and tables are the encode module's (PYEncodeData.cpp), the same ones
** G_PY_ENCODE_DATA names: the split tables' Pinyin ids are ids of that
** syllable table, so it exists once.
*/
#include "PYEncodeTables.h"
#include "PYSplitData.h"

static_assert(PY_PINYIN_ITEM_TOTAL <= PY_PINYIN_ID_CAPACITY, "spelling table too small");
/* The split generator numbers syllables from the same list; another count
** means the tables were made from different lists. */
static_assert(PY_SPLIT_PINYIN_TOTAL == PY_PINYIN_ITEM_TOTAL, "split tables made from another syllable list");
static_assert(PY_NODE_SEG_TOTAL == PY_NODE_MAX_LEN + 1, "one split segment per length");
static_assert(PY_CORRECT_NODE_SEG_TOTAL == PY_CORRECT_NODE_MAX_LEN + 1, "one correction segment per length");

const _PY_PINYIN_DATA G_PY_PINYIN_DATA = {
    PY_PINYIN_ITEM_TOTAL,
    PY_PINYIN_STR_SIZE,
    PY_PINYIN_MAX_LEN,
    PY_ENCODE_ITEM_TOTAL,
    PY_NODE_MAX_LEN,
    PY_NODE_ITEM_TOTAL,
    PY_NODE_STR_SIZE,
    PY_NODE_DATA_TOTAL,
    PY_CORRECT_NODE_MAX_LEN,
    PY_CORRECT_NODE_ITEM_TOTAL,
    PY_CORRECT_NODE_STR_SIZE,
    1,
    PY_CORRECT_NODE_DATA_TOTAL,
    PY_CORRECT_RULE_TOTAL,
    PY_SCHEME_TOTAL,
    PY_ENCODE_ALPHA_TOTAL,
    PY_ENCODE_HAN_TOTAL,
    PY_TONE_STR_SIZE,
    PY_TONE_ITEM_TOTAL,
    PY_TONE_DATA_TOTAL,
    G_PY_PINYIN_ITEM,
    G_PY_PINYIN_STR,
    G_PY_ENCODE_ITEM,
    G_PY_NODE_SEG,
    G_PY_NODE_ITEM,
    G_PY_NODE_STR,
    G_PY_NODE_DATA,
    G_PY_CORRECT_NODE_SEG,
    G_PY_CORRECT_NODE_ITEM,
    G_PY_CORRECT_NODE_STR,
    G_PY_CORRECT_NODE_DATA,
    G_PY_CORRECT_RULE_ITEM,
    G_PY_KEYMAP_SCHEMES,
    G_PY_TONE_STR,
    G_PY_TONE_ITEM,
    G_PY_TONE_DATA,
};

/* Declared in PYEncode.h: the encode module's callers reach the larger
** record there too, and the record lives here. */
const _PY_PINYIN_DATA *PYEncode_GetPinyinData(void) { return &G_PY_PINYIN_DATA; }
