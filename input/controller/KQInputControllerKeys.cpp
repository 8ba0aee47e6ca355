// KQInputController: the key events of the client. A key down is read once
// into a context, then walks the table of named rules below in order: each
// rule either leaves the key to the next one or decides, and the last one
// always decides. Modifier changes are watched for lone taps of Shift and
// Control. The answer is true when the input method consumed the event.
#include <algorithm>

#include "input/controller/IKQTipsWindow.h"
#include "input/controller/KQInputController.h"
#include "input/controller/KQInputOption.h"
#include "input/convert/KQInputConvert.h"
#include "input/convert/KQInputSymbol.h"
#include "platform/core/KeyCodes.h"
#include "platform/core/Runtime.h"

namespace keys = kq::plat::keys;
using kq::plat::ims::kFlagsChanged;
using kq::plat::ims::kKeyDown;
using KeyOutcome = KQInputController::KeyOutcome;

namespace {

constexpr double kTapSecs = 0.25;      // a lone modifier press and release
constexpr double kRollbackSecs = 2.0;  // Delete after a commit forgets what it taught

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The key string in ASCII lower case, for the address prefixes.
std::u16string Lower(std::u16string s) {
  for (char16_t &u : s) {
    if (u >= u'A' && u <= u'Z') u = (char16_t)(u + 32);
  }
  return s;
}

}  // namespace

// What every rule reads of one key down. Rules that change what a later rule
// reads (the composition, the modifiers) update it here.
struct KQInputController::KeyContext {
  const Event &event;
  Client &client;
  const char16_t c = 0;               // the first character; 0 for none (dead keys, arrows)
  const std::u16string chars = {};    // every character of the key
  const uint16_t code = 0;            // the virtual key code
  uint64_t flags = 0;                 // the five modifier bits; none for Command alone
  bool composing = false;             // keys are being composed
  const bool chinesePunc = false;     // half-width keys give Chinese punctuation
  bool remember = true;               // the key counts as the last key
  bool periodPageDown = false;        // a period paged down
  bool deleteIdle = false;            // Delete with nothing composed: it reaches the client
  bool committed = false;             // punctuation went to the client
};

uint64_t KQInputController::recognizedEvents(Client &) {
  uint64_t mask = kq::plat::ims::kKeyDownMask | kq::plat::ims::kFlagsChangedMask;
  if (isEditMode()) mask |= kq::plat::ims::kLeftMouseDownMask | kq::plat::ims::kLeftMouseUpMask;
  return mask;
}

// Every non-zero type is shuangpin, and the scheme in force is the stored
// number as the engine clamps it.
bool KQInputController::isRequiredKey(char16_t c) {
  if (c != u';' || option_->pinyinType == 0 || !isEditMode()) return false;
  const int scheme = KQInputOption::schemeOf(option_->shuangpinType);
  return scheme == 4 || scheme == 6 || scheme == 9;
}

bool KQInputController::handleEvent(const Event &event, Client &client) {
  if (event.type != kKeyDown && event.type != kFlagsChanged) return false;
  sender_ = &client;
  bool remember = true, periodPageDown = false, result;
  if (event.type == kKeyDown) {
    result = keyDown(event, client, &remember, &periodPageDown);
  } else {
    result = flagsChanged(event, client);
  }

  // The last key, for the rules that look back: a Shift press between two
  // keys keeps it, so that "1", Shift, ":" still follows a digit.
  lastEventType_ = (uint64_t)event.type;
  const uint64_t flags = event.flags & keys::kModifierMask;
  if (event.type == kKeyDown && remember) {
    lastKeyChar_ = event.characters.isEmpty() ? 0 : event.characters[0].unicode();
    lastKeyCode_ = event.keyCode;
  } else if (event.type == kKeyDown || flags != keys::kShift) {
    lastKeyChar_ = 0;
    lastKeyCode_ = 0;
  }
  pageDownByPeriodTimes_ = periodPageDown ? pageDownByPeriodTimes_ + 1 : 0;
  return result;
}

// Caps Lock is a state, not part of a chord: a hot key fires with it on
// too, and a stored mask that holds it still matches with it off.
bool KQInputController::matchesHotKey(bool enabled, uint32_t code, uint32_t mask, const Event &event,
                                      uint64_t flags) const {
  const uint64_t chord = keys::kModifierMask & ~keys::kCapsLock;
  return enabled && event.keyCode == code && (flags & chord) == (mask & chord);
}

// Letters, "'" and "@". A single period that paged down just before was part
// of the text, as in an address.
void KQInputController::inputLetter(char16_t c, Client &client) {
  if (pageDownByPeriodTimes_ == 1) {
    processKey(u'.', client);
    pageDownByPeriodTimes_ = 0;
  }
  processKey(c, client);
}

// ---- The key-down rules, in the order they are tried ----

// Any key but Delete ends the time in which Delete takes back a commit; any
// key hides the tip.
KeyOutcome KQInputController::forgetCommitAndHideTips(KeyContext &k) {
  if (k.code != keys::kDelete) lastCommitTime_ = 0;
  if (IKQTipsWindow *tips = shared_->tips.get()) tips->hideTips();
  return KeyOutcome::kNext;
}

// The three hot keys each toggle a mode, drop the composition and say what
// they did in a tip.
KeyOutcome KQInputController::toggleByHotKey(KeyContext &k) {
  KQInputOptionClient &o = *option_;
  KQInputConvert &convert = *shared_->convert;
  IKQTipsWindow *tips = shared_->tips.get();
  if (matchesHotKey(o.skeyEnCnPuncEnabled, o.skeyEnCnPuncCode, o.skeyEnCnPuncFlags, k.event, k.flags)) {
    reset(k.client);
    if (tips) tips->showTips(o.cnLangUseEnPunc ? KQTipEnglishPunc : KQTipChinesePunc, &k.client);
    o.cnLangUseEnPunc = !o.cnLangUseEnPunc;
  } else if (matchesHotKey(o.skeySimpTradEnabled, o.skeySimpTradCode, o.skeySimpTradFlags, k.event, k.flags)) {
    reset(k.client);
    const bool traditional = !convert.isTradMode();
    convert.setTradMode(traditional);
    if (tips) tips->showTips(traditional ? KQTipTraditional : KQTipSimplified, &k.client);
  } else if (matchesHotKey(o.skeyHalfFullPuncEnabled, o.skeyHalfFullPuncCode, o.skeyHalfFullPuncFlags, k.event,
                           k.flags)) {
    reset(k.client);
    if (tips) tips->showTips(o.inputHalfPunc ? KQTipFullWidth : KQTipHalfWidth, &k.client);
    o.inputHalfPunc = !o.inputHalfPunc;
  } else {
    return KeyOutcome::kNext;
  }
  clearContextWhenValid();
  return KeyOutcome::kTaken;
}

// English: keys reach the client as they are, or in full-width forms.
KeyOutcome KQInputController::englishMode(KeyContext &k) {
  const uint8_t language = pChineseMode_ ? *pChineseMode_ : option_->inputCnLang;
  if (language != 0) return KeyOutcome::kNext;
  if (option_->inputHalfPunc) return KeyOutcome::kPassed;
  KQInputSymbol &symbol = *shared_->symbol;
  symbol.setOption(KQInputSymbol::kEnFull);
  std::optional<std::u16string> mapped = symbol.getSymbol(k.chars);
  if (!mapped) return KeyOutcome::kPassed;
  commitString(*mapped, k.client);
  return KeyOutcome::kTaken;
}

// Control with a digit deletes that candidate's phrase where the options
// allow it; with any other key it commits the keys as typed.
KeyOutcome KQInputController::controlChord(KeyContext &k) {
  if (!(k.flags & keys::kControl)) return KeyOutcome::kNext;
  if (!k.composing) return KeyOutcome::kPassed;
  const KQInputOptionClient &o = *option_;
  const bool deletes = IsDigit(k.c) && (o.delPhraseByCtrl || (o.delPhraseByCtrlShift && (k.flags & keys::kShift)));
  if (deletes) {
    if (k.c != u'0') delPageItem(k.c - u'1');
    k.remember = false;
    return KeyOutcome::kTaken;
  }
  commitString(shared_->convert->getKeyString(), k.client);
  reset(k.client);
  return KeyOutcome::kTaken;
}

// Option commits the first candidate and then the key's own characters.
KeyOutcome KQInputController::optionChord(KeyContext &k) {
  if (!(k.flags & keys::kOption)) return KeyOutcome::kNext;
  if (!k.composing) return KeyOutcome::kPassed;
  commitString(shared_->convert->getCandItem(0), k.client);
  commitString(k.chars, k.client);
  clearContextWhenValid();
  reset(k.client);
  return KeyOutcome::kTaken;
}

// Command alone: the client's shortcut when idle, else the bare key.
KeyOutcome KQInputController::commandAlone(KeyContext &k) {
  if (!(k.flags & keys::kCommand)) return KeyOutcome::kNext;
  if (!k.composing) return KeyOutcome::kPassed;
  k.flags = 0;
  return KeyOutcome::kNext;
}

// The "v" mode: letters select by their place in the alphabet, digits are
// typed.
KeyOutcome KQInputController::vModeLettersAndDigits(KeyContext &k) {
  if (!shared_->convert->getInputModes().vMode) return KeyOutcome::kNext;
  if (k.c >= u'a' && k.c <= u'z') {
    if (!selPageItem(k.c - u'a')) processKey(k.c, k.client);
    return KeyOutcome::kTaken;
  }
  if (IsDigit(k.c)) {
    processKey(k.c, k.client);
    return KeyOutcome::kTaken;
  }
  return KeyOutcome::kNext;
}

// The keypad types into the composition, and only there.
KeyOutcome KQInputController::keypadCharacter(KeyContext &k) {
  if (!keys::isKeypadCharacterKey(k.code)) return KeyOutcome::kNext;
  if (!k.composing) return KeyOutcome::kPassed;
  if (k.c) processKey(k.c, k.client);
  return KeyOutcome::kTaken;
}

// Space selects the highlighted candidate, or commits the keys.
KeyOutcome KQInputController::spaceSelects(KeyContext &k) {
  if (k.code != keys::kSpace || !k.composing) return KeyOutcome::kNext;
  if (!selPageItem(shared_->convert->getPageHotItemIndex())) commitComposition(k.client);
  return KeyOutcome::kTaken;
}

// Free edit takes printable ASCII as it is.
KeyOutcome KQInputController::freeEditTakesAscii(KeyContext &k) {
  if (!k.composing || !shared_->convert->isFreeEdit() || !KQInputSymbol::isSymbol(k.chars))
    return KeyOutcome::kNext;
  processKey(k.c, k.client);
  return KeyOutcome::kTaken;
}

// ';' and '\'' select the second and third candidates, except a ';' that
// spells a shuangpin syllable.
KeyOutcome KQInputController::semicolonAndQuoteSelect(KeyContext &k) {
  if (!option_->sel23ItemByFenSplit || !k.composing) return KeyOutcome::kNext;
  if (k.code == keys::kSemicolon && !isRequiredKey(k.c)) {
    selPageItem(1);
    return KeyOutcome::kTaken;
  }
  if (k.code == keys::kQuote) {
    selPageItem(2);
    return KeyOutcome::kTaken;
  }
  return KeyOutcome::kNext;
}

// Letters always compose; "'" and "@" only go on a composition.
KeyOutcome KQInputController::lettersCompose(KeyContext &k) {
  if (!isAlphaChar(k.c) && !(k.composing && (k.c == u'\'' || k.c == u'@'))) return KeyOutcome::kNext;
  inputLetter(k.c, k.client);
  return KeyOutcome::kTaken;
}

// '0' first narrows the candidates to words, then pages down.
KeyOutcome KQInputController::zeroNarrowsToWords(KeyContext &k) {
  if (k.c != u'0' || !k.composing) return KeyOutcome::kNext;
  KQInputConvert &convert = *shared_->convert;
  if (!convert.isCandRangeWordOnly()) {
    convert.setCandRangeWordOnly();
    updateView(k.client);
  } else {
    pageDown();
  }
  k.remember = false;
  return KeyOutcome::kTaken;
}

KeyOutcome KQInputController::digitSelects(KeyContext &k) {
  if (!isSelChar(k.c) || !k.composing) return KeyOutcome::kNext;
  selPageItem(k.c - u'1');
  k.remember = false;
  return KeyOutcome::kTaken;
}

KeyOutcome KQInputController::caretMoves(KeyContext &k) {
  if (!k.composing) return KeyOutcome::kNext;
  switch (k.code) {
    case keys::kHome:
      moveCaretHome();
      return KeyOutcome::kTaken;
    case keys::kEnd:
      moveCaretEnd();
      return KeyOutcome::kTaken;
    case keys::kLeft:
      moveCaretLeft();
      return KeyOutcome::kTaken;
    case keys::kRight:
      moveCaretRight();
      return KeyOutcome::kTaken;
    default:
      return KeyOutcome::kNext;
  }
}

// Up and Down move the highlight unless they turn pages.
KeyOutcome KQInputController::upDownHighlight(KeyContext &k) {
  if (option_->pageTurnByUpDown || !k.composing) return KeyOutcome::kNext;
  if (k.code == keys::kDown) {
    nextItem();
    return KeyOutcome::kTaken;
  }
  if (k.code == keys::kUp) {
    prevItem();
    return KeyOutcome::kTaken;
  }
  return KeyOutcome::kNext;
}

// After the start of an address ':' and '.' go on with it instead of paging.
KeyOutcome KQInputController::addressGoesOn(KeyContext &k) {
  if (!k.composing || (k.c != u':' && k.c != u'.')) return KeyOutcome::kNext;
  const std::u16string typed = Lower(shared_->convert->getKeyString());
  const bool address = k.c == u':' ? typed == u"http" || typed == u"https"
                                   : typed == u"www" || typed == u"mail" || typed == u"tv" ||
                                         typed == u"video" || typed == u"news";
  if (!address) return KeyOutcome::kNext;
  processKey(k.c, k.client);
  return KeyOutcome::kTaken;
}

// The previous page. A comma with no previous page goes on to punctuation.
KeyOutcome KQInputController::previousPage(KeyContext &k) {
  const KQInputOptionClient &o = *option_;
  const uint16_t code = k.code;
  const bool previousKey = code == keys::kPageUp || (code == keys::kUp && o.pageTurnByUpDown) ||
                           (code == keys::kMinus && o.pageTurnByMinusEqual) ||
                           (code == keys::kComma && o.pageTurnByCommaPeriod) ||
                           (code == keys::kLeftBracket && o.pageTurnBySquareBrackets) ||
                           (code == keys::kTab && k.flags == keys::kShift && o.pageTurnByShiftTabTab);
  if (!previousKey || !k.composing) return KeyOutcome::kNext;
  return pageUp() || code != keys::kComma ? KeyOutcome::kTaken : KeyOutcome::kNext;
}

KeyOutcome KQInputController::nextPage(KeyContext &k) {
  const KQInputOptionClient &o = *option_;
  const uint16_t code = k.code;
  const bool nextKey = code == keys::kPageDown || (code == keys::kDown && o.pageTurnByUpDown) ||
                       (code == keys::kEqual && o.pageTurnByMinusEqual) ||
                       (code == keys::kPeriod && o.pageTurnByCommaPeriod) ||
                       (code == keys::kRightBracket && o.pageTurnBySquareBrackets) ||
                       (code == keys::kTab && k.flags == 0 && o.pageTurnByShiftTabTab);
  if (!nextKey || !k.composing) return KeyOutcome::kNext;
  pageDown();
  k.periodPageDown = code == keys::kPeriod;
  return KeyOutcome::kTaken;
}

// The first or the last character of the highlighted candidate.
KeyOutcome KQInputController::commitFirstOrLastCharacter(KeyContext &k) {
  if (!k.composing) return KeyOutcome::kNext;
  const KQInputOptionClient &o = *option_;
  const uint16_t code = k.code;
  if ((code == keys::kMinus && o.commitWordByMinusEqual) || (code == keys::kComma && o.commitWordByCommaPeriod) ||
      (code == keys::kLeftBracket && o.commitWordBySquareBrackets)) {
    commitFirstWord();
    return KeyOutcome::kTaken;
  }
  if ((code == keys::kEqual && o.commitWordByMinusEqual) || (code == keys::kPeriod && o.commitWordByCommaPeriod) ||
      (code == keys::kRightBracket && o.commitWordBySquareBrackets)) {
    commitLastWord();
    return KeyOutcome::kTaken;
  }
  return KeyOutcome::kNext;
}

// Tab enters the assist mode.
KeyOutcome KQInputController::tabEntersAssist(KeyContext &k) {
  if (k.code != keys::kTab || !k.composing) return KeyOutcome::kNext;
  KQInputConvert &convert = *shared_->convert;
  if (!convert.isASTActive() && convert.entryAST()) updateView(k.client);
  return KeyOutcome::kTaken;
}

// Delete. Idle, soon after a commit, the engine forgets what that commit
// taught it; the Delete itself still reaches the client.
KeyOutcome KQInputController::deleteKey(KeyContext &k) {
  if (k.code != keys::kDelete) return KeyOutcome::kNext;
  KQInputConvert &convert = *shared_->convert;
  if (k.composing) {
    if (convert.isASTActive() && convert.getASTString().empty()) {
      if (convert.exitAST()) updateView(k.client);
    } else {
      processKey(8, k.client);
    }
    return KeyOutcome::kTaken;
  }
  if (lastCommitTime_ != 0 && now() - lastCommitTime_ < kRollbackSecs) {
    convert.rollbackLastCommit();
    lastCommitTime_ = 0;
    k.composing = isEditMode();
  }
  k.deleteIdle = true;
  return KeyOutcome::kNext;
}

// Escape drops the composition; Return and keypad Enter commit it as shown.
KeyOutcome KQInputController::escapeOrReturn(KeyContext &k) {
  if (k.deleteIdle || !k.composing) return KeyOutcome::kNext;
  if (k.code == keys::kEscape) {
    reset(k.client);
    return KeyOutcome::kTaken;
  }
  if (k.code == keys::kReturn || k.code == keys::kKeypadEnter) {
    commitString(shared_->convert->commitComp(), k.client);
    reset(k.client);
    return KeyOutcome::kTaken;
  }
  return KeyOutcome::kNext;
}

// Decimal numbers and clock times keep their Latin punctuation.
KeyOutcome KQInputController::numbersKeepLatinPunctuation(KeyContext &k) {
  if (k.composing || !k.chinesePunc || (k.c != u'.' && k.c != u':') || !IsDigit(lastKeyChar_))
    return KeyOutcome::kNext;
  k.remember = false;
  return KeyOutcome::kPassed;
}

// Punctuation: the first candidate goes before it; with English punctuation
// the key itself reaches the client.
KeyOutcome KQInputController::punctuation(KeyContext &k) {
  if (!KQInputSymbol::isSymbol(k.chars)) return KeyOutcome::kNext;
  if (isRequiredKey(k.c)) {
    processKey(k.c, k.client);
    return KeyOutcome::kTaken;
  }
  const KQInputOptionClient &o = *option_;
  KQInputConvert &convert = *shared_->convert;
  if (o.cnLangUseEnPunc) {
    if (!k.composing) return KeyOutcome::kPassed;
    commitString(convert.getCandItem(0), k.client);
    reset(k.client);
    return KeyOutcome::kPassed;
  }
  KQInputSymbol &symbol = *shared_->symbol;
  symbol.setOption(o.inputHalfPunc ? KQInputSymbol::kCnHalf : KQInputSymbol::kCnFull);
  if (std::optional<std::u16string> mapped = symbol.getSymbol(k.chars)) {
    if (k.composing) {
      commitString(convert.getCandItem(0), k.client);
      reset(k.client);
      k.composing = isEditMode();
    }
    commitString(*mapped, k.client);
    k.committed = true;
  }
  clearContextWhenValid();
  return KeyOutcome::kNext;
}

// What no rule took: the input method keeps it while composing; otherwise
// the client gets it unless punctuation was committed for it.
KeyOutcome KQInputController::whatIsLeft(KeyContext &k) {
  if (k.composing) return KeyOutcome::kTaken;
  clearContextWhenValid();
  return k.committed ? KeyOutcome::kTaken : KeyOutcome::kPassed;
}

const KQInputController::KeyRule KQInputController::kKeyRules[] = {
    &KQInputController::forgetCommitAndHideTips,
    &KQInputController::toggleByHotKey,
    &KQInputController::englishMode,
    &KQInputController::controlChord,
    &KQInputController::optionChord,
    &KQInputController::commandAlone,
    &KQInputController::vModeLettersAndDigits,
    &KQInputController::keypadCharacter,
    &KQInputController::spaceSelects,
    &KQInputController::freeEditTakesAscii,
    &KQInputController::semicolonAndQuoteSelect,
    &KQInputController::lettersCompose,
    &KQInputController::zeroNarrowsToWords,
    &KQInputController::digitSelects,
    &KQInputController::caretMoves,
    &KQInputController::upDownHighlight,
    &KQInputController::addressGoesOn,
    &KQInputController::previousPage,
    &KQInputController::nextPage,
    &KQInputController::commitFirstOrLastCharacter,
    &KQInputController::tabEntersAssist,
    &KQInputController::deleteKey,
    &KQInputController::escapeOrReturn,
    &KQInputController::numbersKeepLatinPunctuation,
    &KQInputController::punctuation,
    &KQInputController::whatIsLeft,
};

bool KQInputController::keyDown(const Event &event, Client &client, bool *remember, bool *periodPageDown) {
  KeyContext k{
      .event = event,
      .client = client,
      .c = event.characters.isEmpty() ? char16_t(0) : char16_t(event.characters[0].unicode()),
      .chars = event.characters.toStdU16String(),
      .code = event.keyCode,
      // Bits the platform may add beyond the five never spoil a compare.
      .flags = event.flags & keys::kModifierMask,
      .composing = isEditMode(),
      .chinesePunc = option_->inputHalfPunc && !option_->cnLangUseEnPunc,
  };
  KeyOutcome outcome = KeyOutcome::kNext;
  for (const KeyRule rule : kKeyRules) {
    outcome = (this->*rule)(k);
    if (outcome != KeyOutcome::kNext) break;
  }
  *remember = k.remember;
  *periodPageDown = k.periodPageDown;
  return outcome == KeyOutcome::kTaken;
}

void KQInputController::tapOf(uint64_t modifier, uint64_t f, double *pressedTime, bool selects, bool switches,
                              Client &client) {
  if (lastModifiers_ == 0 && f == modifier) *pressedTime = now();
  if (f != 0 || lastEventType_ != (uint64_t)kFlagsChanged || lastModifiers_ != modifier) return;
  if (now() - *pressedTime >= kTapSecs) return;
  const bool selected = selects && isEditMode() && selPageItem(1);
  if (!selected && switches) switchLang(client);
}

bool KQInputController::flagsChanged(const Event &event, Client &client) {
  const KQInputOptionClient &o = *option_;
  // Caps Lock never spoils a tap.
  const uint64_t f = event.flags & keys::kModifierMask & ~keys::kCapsLock;
  const bool composing = isEditMode();
  if (o.switchLangByCtrl || o.sel23ItemByCtrl)
    tapOf(keys::kControl, f, &ctrlPressedTime_, o.sel23ItemByCtrl, o.switchLangByCtrl, client);
  if (o.switchLangByShift || o.sel23ItemByShift)
    tapOf(keys::kShift, f, &shiftPressedTime_, o.sel23ItemByShift, o.switchLangByShift, client);
  lastModifiers_ = f;
  // Modifier changes are the input method's while composing.
  return composing;
}
