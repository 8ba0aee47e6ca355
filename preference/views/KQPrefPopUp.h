// A pop-up whose items its controller sets: shows the outlet's items (when
// they changed) and its selection, without telling the pop-up's observers.
#pragma once

class QComboBox;
struct KQPrefOutlet;

namespace KQPrefPopUp {

void fill(QComboBox *combo, const KQPrefOutlet &outlet);

}  // namespace KQPrefPopUp
