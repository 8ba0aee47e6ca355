/*
 * Shows modal file dialogs and alerts and returns the user's choice. Both file panels share run,
 * which differs by accept mode; a cancelled panel gives nullopt. Each call blocks in a nested
 * event loop, so timers and other events are still handled meanwhile.
 */
#include "platform/qt/QtPanels.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "platform/core/Runtime.h"
#include "platform/qt/Pictures.h"

namespace kq::plat {

namespace {

// Builds one filter from all the extensions: png and txt give "*.png *.txt". No types give an
// empty string, and run then sets no filter.
QString filterFor(const std::vector<std::string> &types) {
  if (types.empty()) return {};
  QStringList globs;
  for (const std::string &t : types) globs << "*." + QString::fromStdString(t);
  return globs.join(' ');
}

std::optional<std::string> run(const FilePanel &panel, QFileDialog::AcceptMode mode) {
  QFileDialog dialog(panel.parent, QString::fromStdString(panel.title), QString::fromStdString(panel.directory));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(mode);
  if (mode == QFileDialog::AcceptOpen) {
    dialog.setFileMode(QFileDialog::ExistingFile);
  } else {
    dialog.setFileMode(QFileDialog::AnyFile);
    // ReadOnly takes away the dialog's own file operations, creating folders among them; the
    // chosen file can still be returned.
    if (!panel.createFolders) dialog.setOption(QFileDialog::ReadOnly);
    if (!panel.name.empty()) dialog.selectFile(QString::fromStdString(panel.name));
    // Qt appends this suffix when the typed name has none, so "notes" with first type txt returns
    // "notes.txt".
    if (!panel.types.empty()) dialog.setDefaultSuffix(QString::fromStdString(panel.types.front()));
  }
  if (QString f = filterFor(panel.types); !f.isEmpty()) dialog.setNameFilter(f);
  // Without this, exec() would block the whole application instead of just the parent's window.
  if (panel.parent) dialog.setWindowModality(Qt::WindowModal);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

}  // namespace

std::optional<std::string> QtPanels::openFile(const FilePanel &panel) { return run(panel, QFileDialog::AcceptOpen); }
std::optional<std::string> QtPanels::saveFile(const FilePanel &panel) { return run(panel, QFileDialog::AcceptSave); }

int QtPanels::alert(const Alert &a) {
  QMessageBox box(a.parent);
  box.setText(QString::fromStdString(a.message));
  box.setInformativeText(QString::fromStdString(a.informative));
  if (!a.icon.empty()) {
    // An icon that cannot be loaded is left out and the alert still appears.
    if (auto image = bundleImage(rt().bundle, a.icon))
      box.setIconPixmap(QPixmap::fromImage(image->scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  }
  if (a.parent) box.setWindowModality(Qt::WindowModal);
  // This button is present in every alert, so there is always one to press.
  QPushButton *def = box.addButton(QString::fromStdString(a.defaultButton.empty() ? "OK" : a.defaultButton),
                                   QMessageBox::AcceptRole);
  QPushButton *alt = a.alternateButton.empty()
                         ? nullptr
                         : box.addButton(QString::fromStdString(a.alternateButton), QMessageBox::RejectRole);
  QPushButton *other =
      a.otherButton.empty() ? nullptr : box.addButton(QString::fromStdString(a.otherButton), QMessageBox::ActionRole);
  box.setDefaultButton(def);
  box.exec();
  QAbstractButton *clicked = box.clickedButton();
  // The pointer is tested first because clickedButton() can be null, and a null would otherwise
  // match a button that was not added. Anything but the two optional buttons counts as the default
  // answer.
  if (alt && clicked == alt) return kAlertAlternate;
  if (other && clicked == other) return kAlertOther;
  return kAlertDefault;
}

}  // namespace kq::plat
