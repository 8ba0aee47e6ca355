#include "platform/ims/ibus/IBusClient.h"

#include <algorithm>
#include <cmath>

#include "platform/ims/ibus/IBusGeom.h"

#include "platform/ims/ibus/IBusOutput.h"

namespace kq::plat::ims {

uint64_t unitsOfChars(const QString &text, uint64_t chars) {
  uint64_t units = 0;
  const auto n = uint64_t(text.size());
  for (uint64_t c = 0; c < chars && units < n; ++c) {
    units += (text.at(qsizetype(units)).isHighSurrogate() && units + 1 < n && text.at(qsizetype(units + 1)).isLowSurrogate()) ? 2 : 1;
  }
  return units;
}

uint64_t charsOfUnits(const QString &text, uint64_t units) {
  units = std::min<uint64_t>(units, uint64_t(text.size()));
  uint64_t chars = 0;
  for (uint64_t u = 0; u < units; ++chars) {
    u += (text.at(qsizetype(u)).isHighSurrogate() && u + 1 < uint64_t(text.size()) && text.at(qsizetype(u + 1)).isLowSurrogate()) ? 2 : 1;
  }
  return chars;
}

IBusClient::IBusClient(const QString &clientName, std::function<IBusOutput *()> output)
    : name_(clientName.left(kMaxTextUnits)), output_(std::move(output)) {}

QString IBusClient::bundleIdOfClientName(const QString &name) {
  const qsizetype colon = name.indexOf(QLatin1Char(':'));
  return colon < 0 ? QString() : name.mid(colon + 1);
}

QString IBusClient::bundleIdentifier() { return bundleIdOfClientName(name_); }

namespace {
constexpr uint32_t kCapPreeditText = 1u << 0;  // IBUS_CAP_PREEDIT_TEXT
}

bool IBusClient::showsMarkedText() { return !capsKnown_ || (caps_ & kCapPreeditText); }

// The marked text moves the caret along its line, by at most about a line's
// height per unit; anything else is the caret somewhere new. X clients
// report their baseline with no height: a default line then.
bool IBusClient::jumped(const geom::Rect &caret) const {
  double line = std::max(latest_.height, caret.height);
  if (line <= 0) line = geom::kDefaultLinePoints;
  if (std::abs(caret.y - latest_.y) >= line) return true;
  const double reach = double(markedLength_ + 1) * line;
  return caret.x < start_.x - line || caret.x > start_.x + reach;
}

// A report the client made before, under a frame that has moved since:
// told again from before the move.
bool IBusClient::stale(const Report &report) {
  const Told *first = nullptr;
  for (const Told &told : told_) {
    if (told.report == report) {
      first = &told;
      break;
    }
  }
  if (!first || !frame_) return false;
  const std::optional<geom::Rect> now = frame_();
  return now && (now->x != first->frame.x || now->y != first->frame.y);
}

void IBusClient::setLocation(const geom::Rect &caret, const Report &report) {
  // Told late, during a composition that already started where the window
  // took the caret: it would undo that.
  if (markedLength_ > 0 && stale(report)) return;
  const bool restart = !located_ || markedLength_ == 0 || jumped(caret);
  latest_ = caret;
  report_ = report;
  if (restart) start_ = caret;
  if (markedLength_ == 0 && frame_) {
    if (std::optional<geom::Rect> frame = frame_()) {
      if (told_.size() == kToldMax) told_.erase(told_.begin());
      told_.push_back({report, caret, *frame});
    }
  }
  located_ = true;
}

// A composition starts at the caret in force, carried along when the
// window moved since (clients tell the caret relative to their window, and
// only once it changes there).
void IBusClient::startComposition() {
  if (frame_) {
    // The first time the client told this caret: some clients tell it again
    // after their window moved, from before the move (Qt, seen), which only
    // the report's own numbers show.
    const std::optional<geom::Rect> now = frame_();
      for (const Told &told : told_) {
      if (!now || told.report != report_) continue;
      if (told.frame.width == now->width && told.frame.height == now->height) {
        latest_ = told.caret;
        latest_.x += now->x - told.frame.x;
        latest_.y += now->y - told.frame.y;
      }
      break;
    }
  }
  start_ = latest_;
}

void IBusClient::setSurroundingText(const QString &text, unsigned cursor, unsigned anchor) {
  if (text.size() > kMaxTextUnits) {
    hasSurrounding_ = false;  // an oversized text is not used at all
    return;
  }
  hasSurrounding_ = true;
  surrounding_ = text;
  cursorUnits_ = unitsOfChars(text, cursor);
  anchorUnits_ = unitsOfChars(text, anchor);
}

void IBusClient::insertText(const QString &text, Range replacement) {
  IBusOutput *out = output_();
  markedLength_ = 0;
  if (!out) return;
  if (replacement.location != kNotFound && replacement.length > 0 && hasSurrounding_) {
    // Relative to the cursor, in characters.
    const auto begin = int64_t(charsOfUnits(surrounding_, replacement.location));
    const auto end = int64_t(charsOfUnits(surrounding_, replacement.location + replacement.length));
    const auto cursor = int64_t(charsOfUnits(surrounding_, cursorUnits_));
    out->deleteSurrounding(int(begin - cursor), unsigned(end - begin));
  }
  out->commitText(text);
}

void IBusClient::setMarkedText(const QString &text, int, Range selection, Range) {
  IBusOutput *out = output_();
  if (text.isEmpty()) {
    markedLength_ = 0;
    if (out) out->updatePreedit(QString(), 0, false);
    return;
  }
  if (markedLength_ == 0) startComposition();
  markedLength_ = uint64_t(text.size());
  const uint64_t at = selection.location == kNotFound ? markedLength_ : std::min(selection.location, markedLength_);
  const bool onTheBar = !showsMarkedText() && barShowsComposition_;
  if (out) out->updatePreedit(text, unsigned(charsOfUnits(text, at)), !onTheBar);
}

Range IBusClient::selectedRange() {
  if (!hasSurrounding_) return kNotFoundRange;
  const uint64_t lo = std::min(cursorUnits_, anchorUnits_), hi = std::max(cursorUnits_, anchorUnits_);
  return Range{lo, hi - lo};
}

Range IBusClient::markedRange() { return markedLength_ ? Range{0, markedLength_} : kNotFoundRange; }

geom::Rect IBusClient::lineRect(uint64_t markedIndex) {
  if (!located_) return geom::Rect{};
  return markedIndex == 0 ? start_ : latest_;
}

}  // namespace kq::plat::ims
