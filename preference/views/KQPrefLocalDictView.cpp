/*
 * Builds the pane and keeps its table filled from the controller. The refill callback goes to the
 * binder, and a row the user picks travels the other way, to the controller, followed by
 * changed(). The reloading_ flag separates the two directions.
 */
#include "KQPrefLocalDictView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "KQPrefBinder.h"
#include "KQPrefLocalDictViewController.h"
#include "KQPrefTable.h"

KQPrefLocalDictView::KQPrefLocalDictView(KQPrefLocalDictViewController &controller, QWidget *parent)
    : QWidget(parent), controller_(controller) {
  using C = KQPrefLocalDictViewController;
  setObjectName("KQPrefLocalDictViewController");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel("已安装的分类词库：", this));
  table_ = KQPrefTable::make("loaclCateDictTableView",
                             {{C::kNameColumn, "名称"}, {C::kTypeColumn, "类别"}, {C::kCountColumn, "词条数"},
                              {C::kDateColumn, "日期"}},
                             this);
  // Spare width goes to the name column, so the date column must not stretch as well.
  table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  table_->horizontalHeader()->setStretchLastSection(false);
  table_->setMinimumSize(480, 220);
  layout->addWidget(table_, 1);

  auto *buttons = new QHBoxLayout;
  auto *add = new QPushButton("导入…", this);
  add->setObjectName("addCateDictBtn");
  auto *remove = new QPushButton("删除", this);
  remove->setObjectName("deleteCateBtn");
  auto *clear = new QPushButton("清除网址和邮箱记录…", this);
  clear->setObjectName("clearAddressBtn");
  buttons->addWidget(add);
  buttons->addWidget(remove);
  buttons->addStretch(1);
  buttons->addWidget(clear);
  layout->addLayout(buttons);

  KQPrefTable::onSelection(table_, [this](int row) {
    if (reloading_) return;
    controller_.tableViewSelectionDidChange(row);
    controller_.changed();
  });
  // Made last, because the callback needs table_ to be in place.
  new KQPrefBinder(controller, this, [this] { reloadTable(); });
}

void KQPrefLocalDictView::reloadTable() {
  // Changing the row count or restoring the selection can fire the selection handler, which would
  // report the table's own change as a choice by the user.
  reloading_ = true;
  const int rows = controller_.numberOfRowsInTableView();
  table_->setRowCount(rows);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < table_->columnCount(); ++c) {
      // Cells are asked for by column identifier, so the column order is set only in the
      // constructor.
      KQPrefTable::setText(table_, r, c,
                           QString::fromStdString(controller_.objectValue(KQPrefTable::identifier(table_, c).toStdString(), r)));
    }
  }
  KQPrefTable::showSelection(table_, controller_.loaclCateDictTableView.selection);
  reloading_ = false;
}
