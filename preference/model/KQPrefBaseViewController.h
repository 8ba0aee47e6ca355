// The general pane (tab "tab_set"): Pinyin mode and shuangpin scheme, the
// start-up choices, punctuation and spacing, fuzzy Pinyin, correction,
// frequency learning, silent mode and personal phrases. Each control writes
// its key of the key table through the change step, which posts the key's
// change bit. Filled once from the file, when the pane is made.
#pragma once

#include "KQPrefPane.h"
#include "common/KQPrefKeys.h"

class KQPrefBaseViewController : public KQPrefPane {
 public:
  // The pop-up's items stand for the engine's shuangpin schemes 3 to 9.
  static constexpr int kFirstScheme = 3;
  static constexpr int kSchemeCount = 7;
  // A stored scheme outside 3..9 shows the one kqinput then uses.
  static constexpr int kFallbackScheme = 7;

  explicit KQPrefBaseViewController(KQPrefContext &context);

  bool implementsUpdateView() const override { return true; }
  void updateView() override;

  void changePinyinModeQuan();
  void changePinyinModeShuang();
  void editShuangpinStyle();
  void editShuangpinAssist();
  void changeInitCH();
  void changeInitEN();
  void changeUseEnSymbolUnderCH();
  void changeInitBanJiao();
  void changeInitQuanJiao();
  void changeInitJianTi();
  void changeInitFanTi();
  void changeUseFantiYinhaoUnderJianti();
  void changeEnableFuzzy();
  void editFuzzy();
  void changeEnableSpaceBetweenCHEN();
  void changeEnableCorrentError();
  void changeEnableAdjustFreq();
  void changeEnableAutoEnMode();
  void editAutoEnMode();
  void changeEnablePhrase();
  void editPhrase();

  KQPrefOutlet &enableQuanPinBtn;
  KQPrefOutlet &enableShuangPinBtn;
  KQPrefOutlet &shuangPinStylePopUpBtn;
  KQPrefOutlet &shuangPinAssistEditBtn;
  KQPrefOutlet &enableInitCHBtn;
  KQPrefOutlet &enableInitENBtn;
  KQPrefOutlet &enableUseEnSymbolUnderCHBtn;
  KQPrefOutlet &enableBanJiaoBtn;
  KQPrefOutlet &enableQuanJiaoBtn;
  KQPrefOutlet &enableJianTiBtn;
  KQPrefOutlet &enableFanTiBtn;
  KQPrefOutlet &enableUseFanTiYinHaoUnderJianTiBtn;
  KQPrefOutlet &enableFuzzyBtn;
  KQPrefOutlet &fuzzyEditBtn;
  KQPrefOutlet &enableSpaceBetweenCHENBtn;
  KQPrefOutlet &enableCorrentErrorBtn;
  KQPrefOutlet &enableAdjustFreqBtn;
  KQPrefOutlet &enableAutoEnModeBtn;
  KQPrefOutlet &editAutoEnModeBtn;
  KQPrefOutlet &enablePhraseBtn;
  KQPrefOutlet &editPhraseBtn;

 private:
  // A radio of a pair: turns it on and its partner off, writes value.
  void choose(KQPrefOutlet &on, KQPrefOutlet &off, KQPrefKey key, int value);
  // A check box: YES exactly when on; an edit button follows the box.
  void toggle(KQPrefOutlet &box, KQPrefKey key, KQPrefOutlet *editButton = nullptr);
  void setShuangpinControls(bool enabled);
};
