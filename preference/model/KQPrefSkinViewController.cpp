/*
 * Keeps the skin plans as records in plans_, index for index with the pop-up's items. updateView
 * loads them; selecting, saving an edit and deleting all end in choose, which updates the controls
 * and the preview and decides which keys to write. New and edited plans are worked on in
 * _curSkinInfoDictionary and enter the list only when the editor ends with 1. GUIDs identify a
 * plan in the store and after an edit, while indexes hold only until the list changes.
 */
#include "KQPrefSkinViewController.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "KQPrefChangeStep.h"
#include "common/KQPrefKeys.h"

using Kind = KQPrefOutlet::Kind;
using kq::plat::plist::Array;
using kq::plat::plist::Dict;
using kq::plat::plist::Value;

namespace {

constexpr int kDefaultCandNum = 5;

// The plan records of a SkinPlan value, and whether it is exactly them.
Array planRecords(const std::optional<Value> &value, bool *exact) {
  Array records;
  const Array *stored = value ? value->array() : nullptr;
  if (stored) {
    // Entries that are not dictionaries are skipped. Two dictionaries and a number give two
    // records and exact false, and an empty list is not exact either.
    for (const Value &v : *stored) {
      if (v.dict()) records.push_back(v);
    }
  }
  *exact = stored && !records.empty() && records.size() == stored->size();
  return records;
}

std::string nameOf(const Value &record) {
  const std::optional<KQSkinPlan> plan = KQSkinPlan::fromRecord(record);
  return plan ? plan->name : std::string();
}

// Sets each key the plan editor can change, so a plan confirmed without edits still has its name,
// colours and opacity.
Value newPlan(int64_t guid) {
  auto color = [](Dict &d, std::string_view prefix, double r, double g, double b) {
    const std::string p(prefix);
    d[p + "R"] = Value(r);
    d[p + "G"] = Value(g);
    d[p + "B"] = Value(b);
  };
  Dict d;
  d[std::string(KQPrefEntry::kGUID)] = Value(guid);
  d[std::string(KQPrefEntry::kName)] = Value("新建皮肤");
  color(d, KQPrefEntry::kBGColor, 0, 0, 0);
  color(d, KQPrefEntry::kNorCandColor, 198, 198, 198);
  color(d, KQPrefEntry::kHotCandColor, 255, 255, 255);
  d[std::string(KQPrefEntry::kBGAlpha)] = Value(1.0);
  return Value(std::move(d));
}

}  // namespace

// previewCandidates takes the first candNum_ entries without a check, so this list must hold at
// least kCandNumMax of them.
const std::vector<std::string> &KQPrefSkinViewController::samples() {
  static const std::vector<std::string> kSamples = {"砚舟输入法", "砚舟", "燕州", "燕", "言", "严", "研", "延", "眼"};
  return kSamples;
}

KQPrefSkinViewController::KQPrefSkinViewController(KQPrefContext &context)
    : KQPrefPane(context, "KQPrefSkinViewController"),
      skinSelectPopUpBtn(addOutlet(Kind::PopUp, "skinSelectPopUpBtn", "skinSelected")),
      createSkinBtn(addOutlet(Kind::Button, "createSkinBtn", "newSkin")),
      editSkinBtn(addOutlet(Kind::Button, "editSkinBtn", "editSkin")),
      deleteSkinBtn(addOutlet(Kind::Button, "deleteSkinBtn", "deleteSkin")),
      candNumPopUpBtn(addOutlet(Kind::PopUp, "candNumPopUpBtn", "candNumSelected")),
      fontLab(addOutlet(Kind::Text, "fontLab")),
      fontSelectBtn(addOutlet(Kind::Button, "fontSelectBtn", "fontSelected")) {
  addAction("skinSelected", [this] { skinSelected(); });
  addAction("newSkin", [this] { newSkin(); });
  addAction("editSkin", [this] { editSkin(); });
  addAction("deleteSkin", [this] { deleteSkin(); });
  addAction("candNumSelected", [this] { candNumSelected(); });
  addAction("fontSelected", [this] { fontSelected(); });
  // Item i means i + kCandNumMin; updateView and candNumSelected convert by the same offset.
  for (int n = kCandNumMin; n <= kCandNumMax; ++n) candNumPopUpBtn.items.push_back(std::to_string(n));
  candNumPopUpBtn.selection = kDefaultCandNum - kCandNumMin;
  deleteSkinBtn.enabled = false;
}

// Only reads the store. Without one, the default plans and font are shown and the candidate number
// keeps its present value.
void KQPrefSkinViewController::updateView() {
  KQPrefChangeStep &step = context().changeStep;
  IKQPreferenceProductor *store = step.store();
  std::optional<Value> stored = store ? step.value(KQPrefKey::SkinPlan) : std::nullopt;
  plans_ = planRecords(stored, &plansStored_);
  // The defaults get a throwaway flag, so plansStored_ still describes the stored value. It is
  // false here, and the next choose therefore writes the whole list along with the current plan.
  if (plans_.empty()) {
    bool exact = false;
    plans_ = planRecords(KQPrefDefaultSkinPlans(), &exact);
  }
  // newSkin numbers onward from this maximum. It starts at 0, so GUIDs 3, 7 and -2 give 7 and the
  // next new plan gets 8.
  _skinMaxGUID = 0;
  skinSelectPopUpBtn.items.clear();
  for (const Value &record : plans_) {
    skinSelectPopUpBtn.items.push_back(nameOf(record));
    _skinMaxGUID = std::max(_skinMaxGUID, KQSkinPlan::fromRecord(record)->guid);
  }
  // The first plan is selected when none has the saved GUID; among duplicates the first match
  // wins.
  int selected = 0;
  if (store) {
    const int64_t current = KQPrefIntegerValue(step.value(KQPrefKey::SkinCurPlan));
    for (size_t i = 0; i < plans_.size(); ++i) {
      if (guidAt(int(i)) == current) {
        selected = int(i);
        break;
      }
    }
  }
  skinSelectPopUpBtn.selection = selected;
  deleteSkinBtn.enabled = selected != 0;
  showPlan(selected);

  const KQCandFont font = KQCandFont::fromRecord(store ? step.value(KQPrefKey::CandFont) : KQPrefDefaultCandFont());
  previewFont_ = font;
  setFontLabel(font.name.value_or(std::string()), font.size);

  if (store) {
    const int64_t n = KQPrefIntegerValue(step.value(KQPrefKey::CandMaxNum));
    // Out of range shows the default and writes nothing until chosen.
    candNum_ = n >= kCandNumMin && n <= kCandNumMax ? int(n) : kDefaultCandNum;
  }
  candNumPopUpBtn.selection = candNum_ - kCandNumMin;
  // showPlan raised the count before the font and the candidate number were read, so it has to
  // rise once more.
  ++previewRevision_;
}

int64_t KQPrefSkinViewController::guidAt(int index) const {
  return KQSkinPlan::fromRecord(plans_[size_t(index)])->guid;
}

// An index outside the list leaves the preview on the plan it had.
void KQPrefSkinViewController::showPlan(int index) {
  if (index < 0 || size_t(index) >= plans_.size()) return;
  previewPlan_ = *KQSkinPlan::fromRecord(plans_[size_t(index)]);
  ++previewRevision_;
}

void KQPrefSkinViewController::setFontLabel(const std::string &name, int64_t size) {
  fontLab.title = name + "  " + std::to_string(size) + "pt";
}

std::vector<std::string> KQPrefSkinViewController::previewCandidates() const {
  return {samples().begin(), samples().begin() + candNum_};
}

// The index must be valid in plans_, which the callers see to. Controls and preview change even
// without a store. When the list has changed or differs from the stored one, both keys go into one
// apply, so that the current GUID is not sent without the plan it names.
void KQPrefSkinViewController::choose(int index, bool plansChanged) {
  skinSelectPopUpBtn.selection = index;
  deleteSkinBtn.enabled = index != 0;
  showPlan(index);
  KQPrefChangeStep &step = context().changeStep;
  if (!step.store()) return;
  const Value guid(guidAt(index));
  if (plansChanged || !plansStored_) {
    step.apply({{KQPrefKey::SkinCurPlan, guid}, {KQPrefKey::SkinPlan, Value(plans_)}}, window());
    plansStored_ = true;  // saved, or held for the next save
  } else {
    step.apply(KQPrefKey::SkinCurPlan, guid, window());
  }
}

void KQPrefSkinViewController::skinSelected() {
  const int i = skinSelectPopUpBtn.selection;
  if (i < 0 || size_t(i) >= plans_.size()) return;
  choose(i, false);
}

void KQPrefSkinViewController::newSkin() {
  // A cancelled plan still uses up its number. Past the greatest number
  // there is (a file can hold it), the least number no plan has.
  int64_t guid = 0;
  if (_skinMaxGUID < std::numeric_limits<int64_t>::max()) {
    guid = ++_skinMaxGUID;
  } else {
    // With 0, 1 and the greatest number taken, the search stops at 2. It ends because the list is
    // finite.
    auto taken = [this](int64_t g) {
      for (size_t i = 0; i < plans_.size(); ++i) {
        if (guidAt(int(i)) == g) return true;
      }
      return false;
    };
    while (taken(guid)) ++guid;
  }
  // The Value returned by newPlan lives only until the end of this statement, so its dictionary is
  // copied, not pointed to.
  _curSkinInfoDictionary = *newPlan(guid).dict();
  runEditor();
}

void KQPrefSkinViewController::editSkin() {
  const int i = skinSelectPopUpBtn.selection;
  if (i < 0 || size_t(i) >= plans_.size()) return;
  // A copy: cancelling leaves the plan as it is.
  _curSkinInfoDictionary = *plans_[size_t(i)].dict();
  runEditor();
}

// The editor lives only for this call but writes through a pointer into a member, so the edited
// record is still there for saveSheetDidEnd.
void KQPrefSkinViewController::runEditor() {
  KQPrefSkinPlanWindowController editor(context());
  editor.setSkinInfo(&_curSkinInfoDictionary);
  saveSheetDidEnd(beginSheet(editor));
}

// Cancel and closing the window both give 0 and drop the edit. The plan is found by its GUID: an
// edited one is replaced in place, and a new one, whose GUID no plan had, is appended.
void KQPrefSkinViewController::saveSheetDidEnd(int returnCode) {
  if (returnCode != 1 || !context().changeStep.store()) return;
  const Value current(_curSkinInfoDictionary);
  const int64_t guid = KQSkinPlan::fromRecord(current)->guid;
  int at = -1;
  for (size_t i = 0; i < plans_.size(); ++i) {
    if (guidAt(int(i)) == guid) {
      at = int(i);
      break;
    }
  }
  if (at >= 0) {
    plans_[size_t(at)] = current;
    skinSelectPopUpBtn.items[size_t(at)] = nameOf(current);
  } else {
    plans_.push_back(current);
    skinSelectPopUpBtn.items.push_back(nameOf(current));
    at = int(plans_.size()) - 1;
  }
  choose(at, true);
}

void KQPrefSkinViewController::deleteSkin() {
  const int i = skinSelectPopUpBtn.selection;
  // The first plan stays: the list is never empty.
  if (i <= 0 || size_t(i) >= plans_.size()) return;
  plans_.erase(plans_.begin() + i);
  skinSelectPopUpBtn.items.erase(skinSelectPopUpBtn.items.begin() + i);
  // With four plans, deleting index 1 selects the former index 2, now at 1; deleting index 3
  // selects 2. The deleted plan was the selected one, so the current GUID is written together with
  // the shorter list.
  choose(size_t(i) < plans_.size() ? i : int(plans_.size()) - 1, true);
}

void KQPrefSkinViewController::candNumSelected() {
  const int i = candNumPopUpBtn.selection;
  // Ignoring an index without an item keeps candNum_ in the range previewCandidates relies on.
  if (i < 0 || i > kCandNumMax - kCandNumMin) return;
  candNum_ = i + kCandNumMin;
  ++previewRevision_;
  context().changeStep.apply(KQPrefKey::CandMaxNum, Value(candNum_), window());
}

// The stored record has one name, which serves as both font name and display name. A record
// without a name keeps the default name but still supplies its size. An empty result from the
// panel changes nothing.
void KQPrefSkinViewController::fontSelected() {
  if (!fontPanel_) return;
  Font initial{kDefaultFontName, kDefaultFontName, kDefaultFontSize};
  if (context().changeStep.store()) {
    const KQCandFont stored = KQCandFont::fromRecord(context().changeStep.value(KQPrefKey::CandFont));
    if (stored.name) initial.name = initial.displayName = *stored.name;
    initial.pointSize = double(stored.size);
  }
  if (std::optional<Font> chosen = fontPanel_(initial)) changeFont(*chosen);
}

void KQPrefSkinViewController::changeFont(const Font &font) {
  // Infinite, NaN and below-1 sizes become the default. The upper limit comes before the cast,
  // which is undefined for a double too large for the integer: 12.9 gives 12 and 5000 gives 1000.
  const double points = std::isfinite(font.pointSize) && font.pointSize >= 1 ? font.pointSize : kDefaultFontSize;
  const int64_t size = int64_t(std::min(points, 1000.0));  // cut, as the bar's size
  // The label shows the display name, while the record stores the font's name. Without a store
  // only the label changes.
  setFontLabel(font.displayName, size);
  KQPrefChangeStep &step = context().changeStep;
  if (!step.store()) return;
  const Value record(Dict{{std::string(KQPrefEntry::kCandFontCHName), Value(font.name)},
                          {std::string(KQPrefEntry::kCandFontSize), Value(size)}});
  step.apply(KQPrefKey::CandFont, record, window());
  // Read back from the record, so the preview gets the font the same way as in updateView.
  previewFont_ = KQCandFont::fromRecord(record);
  ++previewRevision_;
}
