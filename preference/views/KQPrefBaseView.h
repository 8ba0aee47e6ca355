// The general pane's widgets, in reading order; KQPrefBinder ties them to
// KQPrefBaseViewController's outlets.
#pragma once

#include <QWidget>

class KQPrefBaseViewController;

class KQPrefBaseView : public QWidget {
 public:
  KQPrefBaseView(KQPrefBaseViewController &controller, QWidget *parent);
};
