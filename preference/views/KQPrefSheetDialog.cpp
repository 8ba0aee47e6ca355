/*
 * Ties a dialog to its sheet controller for as long as the dialog lives: the controller's end
 * callback closes the dialog with its code, and the destructor undoes both links.
 */
#include "KQPrefSheetDialog.h"

#include "KQPrefSheet.h"

KQPrefSheetDialog::KQPrefSheetDialog(KQPrefSheet &sheet, QWidget *parent) : QDialog(parent), sheet_(sheet) {
  setObjectName(QString::fromStdString(sheet.className()));
  setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  sheet_.setWindow(this);
  sheet_.onEnd([this](int code) { done(code); });
}

KQPrefSheetDialog::~KQPrefSheetDialog() {
  // The callback captures this, so it must not outlive the dialog.
  sheet_.onEnd({});
  sheet_.setWindow(nullptr);
}

void KQPrefSheetDialog::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  raise();
  activateWindow();
}
