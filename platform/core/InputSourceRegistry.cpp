/*
 * Keeps the input sources in a property list, turning entries into InputSource values on reading
 * and back into dictionaries on writing. Changes go through update(), which takes the lock, reads,
 * runs the caller's change on the State and replaces the file. No sources are cached, so a query
 * sees what other programs wrote. select() records the choice before it posts it and switches the
 * engine; current() asks the engine first and falls back on the recorded choice.
 */
#include "platform/core/InputSourceRegistry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/core/Files.h"
#include "platform/core/Log.h"

namespace kq::plat {

namespace {

constexpr size_t kMaxTextBytes = 1024;  // any one string of an entry

// These names must match kindFrom(): an entry written under another name would be skipped on the
// next read.
const char *kindName(InputSource::Kind k) {
  switch (k) {
    case InputSource::Kind::Layout: return "layout";
    case InputSource::Kind::Method: return "method";
    case InputSource::Kind::Mode: return "mode";
  }
  return "layout";
}

std::optional<InputSource::Kind> kindFrom(const std::string &s) {
  if (s == "layout") return InputSource::Kind::Layout;
  if (s == "method") return InputSource::Kind::Method;
  if (s == "mode") return InputSource::Kind::Mode;
  return std::nullopt;
}

// A string entry: absent is "", another type or an oversized text refuses
// the whole entry.
bool textOf(const plist::Dict &d, const char *key, std::string &out) {
  auto it = d.find(key);
  if (it == d.end()) return true;
  const std::string *s = it->second.string();
  if (!s || s->size() > kMaxTextBytes) return false;
  out = *s;
  return true;
}

bool flagOf(const plist::Dict &d, const char *key, bool &out) {
  auto it = d.find(key);
  if (it == d.end()) return true;
  const bool *b = it->second.boolean();
  if (!b) return false;
  out = *b;
  return true;
}

std::optional<InputSource> sourceFrom(const plist::Value &v) {
  const plist::Dict *d = v.dict();
  if (!d) return std::nullopt;
  InputSource s;
  std::string kind;
  // ID and Kind are required. A missing Kind passes textOf() as an empty string and is then
  // refused by kindFrom().
  if (!textOf(*d, "ID", s.id) || s.id.empty() || !textOf(*d, "Kind", kind)) return std::nullopt;
  std::optional<InputSource::Kind> k = kindFrom(kind);
  if (!k) return std::nullopt;
  s.kind = *k;
  if (!textOf(*d, "LocalizedName", s.localizedName) || !textOf(*d, "ModeID", s.modeId) ||
      !textOf(*d, "Engine", s.engine) || !textOf(*d, "Bundle", s.bundle) || !textOf(*d, "Icon", s.icon) ||
      !flagOf(*d, "Enabled", s.enabled) || !flagOf(*d, "Selectable", s.selectable)) {
    return std::nullopt;
  }
  return s;
}

// sourceFrom() reads these keys back, so the two change together; empty optional strings are left
// out since an absent key reads as empty.
plist::Value valueOf(const InputSource &s) {
  plist::Dict d;
  d["ID"] = s.id;
  d["LocalizedName"] = s.localizedName;
  d["Kind"] = kindName(s.kind);
  if (!s.modeId.empty()) d["ModeID"] = s.modeId;
  if (!s.engine.empty()) d["Engine"] = s.engine;
  if (!s.bundle.empty()) d["Bundle"] = s.bundle;
  if (!s.icon.empty()) d["Icon"] = s.icon;
  d["Enabled"] = s.enabled;
  d["Selectable"] = s.selectable;
  return d;
}

InputSource *findIn(std::vector<InputSource> &all, const std::string &id) {
  auto it = std::find_if(all.begin(), all.end(), [&](const InputSource &s) { return s.id == id; });
  return it == all.end() ? nullptr : &*it;
}

}  // namespace

InputSourceRegistry::InputSourceRegistry(Paths paths, Bundle bundle, Notify *bus, std::shared_ptr<EngineSwitch> engines)
    : paths_(std::move(paths)), bundle_(std::move(bundle)), bus_(bus), engines_(std::move(engines)) {}

std::vector<InputSource> InputSourceRegistry::readSources(const plist::Value &root, const std::string &bundle) {
  std::vector<InputSource> out;
  const plist::Dict *d = root.dict();
  if (!d) return out;
  auto it = d->find("Sources");
  const plist::Array *a = it == d->end() ? nullptr : it->second.array();
  if (!a) return out;
  for (const plist::Value &v : *a) {
    if (out.size() >= kMaxSources) break;
    std::optional<InputSource> s = sourceFrom(v);
    // With duplicate ids the first entry wins, so ids stay unique in the result and findIn() is
    // unambiguous.
    if (!s || findIn(out, s->id)) continue;
    // A bundle's declaration cannot name another root: the caller's replaces its Bundle key. The
    // registry passes an empty string to keep the stored one.
    if (!bundle.empty()) s->bundle = bundle;
    out.push_back(std::move(*s));
  }
  return out;
}

InputSourceRegistry::State InputSourceRegistry::read() {
  State state;
  std::optional<plist::Value> v = plist::load(path(), kMaxFileBytes);
  if (!v || !v->dict()) {
    // Something is there that is not a registry: kept aside before a write.
    struct stat st;
    // A missing file or an empty regular one counts as a fresh start. A link, a folder or a
    // non-empty file that gave no dictionary is flagged.
    state.unreadable = ::lstat(path().c_str(), &st) == 0 && !(S_ISREG(st.st_mode) && st.st_size == 0);
    if (!v) return state;
  }
  state.sources = readSources(*v, "");
  if (const plist::Dict *d = v->dict()) {
    auto it = d->find("Selected");
    if (it != d->end() && it->second.string() && it->second.string()->size() <= kMaxTextBytes) {
      state.selected = *it->second.string();
    }
  }
  return state;
}

template <class Change>
bool InputSourceRegistry::update(Change change) {
  if (!makeDirs(paths_.support, 0700)) return false;
  // The lock sits on a separate file because writeAtomic() renames a new file over the registry,
  // and a lock on the old one would not exclude programs that open the new. It waits without
  // limit.
  FileLock lock(path() + ".lock");
  if (!lock.held()) {
    warn("input sources: the registry cannot be locked");
    return false;
  }
  State state = read();
  // The change runs before anything is moved, so a refused one leaves even an unloadable file
  // where it is.
  if (!change(state)) return false;
  if (state.unreadable) {
    // Truncated, not a property list, or no file at all: what it held is
    // someone's, so it is kept aside before the new registry replaces it.
    const KeptAside aside = keepAside(path());
    if (aside.result == KeptAside::Result::Failed) {
      warn("input sources: " + path() + " does not load and cannot be kept aside; it is not replaced");
      return false;
    }
    if (aside.result == KeptAside::Result::Kept)
      warn("input sources: " + path() + " does not load; it is kept as " + aside.name);
  }
  plist::Array sources;
  for (const InputSource &s : state.sources) sources.push_back(valueOf(s));
  plist::Dict root;
  root["Sources"] = std::move(sources);
  if (!state.selected.empty()) root["Selected"] = state.selected;
  if (!writeAtomic(path(), plist::toXml(root))) {
    warn("input sources: the registry cannot be written");
    return false;
  }
  return true;
}

bool InputSourceRegistry::registerBundle(const std::string &root) {
  std::optional<plist::Value> declared = plist::load(Bundle::at(root).resource(kFileName), kMaxFileBytes);
  std::vector<InputSource> added = declared ? readSources(*declared, root) : std::vector<InputSource>{};
  if (added.empty()) return false;
  return update([&](State &state) {
    for (InputSource &s : added) {
      if (InputSource *old = findIn(state.sources, s.id)) {
        s.enabled = old->enabled;  // registering again keeps the user's choice
        *old = s;
      } else if (state.sources.size() < kMaxSources) {
        // A new source starts disabled whatever its bundle declares; enable() turns it on.
        s.enabled = false;
        state.sources.push_back(s);
      }
    }
    return true;
  });
}

std::vector<InputSource> InputSourceRegistry::layouts() {
  std::vector<InputSource> out;
  std::optional<plist::Value> v = plist::load(bundle_.resource("KeyboardLayouts.plist"), kMaxFileBytes);
  if (!v) return out;
  for (InputSource &s : readSources(*v, "")) {
    if (s.kind != InputSource::Kind::Layout) continue;
    // Layouts need no enabling, so the file's own flags are overridden.
    s.enabled = s.selectable = true;
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<InputSource> InputSourceRegistry::list(InputSource::Kind kind) {
  if (kind == InputSource::Kind::Layout) return layouts();
  std::vector<InputSource> out;
  for (InputSource &s : read().sources) {
    if (s.kind == kind) out.push_back(std::move(s));
  }
  return out;
}

bool InputSourceRegistry::setEnabled(const std::string &id, bool on) {
  return update([&](State &state) {
    // Layouts that only layouts() supplies are not found here, so their ids are refused and
    // nothing is written.
    InputSource *s = findIn(state.sources, id);
    if (!s) return false;
    s->enabled = on;
    return true;
  });
}

bool InputSourceRegistry::enable(const std::string &id) { return setEnabled(id, true); }
bool InputSourceRegistry::disable(const std::string &id) { return setEnabled(id, false); }

bool InputSourceRegistry::select(const std::string &id) {
  std::string engine;
  bool known = false;
  // A layout is selected by its own id, which is also passed on as the engine name, and skips the
  // enabled and selectable checks below.
  for (const InputSource &s : layouts()) {
    if (s.id == id) known = true, engine = s.id;
  }
  const bool written = update([&](State &state) {
    if (!known) {
      InputSource *s = findIn(state.sources, id);
      if (!s || !s->selectable || !s->enabled) return false;
      engine = s->engine;
    }
    state.selected = id;
    return true;
  });
  if (!written) return false;
  // The lock is released by now, so a listener that changes the registry in turn does not wait on
  // this call.
  if (bus_) bus_->post(kInputSourceSelected, plist::Dict{{kSourceIdKey, id}});
  if (engines_ && !engine.empty()) engines_->setGlobalEngine(engine);
  return true;
}

std::optional<std::string> InputSourceRegistry::layoutOfEngine(const std::string &engine) {
  if (engine.rfind("xkb:", 0) != 0) return std::nullopt;
  // The search starts after the four characters of "xkb:". In "xkb:de:nodeadkeys:ger" the next
  // colon is at 6, so substr(4, 2) gives "de" and the variant is dropped; "xkb:us" has no further
  // colon and keeps the rest.
  const size_t end = engine.find(':', 4);
  std::string layout = engine.substr(4, end == std::string::npos ? std::string::npos : end - 4);
  if (layout.empty()) return std::nullopt;
  return "xkb:" + layout;
}

std::optional<InputSource> InputSourceRegistry::current() {
  std::optional<std::string> engine = engines_ ? engines_->globalEngine() : std::nullopt;
  if (!engine) {
    State state = read();
    if (state.selected.empty()) return std::nullopt;
    const std::string &selected = state.selected;
    for (InputSource &s : state.sources) {
      if (s.id == selected) return s;
    }
    for (InputSource &s : layouts()) {
      if (s.id == selected) return s;
    }
    return std::nullopt;
  }
  // Only modes match by engine name. The registry's copy comes before the bundle's own
  // declaration, so the stored enabled flag is the one returned.
  for (InputSource &s : read().sources) {
    if (s.kind == InputSource::Kind::Mode && s.engine == *engine) return s;
  }
  // The registry's own bundle's modes count before registration too.
  if (std::optional<plist::Value> own = plist::load(bundle_.resource(kFileName), kMaxFileBytes)) {
    for (InputSource &s : readSources(*own, bundle_.root)) {
      if (s.kind == InputSource::Kind::Mode && s.engine == *engine) return s;
    }
  }
  std::optional<std::string> layout = layoutOfEngine(*engine);
  InputSource other;
  // For "xkb:us::eng" this is "xkb:us", which the layout list can resolve; a non-xkb engine keeps
  // its full name. If no layout matches, the result is a bare entry of kind Layout, neither
  // enabled nor selectable.
  other.id = layout.value_or(*engine);
  other.localizedName = other.id;
  for (InputSource &s : layouts()) {
    if (s.id == other.id) return s;
  }
  return other;  // a framework engine the registry does not list
}

}  // namespace kq::plat
