// The client side of the input method framework: one Client per text input
// context of an application. The controller writes marked (composing) and
// committed text into it and asks it where its caret is. Ranges count UTF-16
// units, as the controllers compute.
//
// Implemented by the IBus adapter (one per IBus input context) and by
// ims::FakeClient for tests; nothing here knows IBus.
#pragma once

#include <QString>
#include <cstdint>

#include "platform/core/Geom.h"

namespace kq::plat::ims {

// The "no range" location: as a replacement range it means "the marked text,
// or the selection when nothing is marked".
inline constexpr uint64_t kNotFound = 0x7fffffffffffffff;

struct Range {
  uint64_t location = kNotFound;
  uint64_t length = 0;
  bool operator==(const Range &) const = default;
};
inline constexpr Range kNotFoundRange{kNotFound, 0};

// Mark styles of setMarkedText.
inline constexpr int kMarkNone = 0;
inline constexpr int kMarkSelectedRaw = 3;  // the whole composition, as typed and not yet converted

class Client {
 public:
  virtual ~Client() = default;

  // The application's id ("" when unknown); silent-mode records match it.
  virtual QString bundleIdentifier() = 0;
  virtual int64_t windowLevel() = 0;

  // Replaces the replacement range (kNotFound: the marked text, else the
  // selection) with text; the marked text is gone afterwards.
  virtual void insertText(const QString &text, Range replacement) = 0;
  // Sets the marked text with the caret selection inside it; an empty text
  // clears it.
  virtual void setMarkedText(const QString &text, int style, Range selection, Range replacement) = 0;
  virtual Range selectedRange() = 0;  // kNotFound location when the client does not say
  virtual Range markedRange() = 0;    // kNotFound location when nothing is marked

  // The line rectangle of a unit of the marked text, y-up; zero when unknown.
  virtual geom::Rect lineRect(uint64_t markedIndex) = 0;
  // Asks the client to type with this keyboard layout while it is active.
  virtual void overrideKeyboard(const QString &layoutId) = 0;
  // Whether the client draws the marked text itself; one that does not (an
  // X program over XIM, say) gets its composition shown by the input method.
  virtual bool showsMarkedText() { return true; }
};

}  // namespace kq::plat::ims
