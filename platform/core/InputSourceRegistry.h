// The input-source registry shared by the input method and the preferences
// program: <support>/InputSources.plist, {Sources: [...], Selected: id}.
// Bundles declare their method and modes in P/share/kqinput/InputSources.plist;
// the keyboard layouts come from the registry bundle's KeyboardLayouts.plist
// (generated from xkb-data). Every read-modify-write holds a lock file, so
// programs changing the registry at once lose nothing; the file is written
// atomically.
//
// The file is untrusted: it is read with a size cap, entries of the wrong
// shape are skipped, and one that does not parse reads as empty; the next
// write keeps it aside (InputSources.plist.bad, never over an earlier copy)
// and writes a new one.
//
// With an EngineSwitch (IBus), current() follows the framework's global
// engine and select() switches it; without one, Selected is the truth.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/InputSources.h"
#include "platform/core/Notify.h"
#include "platform/core/Paths.h"
#include "platform/core/Plist.h"

namespace kq::plat {

// Posted on the bus by select(): {SourceID: id}.
inline constexpr const char *kInputSourceSelected = "KQ_INPUT_SOURCE_SELECTED";
inline constexpr const char *kSourceIdKey = "SourceID";

// The framework's notion of the current input source.
class EngineSwitch {
 public:
  virtual ~EngineSwitch() = default;
  // The global engine's name; none when no framework answers.
  virtual std::optional<std::string> globalEngine() = 0;
  // name: an engine, or a layout id "xkb:<layout>" for the framework to map.
  virtual bool setGlobalEngine(const std::string &name) = 0;
};

class InputSourceRegistry : public InputSources {
 public:
  static constexpr const char *kFileName = "InputSources.plist";
  static constexpr size_t kMaxFileBytes = 1u << 20;
  static constexpr size_t kMaxSources = 1024;

  // bus and engines may be null.
  InputSourceRegistry(Paths paths, Bundle bundle, Notify *bus = nullptr, std::shared_ptr<EngineSwitch> engines = {});

  bool registerBundle(const std::string &root) override;
  std::vector<InputSource> list(InputSource::Kind kind) override;
  bool enable(const std::string &id) override;
  bool disable(const std::string &id) override;
  bool select(const std::string &id) override;
  std::optional<InputSource> current() override;

  std::string path() const { return paths_.support + "/" + kFileName; }
  // The layout id of an engine name ("xkb:us::eng" gives "xkb:us"); none
  // for other engines.
  static std::optional<std::string> layoutOfEngine(const std::string &engine);

  // The declared sources of a file of that shape (a bundle's or the
  // registry's), wrong-shaped entries skipped.
  static std::vector<InputSource> readSources(const plist::Value &root, const std::string &bundle);

 private:
  struct State {
    std::vector<InputSource> sources;
    std::string selected;
    bool unreadable = false;  // something is at the path that does not load
  };
  // Runs change on the file's state under the lock; writes it back when
  // change returns true. False when the lock or the write fails or change
  // refused.
  template <class Change>
  bool update(Change change);
  State read();
  std::vector<InputSource> layouts();
  bool setEnabled(const std::string &id, bool on);

  Paths paths_;
  Bundle bundle_;
  Notify *bus_;
  std::shared_ptr<EngineSwitch> engines_;
};

}  // namespace kq::plat
