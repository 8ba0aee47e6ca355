/*
 * Shows the controller's phrases in a table and edits them in place. An edit runs through the
 * delegate: createEditor() makes the field or pop-up, setEditorData() fills it from the
 * controller, and setModelData() stores the result there, not in the table. The table catches up
 * through reload(), which is handed to the binder. After a refill, reload() can also open an
 * editor that the controller asked for.
 */
#include "KQPrefPhraseView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "KQPrefBinder.h"
#include "KQPrefPhraseKeyFormatter.h"
#include "KQPrefPhraseValueFormatter.h"
#include "KQPrefPhraseWindowController.h"
#include "KQPrefTable.h"

namespace {

using C = KQPrefPhraseWindowController;
// These follow the order of the columns passed to KQPrefTable::make() in the constructor.
constexpr int kKeyColumn = 0, kValueColumn = 1, kPositionColumn = 2;

// Any index other than the first two counts as the position column.
const char *columnOf(int column) {
  return column == kKeyColumn ? C::kKeyColumn : column == kValueColumn ? C::kValueColumn : C::kPositionColumn;
}

}  // namespace

// Edits the cells. Key and value: starting tells the controller (which
// switches the language), typing keeps only what the column's formatter
// accepts, and the end stores the text through the controller. Position: a
// pop-up of the nine items, those the controller does not offer disabled;
// a choice is stored at once.
class KQPrefPhraseView::Cells : public QStyledItemDelegate {
 public:
  // The view is the parent and so owns the delegate; setItemDelegate() does not take ownership.
  explicit Cells(KQPrefPhraseView &view) : QStyledItemDelegate(&view), view_(view) {}

  QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                        const QModelIndex &index) const override {
    const int column = index.column();
    if (column == kPositionColumn) return popUp(parent, index.row());
    view_.controller_.shouldEditTableColumn(columnOf(column), index.row());
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(column == kKeyColumn ? "phrase_key_editor" : "phrase_value_editor");
    // The "accepted" property holds the last text the formatter took, first set in
    // setEditorData(). If "ab" was accepted and the next edit is refused, the field returns to
    // "ab" as a whole. setText() does not emit textEdited, so this cannot call itself.
    connect(edit, &QLineEdit::textEdited, edit, [edit, column](const QString &text) {
      const std::u16string typed = text.toStdU16String();
      const bool ok = column == kKeyColumn ? KQPrefPhraseKeyFormatter::accepts(typed)
                                           : KQPrefPhraseValueFormatter::accepts(typed);
      if (ok) {
        edit->setProperty("accepted", text);
      } else {
        edit->setText(edit->property("accepted").toString());
      }
    });
    return edit;
  }
  void setEditorData(QWidget *editor, const QModelIndex &index) const override {
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
      const QSignalBlocker quiet(box);
      // The stored position counts from 0 while the items read from 1, so position 2 selects the
      // item "3".
      box->setCurrentIndex(view_.controller_.row(index.row()).position);
      return;
    }
    auto *edit = static_cast<QLineEdit *>(editor);
    const QString text =
        QString::fromStdU16String(view_.controller_.objectValue(columnOf(index.column()), index.row()));
    edit->setText(text);
    // Without this first value, refusing the very first edit would empty the field.
    edit->setProperty("accepted", text);
    edit->selectAll();
  }
  // The model argument is unused, since the controller holds the data. A chosen position is stored
  // as one digit counted from 0: the item "3" has index 2 and is sent as "2". The zero timer waits
  // until control is back in the event loop, and having the view as its context cancels it if the
  // view is destroyed first.
  void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override {
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
      view_.controller_.setObjectValue(C::kPositionColumn, index.row(),
                                       std::u16string(1, char16_t(u'0' + box->currentIndex())));
    } else {
      view_.controller_.setObjectValue(columnOf(index.column()), index.row(),
                                       static_cast<QLineEdit *>(editor)->text().toStdU16String());
    }
    // The table is redrawn once the editor has gone.
    QTimer::singleShot(0, &view_, [view = &view_] { view->controller_.changed(); });
  }

 private:
  QComboBox *popUp(QWidget *parent, int row) const {
    auto *box = new QComboBox(parent);
    box->setObjectName("phrase_position_editor");
    for (int p = 1; p <= C::kPositions; ++p) box->addItem(QString::number(p));
    // Indexed from 0 like the stored position, and it must hold at least kPositions entries,
    // because the loop does not check its size.
    const std::vector<bool> offered = view_.controller_.positionItemsEnabled(row);
    auto *model = qobject_cast<QStandardItemModel *>(box->model());
    for (int p = 0; p < C::kPositions && model; ++p) {
      // The row's own position stays enabled even when it is not offered, so the current choice
      // can be picked again.
      model->item(p)->setEnabled(offered[size_t(p)] || p == view_.controller_.row(row).position);
    }
    // Qt makes editors in a const call; the delegate's signals are not.
    auto *self = const_cast<Cells *>(this);
    // activated fires only on the user's choice, including the item already selected. The commit
    // must come before the close, because it reads the value from the box while the editor is
    // still open.
    connect(box, &QComboBox::activated, box, [self, box] {
      emit self->commitData(box);
      emit self->closeEditor(box);
    });
    return box;
  }

  KQPrefPhraseView &view_;
};

KQPrefPhraseView::KQPrefPhraseView(KQPrefPhraseWindowController &controller, QWidget *parent)
    : KQPrefSheetDialog(controller, parent), controller_(controller) {
  setWindowTitle("个性短语");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 16, 20, 16);
  layout->addWidget(new QLabel("输入编码时，候选的指定位置出现对应的短语：", this));

  table_ = KQPrefTable::make(
      "phraseTableView", {{C::kKeyColumn, "编码"}, {C::kValueColumn, "短语"}, {C::kPositionColumn, "位置"}},
      this);
  table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::SelectedClicked);
  // The position pop-up opens on the first click, as a pop-up cell does.
  connect(table_, &QTableWidget::cellClicked, this, [this](int row, int column) {
    // Key and value cells are left to the edit triggers above.
    if (column == kPositionColumn) table_->editItem(table_->item(row, column));
  });
  table_->setItemDelegate(new Cells(*this));
  table_->horizontalHeader()->setSectionResizeMode(kValueColumn, QHeaderView::Stretch);
  table_->horizontalHeader()->setStretchLastSection(false);
  table_->setColumnWidth(kKeyColumn, 140);
  table_->setColumnWidth(kPositionColumn, 70);
  table_->setMinimumSize(480, 260);
  layout->addWidget(table_, 1);
  KQPrefTable::onSelection(table_, [this](int row) {
    // Changes made by reload() itself must not reach the controller as the user's selection.
    if (reloading_) return;
    controller_.tableViewSelectionDidChange(row);
    controller_.changed();
  });

  auto *buttons = new QHBoxLayout;
  auto button = [this, buttons](const char *name, const char *title) {
    auto *b = new QPushButton(title, this);
    b->setObjectName(name);
    // Push buttons in a dialog are auto-default, so Enter could press whichever has the focus;
    // turning this off leaves Enter to OK.
    b->setAutoDefault(false);
    buttons->addWidget(b);
    return b;
  };
  button("addPhraseBtn", "添加");
  button("deletePhraseBtn", "删除");
  button("clearPhraseBtn", "清除");
  button("importPhraseBtn", "导入…");
  button("exportPhraseBtn", "导出…");
  buttons->addStretch(1);
  QPushButton *ok = button("okBtn", "确定");
  ok->setDefault(true);
  layout->addLayout(buttons);
  // Made after the table and buttons, which the callback and the binding need.
  new KQPrefBinder(controller, this, [this] { reload(); });
  // Each side is raised on its own: a hint of 600 by 350 gives 600 by 400.
  resize(sizeHint().expandedTo(QSize(560, 400)));
}

void KQPrefPhraseView::reload() {
  reloading_ = true;
  const int rows = controller_.numberOfRowsInTableView();
  table_->setRowCount(rows);
  for (int r = 0; r < rows; ++r) {
    for (int column : {kKeyColumn, kValueColumn, kPositionColumn}) {
      QTableWidgetItem *item = table_->item(r, column);
      // New rows have no items yet. They are made here with the editable flag, without which
      // editItem() would open nothing.
      if (!item) {
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        table_->setItem(r, column, item);
      }
      const QString text = QString::fromStdU16String(controller_.objectValue(columnOf(column), r));
      if (item->text() != text) item->setText(text);
    }
  }
  KQPrefTable::showSelection(table_, controller_.phraseTableView.selection);
  reloading_ = false;
  // Handled after reloading_ is cleared, so that making the requested row current counts as a real
  // selection. The row is checked against the fresh count, and any column other than the key opens
  // the value cell.
  const C::EditRequest edit = controller_.takeEditRequest();
  if (edit.row >= 0 && edit.row < rows) {
    QTableWidgetItem *item = table_->item(edit.row, edit.column == C::kKeyColumn ? kKeyColumn : kValueColumn);
    table_->setCurrentItem(item);
    table_->editItem(item);
  }
}
