// An in-process client of the context table for tests: a one-line document
// with a selection and marked text, the keyboard override it was asked for,
// a bundle id and a window level, and a caret model (a line origin, a fixed
// advance per unit, a line height). It makes its context in the table at
// construction and destroys it at its end, and types through the table as a
// framework would: a key the controller does not consume reaches the
// document. Any number per test; taps take their time from a ManualClock.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ims/Client.h"
#include "platform/ims/Server.h"

namespace kq::plat {
class ManualClock;
}

namespace kq::plat::ims {

class FakeClient : public Client {
 public:
  // clock null: the runtime's clock when it is a ManualClock.
  explicit FakeClient(Server &server, QString bundleId = QString(), ManualClock *clock = nullptr);
  ~FakeClient() override;
  FakeClient(const FakeClient &) = delete;
  FakeClient &operator=(const FakeClient &) = delete;

  const std::string &id() const { return id_; }
  Controller *controller() { return server_.controller(id_); }

  // ---- The framework's calls ----
  void focusIn() { server_.focusIn(id_); }
  void focusOut() { server_.focusOut(id_); }
  void reset() { server_.reset(id_); }
  void commit() { server_.commit(id_); }
  // Ends the context now (the client object stays for reading).
  void destroy() { server_.destroy(id_); }
  std::vector<MenuItem> menu() { return server_.menu(id_); }
  void menuAction(int tag) { server_.menuAction(id_, tag); }
  uint64_t recognizedEvents() { return server_.recognizedEvents(id_); }

  // ---- Typing ----
  // Each character as its US key, Shift pressed and released around the
  // shifted ones; false when a key was not consumed.
  bool type(const QString &keys);
  // One key down with the held modifiers added; what the table answered.
  bool press(uint16_t keyCode, uint64_t flags = 0, const QString &characters = QString());
  // Modifiers held from now on (a flags-changed event each), and released.
  bool down(uint64_t modifier);
  bool up(uint64_t modifier);
  // A lone press and release of a modifier held for `hold` seconds.
  void tap(uint64_t modifier, double hold = 0.05);
  void setCapsLock(bool on) { capsLock_ = on; }
  // A click in the document: the framework finishes the composition, then
  // the caret moves.
  void click(uint64_t location);

  // ---- The client's state ----
  void setBundleIdentifier(QString id) { bundleId_ = std::move(id); }
  void setWindowLevel(int64_t level) { level_ = level; }
  void setDocument(const QString &text, Range selection);
  // The selection as a client that does not tell it (kNotFound).
  void setSelectionUnknown(bool unknown) { selectionUnknown_ = unknown; }
  void setCaretModel(geom::Point origin, double advance, double lineHeight);
  // Answers zero line rectangles, as clients without exact carets do.
  void zeroRects(bool on = true) { zeroRects_ = on; }
  // A client that draws no marked text of its own (XIM's).
  void setShowsMarkedText(bool on) { showsMarked_ = on; }

  // ---- Reading ----
  QString text() const;  // the document without the marked text
  QString document() const { return doc_; }
  QString marked() const;
  int markedStyle() const { return marked_.location == kNotFound ? kMarkNone : style_; }
  Range selection() const { return sel_; }
  QString overridden() const { return override_; }
  // Calls the controller made on this client so far.
  int calls() const { return calls_; }

  // ---- Client ----
  QString bundleIdentifier() override;
  int64_t windowLevel() override;
  void insertText(const QString &text, Range replacement) override;
  void setMarkedText(const QString &text, int style, Range selection, Range replacement) override;
  Range selectedRange() override;
  Range markedRange() override;
  geom::Rect lineRect(uint64_t markedIndex) override;
  void overrideKeyboard(const QString &layoutId) override;
  bool showsMarkedText() override { return showsMarked_; }

 private:
  uint64_t flagsNow() const;
  bool flagsChanged(uint16_t keyCode);
  // What an application does with a key the input method let through.
  void deliver(uint16_t keyCode, uint64_t flags, const QString &characters);
  Range clamp(Range r) const;
  void replace(Range r, const QString &text);

  Server &server_;
  std::string id_;
  ManualClock *clock_;
  QString bundleId_;
  int64_t level_ = 0;
  QString doc_;
  Range sel_{0, 0};
  Range marked_ = kNotFoundRange;
  int style_ = kMarkNone;
  bool selectionUnknown_ = false;
  bool showsMarked_ = true;
  QString override_;
  geom::Point origin_{100, 500};
  double advance_ = 10, lineHeight_ = 20;
  bool zeroRects_ = false;
  uint64_t held_ = 0;
  bool capsLock_ = false;
  int calls_ = 0;
};

}  // namespace kq::plat::ims
