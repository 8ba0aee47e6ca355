/*
 * Spreads one stored integer over check boxes when the sheet loads and gathers them back into an
 * integer on confirmation. Both directions use the kPairs table, whose index also selects the box.
 */
#include "KQPrefFuzzyWindowController.h"

#include "KQPrefChangeStep.h"

using kq::plat::plist::Value;

KQPrefFuzzyWindowController::KQPrefFuzzyWindowController(KQPrefContext &context)
    : KQPrefSheet(context, "KQPrefFuzzyWindowController"),
      okBtn(addOutlet(KQPrefOutlet::Kind::Button, "_okBtn", "comfirm")) {
  for (size_t i = 0; i < kPairs.size(); ++i) boxes_[i] = &addOutlet(KQPrefOutlet::Kind::Check, kPairs[i].outlet, "changeFuzzy");
  addAction("changeFuzzy", [this] { changeFuzzy(); });
  addAction("comfirm", [this] { comfirm(); });
}

void KQPrefFuzzyWindowController::windowDidLoad() {
  const int64_t value = KQPrefIntegerValue(context().changeStep.value(KQPrefKey::FuzzyValue));
  for (size_t i = 0; i < kPairs.size(); ++i) boxes_[i]->state = (value >> kPairs[i].bit) & 1 ? 1 : 0;
}

void KQPrefFuzzyWindowController::comfirm() {
  // Built from zero, not from the stored value: boxes for bits 0 and 8 give 1 + 256 = 257.
  int64_t value = 0;
  for (size_t i = 0; i < kPairs.size(); ++i) {
    if (boxes_[i]->state == 1) value |= int64_t{1} << kPairs[i].bit;
  }
  context().changeStep.apply(KQPrefKey::FuzzyValue, Value(value), window());
  // The sheet closes even when the save fails; the change step then holds the value for its next
  // save.
  endSheet(1);
}
