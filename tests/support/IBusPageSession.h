// kqinput as the end-to-end tests of the preferences program see it: the
// staged program on a private ibus-daemon (inside the case's own
// dbus-run-session), its engine chosen in one focused client, the pages it
// shows for typed keys, and the focus change at which it applies a flag a
// pane posted. Set XDG_SESSION_TYPE=wayland before start() for the page to
// arrive as IBus's lookup table.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "IBusTestKit.h"

namespace kqtest {

// Preedit, focus, properties, surrounding text, lookup table and auxiliary text.
inline constexpr unsigned kPanelCaps = kDefaultCaps | (1u << 1) | (1u << 2);

// The last lookup table among the signals taken.
std::vector<std::string> lastPage(IBusTestContext &ctx);

class IBusPageSession {
 public:
  IBusPageSession();
  ~IBusPageSession();
  IBusPageSession(const IBusPageSession &) = delete;
  IBusPageSession &operator=(const IBusPageSession &) = delete;

  // The daemon over the staged component, a client focused, kqpinyin
  // chosen and its properties arrived.
  bool start();
  // The page the keys show; the input is then dropped with Escape.
  std::vector<std::string> pageOf(const std::string &keys);
  // A post reaches kqinput (which asks the bus who sent it) within settle;
  // the next activation applies it.
  void nextFocus(milliseconds settle = std::chrono::milliseconds(1000));

  IBusTestContext &ctx() { return *ctx_; }
  IBusDaemon &daemon() { return daemon_; }

 private:
  IBusDaemon daemon_;
  std::unique_ptr<IBusTestBus> bus_;
  std::unique_ptr<IBusTestContext> ctx_;
};

}  // namespace kqtest
