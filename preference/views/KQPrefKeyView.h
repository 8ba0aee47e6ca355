// The keys pane's widgets, in reading order; KQPrefBinder ties the buttons
// and the pop-up to KQPrefKeyViewController's outlets, the recorders'
// fields draw the pane's recorders.
#pragma once

#include <QWidget>

class KQPrefKeyViewController;

class KQPrefKeyView : public QWidget {
 public:
  KQPrefKeyView(KQPrefKeyViewController &controller, QWidget *parent);
};
