// Who runs a controller's sheets: the Qt frame shows each as a window-modal
// dialog over its owner's window; tests run them from a script. A sheet
// runs until it ends itself (its confirm action) or is closed (Escape, the
// title bar), which writes nothing.
#pragma once

class KQPrefController;
class KQPrefSheet;

class KQPrefSheetHost {
 public:
  virtual ~KQPrefSheetHost() = default;
  // Loads the sheet (windowDidLoad), shows it on owner's window and returns
  // when it is gone: the code it ended with, 0 when it was closed.
  virtual int runSheet(KQPrefSheet &sheet, KQPrefController &owner) = 0;
};
