// The dictionary tab: the local and the online pane on top of each other
// and the button that turns the tab over. While the controller turns, an
// overlay paints pictures of both panes turned about the vertical axis by
// the controller's angle: the one shown before the middle, the other after.
#pragma once

#include <QImage>
#include <QWidget>

class KQPrefDictViewController;
class QPushButton;
class QStackedWidget;
class QTimer;

class KQPrefDictView : public QWidget {
 public:
  KQPrefDictView(KQPrefDictViewController &controller, QWidget *parent);

 private:
  class Overlay;
  void refresh();

  KQPrefDictViewController &controller_;
  QStackedWidget *stack_;
  QWidget *local_;
  QWidget *online_;
  QPushButton *flip_;
  Overlay *overlay_;
  QTimer *frames_;
};
