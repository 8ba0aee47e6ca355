// The personal phrase editor's value cells: any text of at most 4000 UTF-16
// units (what one entry of the phrase file holds), shown as it is.
#pragma once

#include <string_view>

#include "KQPPMgr.h"

class KQPrefPhraseValueFormatter {
 public:
  static constexpr size_t kMaxUnits = KQ_PPMGR_VALUE_MAX;

  static bool accepts(std::u16string_view typed) { return typed.size() <= kMaxUnits; }
};
