// The online category dictionary pane: the category pop-ups, the search
// field, the list with a control in each row's last cell and the spinner.
#pragma once

#include <QWidget>

class KQPrefOnlineDictViewController;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QTableWidget;

class KQPrefOnlineDictView : public QWidget {
 public:
  KQPrefOnlineDictView(KQPrefOnlineDictViewController &controller, QWidget *parent);

 private:
  void reload();
  void reloadRow(int row);

  KQPrefOnlineDictViewController &controller_;
  QComboBox *mainCate_;
  QComboBox *secondCate_;
  QLineEdit *search_;
  QTableWidget *table_;
  QProgressBar *spinner_;
  bool reloading_ = false;
};
