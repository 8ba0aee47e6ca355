/*
 * Binds the controls of the keys pane to stored preferences. The constructor makes the outlets,
 * links action names to methods and sets default states; updateView replaces those states with
 * stored values when there is a store. After that, a user's change runs one action, which reads
 * the outlet states, brings related controls into line and writes through the context's change
 * step. Radio groups go through radios and choose, the paired key boxes through changePair and its
 * bit masks, and the recorders report new combinations to hotKeyChanged.
 */
#include "KQPrefKeyViewController.h"

#include "KQPrefChangeStep.h"
#include "platform/core/InputSources.h"
#include "platform/core/Runtime.h"

using Kind = KQPrefOutlet::Kind;
using kq::plat::InputSource;
using kq::plat::InputSources;
using kq::plat::plist::Value;

namespace {

// The key pairs a page box and a fix-word box can stand for.
struct Pair {
  // These are outlet names: they are looked up with outlet() and also form the part after the
  // colon in the action names.
  const char *page;
  const char *fixWord;  // none: a page pair only
  // The same bit stands for the pair in both stored masks, TurnPage and CommitWordByPhrase, so one
  // row serves both settings.
  int64_t bit;
};
// Each row has its own power of two, so a mask is a sum: a stored TurnPage of 11 (1 + 2 + 8) ticks
// the first, second and fourth page boxes and leaves the other two off.
constexpr Pair kPairs[] = {
    {"enableUseCommaPeriodPageBtn", "enableUseCommaPeriodFixWordBtn", 1},
    {"enableUseMinusEqualPageBtn", "enableUseMinusEqualFixWordBtn", 2},
    {"enableUseBracketsPageBtn", "enableUseBracketsFixWordBtn", 4},
    {"enableUseTabShiftTabPageBtn", nullptr, 8},
    {"enableUsePageUpDownPageBtn", nullptr, 16},
};

}  // namespace

// The last string given to addOutlet is the name of an action registered in the body; the two have
// to agree for the control to reach its method.
KQPrefKeyViewController::KQPrefKeyViewController(KQPrefContext &context)
    : KQPrefPane(context, "KQPrefKeyViewController"),
      enableUseShiftCHENBtn(addOutlet(Kind::Radio, "enableUseShiftCHENBtn", "changeSwitchCHENShift")),
      enableUseCtrlCHENBtn(addOutlet(Kind::Radio, "enableUseCtrlCHENBtn", "changeSwitchCHENCtrl")),
      enableUseNoneCHENBtn(addOutlet(Kind::Radio, "enableUseNoneCHENBtn", "changeSwitchCHENNone")),
      enableCommitWhenSwitchToENBtn(
          addOutlet(Kind::Check, "enableCommitWhenSwitchToENBtn", "changeCommitWhenSwitchToEn")),
      enableUseCommaPeriodPageBtn(
          addOutlet(Kind::Check, "enableUseCommaPeriodPageBtn", "changePage:enableUseCommaPeriodPageBtn")),
      enableUseMinusEqualPageBtn(
          addOutlet(Kind::Check, "enableUseMinusEqualPageBtn", "changePage:enableUseMinusEqualPageBtn")),
      enableUseBracketsPageBtn(
          addOutlet(Kind::Check, "enableUseBracketsPageBtn", "changePage:enableUseBracketsPageBtn")),
      enableUseTabShiftTabPageBtn(
          addOutlet(Kind::Check, "enableUseTabShiftTabPageBtn", "changePage:enableUseTabShiftTabPageBtn")),
      enableUsePageUpDownPageBtn(
          addOutlet(Kind::Check, "enableUsePageUpDownPageBtn", "changePage:enableUsePageUpDownPageBtn")),
      enableUseShiftSel23ItemBtn(addOutlet(Kind::Radio, "enableUseShiftSel23ItemBtn", "changeSel23ItemShift")),
      enableUseCtrlSel23ItemBtn(addOutlet(Kind::Radio, "enableUseCtrlSel23ItemBtn", "changeSel23ItemCtrl")),
      enableUseFenSplitSel23ItemBtn(
          addOutlet(Kind::Radio, "enableUseFenSplitSel23ItemBtn", "changeSel23ItemFenSplit")),
      enableUseNoneSel23ItemBtn(addOutlet(Kind::Radio, "enableUseNoneSel23ItemBtn", "changeSel23ItemNone")),
      enableUseCommaPeriodFixWordBtn(addOutlet(Kind::Check, "enableUseCommaPeriodFixWordBtn",
                                               "changeFixWord:enableUseCommaPeriodFixWordBtn")),
      enableUseMinusEqualFixWordBtn(
          addOutlet(Kind::Check, "enableUseMinusEqualFixWordBtn", "changeFixWord:enableUseMinusEqualFixWordBtn")),
      enableUseBracketsFixWordBtn(
          addOutlet(Kind::Check, "enableUseBracketsFixWordBtn", "changeFixWord:enableUseBracketsFixWordBtn")),
      enableUseCtrlNumDeleteWordBtn(
          addOutlet(Kind::Radio, "enableUseCtrlNumDeleteWordBtn", "changeDeleteWordCtrlNum")),
      enableUseCtrlShiftNumDeleteWordBtn(
          addOutlet(Kind::Radio, "enableUseCtrlShiftNumDeleteWordBtn", "changeDeleteWordCtrlShiftNum")),
      enableUseNoneDeleteWordBtn(addOutlet(Kind::Radio, "enableUseNoneDeleteWordBtn", "changeDeleteWordNone")),
      enableSwitchJianFanTiHotKeyBtn(
          addOutlet(Kind::Check, "enableSwitchJianFanTiHotKeyBtn", "changeSwitchJianFanTi")),
      enableSwitchCHENSymbolHotKeyBtn(
          addOutlet(Kind::Check, "enableSwitchCHENSymbolHotKeyBtn", "changeSwitchCHENSymbol")),
      enableSwitchQuanBanJiaoHotKeyBtn(
          addOutlet(Kind::Check, "enableSwitchQuanBanJiaoHotKeyBtn", "changeSwitchQuanBanJiao")),
      KeyboardLayoutPopUpBtn(addOutlet(Kind::PopUp, "KeyboardLayoutPopUpBtn", "editKeyboardLayout")) {
  addAction("changeSwitchCHENShift", [this] { changeSwitchCHENShift(); });
  addAction("changeSwitchCHENCtrl", [this] { changeSwitchCHENCtrl(); });
  addAction("changeSwitchCHENNone", [this] { changeSwitchCHENNone(); });
  addAction("changeCommitWhenSwitchToEn", [this] { changeCommitWhenSwitchToEn(); });
  // "changePage" and "changeFixWord" without a sender match no box.
  addAction("changePage", [this] { changePage({}); });
  addAction("changeFixWord", [this] { changeFixWord({}); });
  // Each box gets an action name that carries its own name, so the shared handler knows which box
  // was clicked. The captured pointers refer to string literals, which stay valid for the whole
  // run.
  for (const Pair &p : kPairs) {
    addAction(std::string("changePage:") + p.page, [this, name = p.page] { changePage(name); });
    // The Tab and Page Up/Down rows have no fix-word box, so they get no fix-word action.
    if (p.fixWord) addAction(std::string("changeFixWord:") + p.fixWord, [this, name = p.fixWord] { changeFixWord(name); });
  }
  addAction("changeSel23ItemShift", [this] { changeSel23ItemShift(); });
  addAction("changeSel23ItemCtrl", [this] { changeSel23ItemCtrl(); });
  addAction("changeSel23ItemFenSplit", [this] { changeSel23ItemFenSplit(); });
  addAction("changeSel23ItemNone", [this] { changeSel23ItemNone(); });
  addAction("changeDeleteWordCtrlNum", [this] { changeDeleteWordCtrlNum(); });
  addAction("changeDeleteWordCtrlShiftNum", [this] { changeDeleteWordCtrlShiftNum(); });
  addAction("changeDeleteWordNone", [this] { changeDeleteWordNone(); });
  addAction("changeSwitchJianFanTi", [this] { changeSwitchJianFanTi(); });
  addAction("changeSwitchCHENSymbol", [this] { changeSwitchCHENSymbol(); });
  addAction("changeSwitchQuanBanJiao", [this] { changeSwitchQuanBanJiao(); });
  addAction("editKeyboardLayout", [this] { editKeyboardLayout(); });

  for (KQPrefHotKeyRecorder *r :
       {&switchJianFanTiHotKeyControl, &switchCHENSymbolHotKeyControl, &switchQuanBanJiaoHotKeyControl}) {
    // Only the recorder's own table refuses a combination.
    r->setTaken([](const KQPrefHotKey &, std::string &) { return false; });
    // The callback holds both this pane and the address of one of its members, and hotKeyChanged
    // tells the recorders apart by that address, so the pane has to stay where it was built.
    r->setChanged([this, r](const KQPrefHotKey &combo) { hotKeyChanged(*r, combo); });
  }

  // The interface's own states, kept without a store: the key table's defaults.
  enableUseShiftCHENBtn.state = enableCommitWhenSwitchToENBtn.state = 1;
  // These three pairs start as page keys, so their fix-word boxes are left off; changePair keeps a
  // pair to one use at a time.
  enableUseCommaPeriodPageBtn.state = enableUseMinusEqualPageBtn.state = enableUseBracketsPageBtn.state = 1;
  enableUseCtrlSel23ItemBtn.state = enableUseCtrlShiftNumDeleteWordBtn.state = 1;
  enableSwitchJianFanTiHotKeyBtn.state = enableSwitchCHENSymbolHotKeyBtn.state = 1;
  switchJianFanTiHotKeyControl.setCombination(KQPrefHotKey{17, 0x40000});
  switchCHENSymbolHotKeyControl.setCombination(KQPrefHotKey{47, 0x40000});
  switchQuanBanJiaoHotKeyControl.setCombination(KQPrefHotKey{49, 0x20000});
  // Its box starts off, and a recorder is enabled only while its box is on. The default
  // combination is set all the same.
  switchQuanBanJiaoHotKeyControl.setEnabled(false);
}

// Finds a recorder by the name it was built with. An unknown name gives null, which the caller has
// to check; a found pointer is good only as long as the pane lives.
KQPrefHotKeyRecorder *KQPrefKeyViewController::recorder(std::string_view name) {
  for (KQPrefHotKeyRecorder *r :
       {&switchJianFanTiHotKeyControl, &switchCHENSymbolHotKeyControl, &switchQuanBanJiaoHotKeyControl}) {
    if (r->name() == name) return r;
  }
  return nullptr;
}

// The layout list is filled first because it needs no store. Without a store the method then
// stops, and the constructor's defaults stay in view.
void KQPrefKeyViewController::updateView() {
  for (const InputSource &s : kq::plat::rt().sources.list(InputSource::Kind::Layout)) {
    // Both lists grow together, so pop-up item i and layoutIds_[i] are the same layout. The
    // selection below and editKeyboardLayout rely on that.
    KeyboardLayoutPopUpBtn.items.push_back(s.localizedName);
    layoutIds_.push_back(s.id);
  }
  KQPrefChangeStep &step = context().changeStep;
  if (!step.store()) return;
  auto number = [&](KQPrefKey key) { return KQPrefIntegerValue(step.value(key)); };
  // Exactly one radio of a group is on: the one whose value is stored,
  // else the last (None).
  for (KQPrefKey key : {KQPrefKey::SwitchChiEngInput, KQPrefKey::Sel23Item, KQPrefKey::QuickDelPhrase}) {
    const std::vector<Radio> group = radios(key);
    const int64_t v = number(key);
    // Starting from the last entry covers a value that no radio has: a stored 3 for
    // SwitchChiEngInput, whose radios stand for 1, 2 and 0, turns on None.
    KQPrefOutlet *on = group.back().outlet;
    for (const Radio &r : group) {
      if (r.value == v) {
        on = r.outlet;
        break;
      }
    }
    // The whole group is written, not just the chosen radio, so a default set by the constructor
    // is turned off as well.
    for (const Radio &r : group) r.outlet->state = r.outlet == on;
  }
  enableCommitWhenSwitchToENBtn.state = number(KQPrefKey::CommitChiResult) != 0;
  const int64_t page = number(KQPrefKey::TurnPage), fix = number(KQPrefKey::CommitWordByPhrase);
  for (const Pair &p : kPairs) {
    // The result of outlet() is used unchecked, which holds as long as each name in kPairs is also
    // added as an outlet by the constructor.
    outlet(p.page)->state = (page & p.bit) != 0;
    if (p.fixWord) outlet(p.fixWord)->state = (fix & p.bit) != 0;
  }
  // Shared by the three hot keys. The box and the recorder's enabled state come from one key and
  // the combination from another, so a hot key that is switched off still has its combination
  // loaded.
  auto hotKey = [&](KQPrefOutlet &box, KQPrefKey enable, KQPrefHotKeyRecorder &r, KQPrefKey key) {
    box.state = number(enable) != 0;
    r.setEnabled(box.state == 1);
    const std::optional<Value> v = step.value(key);
    // A missing value is passed as a null pointer. Whatever comes back replaces the constructor's
    // default, so a result of none leaves the recorder empty.
    r.setCombination(KQPrefHotKeyFromValue(v ? &*v : nullptr));
  };
  hotKey(enableSwitchJianFanTiHotKeyBtn, KQPrefKey::EnableSwitchJianfan, switchJianFanTiHotKeyControl,
         KQPrefKey::SwitchJianfan);
  hotKey(enableSwitchCHENSymbolHotKeyBtn, KQPrefKey::EnableSwitchSymbol, switchCHENSymbolHotKeyControl,
         KQPrefKey::SwitchSymbol);
  hotKey(enableSwitchQuanBanJiaoHotKeyBtn, KQPrefKey::EnableSwitchHalfFull, switchQuanBanJiaoHotKeyControl,
         KQPrefKey::SwitchHalfFull);

  // A stored layout no longer installed stays stored, with nothing selected.
  KeyboardLayoutPopUpBtn.selection = -1;
  const std::optional<Value> layout = step.value(KQPrefKey::KeyboardLayout);
  if (layout && layout->string()) {
    // Both sides are made canonical before they are compared, so two spellings of one id still
    // match. The first match wins.
    const std::string id = InputSources::canonical(*layout->string());
    for (size_t i = 0; i < layoutIds_.size(); ++i) {
      if (InputSources::canonical(layoutIds_[i]) == id) {
        KeyboardLayoutPopUpBtn.selection = int(i);
        break;
      }
    }
  }
}

// Ties each radio key to its buttons and the number each one stores. None has to stay last, since
// updateView falls back to the last entry; it also calls back() on the result, so the keys it
// passes need a group here.
std::vector<KQPrefKeyViewController::Radio> KQPrefKeyViewController::radios(KQPrefKey key) {
  switch (key) {
    case KQPrefKey::SwitchChiEngInput:
      return {{&enableUseShiftCHENBtn, 1}, {&enableUseCtrlCHENBtn, 2}, {&enableUseNoneCHENBtn, 0}};
    case KQPrefKey::Sel23Item:
      // The numbers are compared as whole values and are not positions: the third button stores 4.
      return {{&enableUseShiftSel23ItemBtn, 1},
              {&enableUseCtrlSel23ItemBtn, 2},
              {&enableUseFenSplitSel23ItemBtn, 4},
              {&enableUseNoneSel23ItemBtn, 0}};
    case KQPrefKey::QuickDelPhrase:
      return {{&enableUseCtrlNumDeleteWordBtn, 1},
              {&enableUseCtrlShiftNumDeleteWordBtn, 2},
              {&enableUseNoneDeleteWordBtn, 0}};
    // A key without a group gets an empty list, with which choose would change no button.
    default:
      return {};
  }
}

// The pressed button is found by address, so it must belong to key's group. For Sel23Item and the
// FenSplit button, the other three go off and 4 is written.
void KQPrefKeyViewController::choose(KQPrefKey key, KQPrefOutlet &on) {
  int value = 0;
  for (const Radio &r : radios(key)) {
    r.outlet->state = r.outlet == &on;
    if (r.outlet == &on) value = r.value;
  }
  context().changeStep.apply(key, Value(value), window());
}

void KQPrefKeyViewController::changeSwitchCHENShift() { choose(KQPrefKey::SwitchChiEngInput, enableUseShiftCHENBtn); }
void KQPrefKeyViewController::changeSwitchCHENCtrl() { choose(KQPrefKey::SwitchChiEngInput, enableUseCtrlCHENBtn); }
void KQPrefKeyViewController::changeSwitchCHENNone() { choose(KQPrefKey::SwitchChiEngInput, enableUseNoneCHENBtn); }

void KQPrefKeyViewController::changeCommitWhenSwitchToEn() {
  // A boolean is written here, while updateView reads the key as an integer and takes anything but
  // 0 as on.
  context().changeStep.apply(KQPrefKey::CommitChiResult, Value(enableCommitWhenSwitchToENBtn.state == 1), window());
}

// Changes one bit of the stored mask and leaves the rest as stored, including bits that have no
// box here. A pair cannot both turn pages and fix words, so ticking one use clears the other. With
// TurnPage 7 and CommitWordByPhrase 0, ticking the comma/period fix-word box gives 0 | 1 = 1 for
// its own mask and 7 & ~1 = 6 for the other.
void KQPrefKeyViewController::changePair(std::string_view sender, bool page) {
  KQPrefChangeStep &step = context().changeStep;
  if (!step.store()) return;
  const KQPrefKey mine = page ? KQPrefKey::TurnPage : KQPrefKey::CommitWordByPhrase;
  const KQPrefKey other = page ? KQPrefKey::CommitWordByPhrase : KQPrefKey::TurnPage;
  int64_t value = KQPrefIntegerValue(step.value(mine));
  for (const Pair &p : kPairs) {
    const char *name = page ? p.page : p.fixWord;
    // The null test has to come first: rows without a fix-word box have no name there, and a
    // string_view must not be compared with a null pointer.
    if (!name || sender != name) continue;
    KQPrefOutlet &box = *outlet(name);
    // The box is taken to show its state after the click, so anything but 1 means it was just
    // cleared. Clearing a box leaves the other use alone.
    if (box.state != 1) {
      value &= ~p.bit;
      break;
    }
    value |= p.bit;
    const char *partnerName = page ? p.fixWord : p.page;
    // A row without a fix-word box has no partner; its bit is simply added and written at the end.
    KQPrefOutlet *partner = partnerName ? outlet(partnerName) : nullptr;
    if (partner && partner->state == 1) {
      // The pair leaves the other use: both keys in one save and one post.
      partner->state = 0;
      // The other mask is read from the change step too, so only this pair's bit leaves it.
      const int64_t rest = KQPrefIntegerValue(step.value(other)) & ~p.bit;
      step.apply({{mine, Value(value)}, {other, Value(rest)}}, window());
      return;
    }
    break;
  }
  // Reached when a box was cleared, when one was ticked without an active partner, and when the
  // sender matched no box; in that last case the stored value is written back unchanged.
  step.apply(mine, Value(value), window());
}

void KQPrefKeyViewController::changePage(std::string_view sender) { changePair(sender, true); }
void KQPrefKeyViewController::changeFixWord(std::string_view sender) { changePair(sender, false); }

void KQPrefKeyViewController::changeSel23ItemShift() { choose(KQPrefKey::Sel23Item, enableUseShiftSel23ItemBtn); }
void KQPrefKeyViewController::changeSel23ItemCtrl() { choose(KQPrefKey::Sel23Item, enableUseCtrlSel23ItemBtn); }
void KQPrefKeyViewController::changeSel23ItemFenSplit() {
  choose(KQPrefKey::Sel23Item, enableUseFenSplitSel23ItemBtn);
}
void KQPrefKeyViewController::changeSel23ItemNone() { choose(KQPrefKey::Sel23Item, enableUseNoneSel23ItemBtn); }

void KQPrefKeyViewController::changeDeleteWordCtrlNum() {
  choose(KQPrefKey::QuickDelPhrase, enableUseCtrlNumDeleteWordBtn);
}
void KQPrefKeyViewController::changeDeleteWordCtrlShiftNum() {
  choose(KQPrefKey::QuickDelPhrase, enableUseCtrlShiftNumDeleteWordBtn);
}
void KQPrefKeyViewController::changeDeleteWordNone() { choose(KQPrefKey::QuickDelPhrase, enableUseNoneDeleteWordBtn); }

// The recorder follows its box; its combination stays stored either way.
void KQPrefKeyViewController::hotKeySwitch(KQPrefOutlet &box, KQPrefHotKeyRecorder &recorder, KQPrefKey key) {
  // The recorder is switched right away, since updateView is not run again after a click.
  recorder.setEnabled(box.state == 1);
  context().changeStep.apply(key, Value(box.state == 1), window());
}
void KQPrefKeyViewController::changeSwitchJianFanTi() {
  hotKeySwitch(enableSwitchJianFanTiHotKeyBtn, switchJianFanTiHotKeyControl, KQPrefKey::EnableSwitchJianfan);
}
void KQPrefKeyViewController::changeSwitchCHENSymbol() {
  hotKeySwitch(enableSwitchCHENSymbolHotKeyBtn, switchCHENSymbolHotKeyControl, KQPrefKey::EnableSwitchSymbol);
}
void KQPrefKeyViewController::changeSwitchQuanBanJiao() {
  hotKeySwitch(enableSwitchQuanBanJiaoHotKeyBtn, switchQuanBanJiaoHotKeyControl, KQPrefKey::EnableSwitchHalfFull);
}

void KQPrefKeyViewController::editKeyboardLayout() {
  const int i = KeyboardLayoutPopUpBtn.selection;
  // A selection of -1 is what updateView leaves when the stored layout is not in the list.
  // Returning here keeps that stored value, and an empty id is not written over it either.
  if (i < 0 || size_t(i) >= layoutIds_.size() || layoutIds_[size_t(i)].empty()) return;
  // The id is stored as the system listed it, not in canonical form; updateView makes both sides
  // canonical when it compares them.
  context().changeStep.apply(KQPrefKey::KeyboardLayout, Value(layoutIds_[size_t(i)]), window());
}

void KQPrefKeyViewController::hotKeyChanged(const KQPrefHotKeyRecorder &recorder, const KQPrefHotKey &combo) {
  KQPrefKey key;
  // Addresses are compared rather than names, so a recorder outside this pane is turned away even
  // if it has the same name.
  if (&recorder == &switchJianFanTiHotKeyControl) key = KQPrefKey::SwitchJianfan;
  else if (&recorder == &switchCHENSymbolHotKeyControl) key = KQPrefKey::SwitchSymbol;
  else if (&recorder == &switchQuanBanJiaoHotKeyControl) key = KQPrefKey::SwitchHalfFull;
  else return;
  // Only the combination is written. Whether the hot key is on has a key of its own, written by
  // hotKeySwitch.
  context().changeStep.apply(key, KQPrefHotKeyValue(combo), window());
  changed();
}
