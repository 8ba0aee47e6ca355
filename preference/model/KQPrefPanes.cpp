/*
 * Holds the fixed table of tabs and looks rows up by identifier. A row carries a factory function,
 * so a pane is built only when its make is called.
 */
#include "KQPrefPanes.h"

#include "KQPrefBaseViewController.h"
#include "KQPrefDictViewController.h"
#include "KQPrefKeyViewController.h"
#include "KQPrefSkinViewController.h"

namespace {

template <class Pane>
std::unique_ptr<KQPrefPane> make(KQPrefContext &context) {
  return std::make_unique<Pane>(context);
}

constexpr KQPrefPaneRow kRows[] = {
    {"tab_set", "常规", "KQPrefBaseViewController", &make<KQPrefBaseViewController>},
    {"tab_key", "按键", "KQPrefKeyViewController", &make<KQPrefKeyViewController>},
    {"tab_skin", "皮肤", "KQPrefSkinViewController", &make<KQPrefSkinViewController>},
    {"tab_dict", "词库", "KQPrefDictViewController", &make<KQPrefDictViewController>},
};

}  // namespace

std::span<const KQPrefPaneRow> KQPrefPaneRows() { return kRows; }

// Null when no row has the identifier; otherwise the pointer is into the static table and stays
// valid.
const KQPrefPaneRow *KQPrefPaneRowFor(std::string_view identifier) {
  for (const KQPrefPaneRow &r : kRows) {
    if (r.identifier == identifier) return &r;
  }
  return nullptr;
}
