// The context table: the framework's half of the input method, without the
// framework. Each text input context of a client is an entry with its Client
// and the one Controller the factory made for it; the table routes the
// framework's calls (focus, keys, resets, commits, the menu) to that
// controller and releases it when the context is destroyed.
//
// The IBus engine drives it from IBus's calls, keyed by the input context's
// object path; ims::FakeClient drives it in process for tests. At most one
// context has the focus: focusing another deactivates it first. Calls for an
// unknown or destroyed context do nothing (a key is not consumed). Main
// thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ims/Client.h"
#include "platform/ims/Controller.h"

namespace kq::plat::ims {

class Server {
 public:
  using Factory = std::function<std::unique_ptr<Controller>(Client &)>;

  // maxContexts > 0 bounds the table for frameworks that never report a
  // context's end: a new context then releases the one focused longest ago.
  explicit Server(Factory factory, size_t maxContexts = 0);
  // Releases every controller (deactivating the focused one first).
  ~Server();
  Server(const Server &) = delete;
  Server &operator=(const Server &) = delete;

  // Adds a context (a second create of the same id does nothing). The client
  // must outlive the context.
  bool create(const std::string &id, Client &client);
  // Deactivates the context when it has the focus, then releases its
  // controller; nothing reaches the client afterwards.
  void destroy(const std::string &id);

  void focusIn(const std::string &id);
  void focusOut(const std::string &id);
  bool key(const std::string &id, const Event &event);
  uint64_t recognizedEvents(const std::string &id);
  void reset(const std::string &id);
  void commit(const std::string &id);
  std::vector<MenuItem> menu(const std::string &id);
  void menuAction(const std::string &id, int tag);

  bool contains(const std::string &id) const { return contexts_.count(id) != 0; }
  size_t size() const { return contexts_.size(); }
  const std::string &focused() const { return focused_; }  // "" when none
  Controller *controller(const std::string &id);

 private:
  struct Context {
    Client *client;
    std::unique_ptr<Controller> controller;
    uint64_t lastFocus;  // order of the last focus-in; 0 never focused
  };
  Context *find(const std::string &id);
  void releaseOldest();

  Factory factory_;
  size_t maxContexts_;
  std::map<std::string, Context> contexts_;
  std::string focused_;
  uint64_t focusCount_ = 0;
};

}  // namespace kq::plat::ims
