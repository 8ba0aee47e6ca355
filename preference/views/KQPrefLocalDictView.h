// The local category dictionary pane: its table and the import and delete
// buttons.
#pragma once

#include <QWidget>

class KQPrefLocalDictViewController;
class QTableWidget;

class KQPrefLocalDictView : public QWidget {
 public:
  KQPrefLocalDictView(KQPrefLocalDictViewController &controller, QWidget *parent);

 private:
  void reloadTable();

  KQPrefLocalDictViewController &controller_;
  QTableWidget *table_;
  bool reloading_ = false;  // the table's own selection changes are not the user's
};
