/*
** The built-in simplified-to-traditional table. Empty until the generated
** table from open data replaces it: every character is then copied as is.
*/
#include "KQText.h"

static const u16 s_aEmpty[1] = {0};

const _KQ_SIMP_TO_TRAD G_SIMP_TO_TRAD_DATA = {s_aEmpty, s_aEmpty, s_aEmpty, 0};
