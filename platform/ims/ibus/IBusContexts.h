// The IBus side of the context table: IBus's calls to the engine, routed by
// input context. IBus 1.5 moves one engine object between the focused
// contexts and replaces it at engine switches, so nothing lives in the
// engine objects: each context (keyed by its object path) has its IBusClient
// and its controller here, made at its first focus. IBus never reports a
// context's end, so at most kMaxContexts are kept; a new one releases the
// context focused longest ago.
//
// No libibus here: the engine object forwards its calls, and what goes back
// to IBus goes through the IBusOutput of the moment (null between engines).
// Main thread only.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>

#include "platform/core/Screens.h"
#include "platform/ims/Server.h"
#include "platform/ims/ibus/IBusClient.h"
#include "platform/ims/ibus/IBusOutput.h"
#include "platform/ims/ibus/XkbLayouts.h"

namespace kq::plat::ims {

class IBusContexts {
 public:
  static constexpr size_t kMaxContexts = 32;

  IBusContexts(Server::Factory factory, Screens &screens);
  ~IBusContexts();
  IBusContexts(const IBusContexts &) = delete;
  IBusContexts &operator=(const IBusContexts &) = delete;

  void setOutput(IBusOutput *output) { output_ = output; }
  IBusOutput *output() const { return output_; }
  // The program's own bar shows the composition of clients that draw none
  // (X11); otherwise the desktop's panel does (Wayland).
  void setBarShowsComposition(bool on) { barShowsComposition_ = on; }

  // ---- IBus's calls ----
  // path "" is a plain focus-in: a daemon's first engine gets its first focus
  // without the context's path, which the next focus-out-id then gives.
  void focusIn(const std::string &path, const QString &clientName);
  void focusOut(const std::string &path);
  bool processKey(uint32_t keyval, uint32_t keycode, uint32_t state);
  void reset();
  void setCursorLocation(int x, int y, int w, int h);
  void setSurroundingText(const QString &text, unsigned cursor, unsigned anchor);
  void setCapabilities(uint32_t caps);
  void propertyActivate(const QString &name);

  // Releases every controller now (each saves while the conversion layer
  // is still there); later calls find no context.
  void releaseAll();

  // A new caret location for the focused context while it composes (the
  // candidate window places itself again).
  std::function<void(IBusClient &)> onLocation;

  Server &server() { return server_; }
  IBusClient *focusedClient();
  IBusClient *clientOf(const std::string &path);
  Controller *controllerOf(const std::string &path) { return server_.controller(idOf(path)); }
  size_t size() const { return server_.size(); }

 private:
  std::string idOf(const std::string &path);
  void forget(const std::string &id);
  void prune();

  Screens &screens_;
  Server server_;
  IBusOutput *output_ = nullptr;
  std::map<std::string, std::string> ids_;  // IBus path -> table id
  std::map<std::string, std::unique_ptr<IBusClient>> clients_;  // by table id
  std::string focusedId_;  // the context that holds the engine, "" none
  std::string pendingId_;  // a plain first focus waiting for its path
  uint64_t nextId_ = 1;
  bool barShowsComposition_ = false;
  double lineHeight_ = 0;  // device pixels of the last report that was a line
  // IBus hands a context's capabilities and location to the engine just
  // before its focus-in: they wait here for the context that comes.
  std::optional<uint32_t> nextCaps_;
  std::optional<std::array<int, 4>> nextLocation_;
  XkbLayouts layouts_;
};

}  // namespace kq::plat::ims
