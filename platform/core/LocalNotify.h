// The in-process notification centre: synchronous, observers called on the
// posting thread in the order they were added. It carries the notices that
// never leave a program and stands in for the bus in unit tests.
#pragma once

#include "platform/core/Notify.h"

namespace kq::plat {

class LocalNotify : public Notify {
 public:
  void observe(const std::string &name, const void *owner, Handler fn) override;
  void removeObserver(const void *owner) override;
  bool post(const std::string &name, const plist::Dict &payload) override;

 private:
  Observers observers_;
};

}  // namespace kq::plat
