/*
** Dictionary ids: the u32 that names each dictionary image a caller hands
** the engine. The kind is the high byte (the dictionary update operation
** replaces a kind at a time); the low bytes number the dictionaries of a
** kind.
*/
#ifndef KQDICTID_H
#define KQDICTID_H

/* Dict ids: kind in the high byte. */
#define KQ_DICT_ID_PY_BASE 0x1000001u
#define KQ_DICT_ID_PY_BIGRAM 0x1000002u
#define KQ_DICT_ID_PY_CORE 0x1000003u
#define KQ_DICT_ID_PY_CHAIZI 0x1000004u
#define KQ_DICT_ID_PY_USER 0x2000001u
#define KQ_DICT_ID_CATEGORY 0x3000001u
#define KQ_DICT_ID_CONTACTS 0x3000002u
#define KQ_DICT_ID_CATE_RESERVED 0x3000003u
#define KQ_DICT_ID_CATE_IMPORT 0x3000004u
#define KQ_DICT_ID_PERSONAL 0x4000001u
#define KQ_DICT_ID_FIXTOP 0x4000004u
#define KQ_DICT_ID_URL 0x5000001u
#define KQ_DICT_ID_EMAIL 0x5000002u
#define KQ_DICT_ID_EN_SYSTEM 0x6000001u
#define KQ_DICT_ID_EN_BIGRAM 0x6000002u
#define KQ_DICT_ID_EN_USER 0x6000003u
#define KQ_DICT_ID_PY_EXTRA1 0x7000001u
#define KQ_DICT_ID_PY_EXTRA2 0x7000002u
#define KQ_DICT_ID_HANINFO 0x8000001u
#define KQ_DICT_ID_SP_ASSIST 0x9000001u
#define KQ_DICT_ID_BH_SYSTEM 0xb000001u
#define KQ_DICT_ID_BH_USER 0xb000002u

#endif
