// The tabs of the window, in toolbar order, and how each pane is made. A
// later pane joins by replacing its row's factory; the frame, the views'
// registry and the ui scripts find it by identifier and class name.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "KQPrefContext.h"

class KQPrefPane;

struct KQPrefPaneRow {
  std::string_view identifier;  // the toolbar item's
  std::string_view title;       // shown under its icon
  std::string_view className;   // the pane's controller class
  std::unique_ptr<KQPrefPane> (*make)(KQPrefContext &);
};

std::span<const KQPrefPaneRow> KQPrefPaneRows();
const KQPrefPaneRow *KQPrefPaneRowFor(std::string_view identifier);
