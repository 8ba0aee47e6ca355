// The fuzzy Pinyin sheet: eleven boxes in two columns (initials, finals)
// and OK.
#pragma once

#include "KQPrefSheetDialog.h"

class KQPrefFuzzyWindowController;

class KQPrefFuzzyView : public KQPrefSheetDialog {
 public:
  KQPrefFuzzyView(KQPrefFuzzyWindowController &controller, QWidget *parent);
};
