// The sheet shown while a dictionary file is imported on a worker: what is
// imported and how far it has come (progressIndicator's state, 0 to 100).
// Its owner feeds the share and ends it when the import is over; closing it
// earlier only hides it, the import goes on and ends as it would.
#pragma once

#include <string>

#include "KQPrefSheet.h"

class KQPrefImportProgressWindowController : public KQPrefSheet {
 public:
  KQPrefImportProgressWindowController(KQPrefContext &context, const std::string &name);

  // share: 0 to 1.
  void setProgress(double share);

  KQPrefOutlet &messageField;
  KQPrefOutlet &progressIndicator;
};
