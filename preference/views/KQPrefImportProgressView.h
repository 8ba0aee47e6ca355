// The progress sheet of an import: what is imported and a bar.
#pragma once

#include "KQPrefSheetDialog.h"

class KQPrefImportProgressWindowController;

class KQPrefImportProgressView : public KQPrefSheetDialog {
 public:
  KQPrefImportProgressView(KQPrefImportProgressWindowController &controller, QWidget *parent);
};
