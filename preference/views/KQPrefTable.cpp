/*
 * Helpers that build and drive list tables without a class of their own. The header items hold the
 * column identifiers, so the table itself is the only state; row selections travel as an index,
 * with -1 for none, both from the controller and to it.
 */
#include "KQPrefTable.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QTableWidget>

namespace KQPrefTable {

QTableWidget *make(const char *name, std::initializer_list<Column> columns, QWidget *parent) {
  auto *table = new QTableWidget(0, int(columns.size()), parent);
  table->setObjectName(name);
  int c = 0;
  for (const Column &column : columns) {
    auto *header = new QTableWidgetItem(column.title);
    header->setData(Qt::UserRole, QString(column.identifier));
    table->setHorizontalHeaderItem(c++, header);
  }
  table->verticalHeader()->hide();
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->horizontalHeader()->setStretchLastSection(true);
  return table;
}

QString identifier(QTableWidget *table, int column) {
  QTableWidgetItem *header = table->horizontalHeaderItem(column);
  // A column without a header item gives an empty string.
  return header ? header->data(Qt::UserRole).toString() : QString();
}

void setText(QTableWidget *table, int row, int column, const QString &text) {
  QTableWidgetItem *item = table->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    table->setItem(row, column, item);
  }
  // Setting text emits a change signal, so equal text is skipped.
  if (item->text() != text) item->setText(text);
}

void showSelection(QTableWidget *table, int row) {
  // Blocking the selection model, not the table, stops the signal at its source:
  // itemSelectionChanged is derived from it.
  const QSignalBlocker quiet(table->selectionModel());
  const QModelIndexList current = table->selectionModel()->selectedRows();
  const int shown = current.isEmpty() ? -1 : current.front().row();
  if (shown == row) return;
  table->clearSelection();
  // A row out of range leaves the table with nothing selected.
  if (row >= 0 && row < table->rowCount()) {
    table->selectRow(row);
    table->scrollTo(table->model()->index(row, 0));
  }
  // The view did not hear of the change either, so it has to be told to repaint.
  table->viewport()->update();
}

void onSelection(QTableWidget *table, std::function<void(int)> fn) {
  // The table is also the context object, so the connection ends with it.
  QObject::connect(table, &QTableWidget::itemSelectionChanged, table, [table, fn] {
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    fn(rows.isEmpty() ? -1 : rows.front().row());
  });
}

}  // namespace KQPrefTable
