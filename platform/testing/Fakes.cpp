/*
 * Records what the code under test asks of the machine and answers from state the test set up.
 * Launches, notifications and registry changes go into public vectors that a test reads back,
 * while text sizes are computed from the font size alone. Panels take their answers from a queue
 * filled beforehand, whose order and kinds must match the calls, since a mismatch fails the test.
 */
#include "platform/testing/Fakes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/core/InputSourceRegistry.h"

namespace kq::plat {

bool RecordingLauncher::launch(const std::string &exe, const std::vector<std::string> &args) {
  calls.push_back({"launch", exe, args});
  return true;
}

bool RecordingLauncher::openUrl(const std::string &url) {
  calls.push_back({"openUrl", url, {}});
  // A refused address has already been recorded, so an entry in calls does not mean the launcher
  // accepted it.
  return isWebUrl(url);
}

bool RecordingLauncher::openFile(const std::string &path) {
  calls.push_back({"openFile", path, {}});
  return !path.empty();
}

uint32_t FakeUserNotifier::deliver(const std::string &title, const std::string &body) {
  if (!daemon) return 0;
  // The id is the entry's place counted from 1, so a test that clears deliveries gets the same ids
  // again.
  const uint32_t id = static_cast<uint32_t>(deliveries.size() + 1);
  deliveries.push_back({id, title, body});
  return id;
}

std::optional<ScriptedPanels::Answer> ScriptedPanels::next(Kind kind, const char *what) {
  // On a mismatch the front answer stays queued: a later call of its kind can still take it, and
  // finished() stays false until then.
  if (script_.empty() || script_.front().kind != kind) {
    ADD_FAILURE() << "unexpected " << what << " panel";
    return std::nullopt;
  }
  Answer a = std::move(script_.front());
  script_.pop_front();
  return a;
}

std::optional<std::string> ScriptedPanels::openFile(const FilePanel &panel) {
  opened.push_back(panel);
  auto a = next(Kind::Open, "open");
  // nullopt means either a scripted answer without a path or no matching answer; only the second
  // has already failed the test.
  return a ? a->path : std::nullopt;
}

std::optional<std::string> ScriptedPanels::saveFile(const FilePanel &panel) {
  saved.push_back(panel);
  auto a = next(Kind::Save, "save");
  return a ? a->path : std::nullopt;
}

int ScriptedPanels::alert(const Alert &alert) {
  alerts.push_back(alert);
  auto a = next(Kind::Alert, "alert");
  return a ? a->result : kAlertDefault;
}

namespace {
// QFont answers -1 for the pixel size when the font was set in points, hence the fallback.
double sizeOf(const QFont &font) { return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF(); }
}  // namespace

geom::Size FixedMetrics::size(const QString &text, const QFont &font) {
  double s = sizeOf(font), w = 0;
  // Going through UCS-4 counts a surrogate pair as one character. At size 16, a Latin letter, a
  // tab and a Han character add 8 + 32 + 16 = 56.
  for (char32_t c : text.toUcs4()) w += c == '\t' ? 2 * s : (c >= 0x2E80 ? s : s / 2);
  return {w, 1.25 * s};
}
double FixedMetrics::ascent(const QFont &font) { return sizeOf(font); }
double FixedMetrics::descent(const QFont &font) { return 0.25 * sizeOf(font); }

}  // namespace kq::plat

// ---- FakeInputSources ----

namespace kq::plat {

bool FakeInputSources::registerBundle(const std::string &root) {
  log.push_back("register " + root);
  std::optional<plist::Value> v = plist::load(Bundle::at(root).resource(InputSourceRegistry::kFileName));
  std::vector<InputSource> added = v ? InputSourceRegistry::readSources(*v, root) : std::vector<InputSource>{};
  for (InputSource &s : added) {
    auto it = std::find_if(sources.begin(), sources.end(), [&](const InputSource &o) { return o.id == s.id; });
    // An id already listed keeps its old entry, enabled flag included. The answer depends on what
    // the bundle declares, so registering it twice succeeds twice.
    if (it == sources.end()) sources.push_back(s);
  }
  return !added.empty();
}

std::vector<InputSource> FakeInputSources::list(InputSource::Kind kind) {
  std::vector<InputSource> out;
  for (const InputSource &s : sources) {
    if (s.kind == kind) out.push_back(s);
  }
  return out;
}

bool FakeInputSources::enable(const std::string &id) {
  log.push_back("enable " + id);
  for (InputSource &s : sources) {
    if (s.id == id) return s.enabled = true;
  }
  return false;
}

bool FakeInputSources::disable(const std::string &id) {
  log.push_back("disable " + id);
  for (InputSource &s : sources) {
    if (s.id == id) {
      s.enabled = false;
      return true;
    }
  }
  return false;
}

bool FakeInputSources::select(const std::string &id) {
  log.push_back("select " + id);
  // The id is not looked up: selecting an unknown one succeeds, and current() then finds nothing
  // unless framework is set.
  selected = id;
  return true;
}

std::optional<InputSource> FakeInputSources::current() {
  if (framework) return framework;
  for (const InputSource &s : sources) {
    if (s.id == selected) return s;
  }
  return std::nullopt;
}

}  // namespace kq::plat
