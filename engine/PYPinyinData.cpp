/*
** The Pinyin table record over the generated tables.
**
** The split, correction, rule and keymap tables come from data/tables
** (PYSplitData.cpp, PYKeymapData.cpp). The syllable table is the split
** generator's copy of data/tables/pinyin_syllables.txt in Pinyin id order,
** the same list the encode table is built on. The encode and tone fields
** stay empty here: they belong to the encode module's tables, and nothing
** in this module reads them.
*/
#include "PYSplitData.h"

static_assert(PY_SPLIT_PINYIN_TOTAL <= PY_PINYIN_ID_CAPACITY, "spelling table too small");
static_assert(PY_NODE_SEG_TOTAL == PY_NODE_MAX_LEN + 1, "one split segment per length");
static_assert(PY_CORRECT_NODE_SEG_TOTAL == PY_CORRECT_NODE_MAX_LEN + 1, "one correction segment per length");

const _PY_PINYIN_DATA G_PY_PINYIN_DATA = {
    PY_SPLIT_PINYIN_TOTAL,
    PY_SPLIT_PINYIN_STR_SIZE,
    PY_SPLIT_PINYIN_MAX_LEN,
    0, /* encode ids: the encode tables */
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
    0, /* letter range, Han range, tone pool, tone items, tone data: the encode tables */
    0,
    0,
    0,
    0,
    G_PY_SPLIT_PINYIN_ITEM,
    G_PY_SPLIT_PINYIN_STR,
    nullptr,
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
    nullptr,
    nullptr,
    nullptr,
};
