// The views of the panes and sheets, found by their controller's class
// name. A later pane or sheet joins with one row in KQPrefViews.cpp; a pane
// without a view shows an empty one.
#pragma once

#include <memory>

class KQPrefPane;
class KQPrefSheet;
class KQPrefSheetDialog;
class QWidget;

namespace KQPrefViews {

QWidget *makePane(KQPrefPane &pane, QWidget *parent);
std::unique_ptr<KQPrefSheetDialog> makeSheet(KQPrefSheet &sheet, QWidget *parent);

}  // namespace KQPrefViews
