// The plan editor sheet's widgets: the name, three colour wells (buttons
// showing their colour that open a non-native colour dialog, every change
// live), the opacity slider, the preview and OK, Cancel and Random. A
// colour dialog's Cancel puts the well's colour back.
#pragma once

#include "KQPrefSheetDialog.h"

class KQPrefSkinPlanWindowController;

class KQPrefSkinPlanView : public KQPrefSheetDialog {
 public:
  KQPrefSkinPlanView(KQPrefSkinPlanWindowController &controller, QWidget *parent);
};
