// The system's notifications between its programs (the session bus) and,
// for the cloud notice, inside the input method (the local centre). Class
// operations only. Observers are called on the main thread with the
// payload; senders of another user are never delivered.
#pragma once

#include <functional>
#include <string>

#include "common/KQNotificationNames.h"
#include "platform/core/Plist.h"

class KQNotification {
 public:
  using Selector = std::function<void(const kq::plat::plist::Dict &userInfo)>;

  static void AddObserver(const void *observer, Selector selector, const std::string &name);
  static void RemoveObserver(const void *observer);
  // False when the payload is not flat (integers, reals, booleans, strings
  // of at most 4 KiB) or cannot be sent.
  static bool PostNotification(const std::string &name, const kq::plat::plist::Dict &userInfo);
};
