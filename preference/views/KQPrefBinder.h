// Binds the widgets under a root to a controller's outlets by object name:
// a user's click or choice goes into the outlet, then the outlet's action
// is sent; after every change of the controller the widgets show the
// outlets again (state, enabled, selection, title). A radio always turns
// on when clicked: the controller switches its partner off.
#pragma once

#include <QObject>
#include <functional>

class KQPrefController;
class QWidget;

class KQPrefBinder : public QObject {
 public:
  // extra: what the view redraws itself after the outlets (a table).
  KQPrefBinder(KQPrefController &controller, QWidget *root, std::function<void()> extra = {});
  ~KQPrefBinder() override;

  void refresh();

 private:
  KQPrefController &controller_;
  QWidget *root_;
  std::function<void()> extra_;
};
