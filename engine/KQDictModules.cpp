/*
** The dictionary modules this engine is built with, by dict id. An id
** without an initialiser here is registered without a state.
*/
#include "KQDict.h"

static const _KQ_DICT_MODULE s_aModule[] = {
    {KQ_DICT_ID_CATE_RESERVED, nullptr},
};

const _KQ_DICT_MODULES g_stKQDictModules = {
    s_aModule, (u16)(sizeof s_aModule / sizeof s_aModule[0]), nullptr, nullptr, nullptr,
};
