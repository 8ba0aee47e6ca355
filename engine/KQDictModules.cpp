/*
** The dictionary modules this engine is built with, by dict id. An id
** without an initialiser here is registered without a state.
*/
#include "BHDict.h"
#include "EnDict.h"
#include "HIDict.h"
#include "KQDict.h"
#include "PPDict.h"
#include "PYDict.h"
#include "SADict.h"
#include "UMDict.h"

// Ties dict ids to the initialisers of the modules that own them and bundles that table with the
// Pinyin-only entries into the one object the registry consults. Related ids share an initialiser,
// so an image's role has to come from its id or content.
static const _KQ_DICT_MODULE s_aModule[] = {
    {KQ_DICT_ID_PY_BASE, PYDict_Initialize},    {KQ_DICT_ID_PY_CORE, PYDict_Initialize},
    {KQ_DICT_ID_PY_CHAIZI, PYDict_Initialize},  {KQ_DICT_ID_PY_USER, PYDict_Initialize},
    {KQ_DICT_ID_CATEGORY, PYDict_Initialize},   {KQ_DICT_ID_CONTACTS, PYDict_Initialize},
    {KQ_DICT_ID_CATE_RESERVED, nullptr},        {KQ_DICT_ID_CATE_IMPORT, PYDict_Initialize},
    {KQ_DICT_ID_PY_EXTRA1, PYDict_Initialize},  {KQ_DICT_ID_PY_EXTRA2, PYDict_Initialize},
    {KQ_DICT_ID_PERSONAL, PPDict_Attach},       {KQ_DICT_ID_FIXTOP, PPDict_Attach},
    {KQ_DICT_ID_URL, UMDict_Attach},            {KQ_DICT_ID_EMAIL, UMDict_Attach},
    {KQ_DICT_ID_EN_SYSTEM, EnDict_AttachSystem},
    {KQ_DICT_ID_EN_BIGRAM, EnDict_AttachBigram},
    {KQ_DICT_ID_EN_USER, EnDict_AttachUser},
    {KQ_DICT_ID_HANINFO, HIDict_Attach},
    {KQ_DICT_ID_SP_ASSIST, SADict_Attach},
    {KQ_DICT_ID_BH_SYSTEM, BHDict_Attach},
    {KQ_DICT_ID_BH_USER, BHDict_Attach},
};

// The values are positional and must follow the member order of _KQ_DICT_MODULES. The count comes
// from the array itself, 21 rows here, so a new row needs no other edit.
const _KQ_DICT_MODULES g_stKQDictModules = {
    s_aModule,
    (u16)(sizeof s_aModule / sizeof s_aModule[0]),
    PYDict_AttachBigram,
    PYDict_IsValidBlock,
    PYDict_UserBuild,
};
