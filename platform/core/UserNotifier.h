// Desktop notifications a user can click.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kq::plat {

class UserNotifier {
 public:
  virtual ~UserNotifier() = default;
  // The notification's id, 0 when no notification daemon took it.
  virtual uint32_t deliver(const std::string &title, const std::string &body) = 0;
  void onActivated(std::function<void(uint32_t id)> fn) { activated_ = std::move(fn); }
  void onClosed(std::function<void(uint32_t id)> fn) { closed_ = std::move(fn); }

 protected:
  void activated(uint32_t id) {
    if (activated_) activated_(id);
  }
  void closed(uint32_t id) {
    if (closed_) closed_(id);
  }

 private:
  std::function<void(uint32_t)> activated_, closed_;
};

}  // namespace kq::plat
