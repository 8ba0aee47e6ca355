// The program's one window: a toolbar of the four tabs (checkable, one
// selected) over the selected pane. It measures each pane's view for the
// frame (AppDelegate), applies the frames the frame computes while a tab
// switch resizes it, and shows the pane once the resize is done. Ctrl+1 to
// Ctrl+4 and Ctrl+PageUp/PageDown switch tabs; Ctrl+W and Ctrl+Q close it,
// and closing it quits the program.
#pragma once

#include <QMainWindow>
#include <map>
#include <string>

class AppDelegate;
class KQPrefPane;
class QActionGroup;
class QToolBar;

class KQPrefMainWindow : public QMainWindow {
 public:
  explicit KQPrefMainWindow(AppDelegate &delegate);
  ~KQPrefMainWindow() override;

  // The frame's start: the first tab, centred on the screen, shown, raised
  // and active.
  void start();
  // Raise and activate (a second launch asks for this).
  void bringToFront();

  QWidget *paneView(const std::string &identifier) const;

 protected:
  void closeEvent(QCloseEvent *event) override;
  void moveEvent(QMoveEvent *event) override;

 private:
  QWidget *viewFor(KQPrefPane &pane);
  void sync();
  void centre();

  AppDelegate &delegate_;
  QToolBar *toolbar_;
  QActionGroup *tabs_;
  QWidget *content_;
  std::map<KQPrefPane *, QWidget *> views_;
  QWidget *shown_ = nullptr;
};
