// A pane's form: right-aligned labels in the first column, a row of
// controls beside each, made in reading order (which is the Tab order).
// Controls carry their outlet's name as object name.
#pragma once

#include <QGridLayout>
#include <QRadioButton>
#include <QString>
#include <initializer_list>

class KQPrefForm {
 public:
  explicit KQPrefForm(QWidget *pane);

  // A row of controls; an empty label continues the group above.
  void add(const QString &label, std::initializer_list<QWidget *> controls);
  void finish() { grid_->setColumnStretch(1, 1); }

  template <class W>
  W *named(const char *name, const QString &title) {
    auto *w = new W(title, pane_);
    w->setObjectName(name);
    return w;
  }
  // Radios are not grouped: the controller keeps a group exclusive, and
  // Tab then stops at each.
  QRadioButton *radio(const char *name, const QString &title);

 private:
  QWidget *pane_;
  QGridLayout *grid_;
  int line_ = 0;
};
