// One page of the candidate bar, whole: the conversion layer builds it
// (KQInputConvert::page()), the controller hands it on, the windows take it
// as it is, and the bar draws it. No Qt here: the texts are the engine's
// UTF-16, turned into Qt strings only where a window draws them.
#pragma once

#include <string>
#include <vector>

#include "common/KQCandStates.h"

struct KQCandPage {
  std::vector<std::u16string> items = {};               // the candidates' texts
  int hotItem = 0;                                      // the highlighted one
  int prefixLen = 0;                                    // leading units of the first text that are its prefix
  bool pageUp = false;                                  // a previous page exists
  bool pageDown = false;                                // a next page exists
  bool labels = true;                                   // each candidate shows its label
  KQCloudState cloud = KQCloudState::kNone;             // the mark beside the second candidate
  KQCandViewState view = KQCandViewState::kCandidates;  // what the page shows

  bool operator==(const KQCandPage &) const = default;
};
