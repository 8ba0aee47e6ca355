/*
 * Fills a two-column grid row by row, with line_ as the next free row.
 */
#include "KQPrefForm.h"

#include <QHBoxLayout>
#include <QLabel>

KQPrefForm::KQPrefForm(QWidget *pane) : pane_(pane), grid_(new QGridLayout(pane)) {
  grid_->setContentsMargins(24, 20, 24, 20);
  grid_->setHorizontalSpacing(16);
  grid_->setVerticalSpacing(8);
}

void KQPrefForm::add(const QString &label, std::initializer_list<QWidget *> controls) {
  if (!label.isEmpty()) {
    auto *l = new QLabel(label, pane_);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid_->addWidget(l, line_, 0);
  }
  auto *h = new QHBoxLayout;
  h->setSpacing(12);
  for (QWidget *w : controls) h->addWidget(w);
  h->addStretch(1);
  // The row number advances only here, after the label has used it.
  grid_->addLayout(h, line_++, 1);
}

QRadioButton *KQPrefForm::radio(const char *name, const QString &title) {
  auto *r = named<QRadioButton>(name, title);
  // Qt makes radios with one parent exclusive by default, which would join all the pane's groups
  // into one.
  r->setAutoExclusive(false);
  return r;
}
