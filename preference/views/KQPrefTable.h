// The list tables of the panes and sheets: one row selected at a time,
// cells the controller fills, each column's header carrying the column's
// identifier (Qt::UserRole) for the controller.
#pragma once

#include <QStringList>
#include <functional>

class QTableWidget;
class QWidget;

namespace KQPrefTable {

struct Column {
  const char *identifier;
  QString title;
};

QTableWidget *make(const char *name, std::initializer_list<Column> columns, QWidget *parent);
// The identifier of a column.
QString identifier(QTableWidget *table, int column);
// Sets a cell's text, making a read-only item when there is none.
void setText(QTableWidget *table, int row, int column, const QString &text);
// Shows the controller's selection (-1: none) and scrolls to it, without
// telling the table's selection observers.
void showSelection(QTableWidget *table, int row);
// Calls fn with the selected row (-1: none) whenever the user changes it.
void onSelection(QTableWidget *table, std::function<void(int)> fn);

}  // namespace KQPrefTable
