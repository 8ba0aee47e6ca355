// The skin plan editor sheet: one plan's name, three colours, background
// opacity and random colours, with a live preview. It edits the record the
// skin pane gives it in place (setSkinInfo before it loads) and writes no
// file: the pane saves on OK (return code 1); Cancel ends with 0.
//
// Colours are stored as the pane's records hold them: each component an
// integer 0..255 kept as a real. The record's other keys stay as they are.
#pragma once

#include <functional>
#include <optional>

#include "KQPrefSheet.h"
#include "common/KQSkinPlan.h"
#include "platform/core/Plist.h"

class KQPrefSkinPlanWindowController : public KQPrefSheet {
 public:
  enum class Well { BG, NorCand, HotCand };
  // The entry prefix of a well's colour ("BGColor": BGColorR, G, B).
  static std::string_view prefixOf(Well well);

  explicit KQPrefSkinPlanWindowController(KQPrefContext &context);

  // The record to edit; not owned, it outlives the sheet.
  void setSkinInfo(kq::plat::plist::Dict *info) { _skinInfoDictionary = info; }
  void windowDidLoad() override;

  // A well's change: its colour (components 0..1, as a colour panel gives
  // them) into the record and the preview. The view calls it on every
  // change while the user drags in the panel, then changed().
  void editColor(Well well, double red, double green, double blue);
  // The slider's value (its outlet's state, 0..100) as BGAlpha 0..1.
  void editAlpha();
  void randomPlan();
  // The name field's text (its outlet's title) as Name, then ends with 1.
  void comfirm();
  void cancel() { endSheet(0); }

  // What a well shows: the record's colour, components 0..255.
  KQSkinColor wellColor(Well well) const;

  // The plan the preview shows (the record through KQSkinPlan's clamps),
  // and a count that grows with every change the preview must show.
  KQSkinPlan previewPlan() const;
  int previewRevision() const { return previewRevision_; }

  // The random numbers (random32 unless a test gives its own).
  std::function<uint32_t()> random;

  KQPrefOutlet &skinPlanNameText;
  KQPrefOutlet &skinBGColorWell;
  KQPrefOutlet &skinNorCandColorWell;
  KQPrefOutlet &skinHotCandColorWell;
  KQPrefOutlet &skinAlphaSlid;
  KQPrefOutlet &okBtn;
  KQPrefOutlet &cancelBtn;
  KQPrefOutlet &randomBtn;

  static constexpr int kSliderMax = 100;

 private:
  void setComponent(Well well, const char *component, double value);
  void previewChanged();

  kq::plat::plist::Dict *_skinInfoDictionary = nullptr;
  int previewRevision_ = 0;
};
