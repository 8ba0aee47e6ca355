// Runs sheets as window-modal dialogs (exec) over their owner's window,
// each made by its class's view (KQPrefViews).
#pragma once

#include "KQPrefSheetHost.h"

class KQPrefQtSheets : public KQPrefSheetHost {
 public:
  int runSheet(KQPrefSheet &sheet, KQPrefController &owner) override;
};
