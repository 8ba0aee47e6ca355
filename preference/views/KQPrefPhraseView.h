// The personal phrase editor: the table of key, value and position (edited
// with a pop-up of 1 to 9, the taken positions disabled), the buttons
// beside it and OK. Key and value cells are edited in place; what the
// formatters refuse never reaches the cell.
#pragma once

#include "KQPrefSheetDialog.h"

class KQPrefPhraseWindowController;
class QTableWidget;

class KQPrefPhraseView : public KQPrefSheetDialog {
 public:
  KQPrefPhraseView(KQPrefPhraseWindowController &controller, QWidget *parent);

 private:
  class Cells;
  void reload();

  KQPrefPhraseWindowController &controller_;
  QTableWidget *table_;
  bool reloading_ = false;
};
