// One IBus input context as a Client: the marked text goes out as IBus's
// preedit, commits as commit_text, and the caret is the location IBus last
// reported. Made by the context table at a context's first focus; it lives
// as long as the context's controller.
//
// IBus gives only the caret, which clients report at the preedit cursor
// after drawing the marked text, so lineRect(0) is the location in force
// when the marked text began and lineRect(i > 0) the latest one. A location
// that jumps further than the marked text could have moved it (the window
// moved, or an X client gave its first real spot after a stand-in) starts
// over from there. A client without IBus's preedit capability draws no
// marked text; with barShowsComposition its preedit goes to IBus hidden,
// so that the panel draws no box of its own under the bar. Texts from
// IBus (the client name, the surrounding text) are untrusted: capped at
// kMaxTextUnits UTF-16 units. IBus counts characters; the Client interface
// counts UTF-16 units, converted here.
#pragma once

#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "platform/ims/Client.h"

namespace kq::plat::ims {

class IBusOutput;

class IBusClient : public Client {
 public:
  static constexpr int kMaxTextUnits = 8192;

  // output() gives the engine to write to, or null while this context does
  // not hold it.
  IBusClient(const QString &clientName, std::function<IBusOutput *()> output);

  // ---- From IBus ----
  // The caret as the client reported it (x, y, width, height), and mended.
  using Report = std::array<int, 4>;
  void setLocation(const geom::Rect &caret, const Report &report = {});
  // IBus's cursor and anchor count characters.
  void setSurroundingText(const QString &text, unsigned cursor, unsigned anchor);
  void setCapabilities(uint32_t caps) {
    caps_ = caps;
    capsKnown_ = true;
  }
  uint32_t capabilities() const { return caps_; }
  // The candidate bar shows the composition of clients that draw none.
  void setBarShowsComposition(bool on) { barShowsComposition_ = on; }
  // The focused window's frame in y-up points, when the display tells:
  // a window moved since the last location, whose client has not told
  // the caret's new place, moves that location along with it.
  void setFrameSource(std::function<std::optional<geom::Rect>()> frame) { frame_ = std::move(frame); }
  bool composing() const { return markedLength_ > 0; }
  const QString &clientName() const { return name_; }
  QString overridden() const { return override_; }

  // The application id in a client name: the part after ':' ("gtk3-im:gedit"
  // gives "gedit"); none without one (Qt, xim, gnome-shell).
  static QString bundleIdOfClientName(const QString &name);

  // ---- Client ----
  QString bundleIdentifier() override;
  int64_t windowLevel() override { return 0; }
  void insertText(const QString &text, Range replacement) override;
  void setMarkedText(const QString &text, int style, Range selection, Range replacement) override;
  Range selectedRange() override;
  Range markedRange() override;
  geom::Rect lineRect(uint64_t markedIndex) override;
  void overrideKeyboard(const QString &layoutId) override { override_ = layoutId; }
  // Until a client names its capabilities it counts as drawing its own.
  bool showsMarkedText() override;

 private:
  bool jumped(const geom::Rect &caret) const;
  void startComposition();
  bool stale(const Report &report);

  QString name_;
  std::function<IBusOutput *()> output_;
  uint32_t caps_ = 0;
  bool capsKnown_ = false;
  bool barShowsComposition_ = false;
  bool located_ = false;
  geom::Rect latest_, start_;
  std::function<std::optional<geom::Rect>()> frame_;
  // The last carets told outside a composition, each with the frame it
  // came under.
  struct Told {
    Report report;
    geom::Rect caret, frame;
  };
  Report report_{};
  static constexpr size_t kToldMax = 8;
  std::vector<Told> told_;
  bool hasSurrounding_ = false;
  QString surrounding_;
  uint64_t cursorUnits_ = 0, anchorUnits_ = 0;
  uint64_t markedLength_ = 0;
  QString override_;
};

// UTF-16 units of the first `chars` characters of text (all when beyond).
uint64_t unitsOfChars(const QString &text, uint64_t chars);
// Characters in the first `units` UTF-16 units.
uint64_t charsOfUnits(const QString &text, uint64_t units);

}  // namespace kq::plat::ims
