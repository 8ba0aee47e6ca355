// The shuangpin assist sheet: the two switches, the table pop-up with its
// import and delete buttons, the match pop-up and OK.
#pragma once

#include "KQPrefSheetDialog.h"

class KQPrefSPAssistWindowController;

class KQPrefSPAssistView : public KQPrefSheetDialog {
 public:
  KQPrefSPAssistView(KQPrefSPAssistWindowController &controller, QWidget *parent);
};
