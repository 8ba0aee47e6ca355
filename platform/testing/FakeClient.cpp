/*
 * Plays a text application in tests: it holds a document with selection and marked text, and
 * registers with the server under its own id. Typing helpers send key events to the server, and
 * what the server does not consume is applied to the document by deliver. The Client methods are
 * the way back, through which text is inserted or marked. Positions count UTF-16 units, as QString
 * does.
 */
#include "platform/testing/FakeClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "platform/core/KeyCodes.h"
#include "platform/core/Runtime.h"
#include "platform/testing/ManualClock.h"

namespace kq::plat::ims {

namespace {

// Gives each client in the process its own id, "fake/1", "fake/2" and so on.
std::atomic<int> g_nextId{1};

// Expects a single modifier bit; a combination falls through to 0.
uint16_t modifierKey(uint64_t modifier) {
  switch (modifier) {
    case keys::kShift: return keys::kShiftKey;
    case keys::kControl: return keys::kControlKey;
    case keys::kOption: return keys::kOptionKey;
    case keys::kCommand: return keys::kCommandKey;
    case keys::kCapsLock: return keys::kCapsLockKey;
    default: return 0;
  }
}

// Shift still counts here, while Control, Option and Command do not change the character.
QString ignoringModifiers(uint16_t keyCode, bool shift) {
  const char32_t c = keys::usCharacter(keyCode, shift);
  return c ? QString(QChar(char16_t(c))) : QString();
}

}  // namespace

FakeClient::FakeClient(Server &server, QString bundleId, ManualClock *clock)
    : server_(server), id_("fake/" + std::to_string(g_nextId++)), clock_(clock), bundleId_(std::move(bundleId)) {
  // Falls back to the runtime's clock if that is a ManualClock; otherwise clock_ stays null and
  // tap does not advance time.
  if (!clock_ && hasRuntime()) clock_ = dynamic_cast<ManualClock *>(&rt().clock);
  server_.create(id_, *this);
}

FakeClient::~FakeClient() { server_.destroy(id_); }

// ---- Typing ----

uint64_t FakeClient::flagsNow() const { return held_ | (capsLock_ ? keys::kCapsLock : 0); }

bool FakeClient::press(uint16_t keyCode, uint64_t flags, const QString &characters) {
  Event e;
  e.type = kKeyDown;
  // Modifiers held through down() and Caps Lock are added to those passed in.
  e.flags = flags | flagsNow();
  e.keyCode = keyCode;
  e.characters = characters;
  e.charactersIgnoringModifiers = ignoringModifiers(keyCode, e.flags & keys::kShift);
  const bool consumed = server_.key(id_, e);
  if (!consumed) deliver(keyCode, e.flags, characters);
  return consumed;
}

bool FakeClient::type(const QString &text) {
  bool all = true;
  for (QChar ch : text) {
    const std::optional<keys::UsKey> key = keys::usKeyFor(ch.unicode());
    if (!key) {
      ADD_FAILURE() << "no US key types U+" << std::hex << unsigned(ch.unicode());
      all = false;
      // A character without a key fails the test, but the rest is still typed.
      continue;
    }
    // Shift is pressed only if the test is not already holding it, so the up() below does not
    // release a Shift the test holds.
    const bool shift = key->shift && !(held_ & keys::kShift);
    if (shift) down(keys::kShift);
    QString characters(ch);
    if (ch == QChar('\n')) characters = QStringLiteral("\r");
    if (ch == QChar('\b')) characters = QString(QChar(0x7f));
    // press stands on the left of && so that keys after an unconsumed one are still sent.
    all = press(key->code, 0, characters) && all;
    if (shift) up(keys::kShift);
  }
  return all;
}

bool FakeClient::flagsChanged(uint16_t keyCode) {
  Event e;
  e.type = kFlagsChanged;
  e.flags = flagsNow();
  e.keyCode = keyCode;
  return server_.key(id_, e);
}

bool FakeClient::down(uint64_t modifier) {
  // Changed before the event is sent, so a press already shows its bit in the flags and a release
  // in up() no longer does.
  held_ |= modifier;
  return flagsChanged(modifierKey(modifier));
}

bool FakeClient::up(uint64_t modifier) {
  held_ &= ~modifier;
  return flagsChanged(modifierKey(modifier));
}

void FakeClient::tap(uint64_t modifier, double hold) {
  down(modifier);
  if (clock_) clock_->advance(hold);
  up(modifier);
}

void FakeClient::click(uint64_t location) {
  commit();
  // Clamped after commit(), against the document as it then stands.
  sel_ = clamp({location, 0});
}

// What the application does with a key the server left alone.
void FakeClient::deliver(uint16_t keyCode, uint64_t flags, const QString &characters) {
  // Shortcuts are the application's business; they type nothing.
  if (flags & (keys::kControl | keys::kCommand)) return;
  if (keyCode == keys::kDelete) {
    Range r = clamp(sel_);
    // With nothing selected, Delete takes the unit before the caret: "abc" with the caret at 3
    // removes {2, 1} and leaves "ab". At 0 the range stays empty and nothing goes.
    if (r.length == 0 && r.location > 0) r = {r.location - 1, 1};
    replace(r, QString());
    sel_ = {r.location, 0};
    return;
  }
  if (keyCode == keys::kReturn || keyCode == keys::kKeypadEnter) {
    replace(clamp(sel_), QStringLiteral("\n"));
    return;
  }
  QString printable;
  for (QChar ch : characters) {
    // Control characters are dropped, so Escape or Tab leaves the document as it is.
    if (ch.unicode() >= 0x20 && ch.unicode() != 0x7f) printable += ch;
  }
  if (!printable.isEmpty()) replace(clamp(sel_), printable);
}

// ---- State ----

void FakeClient::setDocument(const QString &text, Range selection) {
  doc_ = text;
  marked_ = kNotFoundRange;
  style_ = kMarkNone;
  // Clamped last, because the limits come from the new text.
  sel_ = clamp(selection);
}

void FakeClient::setCaretModel(geom::Point origin, double advance, double lineHeight) {
  origin_ = origin;
  advance_ = advance;
  lineHeight_ = lineHeight;
}

Range FakeClient::clamp(Range r) const {
  const uint64_t size = (uint64_t)doc_.size();
  const uint64_t at = std::min(r.location, size);
  // Subtracting from the size avoids an overflow of location + length. In a document of 5, {3, 10}
  // becomes {3, 2} and {9, 1} becomes {5, 0}.
  return {at, std::min(r.length, size - at)};
}

void FakeClient::replace(Range r, const QString &text) {
  r = clamp(r);
  doc_.replace((qsizetype)r.location, (qsizetype)r.length, text);
  // The caret ends up behind the new text. marked_ is not adjusted here; insertText clears it
  // before calling.
  sel_ = {r.location + (uint64_t)text.size(), 0};
}

QString FakeClient::text() const {
  if (marked_.location == kNotFound) return doc_;
  QString t = doc_;
  // Leaves out the composition: "abXYc" with {2, 2} marked gives "abc".
  t.remove((qsizetype)marked_.location, (qsizetype)marked_.length);
  return t;
}

QString FakeClient::marked() const {
  if (marked_.location == kNotFound) return QString();
  return doc_.mid((qsizetype)marked_.location, (qsizetype)marked_.length);
}

// ---- Client ----

QString FakeClient::bundleIdentifier() {
  // Each Client method adds to this count, the getters too.
  ++calls_;
  return bundleId_;
}

int64_t FakeClient::windowLevel() {
  ++calls_;
  return level_;
}

void FakeClient::insertText(const QString &text, Range replacement) {
  ++calls_;
  // An explicit replacement wins over marked text, and that over the selection. Marked text
  // outside the replacement stays in the document as plain text.
  Range r = replacement.location != kNotFound ? replacement : marked_.location != kNotFound ? marked_ : sel_;
  marked_ = kNotFoundRange;
  style_ = kMarkNone;
  replace(r, text);
}

void FakeClient::setMarkedText(const QString &text, int style, Range selection, Range replacement) {
  ++calls_;
  const bool hasMarked = marked_.location != kNotFound;
  // Clearing marked text that is not there leaves a selection alone.
  if (text.isEmpty() && !hasMarked && replacement.location == kNotFound) return;
  // New marked text takes the place of the old, so repeated updates do not pile up.
  const Range r = clamp(replacement.location != kNotFound ? replacement : hasMarked ? marked_ : sel_);
  doc_.replace((qsizetype)r.location, (qsizetype)r.length, text);
  if (text.isEmpty()) {
    marked_ = kNotFoundRange;
    style_ = kMarkNone;
    sel_ = {r.location, 0};
    return;
  }
  marked_ = {r.location, (uint64_t)text.size()};
  style_ = style;
  // The selection is relative to the marked text. Marking "nihao" at 4 with selection {3, 9} gives
  // at = 3 and a length cut to 2, so sel_ becomes {7, 2}.
  const uint64_t at = std::min(selection.location, (uint64_t)text.size());
  sel_ = {r.location + at, std::min(selection.length, (uint64_t)text.size() - at)};
}

Range FakeClient::selectedRange() {
  ++calls_;
  // Lets a test play an application that cannot tell its selection.
  return selectionUnknown_ ? kNotFoundRange : sel_;
}

Range FakeClient::markedRange() {
  ++calls_;
  return marked_;
}

geom::Rect FakeClient::lineRect(uint64_t markedIndex) {
  ++calls_;
  if (zeroRects_) return {};
  const uint64_t start = marked_.location != kNotFound ? marked_.location : sel_.location;
  // The model is one line of equal-width characters: origin x 100, advance 10, start 2 and index 1
  // give x = 130.
  return {origin_.x + double(start + markedIndex) * advance_, origin_.y, advance_, lineHeight_};
}

void FakeClient::overrideKeyboard(const QString &layoutId) {
  ++calls_;
  override_ = layoutId;
}

}  // namespace kq::plat::ims
