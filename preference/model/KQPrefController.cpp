/*
 * Connects a view to a pane's logic by name: outlets carry the control state and actions carry the
 * code to run. A sent action changes outlets first and the observer is told afterwards, so a
 * redraw sees the finished state.
 */
#include "KQPrefController.h"

#include "KQPrefChangeStep.h"
#include "KQPrefSheet.h"
#include "KQPrefSheetHost.h"

KQPrefController::KQPrefController(KQPrefContext &context, std::string className)
    : context_(context), className_(std::move(className)) {}

KQPrefController::~KQPrefController() = default;

KQPrefOutlet *KQPrefController::outlet(std::string_view name) {
  for (KQPrefOutlet &o : outlets_) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

bool KQPrefController::send(std::string_view action) {
  auto it = actions_.find(action);
  // An unknown name returns before changed, so the observer isn't called.
  if (it == actions_.end()) return false;
  it->second();
  changed();
  return true;
}

void KQPrefController::changed() {
  if (observer_) observer_();
}

KQPrefOutlet &KQPrefController::addOutlet(KQPrefOutlet::Kind kind, std::string name, std::string action) {
  // The returned reference may be kept as a member, since growing a deque at its end doesn't move
  // existing elements.
  KQPrefOutlet &o = outlets_.emplace_back();
  o.kind = kind;
  o.name = std::move(name);
  o.action = std::move(action);
  return o;
}

void KQPrefController::addAction(std::string name, std::function<void()> fn) {
  // Registering a name again replaces the earlier function.
  actions_.insert_or_assign(std::move(name), std::move(fn));
}

int KQPrefController::beginSheet(KQPrefSheet &sheet) { return context_.sheets.runSheet(sheet, *this); }

void KQPrefController::alert(const std::string &message, const std::string &informative) {
  KQPrefAlert(message, informative, window_);
}
