/*
 * Checks a payload and hands it to the observers of exactly that name before post() returns.
 * LocalNotify keeps no state beyond its Observers list, whose lock is held through the whole
 * delivery. A payload that fails isFlatPayload() reaches no handler.
 */
#include "platform/core/LocalNotify.h"

#include <algorithm>

#include "platform/core/Log.h"

namespace kq::plat {

bool isFlatPayload(const plist::Dict &payload) {
  if (payload.size() > kMaxPayloadEntries) return false;
  for (const auto &[key, v] : payload) {
    if (key.size() > kMaxPayloadString) return false;
    switch (v.type()) {
      case plist::Type::Integer:
      case plist::Type::Real:
      case plist::Type::Boolean:
        break;
      case plist::Type::String:
        if (v.string()->size() > kMaxPayloadString) return false;
        break;
      // Nested arrays and dictionaries end here, as do dates and data.
      default:
        return false;
    }
  }
  return true;
}

void Observers::add(const std::string &name, const void *owner, Notify::Handler fn) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Each call makes its own function object, so its pointer identifies this one registration even
  // if name and owner repeat.
  entries_.push_back({name, owner, std::make_shared<Notify::Handler>(std::move(fn))});
}

void Observers::remove(const void *owner) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::erase_if(entries_, [owner](const Entry &e) { return e.owner == owner; });
}

void Observers::deliver(const std::string &name, const plist::Dict &payload) {
  // Recursive, because a handler may call back into this list on the same thread; another thread's
  // remove() waits for the delivery to end.
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Handlers may change the list; walk a copy and skip entries removed since.
  std::vector<Entry> matching;
  for (const Entry &e : entries_)
    if (e.name == name) matching.push_back(e);
  for (const Entry &e : matching) {
    // The copied shared_ptr keeps a handler alive while it removes itself. Entries added during
    // delivery are not in the copy and miss this notification.
    bool still = std::any_of(entries_.begin(), entries_.end(), [&](const Entry &x) { return x.fn == e.fn; });
    if (still) (*e.fn)(payload);
  }
}

void LocalNotify::observe(const std::string &name, const void *owner, Handler fn) {
  observers_.add(name, owner, std::move(fn));
}

void LocalNotify::removeObserver(const void *owner) { observers_.remove(owner); }

bool LocalNotify::post(const std::string &name, const plist::Dict &payload) {
  if (!isFlatPayload(payload)) {
    warn("notification " + name + " refused: its payload is not flat");
    return false;
  }
  observers_.deliver(name, payload);
  return true;
}

}  // namespace kq::plat
