// The skin pane (tab "tab_skin"): the candidate bar's colour plan (chosen,
// created, edited in the plan editor sheet, deleted), the candidates per
// page and the candidate font, with a live preview. Plans are known by
// their GUID; the first is never deleted. The pane is the only writer of
// the plans while it lives, so it keeps them as it shows them.
//
// The file is the user's: entries of SkinPlan that are no records are
// skipped, and a SkinPlan with no record at all shows the built-in plans.
// Either way nothing is written until the user acts; the first action then
// writes the plans with its choice, so kqinput shows what the pane does.
// A SkinCurPlan naming no plan shows the first (as kqinput does) and writes
// nothing; of duplicate GUIDs the first counts (as for kqinput).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KQPrefPane.h"
#include "KQPrefSkinPlanWindowController.h"
#include "common/KQSkinPlan.h"
#include "platform/core/Plist.h"

class KQPrefSkinViewController : public KQPrefPane {
 public:
  // A font as the font panel gives it: the family ("name"), the family and
  // style ("display name") and the size in points.
  struct Font {
    std::string name;
    std::string displayName;
    double pointSize = 16;
  };
  // The font panel: opens on a font and answers with the chosen one; none
  // when the user closed it.
  using FontPanel = std::function<std::optional<Font>(const Font &initial)>;

  static constexpr int kCandNumMin = 3, kCandNumMax = 9;
  // The font the panel opens on without a store.
  static constexpr const char *kDefaultFontName = "hei";
  static constexpr int kDefaultFontSize = 16;

  explicit KQPrefSkinViewController(KQPrefContext &context);

  bool implementsUpdateView() const override { return true; }
  void updateView() override;

  void skinSelected();
  void newSkin();
  void editSkin();
  void deleteSkin();
  void candNumSelected();
  void fontSelected();
  // The font panel's answer.
  void changeFont(const Font &font);
  // The editor's end: return code 1 saves the current plan.
  void saveSheetDidEnd(int returnCode);

  void setFontPanel(FontPanel panel) { fontPanel_ = std::move(panel); }

  // ---- The preview ----
  KQSkinPlan previewPlan() const { return previewPlan_; }
  KQCandFont previewFont() const { return previewFont_; }
  // The first n samples, n the candidates per page.
  std::vector<std::string> previewCandidates() const;
  int previewRevision() const { return previewRevision_; }

  // The plans as the pop-up lists them.
  const kq::plat::plist::Array &plans() const { return plans_; }
  int64_t maxGUID() const { return _skinMaxGUID; }
  const kq::plat::plist::Dict &currentPlan() const { return _curSkinInfoDictionary; }

  KQPrefOutlet &skinSelectPopUpBtn;
  KQPrefOutlet &createSkinBtn;
  KQPrefOutlet &editSkinBtn;
  KQPrefOutlet &deleteSkinBtn;
  KQPrefOutlet &candNumPopUpBtn;
  KQPrefOutlet &fontLab;
  KQPrefOutlet &fontSelectBtn;

  // The preview's samples, in order: the brand, its short name, a word
  // that sounds like it, then characters of its first syllable.
  static const std::vector<std::string> &samples();

 private:
  void runEditor();
  void showPlan(int index);
  // Selects index, shows it and writes its GUID (with the plans when they
  // are not stored as shown, or when changed): one save, one post.
  void choose(int index, bool plansChanged);
  void setFontLabel(const std::string &name, int64_t size);
  int64_t guidAt(int index) const;

  kq::plat::plist::Dict _curSkinInfoDictionary;
  kq::plat::plist::Array plans_;
  bool plansStored_ = false;  // the file holds plans_ as they are
  int64_t _skinMaxGUID = 0;
  int candNum_ = 5;
  KQSkinPlan previewPlan_;
  KQCandFont previewFont_;
  int previewRevision_ = 0;
  FontPanel fontPanel_;
};
