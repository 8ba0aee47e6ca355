/*
 * Edits one plan record in place through a borrowed pointer. The wells, the slider and the random
 * button write their keys at once, and the colours and preview are read back from the record, so
 * there is no second copy to keep in step. The name alone waits in its field until comfirm.
 * Cancelling does not restore the record, so the owner must hand in a copy if it wants to discard
 * edits. While no record is set, the editing actions change no plan.
 */
#include "KQPrefSkinPlanWindowController.h"

#include <algorithm>
#include <cmath>

#include "common/KQPrefKeys.h"
#include "platform/core/Machine.h"

using Kind = KQPrefOutlet::Kind;
using kq::plat::plist::Value;

namespace {

// randomPlan draws its numbers in this order, so a scripted random source depends on it.
constexpr KQPrefSkinPlanWindowController::Well kWells[] = {
    KQPrefSkinPlanWindowController::Well::BG, KQPrefSkinPlanWindowController::Well::NorCand,
    KQPrefSkinPlanWindowController::Well::HotCand};

// A component 0..1 as the record stores it: times 255, cut to an integer.
// The slack keeps a panel's 198/255 at 198 rather than 197.99999.
double stored(double component) {
  if (!(component > 0)) return 0;  // NaN too
  // For example, 0.5 gives 127.500001 and is cut to 127, while 2.0 is first held at 1 and gives
  // 255.
  return std::floor(std::min(component, 1.0) * 255 + 1e-6);
}

}  // namespace

std::string_view KQPrefSkinPlanWindowController::prefixOf(Well well) {
  switch (well) {
    case Well::BG: return KQPrefEntry::kBGColor;
    case Well::NorCand: return KQPrefEntry::kNorCandColor;
    case Well::HotCand: return KQPrefEntry::kHotCandColor;
  }
  return {};
}

KQPrefSkinPlanWindowController::KQPrefSkinPlanWindowController(KQPrefContext &context)
    : KQPrefSheet(context, "KQPrefSkinPlanWindowController"),
      random(&kq::plat::random32),
      skinPlanNameText(addOutlet(Kind::Text, "skinPlanNameText")),
      // The wells open the view's colour panel, which calls editColor.
      skinBGColorWell(addOutlet(Kind::Button, "skinBGColorWell")),
      skinNorCandColorWell(addOutlet(Kind::Button, "skinNorCandColorWell")),
      skinHotCandColorWell(addOutlet(Kind::Button, "skinHotCandColorWell")),
      skinAlphaSlid(addOutlet(Kind::Slider, "skinAlphaSlid", "editAlpha")),
      okBtn(addOutlet(Kind::Button, "okBtn", "comfirm")),
      cancelBtn(addOutlet(Kind::Button, "cancelBtn", "cancel")),
      randomBtn(addOutlet(Kind::Button, "randomBtn", "randomPlan")) {
  addAction("editAlpha", [this] { editAlpha(); });
  addAction("randomPlan", [this] { randomPlan(); });
  addAction("comfirm", [this] { comfirm(); });
  addAction("cancel", [this] { cancel(); });
  skinAlphaSlid.state = kSliderMax;
}

// Needs setSkinInfo first. A record that cannot be read as a plan shows an empty name and full
// opacity. Opacity is rounded to the nearest slider step, so 0.857 shows as 86.
void KQPrefSkinPlanWindowController::windowDidLoad() {
  if (!_skinInfoDictionary) return;
  const std::optional<KQSkinPlan> plan = KQSkinPlan::fromRecord(Value(*_skinInfoDictionary));
  skinPlanNameText.title = plan ? plan->name : std::string();
  skinAlphaSlid.state = int(std::lround((plan ? plan->bgAlpha : 1) * kSliderMax));
  previewChanged();
}

KQSkinColor KQPrefSkinPlanWindowController::wellColor(Well well) const {
  const std::optional<KQSkinPlan> plan =
      _skinInfoDictionary ? KQSkinPlan::fromRecord(Value(*_skinInfoDictionary)) : std::nullopt;
  if (!plan) return {};
  switch (well) {
    case Well::BG: return plan->bgColor;
    case Well::NorCand: return plan->norCandColor;
    case Well::HotCand: return plan->hotCandColor;
  }
  return {};
}

// The pointer is not checked here; both callers return early when it is null.
void KQPrefSkinPlanWindowController::setComponent(Well well, const char *component, double value) {
  (*_skinInfoDictionary)[std::string(prefixOf(well)) + component] = Value(value);
}

void KQPrefSkinPlanWindowController::editColor(Well well, double red, double green, double blue) {
  if (!_skinInfoDictionary) return;
  setComponent(well, "R", stored(red));
  setComponent(well, "G", stored(green));
  setComponent(well, "B", stored(blue));
  previewChanged();
}

// The slider is clamped even without a record. A state of 45 is stored as 0.45.
void KQPrefSkinPlanWindowController::editAlpha() {
  skinAlphaSlid.state = std::clamp(skinAlphaSlid.state, 0, kSliderMax);
  if (!_skinInfoDictionary) return;
  (*_skinInfoDictionary)[std::string(KQPrefEntry::kBGAlpha)] = Value(double(skinAlphaSlid.state) / kSliderMax);
  previewChanged();
}

void KQPrefSkinPlanWindowController::randomPlan() {
  if (!_skinInfoDictionary) return;
  // Background, normal, highlighted; red, green, blue each.
  for (Well well : kWells) {
    // The low byte of each draw is already 0 to 255, so it bypasses stored(), which expects 0 to
    // 1. One press takes nine draws and leaves name and opacity alone.
    for (const char *component : {"R", "G", "B"}) setComponent(well, component, double(random() & 0xff));
  }
  previewChanged();
}

void KQPrefSkinPlanWindowController::comfirm() {
  if (_skinInfoDictionary) (*_skinInfoDictionary)[std::string(KQPrefEntry::kName)] = Value(skinPlanNameText.title);
  endSheet(1);
}

KQSkinPlan KQPrefSkinPlanWindowController::previewPlan() const {
  if (!_skinInfoDictionary) return {};
  return KQSkinPlan::fromRecord(Value(*_skinInfoDictionary)).value_or(KQSkinPlan{});
}

// The view redraws after the action that changed the plan.
void KQPrefSkinPlanWindowController::previewChanged() { ++previewRevision_; }
