#include "KQPrefQtSheets.h"

#include <memory>

#include "KQPrefSheet.h"
#include "KQPrefSheetDialog.h"
#include "KQPrefViews.h"

int KQPrefQtSheets::runSheet(KQPrefSheet &sheet, KQPrefController &owner) {
  sheet.windowDidLoad();
  std::unique_ptr<KQPrefSheetDialog> dialog = KQPrefViews::makeSheet(sheet, owner.window());
  if (!dialog) return 0;
  dialog->exec();
  // Closed without its confirm action (Escape, the title bar): 0.
  return sheet.ended() ? sheet.returnCode() : 0;
}
