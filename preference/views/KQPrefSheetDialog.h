// A sheet's window: modal to its owner's window, active when shown. It
// closes when its controller ends the sheet (the return code), or when the
// user presses Escape or closes it, which ends it with 0 and writes
// nothing. Enter presses the default button (the sheet's OK).
#pragma once

#include <QDialog>

class KQPrefSheet;

class KQPrefSheetDialog : public QDialog {
 public:
  KQPrefSheetDialog(KQPrefSheet &sheet, QWidget *parent);
  ~KQPrefSheetDialog() override;

  KQPrefSheet &sheet() { return sheet_; }

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  KQPrefSheet &sheet_;
};
