/*
 * Copies an outlet's items and selection into a combo box.
 */
#include "KQPrefPopUp.h"

#include <QComboBox>
#include <QSignalBlocker>

#include "KQPrefOutlet.h"

namespace KQPrefPopUp {

void fill(QComboBox *combo, const KQPrefOutlet &outlet) {
  QStringList items;
  for (const std::string &s : outlet.items) items << QString::fromStdString(s);
  QStringList shown;
  for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
  // clear() and addItems() move the current index themselves, so signals stay blocked until the
  // right one is set.
  const QSignalBlocker quiet(combo);
  if (shown != items) {
    combo->clear();
    combo->addItems(items);
  }
  combo->setCurrentIndex(outlet.selection);
}

}  // namespace KQPrefPopUp
