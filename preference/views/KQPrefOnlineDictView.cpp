/*
 * Shows the controller's categories, search text and dictionary rows, and sends the user's
 * searches and row clicks back to it. The binder is given reload(), which refreshes every widget
 * and calls reloadRow() for each line of the table. Cell widgets are reused between reloads where
 * their kind still fits. The reloading_ flag keeps the table's own selection changes out of the
 * controller.
 */
#include "KQPrefOnlineDictView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "KQPrefBinder.h"
#include "KQPrefPopUp.h"
#include "KQPrefOnlineDictViewController.h"
#include "KQPrefTable.h"

namespace {

// An index into the column list given to KQPrefTable::make() below, where the operation column
// comes fifth; the two must be changed together.
constexpr int kOpColumn = 4;
constexpr int kOpWidth = 80;

}  // namespace

KQPrefOnlineDictView::KQPrefOnlineDictView(KQPrefOnlineDictViewController &controller, QWidget *parent)
    : QWidget(parent), controller_(controller) {
  using C = KQPrefOnlineDictViewController;
  setObjectName("KQPrefOnlineDictViewController");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  auto *bar = new QHBoxLayout;
  mainCate_ = new QComboBox(this);
  mainCate_->setObjectName("mainCatePopUpBtn");
  mainCate_->setMinimumWidth(120);
  secondCate_ = new QComboBox(this);
  secondCate_->setObjectName("secondCatePopUpBtn");
  secondCate_->setMinimumWidth(120);
  search_ = new QLineEdit(this);
  search_->setObjectName("searchCateField");
  search_->setPlaceholderText("搜索词库");
  search_->setClearButtonEnabled(true);
  spinner_ = new QProgressBar(this);
  spinner_->setObjectName("loadingIndicator");
  // An empty range turns the bar into a busy indicator with no percentage.
  spinner_->setRange(0, 0);
  spinner_->setTextVisible(false);
  spinner_->setFixedWidth(60);
  bar->addWidget(new QLabel("分类：", this));
  bar->addWidget(mainCate_);
  bar->addWidget(secondCate_);
  bar->addStretch(1);
  bar->addWidget(spinner_);
  bar->addWidget(search_);
  layout->addLayout(bar);

  table_ = KQPrefTable::make("onlineCateDictTableView",
                             {{C::kNameColumn, "名称"}, {C::kTypeColumn, "类别"}, {C::kCountColumn, "词条数"},
                              {C::kDateColumn, "日期"}, {C::kOpColumn, ""}},
                             this);
  table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  table_->horizontalHeader()->setStretchLastSection(false);
  table_->setColumnWidth(kOpColumn, kOpWidth);
  table_->setMinimumSize(480, 220);
  layout->addWidget(table_, 1);

  KQPrefTable::onSelection(table_, [this](int row) {
    // Only the stored selection is updated here; the controller is not told of a change.
    if (!reloading_) controller_.onlineCateDictTableView.selection = row;
  });
  // Each change of the text searches, as a search field does.
  connect(search_, &QLineEdit::textEdited, this, [this](const QString &text) {
    // textEdited is not emitted by setText(), so reload() can write the field without starting
    // another search. The title is stored before the action is sent, so it is current by then.
    controller_.searchCateField.title = text.toStdString();
    controller_.send(controller_.searchCateField.action);
  });
  new KQPrefBinder(controller, this, [this] { reload(); });
}

void KQPrefOnlineDictView::reload() {
  reloading_ = true;
  KQPrefPopUp::fill(mainCate_, controller_.mainCatePopUpBtn);
  KQPrefPopUp::fill(secondCate_, controller_.secondCatePopUpBtn);
  const QString text = QString::fromStdString(controller_.searchCateField.title);
  // setText() moves the cursor to the end, which would disturb someone typing in the middle, so
  // equal text is left alone.
  if (search_->text() != text) search_->setText(text);
  spinner_->setVisible(controller_.loadingIndicator.state == 1);
  const int rows = controller_.numberOfRowsInTableView();
  // The rows must exist before reloadRow() puts texts and widgets into them.
  table_->setRowCount(rows);
  for (int r = 0; r < rows; ++r) reloadRow(r);
  KQPrefTable::showSelection(table_, controller_.onlineCateDictTableView.selection);
  reloading_ = false;
}

// The row's texts and its control: a button (its click goes to the
// controller with the row) or a progress bar.
void KQPrefOnlineDictView::reloadRow(int r) {
  using Row = KQPrefOnlineDictViewController::Row;
  const Row row = controller_.row(r);
  KQPrefTable::setText(table_, r, 0, QString::fromStdString(row.name));
  KQPrefTable::setText(table_, r, 1, QString::fromStdString(row.type));
  KQPrefTable::setText(table_, r, 2, QString::fromStdString(row.count));
  KQPrefTable::setText(table_, r, 3, QString::fromStdString(row.date));
  // This may be null, or the other kind of control left from an earlier state. The casts below
  // yield null in both cases, a new widget is made, and setCellWidget() deletes the one it
  // replaces.
  QWidget *cell = table_->cellWidget(r, kOpColumn);
  if (row.control == Row::Control::Progress) {
    auto *bar = qobject_cast<QProgressBar *>(cell);
    if (!bar) {
      bar = new QProgressBar;
      bar->setRange(0, 100);
      bar->setTextVisible(false);
      table_->setCellWidget(r, kOpColumn, bar);
    }
    // The bar takes whole numbers, so any fraction is dropped rather than rounded.
    bar->setValue(int(row.percent));
    return;
  }
  auto *button = qobject_cast<QPushButton *>(cell);
  if (!button) {
    button = new QPushButton;
    button->setObjectName(QString("online_cate_dict_op_%1").arg(r));
    // The click carries the row number, not a dictionary, so a reused button acts on whatever the
    // controller has in that row when it is clicked.
    connect(button, &QPushButton::clicked, this, [this, r] {
      controller_.clickDownloadDict(r);
      controller_.changed();
    });
    table_->setCellWidget(r, kOpColumn, button);
  }
  button->setText(QString::fromStdString(row.title));
  // The style's least button width can pass the column's; the grid line
  // takes one more.
  const int need = button->sizeHint().width() + (table_->showGrid() ? 1 : 0);
  // The column is only ever widened here. With the grid shown, a hint of 88 needs 89 and widens
  // the initial 80 to 89; a later hint of 70 leaves it at 89.
  if (table_->columnWidth(kOpColumn) < need) table_->setColumnWidth(kOpColumn, need);
  button->setEnabled(row.enabled);
  button->setToolTip(QString::fromStdString(row.tip));
}
