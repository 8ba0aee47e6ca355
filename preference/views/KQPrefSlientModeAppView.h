// The silent-mode sheet: the table of programs (box, icon, name), add,
// delete and OK, and a line on which programs silent mode reaches.
#pragma once

#include "KQPrefSheetDialog.h"

class KQPrefSlientModeAppWindowController;
class QTableWidget;

class KQPrefSlientModeAppView : public KQPrefSheetDialog {
 public:
  KQPrefSlientModeAppView(KQPrefSlientModeAppWindowController &controller, QWidget *parent);

 private:
  void reloadTable();

  KQPrefSlientModeAppWindowController &controller_;
  QTableWidget *table_;
  bool reloading_ = false;
};
