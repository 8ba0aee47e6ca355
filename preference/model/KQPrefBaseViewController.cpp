/*
 * Connects one pane's controls to preference keys in both directions. The constructor registers
 * outlets and the actions they name; updateView() copies stored values into the outlets, and the
 * actions send a changed outlet back through the context's change step. Radio pairs go through
 * choose() and check boxes through toggle(), so the 0 and 1 written there must agree with how
 * updateView() reads the same key. Buttons that open an editor follow the state of the control
 * they belong to.
 */
#include "KQPrefBaseViewController.h"

#include "KQPrefChangeStep.h"
#include "KQPrefFuzzyWindowController.h"
#include "KQPrefPhraseWindowController.h"
#include "KQPrefSPAssistWindowController.h"
#include "KQPrefSlientModeAppWindowController.h"

using Kind = KQPrefOutlet::Kind;
using kq::plat::plist::Value;

// The third argument of addOutlet is an action name, and the body registers a handler under the
// same string. The two are matched by text alone, so the compiler will not notice a name changed
// on one side only.
KQPrefBaseViewController::KQPrefBaseViewController(KQPrefContext &context)
    : KQPrefPane(context, "KQPrefBaseViewController"),
      enableQuanPinBtn(addOutlet(Kind::Radio, "enableQuanPinBtn", "changePinyinModeQuan")),
      enableShuangPinBtn(addOutlet(Kind::Radio, "enableShuangPinBtn", "changePinyinModeShuang")),
      shuangPinStylePopUpBtn(addOutlet(Kind::PopUp, "shuangPinStylePopUpBtn", "editShuangpinStyle")),
      shuangPinAssistEditBtn(addOutlet(Kind::Button, "shuangPinAssistEditBtn", "editShuangpinAssist")),
      enableInitCHBtn(addOutlet(Kind::Radio, "enableInitCHBtn", "changeInitCH")),
      enableInitENBtn(addOutlet(Kind::Radio, "enableInitENBtn", "changeInitEN")),
      enableUseEnSymbolUnderCHBtn(addOutlet(Kind::Check, "enableUseEnSymbolUnderCHBtn", "changeUseEnSymbolUnderCH")),
      enableBanJiaoBtn(addOutlet(Kind::Radio, "enableBanJiaoBtn", "changeInitBanJiao")),
      enableQuanJiaoBtn(addOutlet(Kind::Radio, "enableQuanJiaoBtn", "changeInitQuanJiao")),
      enableJianTiBtn(addOutlet(Kind::Radio, "enableJianTiBtn", "changeInitJianTi")),
      enableFanTiBtn(addOutlet(Kind::Radio, "enableFanTiBtn", "changeInitFanTi")),
      enableUseFanTiYinHaoUnderJianTiBtn(
          addOutlet(Kind::Check, "enableUseFanTiYinHaoUnderJianTiBtn", "changeUseFantiYinhaoUnderJianti")),
      enableFuzzyBtn(addOutlet(Kind::Check, "enableFuzzyBtn", "changeEnableFuzzy")),
      fuzzyEditBtn(addOutlet(Kind::Button, "fuzzyEditBtn", "editFuzzy")),
      enableSpaceBetweenCHENBtn(addOutlet(Kind::Check, "enableSpaceBetweenCHENBtn", "changeEnableSpaceBetweenCHEN")),
      enableCorrentErrorBtn(addOutlet(Kind::Check, "enableCorrentErrorBtn", "changeEnableCorrentError")),
      enableAdjustFreqBtn(addOutlet(Kind::Check, "enableAdjustFreqBtn", "changeEnableAdjustFreq")),
      enableAutoEnModeBtn(addOutlet(Kind::Check, "enableAutoEnModeBtn", "changeEnableAutoEnMode")),
      editAutoEnModeBtn(addOutlet(Kind::Button, "editAutoEnModeBtn", "editAutoEnMode")),
      enablePhraseBtn(addOutlet(Kind::Check, "enablePhraseBtn", "changeEnablePhrase")),
      editPhraseBtn(addOutlet(Kind::Button, "editPhraseBtn", "editPhrase")) {
  // The handlers capture this, so they are valid only while this controller exists at its address.
  addAction("changePinyinModeQuan", [this] { changePinyinModeQuan(); });
  addAction("changePinyinModeShuang", [this] { changePinyinModeShuang(); });
  addAction("editShuangpinStyle", [this] { editShuangpinStyle(); });
  addAction("editShuangpinAssist", [this] { editShuangpinAssist(); });
  addAction("changeInitCH", [this] { changeInitCH(); });
  addAction("changeInitEN", [this] { changeInitEN(); });
  addAction("changeUseEnSymbolUnderCH", [this] { changeUseEnSymbolUnderCH(); });
  addAction("changeInitBanJiao", [this] { changeInitBanJiao(); });
  addAction("changeInitQuanJiao", [this] { changeInitQuanJiao(); });
  addAction("changeInitJianTi", [this] { changeInitJianTi(); });
  addAction("changeInitFanTi", [this] { changeInitFanTi(); });
  addAction("changeUseFantiYinhaoUnderJianti", [this] { changeUseFantiYinhaoUnderJianti(); });
  addAction("changeEnableFuzzy", [this] { changeEnableFuzzy(); });
  addAction("editFuzzy", [this] { editFuzzy(); });
  addAction("changeEnableSpaceBetweenCHEN", [this] { changeEnableSpaceBetweenCHEN(); });
  addAction("changeEnableCorrentError", [this] { changeEnableCorrentError(); });
  addAction("changeEnableAdjustFreq", [this] { changeEnableAdjustFreq(); });
  addAction("changeEnableAutoEnMode", [this] { changeEnableAutoEnMode(); });
  addAction("editAutoEnMode", [this] { editAutoEnMode(); });
  addAction("changeEnablePhrase", [this] { changeEnablePhrase(); });
  addAction("editPhrase", [this] { editPhrase(); });

  // The interface's own states, kept without a store: the defaults.
  shuangPinStylePopUpBtn.selection = kFallbackScheme - kFirstScheme;
  // Sets the first radio of each pair, the one updateView() selects for a stored 0.
  enableQuanPinBtn.state = enableInitCHBtn.state = enableBanJiaoBtn.state = enableJianTiBtn.state = 1;
  enableCorrentErrorBtn.state = enableAdjustFreqBtn.state = enableAutoEnModeBtn.state = enablePhraseBtn.state = 1;
  // Agrees with the full pinyin radio set above: the scheme controls are usable only in the other
  // mode.
  setShuangpinControls(false);
  fuzzyEditBtn.enabled = false;
}

void KQPrefBaseViewController::setShuangpinControls(bool enabled) {
  shuangPinStylePopUpBtn.enabled = enabled;
  shuangPinAssistEditBtn.enabled = enabled;
}

// Loads the outlets from the store and writes nothing back. Without a store it returns early and
// leaves the outlets as they are, which after construction means the defaults set there.
void KQPrefBaseViewController::updateView() {
  KQPrefChangeStep &step = context().changeStep;
  if (!step.store()) return;
  auto number = [&](KQPrefKey key) { return KQPrefIntegerValue(step.value(key)); };
  // A stored 0 selects the first outlet and any other number the second, so exactly one of the two
  // ends up on. A value of 7, for example, counts as 1.
  auto pair = [&](KQPrefOutlet &first, KQPrefOutlet &second, KQPrefKey key) {
    const bool isFirst = number(key) == 0;
    first.state = isFirst ? 1 : 0;
    second.state = isFirst ? 0 : 1;
  };
  auto box = [&](KQPrefOutlet &b, KQPrefKey key) { b.state = number(key) != 0 ? 1 : 0; };

  // The pop-up index is the scheme number less kFirstScheme, so scheme kFirstScheme + 2 selects
  // index 2. The range is checked on the 64-bit value before it is narrowed to int; a number
  // outside it shows kFallbackScheme, and the stored value is left alone.
  const int64_t scheme = number(KQPrefKey::ShuangPinType);
  const bool known = scheme >= kFirstScheme && scheme < kFirstScheme + kSchemeCount;
  shuangPinStylePopUpBtn.selection = int((known ? scheme : kFallbackScheme) - kFirstScheme);
  pair(enableQuanPinBtn, enableShuangPinBtn, KQPrefKey::PinyinType);
  // Has to come after the pair above, because it reads the radio state that pair has just set.
  setShuangpinControls(enableShuangPinBtn.state == 1);
  pair(enableInitCHBtn, enableInitENBtn, KQPrefKey::InitLanguage);
  pair(enableBanJiaoBtn, enableQuanJiaoBtn, KQPrefKey::InitFullWidthSymbol);
  pair(enableJianTiBtn, enableFanTiBtn, KQPrefKey::InitTradInput);
  box(enableUseEnSymbolUnderCHBtn, KQPrefKey::UseEngSymbolUnderChi);
  box(enableUseFanTiYinHaoUnderJianTiBtn, KQPrefKey::UseFanSymbolUndeJian);
  box(enableFuzzyBtn, KQPrefKey::EnableFuzzy);
  box(enableSpaceBetweenCHENBtn, KQPrefKey::UseSpaceBetweenCHEN);
  box(enableCorrentErrorBtn, KQPrefKey::PinyinCorrect);
  box(enableAdjustFreqBtn, KQPrefKey::AdjustFreq);
  box(enableAutoEnModeBtn, KQPrefKey::EnableSlientMode);
  box(enablePhraseBtn, KQPrefKey::EnableSpecPhrase);
  // The edit buttons are derived from the boxes, so these lines must stay below the box() calls
  // that fill them.
  fuzzyEditBtn.enabled = enableFuzzyBtn.state == 1;
  editAutoEnModeBtn.enabled = enableAutoEnModeBtn.state == 1;
  editPhraseBtn.enabled = enablePhraseBtn.state == 1;
}

// Sets both radios itself, so the pair stays exclusive whichever one was clicked. Unlike toggle()
// it does not look for a store first: the outlets change in any case, and the value is handed to
// apply().
void KQPrefBaseViewController::choose(KQPrefOutlet &on, KQPrefOutlet &off, KQPrefKey key, int value) {
  on.state = 1;
  off.state = 0;
  context().changeStep.apply(key, Value(value), window());
}

// Reads the box but does not flip it, so box.state must already hold the new state when the action
// runs. The value is stored as a bool, where choose() stores an int; updateView() reads both
// through KQPrefIntegerValue. editButton may be null for a box that has no editor.
void KQPrefBaseViewController::toggle(KQPrefOutlet &box, KQPrefKey key, KQPrefOutlet *editButton) {
  KQPrefChangeStep &step = context().changeStep;
  // Without a store the edit button keeps its state too, since it is changed only after this
  // check.
  if (!step.store()) return;
  const bool on = box.state == 1;
  if (editButton) editButton->enabled = on;
  step.apply(key, Value(on), window());
}

// The mode radios enable the scheme controls even without a store.
void KQPrefBaseViewController::changePinyinModeQuan() {
  choose(enableQuanPinBtn, enableShuangPinBtn, KQPrefKey::PinyinType, 0);
  setShuangpinControls(false);
}

// Stores 1, which updateView() reads back as the second radio of the pair, and unlocks the scheme
// list and its edit button.
void KQPrefBaseViewController::changePinyinModeShuang() {
  choose(enableShuangPinBtn, enableQuanPinBtn, KQPrefKey::PinyinType, 1);
  setShuangpinControls(true);
}

void KQPrefBaseViewController::editShuangpinStyle() {
  // Stops an index outside the list, such as a negative one for no selection, from being stored as
  // a scheme number. A valid index is shifted by kFirstScheme, the reverse of what updateView()
  // does.
  if (shuangPinStylePopUpBtn.selection < 0 || shuangPinStylePopUpBtn.selection >= kSchemeCount) return;
  context().changeStep.apply(KQPrefKey::ShuangPinType, Value(shuangPinStylePopUpBtn.selection + kFirstScheme),
                             window());
}

void KQPrefBaseViewController::editShuangpinAssist() {
  // The sheet is a local and is destroyed when this method returns, so nothing may keep a
  // reference to it after beginSheet(). The other edit methods follow the same pattern.
  KQPrefSPAssistWindowController sheet(context());
  beginSheet(sheet);
}
void KQPrefBaseViewController::editPhrase() {
  KQPrefPhraseWindowController sheet(context());
  beginSheet(sheet);
}

// In this and the radio actions below, the outlet to switch on comes first and the value is its
// place in updateView()'s pair: 0 for the first, 1 for the second. Swapping the outlets without
// the value would make the choice jump to the other radio at the next load.
void KQPrefBaseViewController::changeInitCH() { choose(enableInitCHBtn, enableInitENBtn, KQPrefKey::InitLanguage, 0); }
void KQPrefBaseViewController::changeInitEN() { choose(enableInitENBtn, enableInitCHBtn, KQPrefKey::InitLanguage, 1); }
void KQPrefBaseViewController::changeInitBanJiao() {
  choose(enableBanJiaoBtn, enableQuanJiaoBtn, KQPrefKey::InitFullWidthSymbol, 0);
}
void KQPrefBaseViewController::changeInitQuanJiao() {
  choose(enableQuanJiaoBtn, enableBanJiaoBtn, KQPrefKey::InitFullWidthSymbol, 1);
}
void KQPrefBaseViewController::changeInitJianTi() { choose(enableJianTiBtn, enableFanTiBtn, KQPrefKey::InitTradInput, 0); }
void KQPrefBaseViewController::changeInitFanTi() { choose(enableFanTiBtn, enableJianTiBtn, KQPrefKey::InitTradInput, 1); }

void KQPrefBaseViewController::changeUseEnSymbolUnderCH() {
  toggle(enableUseEnSymbolUnderCHBtn, KQPrefKey::UseEngSymbolUnderChi);
}
void KQPrefBaseViewController::changeUseFantiYinhaoUnderJianti() {
  toggle(enableUseFanTiYinHaoUnderJianTiBtn, KQPrefKey::UseFanSymbolUndeJian);
}
// Passing the edit button makes it follow the box at once, without waiting for updateView().
void KQPrefBaseViewController::changeEnableFuzzy() { toggle(enableFuzzyBtn, KQPrefKey::EnableFuzzy, &fuzzyEditBtn); }
void KQPrefBaseViewController::changeEnableSpaceBetweenCHEN() {
  toggle(enableSpaceBetweenCHENBtn, KQPrefKey::UseSpaceBetweenCHEN);
}
void KQPrefBaseViewController::changeEnableCorrentError() { toggle(enableCorrentErrorBtn, KQPrefKey::PinyinCorrect); }
void KQPrefBaseViewController::changeEnableAdjustFreq() { toggle(enableAdjustFreqBtn, KQPrefKey::AdjustFreq); }
void KQPrefBaseViewController::changeEnableAutoEnMode() {
  toggle(enableAutoEnModeBtn, KQPrefKey::EnableSlientMode, &editAutoEnModeBtn);
}
// The key and button here are the ones updateView() uses for this box; changing one place alone
// would let the button disagree with the box after a reload.
void KQPrefBaseViewController::changeEnablePhrase() {
  toggle(enablePhraseBtn, KQPrefKey::EnableSpecPhrase, &editPhraseBtn);
}

void KQPrefBaseViewController::editFuzzy() {
  KQPrefFuzzyWindowController sheet(context());
  beginSheet(sheet);
}

void KQPrefBaseViewController::editAutoEnMode() {
  KQPrefSlientModeAppWindowController sheet(context());
  beginSheet(sheet);
}
