// KQInputController: the key events of the client. Key downs go through an
// ordered list of rules, the first that applies deciding; modifier changes
// are watched for lone taps of Shift and Control. The answer is true when
// the input method consumed the event.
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

namespace {

// Key codes of the keys named below by their character.
constexpr uint16_t kEqualKey = 24, kMinusKey = 27, kRightBracketKey = 30, kLeftBracketKey = 33,
                   kQuoteKey = 39, kSemicolonKey = 41, kCommaKey = 43, kPeriodKey = 47;

constexpr double kTapSecs = 0.25;      // a lone modifier press and release
constexpr double kRollbackSecs = 2.0;  // Delete after a commit forgets what it taught

// The keypad keys that type a character.
bool IsKeypadCharacterKey(uint16_t code) {
  switch (code) {
    case 65:
    case 67:
    case 69:
    case 75:
    case 78:
    case 82:
    case 83:
    case 84:
    case 85:
    case 86:
    case 87:
    case 88:
    case 89:
    case 91:
    case 92:
      return true;
    default:
      return false;
  }
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The key string in ASCII lower case, for the address prefixes.
std::u16string Lower(std::u16string s) {
  for (char16_t &u : s) {
    if (u >= u'A' && u <= u'Z') u = (char16_t)(u + 32);
  }
  return s;
}

}  // namespace

uint64_t KQInputController::recognizedEvents(Client &) {
  uint64_t mask = kq::plat::ims::kKeyDownMask | kq::plat::ims::kFlagsChangedMask;
  if (isEditMode()) mask |= kq::plat::ims::kLeftMouseDownMask | kq::plat::ims::kLeftMouseUpMask;
  return mask;
}

// Every non-zero type is shuangpin, and the scheme in force is the stored
// number as the engine clamps it.
bool KQInputController::isRequiredKey(char16_t c) {
  if (c != u';' || _option->pinyinType == 0 || !isEditMode()) return false;
  const int scheme = KQInputOption::schemeOf(_option->shuangpinType);
  return scheme == 4 || scheme == 6 || scheme == 9;
}

bool KQInputController::handleEvent(const Event &event, Client &client) {
  if (event.type != kKeyDown && event.type != kFlagsChanged) return false;
  _sender = &client;
  bool remember = true, periodPageDown = false, result;
  if (event.type == kKeyDown) {
    result = keyDown(event, client, &remember, &periodPageDown);
  } else {
    result = flagsChanged(event, client);
  }

  // Step E. A Shift press between two keys keeps the last key, so that
  // "1", Shift, ":" still follows a digit.
  _lastEventType = (uint64_t)event.type;
  const uint64_t flags = event.flags & keys::kModifierMask;
  if (event.type == kKeyDown && remember) {
    _lastKeyChar = event.characters.isEmpty() ? 0 : event.characters[0].unicode();
    _lastKeyCode = event.keyCode;
  } else if (event.type == kKeyDown || flags != keys::kShift) {
    _lastKeyChar = 0;
    _lastKeyCode = 0;
  }
  _pageDownByPeriodTimes = periodPageDown ? _pageDownByPeriodTimes + 1 : 0;
  return result;
}

// Caps Lock is a state, not part of a chord: a hot key fires with it on
// too, and a stored mask that holds it still matches with it off.
bool KQInputController::matchesHotKey(bool enabled, uint32_t code, uint32_t mask, const Event &event,
                                      uint64_t flags) const {
  const uint64_t chord = keys::kModifierMask & ~keys::kCapsLock;
  return enabled && event.keyCode == code && (flags & chord) == (mask & chord);
}

// Step L: letters, "'" and "@". A single period that paged down just before
// was part of the text, as in an address.
bool KQInputController::inputLetter(char16_t c, Client &client) {
  if (_pageDownByPeriodTimes == 1) {
    processKey(u'.', client);
    _pageDownByPeriodTimes = 0;
  }
  processKey(c, client);
  return true;
}

bool KQInputController::keyDown(const Event &event, Client &client, bool *remember, bool *periodPageDown) {
  KQInputConvert &convert = *_shared->convert;
  KQInputSymbol &symbol = *_shared->symbol;
  KQInputOptionClient &o = *_option;
  IKQTipsWindow *tips = _shared->tips.get();
  // Characters may be empty (dead keys, arrows): then only the key-code
  // rules can apply.
  const char16_t c = event.characters.isEmpty() ? 0 : event.characters[0].unicode();
  const std::u16string chars = event.characters.toStdU16String();
  const uint16_t code = event.keyCode;
  // Bits the platform may add beyond the five never spoil a compare.
  uint64_t flags = event.flags & keys::kModifierMask;
  auto composing = [this] { return isEditMode(); };

  // Step 1.
  if (code != keys::kDelete) _lastCommitTime = 0;
  if (tips) tips->hideTips();

  // Step 2: hot keys.
  if (matchesHotKey(o.skeyEnCnPuncEnabled, o.skeyEnCnPuncCode, o.skeyEnCnPuncFlags, event, flags)) {
    reset(client);
    if (tips) tips->showTips(o.cnLangUseEnPunc ? KQTipEnglishPunc : KQTipChinesePunc, &client);
    o.cnLangUseEnPunc = !o.cnLangUseEnPunc;
    clearContextWhenValid();
    return true;
  }
  if (matchesHotKey(o.skeySimpTradEnabled, o.skeySimpTradCode, o.skeySimpTradFlags, event, flags)) {
    reset(client);
    const bool traditional = !convert.isTradMode();
    convert.setTradMode(traditional);
    if (tips) tips->showTips(traditional ? KQTipTraditional : KQTipSimplified, &client);
    clearContextWhenValid();
    return true;
  }
  if (matchesHotKey(o.skeyHalfFullPuncEnabled, o.skeyHalfFullPuncCode, o.skeyHalfFullPuncFlags, event,
                    flags)) {
    reset(client);
    if (tips) tips->showTips(o.inputHalfPunc ? KQTipFullWidth : KQTipHalfWidth, &client);
    o.inputHalfPunc = !o.inputHalfPunc;
    clearContextWhenValid();
    return true;
  }

  // Step 3: English.
  const uint8_t language = _pChineseMode ? *_pChineseMode : o.inputCnLang;
  if (language == 0) {
    if (o.inputHalfPunc) return false;
    symbol.setOption(KQInputSymbol::kEnFull);
    std::optional<std::u16string> mapped = symbol.getSymbol(chars);
    if (!mapped) return false;
    commitString(*mapped, client);
    return true;
  }

  // Step 4: Control, Option and Command.
  if (flags & (keys::kControl | keys::kOption | keys::kCommand)) {
    if (!composing()) return false;
    if (flags & keys::kControl) {
      const bool deletes =
          IsDigit(c) && (o.delPhraseByCtrl || (o.delPhraseByCtrlShift && (flags & keys::kShift)));
      if (deletes) {
        if (c != u'0') delPageItem(c - u'1');
        *remember = false;
        return true;
      }
      commitString(convert.getKeyString(), client);
      reset(client);
      return true;
    }
    if (flags & keys::kOption) {
      commitString(convert.getCandItem(0), client);
      commitString(chars, client);
      clearContextWhenValid();
      reset(client);
      return true;
    }
    flags = 0;  // Command alone: the bare key
  }

  // Step 5: "v" mode.
  if (convert.getInputModes().vMode) {
    if (c >= u'a' && c <= u'z') {
      if (!selPageItem(c - u'a')) processKey(c, client);
      return true;
    }
    if (IsDigit(c)) {
      processKey(c, client);
      return true;
    }
  }

  // Step 6: the keypad.
  if (IsKeypadCharacterKey(code)) {
    if (!composing()) return false;
    if (c) processKey(c, client);
    return true;
  }

  // Step 7: Space.
  if (code == keys::kSpace && composing()) {
    if (!selPageItem(convert.getPageHotItemIndex())) commitComposition(client);
    return true;
  }

  // Step 8: free edit takes printable ASCII as it is.
  if (composing() && convert.isFreeEdit() && KQInputSymbol::isSymbol(chars)) {
    processKey(c, client);
    return true;
  }

  // Step 9: ';' and '\'' select the second and third candidates, except a
  // ';' that spells a shuangpin syllable.
  if (o.sel23ItemByFenSplit && composing()) {
    if (code == kSemicolonKey && !isRequiredKey(c)) {
      selPageItem(1);
      return true;
    }
    if (code == kQuoteKey) {
      selPageItem(2);
      return true;
    }
  }

  // Step 10.
  if (isAlphaChar(c)) return inputLetter(c, client);
  // a.
  if (composing() && (c == u'\'' || c == u'@')) return inputLetter(c, client);
  // b.
  if (c == u'0' && composing()) {
    if (!convert.isCandRangeWordOnly()) {
      convert.setCandRangeWordOnly();
      updateView(client);
    } else {
      pageDown();
    }
    *remember = false;
    return true;
  }
  // c.
  if (isSelChar(c) && composing()) {
    selPageItem(c - u'1');
    *remember = false;
    return true;
  }
  // d.
  if (composing()) {
    switch (code) {
      case keys::kHome:
        moveCaretHome();
        return true;
      case keys::kEnd:
        moveCaretEnd();
        return true;
      case keys::kLeft:
        moveCaretLeft();
        return true;
      case keys::kRight:
        moveCaretRight();
        return true;
      default:
        break;
    }
  }
  // e.
  if (!o.pageTurnByUpDown && composing()) {
    if (code == keys::kDown) {
      nextItem();
      return true;
    }
    if (code == keys::kUp) {
      prevItem();
      return true;
    }
  }
  // f: an address goes on instead of paging.
  if (composing() && (c == u':' || c == u'.')) {
    const std::u16string typed = Lower(convert.getKeyString());
    const bool address = c == u':' ? typed == u"http" || typed == u"https"
                                   : typed == u"www" || typed == u"mail" || typed == u"tv" ||
                                         typed == u"video" || typed == u"news";
    if (address) {
      processKey(c, client);
      return true;
    }
  }
  // g: previous page. A comma with no previous page goes on to punctuation.
  const bool previousKey = code == keys::kPageUp || (code == keys::kUp && o.pageTurnByUpDown) ||
                           (code == kMinusKey && o.pageTurnByMinusEqual) ||
                           (code == kCommaKey && o.pageTurnByCommaPeriod) ||
                           (code == kLeftBracketKey && o.pageTurnBySquareBrackets) ||
                           (code == keys::kTab && flags == keys::kShift && o.pageTurnByShiftTabTab);
  if (previousKey && composing()) {
    if (pageUp() || code != kCommaKey) return true;
  }
  // h: next page.
  const bool nextKey = code == keys::kPageDown || (code == keys::kDown && o.pageTurnByUpDown) ||
                       (code == kEqualKey && o.pageTurnByMinusEqual) ||
                       (code == kPeriodKey && o.pageTurnByCommaPeriod) ||
                       (code == kRightBracketKey && o.pageTurnBySquareBrackets) ||
                       (code == keys::kTab && flags == 0 && o.pageTurnByShiftTabTab);
  if (nextKey && composing()) {
    pageDown();
    *periodPageDown = code == kPeriodKey;
    return true;
  }
  // i: the first or the last character of the highlighted candidate.
  if (composing()) {
    if ((code == kMinusKey && o.commitWordByMinusEqual) || (code == kCommaKey && o.commitWordByCommaPeriod) ||
        (code == kLeftBracketKey && o.commitWordBySquareBrackets)) {
      commitFirstWord();
      return true;
    }
    if ((code == kEqualKey && o.commitWordByMinusEqual) ||
        (code == kPeriodKey && o.commitWordByCommaPeriod) ||
        (code == kRightBracketKey && o.commitWordBySquareBrackets)) {
      commitLastWord();
      return true;
    }
  }
  // j: Tab enters the assist mode.
  if (code == keys::kTab && composing()) {
    if (!convert.isASTActive() && convert.entryAST()) updateView(client);
    return true;
  }
  // k: Delete. Idle, soon after a commit, the engine forgets what that
  // commit taught it; the Delete itself still reaches the client.
  bool deleteIdle = false;
  if (code == keys::kDelete) {
    if (composing()) {
      if (convert.isASTActive() && convert.getASTString().empty()) {
        if (convert.exitAST()) updateView(client);
      } else {
        processKey(8, client);
      }
      return true;
    }
    if (_lastCommitTime != 0 && now() - _lastCommitTime < kRollbackSecs) {
      convert.rollbackLastCommit();
      _lastCommitTime = 0;
    }
    deleteIdle = true;
  }
  // l: Escape, Return and keypad Enter.
  if (!deleteIdle && composing()) {
    if (code == keys::kEscape) {
      reset(client);
      return true;
    }
    if (code == keys::kReturn || code == keys::kKeypadEnter) {
      commitString(convert.commitComp(), client);
      reset(client);
      return true;
    }
  }
  const bool chinesePunc = o.inputHalfPunc && !o.cnLangUseEnPunc;
  // m: decimal numbers and clock times keep their Latin punctuation.
  if (!composing() && chinesePunc && (c == u'.' || c == u':') && IsDigit(_lastKeyChar)) {
    *remember = false;
    return false;
  }
  // o: punctuation.
  bool committed = false;
  if (KQInputSymbol::isSymbol(chars)) {
    if (isRequiredKey(c)) {
      processKey(c, client);
      return true;
    }
    if (o.cnLangUseEnPunc) {
      if (!composing()) return false;
      commitString(convert.getCandItem(0), client);
      reset(client);
      return false;
    }
    symbol.setOption(o.inputHalfPunc ? KQInputSymbol::kCnHalf : KQInputSymbol::kCnFull);
    if (std::optional<std::u16string> mapped = symbol.getSymbol(chars)) {
      if (composing()) {
        commitString(convert.getCandItem(0), client);
        reset(client);
      }
      commitString(*mapped, client);
      committed = true;
    }
    clearContextWhenValid();
  }
  // p.
  if (!composing()) {
    clearContextWhenValid();
    return committed;
  }
  return true;
}

void KQInputController::tapOf(uint64_t modifier, uint64_t f, double *pressedTime, bool selects, bool switches,
                              Client &client) {
  if (_lastModifiers == 0 && f == modifier) *pressedTime = now();
  if (f != 0 || _lastEventType != (uint64_t)kFlagsChanged || _lastModifiers != modifier) return;
  if (now() - *pressedTime >= kTapSecs) return;
  const bool selected = selects && isEditMode() && selPageItem(1);
  if (!selected && switches) switchLang(client);
}

bool KQInputController::flagsChanged(const Event &event, Client &client) {
  const KQInputOptionClient &o = *_option;
  // Caps Lock never spoils a tap.
  const uint64_t f = event.flags & keys::kModifierMask & ~keys::kCapsLock;
  const bool composing = isEditMode();
  if (o.switchLangByCtrl || o.sel23ItemByCtrl)
    tapOf(keys::kControl, f, &_ctrlPressedTime, o.sel23ItemByCtrl, o.switchLangByCtrl, client);
  if (o.switchLangByShift || o.sel23ItemByShift)
    tapOf(keys::kShift, f, &_shiftPressedTime, o.sel23ItemByShift, o.switchLangByShift, client);
  _lastModifiers = f;
  // Modifier changes are the input method's while composing.
  return composing;
}
