// KQAboutWindow: the about program's window, a thin Qt view of AppDelegate's
// window state: the version, the result text, a busy indicator for the
// check, a 0-100 bar for the download and the install button, which it
// forwards to installNow. Closing it is the model's windowWillClose.
#pragma once

#include <QWidget>

#include "about/AppDelegate.h"
#include "about/KQAboutHost.h"

class QLabel;
class QProgressBar;
class QPushButton;

class KQAboutWindow : public QWidget {
  Q_OBJECT

 public:
  KQAboutWindow();

  // The model to show; not owned, set once before it runs.
  void bind(AppDelegate *model) { model_ = model; }
  // Reads the model's state into the controls and shows or hides the window.
  void refresh();
  void bringToFront();

  QLabel *versionField() const { return version_; }
  QLabel *resultField() const { return result_; }
  QProgressBar *checkIndicator() const { return check_; }
  QProgressBar *downloadIndicator() const { return download_; }
  QPushButton *installButton() const { return install_; }

 protected:
  void closeEvent(QCloseEvent *event) override;

 private:
  AppDelegate *model_ = nullptr;
  QLabel *icon_;
  QLabel *version_;
  QLabel *result_;
  QProgressBar *check_;
  QProgressBar *download_;
  QPushButton *install_;
};
