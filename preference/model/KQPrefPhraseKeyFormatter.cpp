/*
 * Works on key text alone and keeps no state.
 */
#include "KQPrefPhraseKeyFormatter.h"

// The key Ni'Hao is shown as nihao.
std::u16string KQPrefPhraseKeyFormatter::display(std::u16string_view key) {
  std::u16string shown;
  for (char16_t c : key) {
    if (c == u'\'') continue;
    shown += c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
  }
  return shown;
}

// Empty text passes, so a cell can be blanked.
bool KQPrefPhraseKeyFormatter::accepts(std::u16string_view typed) {
  if (typed.size() > kMaxUnits) return false;
  for (char16_t c : typed) {
    if (c < u'a' || c > u'z') return false;
  }
  return true;
}
