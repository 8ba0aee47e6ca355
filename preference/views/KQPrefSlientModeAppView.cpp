/*
 * Shows the controller's programs as a table in a sheet and passes clicks back. A changed box or a
 * changed selection first reports its row to the controller; reloadTable, which the binder is
 * given as its refresh, then writes the controller's rows and selection into the table. While it
 * does so, reloading_ silences both handlers, since the table emits the same signals for changes
 * made by code as for the user's.
 */
#include "KQPrefSlientModeAppView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "KQPrefAppIcon.h"
#include "KQPrefBinder.h"
#include "KQPrefSlientModeAppWindowController.h"

namespace {

constexpr int kBoxColumn = 0, kIconColumn = 1, kNameColumn = 2;
constexpr int kIconSize = 24;

}  // namespace

KQPrefSlientModeAppView::KQPrefSlientModeAppView(KQPrefSlientModeAppWindowController &controller, QWidget *parent)
    : KQPrefSheetDialog(controller, parent), controller_(controller) {
  using C = KQPrefSlientModeAppWindowController;
  setWindowTitle("静默模式程序");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 16, 20, 16);
  layout->addWidget(new QLabel("在以下程序中，输入法以英文状态开始：", this));

  table_ = new QTableWidget(0, 3, this);
  table_->setObjectName("appTableView");
  table_->setHorizontalHeaderLabels({"启用", "图标", "名称"});
  // Each header item carries the controller's identifier for its column, apart from the title the
  // user sees.
  table_->horizontalHeaderItem(kBoxColumn)->setData(Qt::UserRole, QString(C::kEnabledColumn));
  table_->horizontalHeaderItem(kIconColumn)->setData(Qt::UserRole, QString(C::kIconColumn));
  table_->horizontalHeaderItem(kNameColumn)->setData(Qt::UserRole, QString(C::kNameColumn));
  table_->verticalHeader()->hide();
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setIconSize(QSize(kIconSize, kIconSize));
  table_->horizontalHeader()->setSectionResizeMode(kBoxColumn, QHeaderView::ResizeToContents);
  table_->horizontalHeader()->setSectionResizeMode(kIconColumn, QHeaderView::ResizeToContents);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setMinimumSize(420, 240);
  layout->addWidget(table_);

  auto *note = new QLabel("静默模式对 GTK 程序有效：输入法按程序名识别它们；Qt 与 X 程序不报告程序名。", this);
  note->setWordWrap(true);
  layout->addWidget(note);

  auto *buttons = new QHBoxLayout;
  auto *add = new QPushButton("添加…", this);
  add->setObjectName("addAppBtn");
  auto *remove = new QPushButton("删除", this);
  remove->setObjectName("deleteAppBtn");
  auto *ok = new QPushButton("确定", this);
  ok->setObjectName("okBtn");
  ok->setDefault(true);
  // Push buttons in a dialog are auto-default, so with focus on one of these two, Enter would
  // press it instead of OK.
  add->setAutoDefault(false);
  remove->setAutoDefault(false);
  buttons->addWidget(add);
  buttons->addWidget(remove);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  layout->addLayout(buttons);

  // A click in a row's box selects the row, then the table stores the
  // flipped value; the box shows what the record holds after.
  connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
    // itemChanged also fires for icon and text updates, so only the box column counts, and only
    // outside a reload.
    if (reloading_ || item->column() != kBoxColumn) return;
    // The action names no row, so the controller must learn the row before it is sent.
    controller_.tableViewSelectionDidChange(item->row());
    controller_.send("setEnabled");
  });
  connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
    if (reloading_) return;
    const QList<QTableWidgetItem *> items = table_->selectedItems();
    // A selected row yields one item per filled column; with single selection they share a row, so
    // the first is enough. No selection is reported as -1.
    controller_.tableViewSelectionDidChange(items.isEmpty() ? -1 : items.front()->row());
    controller_.changed();
  });
  new KQPrefBinder(controller, this, [this] { reloadTable(); });
  resize(sizeHint().expandedTo(QSize(480, 380)));
}

// Items are updated in place: a box's change arrives from inside the
// item's own update, which must not find it replaced.
void KQPrefSlientModeAppView::reloadTable() {
  // Set before the row count changes, because removing rows can already change the selection and
  // emit signals.
  reloading_ = true;
  const int rows = controller_.numberOfRowsInTableView();
  table_->setRowCount(rows);
  auto itemAt = [this](int r, int column, Qt::ItemFlags flags) {
    // An existing item is reused as it is; the flags apply only when one is made, which happens
    // for a row's first fill.
    QTableWidgetItem *item = table_->item(r, column);
    if (!item) {
      item = new QTableWidgetItem;
      item->setFlags(flags);
      table_->setItem(r, column, item);
    }
    return item;
  };
  const Qt::ItemFlags plain = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  for (int r = 0; r < rows; ++r) {
    const auto value = controller_.objectValue(r);
    // The box column alone is user-checkable.
    itemAt(r, kBoxColumn, plain | Qt::ItemIsUserCheckable)->setCheckState(value.enabled ? Qt::Checked : Qt::Unchecked);
    QTableWidgetItem *icon = itemAt(r, kIconColumn, plain);
    const QString iconName = QString::fromStdString(value.icon);
    // The icon's name is kept in the item so that the icon is loaded only when the name changes. A
    // fresh item's data is null and reads as an empty string, which would match an empty name; the
    // null test makes the first load happen anyway.
    if (icon->data(Qt::UserRole).toString() != iconName || icon->data(Qt::UserRole).isNull()) {
      icon->setData(Qt::UserRole, iconName);
      icon->setIcon(KQPrefAppIcon::load(value.icon));
    }
    itemAt(r, kNameColumn, plain)->setText(QString::fromStdString(value.name));
  }
  const int selected = controller_.appTableView.selection;
  const QList<QTableWidgetItem *> current = table_->selectedItems();
  const int shown = current.isEmpty() ? -1 : current.front()->row();
  // An unchanged selection is left alone, which also avoids scrolling on each refresh. A
  // controller selection of -1 just clears the table's.
  if (selected != shown) {
    table_->clearSelection();
    if (selected >= 0) {
      table_->selectRow(selected);
      table_->scrollToItem(table_->item(selected, kNameColumn));
    }
  }
  // Cleared last, so that selectRow above is not reported back as a user's choice.
  reloading_ = false;
}
