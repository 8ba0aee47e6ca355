/*
 * Runs and counts updateView only for panes that implement it.
 */
#include "KQPrefPane.h"

void KQPrefPane::viewCreated() {
  if (!implementsUpdateView()) return;
  ++updateViewCount_;
  updateView();
  changed();
}
