// The personal phrase editor's key cells: a key is shown lower-cased without
// apostrophes (as keys typed with syllable breaks are stored), and typing
// takes at most 64 units, each a lower-case letter; capitals are refused,
// not converted, so a key never differs from what the user sees.
#pragma once

#include <string>
#include <string_view>

#include "KQPPMgr.h"

class KQPrefPhraseKeyFormatter {
 public:
  static constexpr size_t kMaxUnits = KQ_PPMGR_KEY_MAX;

  static std::u16string display(std::u16string_view key);
  static bool accepts(std::u16string_view typed);
};
