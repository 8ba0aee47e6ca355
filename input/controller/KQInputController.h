// KQInputController: the input method's controller of one client text input
// context. The context table makes one per context and releases it when the
// context goes. It applies pending preference changes when its client
// becomes active, turns the client's keys into engine input, keeps the
// client's marked text and the candidate window up to date after every
// change, commits text (in full-width forms when asked), switches the
// language, serves the candidate bar's clicks and offers the input menu.
//
// All controllers share the process-wide objects (KQInputShared): one key
// string and one language byte for every ordinary client; a client that
// starts in English (the silent-mode list) has a language byte of its own.
// Main thread only. The controller keeps the shared objects alive, and on
// release it saves the learned dictionaries and takes itself out of the
// candidate window, so nothing reaches its client after its context is gone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input/controller/KQCandViewDelegate.h"
#include "input/controller/KQInputShared.h"
#include "platform/core/Plist.h"
#include "platform/ims/Controller.h"
#include "platform/ims/Server.h"

struct KQInputOptionClient;

class KQInputController : public kq::plat::ims::Controller, public KQCandViewDelegate {
 public:
  using Client = kq::plat::ims::Client;
  using Event = kq::plat::ims::Event;

  enum MenuTag : int { kMenuSetting = 1, kMenuFeedback = 2, kMenuAbout = 3 };

  KQInputController(std::shared_ptr<KQInputShared> shared, Client &client);
  // Forced save; no more notifications.
  ~KQInputController() override;
  KQInputController(const KQInputController &) = delete;
  KQInputController &operator=(const KQInputController &) = delete;

  // The context table's factory: one controller per context.
  static kq::plat::ims::Server::Factory factory(std::shared_ptr<KQInputShared> shared);

  // ---- The framework's calls ----
  void activateServer(Client &client) override;
  void deactivateServer(Client &client) override;
  bool handleEvent(const Event &event, Client &client) override;
  uint64_t recognizedEvents(Client &client) override;
  // When composing, commits the keys as typed to the client and resets it.
  void commitComposition(Client &client) override;
  // Clears the client's marked text, drops the composition without
  // committing it, hides the candidate window.
  void reset(Client &client) override;
  std::vector<kq::plat::ims::MenuItem> menu() override;
  void menuAction(int tag) override;

  // ---- Candidates: the key handling's and the candidate bar's ----
  // On the last event's client.
  bool selPageItem(int index) override;
  bool pageUp() override;
  bool pageDown() override;
  // The conversion layer's page of the composition, as the bar shows it;
  // none when nothing is composed.
  std::optional<KQCandPage> currentPage() override;
  bool delPageItem(int index);
  bool prevItem();
  bool nextItem();
  bool moveCaretHome();
  bool moveCaretEnd();
  bool moveCaretLeft();
  bool moveCaretRight();
  // The first or the last character (code point) of the highlighted
  // candidate, or its leading or trailing Latin run, committed as it is.
  void commitFirstWord();
  void commitLastWord();

  // ---- Text ----
  void switchLang(Client &client);
  // The preferences program's request: 0 Chinese, 1 English.
  void switchLanguageNotify(const kq::plat::plist::Dict &userInfo);
  // The marked text and the candidate window after a change.
  bool updateView(Client &client);
  void composeString(const std::u16string &text, int caret, Client &client);
  // Commits through the client's marked text, in full-width forms unless
  // half width is on.
  void commitString(const std::u16string &text, Client &client);
  // The key to the engine; a redraw when it was taken.
  bool processKey(char16_t key, Client &client);

  // ---- Key predicates ----
  // Keys are being composed (the engine's key string is not empty).
  bool isEditMode();
  static bool isSelChar(char16_t c) { return c >= u'1' && c <= u'9'; }
  static bool isAlphaChar(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
  static bool isInputChar(char16_t c) { return isAlphaChar(c) || c == u'\'' || c == u'@'; }
  // ';' is a letter of the shuangpin schemes that spell with it (4, 6, 9).
  bool isRequiredKey(char16_t c);

  // ---- Menu commands ----
  void onSetting();
  void onFeedback();
  void onAbout();
  // The build names a web address for feedback (the menu offers it then).
  static bool hasFeedbackAddress();

  // The language in force for this client: true Chinese; false before the
  // first activation too.
  bool isChineseMode() const { return pChineseMode_ && *pChineseMode_; }

  // A key rule's answer: not its key (the next rule decides), or the
  // event's: taken by the input method or passed on to the client.
  enum class KeyOutcome { kNext, kTaken, kPassed };

 private:
  static constexpr int kCaretHome = 0, kCaretEnd = 1, kCaretRight = 3, kCaretLeft = 4;

  // A key down walks kKeyRules in order (KQInputControllerKeys.cpp) over a
  // context read once; remember and periodPageDown feed the bookkeeping
  // after every event.
  bool keyDown(const Event &event, Client &client, bool *remember, bool *periodPageDown);
  struct KeyContext;
  using KeyRule = KeyOutcome (KQInputController::*)(KeyContext &);
  static const KeyRule kKeyRules[];
  KeyOutcome forgetCommitAndHideTips(KeyContext &k);
  KeyOutcome toggleByHotKey(KeyContext &k);
  KeyOutcome englishMode(KeyContext &k);
  KeyOutcome controlChord(KeyContext &k);
  KeyOutcome optionChord(KeyContext &k);
  KeyOutcome commandAlone(KeyContext &k);
  KeyOutcome vModeLettersAndDigits(KeyContext &k);
  KeyOutcome keypadCharacter(KeyContext &k);
  KeyOutcome spaceSelects(KeyContext &k);
  KeyOutcome freeEditTakesAscii(KeyContext &k);
  KeyOutcome semicolonAndQuoteSelect(KeyContext &k);
  KeyOutcome lettersCompose(KeyContext &k);
  KeyOutcome zeroNarrowsToWords(KeyContext &k);
  KeyOutcome digitSelects(KeyContext &k);
  KeyOutcome caretMoves(KeyContext &k);
  KeyOutcome upDownHighlight(KeyContext &k);
  KeyOutcome addressGoesOn(KeyContext &k);
  KeyOutcome previousPage(KeyContext &k);
  KeyOutcome nextPage(KeyContext &k);
  KeyOutcome commitFirstOrLastCharacter(KeyContext &k);
  KeyOutcome tabEntersAssist(KeyContext &k);
  KeyOutcome deleteKey(KeyContext &k);
  KeyOutcome escapeOrReturn(KeyContext &k);
  KeyOutcome numbersKeepLatinPunctuation(KeyContext &k);
  KeyOutcome punctuation(KeyContext &k);
  KeyOutcome whatIsLeft(KeyContext &k);
  bool flagsChanged(const Event &event, Client &client);
  // A lone tap of one modifier: its press time, and what the tap does.
  void tapOf(uint64_t modifier, uint64_t flags, double *pressedTime, bool selects, bool switches,
             Client &client);
  void inputLetter(char16_t c, Client &client);
  bool matchesHotKey(bool enabled, uint32_t code, uint32_t mask, const Event &event, uint64_t flags) const;

  bool moveCaretTo(uint32_t direction);
  // Redraws after a change on the last event's client; moved as it is.
  bool redrawWhen(bool moved);
  void commitPlain(const std::u16string &text);
  // The highlighted candidate's text; none (after a reset) when there is none.
  std::u16string hotItemOrReset();
  void clearContextWhenValid();
  void clearKeyState();
  double now() const;

  std::shared_ptr<KQInputShared> shared_;
  KQInputOptionClient *option_;
  Client *sender_;  // the client of the last event (this context's)

  // Language.
  uint8_t chineseMode_ = 1;          // this controller's own byte, for clients that start in English
  uint8_t *pChineseMode_ = nullptr;  // the byte in force; set at activation
  bool appCaretPosExact_ = false;    // the client reports exact character rectangles
  bool appMaxWindowLevel_ = false;   // the bar floats above every window of the client

  // Key state, cleared at each activation.
  uint64_t lastModifiers_ = 0;  // of the last modifier change, Caps Lock removed
  uint64_t lastEventType_ = 0;
  char16_t lastKeyChar_ = 0;  // the last remembered key
  uint64_t lastKeyCode_ = 0;
  double lastCommitTime_ = 0;    // seconds since 1970; 0 once any key but Delete came
  double shiftPressedTime_ = 0;  // a lone Shift or Control went down
  double ctrlPressedTime_ = 0;
  uint64_t pageDownByPeriodTimes_ = 0;
  bool contextValid_ = false;  // a commit the engine's context still follows
};
