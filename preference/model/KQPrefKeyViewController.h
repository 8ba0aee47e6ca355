// The keys pane (tab "tab_key"): the Chinese/English switch key, committing
// on it, page-turn and fix-word key pairs, second and third candidate keys,
// quick deletion, the three hot keys with their recorders and the keyboard
// layout kqinput hands to clients. Every control writes its key through the
// change step with the keys bit. Filled once, when the pane is made; the
// layout list is taken then and not refreshed.
#pragma once

#include "KQPrefHotKeyRecorder.h"
#include "KQPrefPane.h"
#include "common/KQPrefKeys.h"

class KQPrefKeyViewController : public KQPrefPane {
 public:
  explicit KQPrefKeyViewController(KQPrefContext &context);

  bool implementsUpdateView() const override { return true; }
  void updateView() override;

  void changeSwitchCHENShift();
  void changeSwitchCHENCtrl();
  void changeSwitchCHENNone();
  void changeCommitWhenSwitchToEn();
  // sender: the box the user clicked (its outlet name).
  void changePage(std::string_view sender);
  void changeFixWord(std::string_view sender);
  void changeSel23ItemShift();
  void changeSel23ItemCtrl();
  void changeSel23ItemFenSplit();
  void changeSel23ItemNone();
  void changeDeleteWordCtrlNum();
  void changeDeleteWordCtrlShiftNum();
  void changeDeleteWordNone();
  void changeSwitchJianFanTi();
  void changeSwitchCHENSymbol();
  void changeSwitchQuanBanJiao();
  void editKeyboardLayout();

  // The recorders' change callback: stores combo under the recorder's key;
  // another recorder ends it.
  void hotKeyChanged(const KQPrefHotKeyRecorder &recorder, const KQPrefHotKey &combo);
  KQPrefHotKeyRecorder *recorder(std::string_view name);

  KQPrefOutlet &enableUseShiftCHENBtn;
  KQPrefOutlet &enableUseCtrlCHENBtn;
  KQPrefOutlet &enableUseNoneCHENBtn;
  KQPrefOutlet &enableCommitWhenSwitchToENBtn;
  KQPrefOutlet &enableUseCommaPeriodPageBtn;
  KQPrefOutlet &enableUseMinusEqualPageBtn;
  KQPrefOutlet &enableUseBracketsPageBtn;
  KQPrefOutlet &enableUseTabShiftTabPageBtn;
  KQPrefOutlet &enableUsePageUpDownPageBtn;
  KQPrefOutlet &enableUseShiftSel23ItemBtn;
  KQPrefOutlet &enableUseCtrlSel23ItemBtn;
  KQPrefOutlet &enableUseFenSplitSel23ItemBtn;
  KQPrefOutlet &enableUseNoneSel23ItemBtn;
  KQPrefOutlet &enableUseCommaPeriodFixWordBtn;
  KQPrefOutlet &enableUseMinusEqualFixWordBtn;
  KQPrefOutlet &enableUseBracketsFixWordBtn;
  KQPrefOutlet &enableUseCtrlNumDeleteWordBtn;
  KQPrefOutlet &enableUseCtrlShiftNumDeleteWordBtn;
  KQPrefOutlet &enableUseNoneDeleteWordBtn;
  KQPrefOutlet &enableSwitchJianFanTiHotKeyBtn;
  KQPrefOutlet &enableSwitchCHENSymbolHotKeyBtn;
  KQPrefOutlet &enableSwitchQuanBanJiaoHotKeyBtn;
  KQPrefOutlet &KeyboardLayoutPopUpBtn;

  KQPrefHotKeyRecorder switchJianFanTiHotKeyControl{"switchJianFanTiHotKeyControl"};
  KQPrefHotKeyRecorder switchCHENSymbolHotKeyControl{"switchCHENSymbolHotKeyControl"};
  KQPrefHotKeyRecorder switchQuanBanJiaoHotKeyControl{"switchQuanBanJiaoHotKeyControl"};

  // The pop-up's items' input source ids (their tooltips), in item order.
  const std::vector<std::string> &layoutIds() const { return layoutIds_; }

 private:
  // The radios that store key, each with its value; the last is None.
  struct Radio {
    KQPrefOutlet *outlet;
    int value;
  };
  std::vector<Radio> radios(KQPrefKey key);
  // One radio of key's group: turns it on, the others off, writes its value.
  void choose(KQPrefKey key, KQPrefOutlet &on);
  void hotKeySwitch(KQPrefOutlet &box, KQPrefHotKeyRecorder &recorder, KQPrefKey key);
  // A pair's box for the page keys or the fix-word keys; bit 0: none.
  void changePair(std::string_view sender, bool page);

  std::vector<std::string> layoutIds_;
};
