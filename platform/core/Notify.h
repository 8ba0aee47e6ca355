// Named notifications with small flat payloads, between the programs (the
// session bus, rt().bus) or inside one (rt().local). Observers are called on
// the main thread, or on the posting thread for the in-process centre.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>
#include <string>

#include "platform/core/Plist.h"

namespace kq::plat {

class Notify {
 public:
  using Handler = std::function<void(const plist::Dict &)>;
  virtual ~Notify() = default;
  virtual void observe(const std::string &name, const void *owner, Handler fn) = 0;
  // After it returns nothing more reaches the owner, not even a post already
  // under way.
  virtual void removeObserver(const void *owner) = 0;
  // False when the payload is not flat (below) or cannot be sent.
  virtual bool post(const std::string &name, const plist::Dict &payload) = 0;
};

inline constexpr size_t kMaxPayloadString = 4096;
inline constexpr size_t kMaxPayloadEntries = 32;

// A payload every peer can carry: at most 32 entries, each an integer, a
// real, a boolean or a string of at most 4 KiB.
bool isFlatPayload(const plist::Dict &payload);

// The observers of one centre. A handler may observe, remove or post; the
// list is locked while a handler runs, so after remove() returns nothing
// more reaches that owner.
class Observers {
 public:
  void add(const std::string &name, const void *owner, Notify::Handler fn);
  void remove(const void *owner);
  void deliver(const std::string &name, const plist::Dict &payload);

 private:
  struct Entry {
    std::string name;
    const void *owner;
    std::shared_ptr<Notify::Handler> fn;
  };
  std::recursive_mutex mutex_;
  std::vector<Entry> entries_;
};

// A centre that does nothing and warns once: for a program without a bus.
std::shared_ptr<Notify> standInBus();

}  // namespace kq::plat
