#include "KQPrefPanes.h"

#include "KQPrefBaseViewController.h"
#include "KQPrefDictViewController.h"
#include "KQPrefEmptyPane.h"
#include "KQPrefKeyViewController.h"

namespace {

template <class Pane>
std::unique_ptr<KQPrefPane> make(KQPrefContext &context) {
  return std::make_unique<Pane>(context);
}

// The skin pane comes with its own issue; until then its tab shows an
// empty pane of the class it will have.
template <const char *Name>
std::unique_ptr<KQPrefPane> empty(KQPrefContext &context) {
  return std::make_unique<KQPrefEmptyPane>(context, Name);
}
constexpr char kSkinPane[] = "KQPrefSkinViewController";
constexpr char kDictPane[] = "KQPrefDictViewController";

constexpr KQPrefPaneRow kRows[] = {
    {"tab_set", "常规", "KQPrefBaseViewController", &make<KQPrefBaseViewController>},
    {"tab_key", "按键", "KQPrefKeyViewController", &make<KQPrefKeyViewController>},
    {"tab_skin", "皮肤", kSkinPane, &empty<kSkinPane>},
    {"tab_dict", "词库", kDictPane, &make<KQPrefDictViewController>},
};

}  // namespace

std::span<const KQPrefPaneRow> KQPrefPaneRows() { return kRows; }

const KQPrefPaneRow *KQPrefPaneRowFor(std::string_view identifier) {
  for (const KQPrefPaneRow &r : kRows) {
    if (r.identifier == identifier) return &r;
  }
  return nullptr;
}
