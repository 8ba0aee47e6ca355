/*
 * Routes calls made by context id to that context's controller, handing it the client registered
 * with it. Each call looks the id up through find, and a null there means no action or an empty
 * answer. focused_ names the one active context; focusIn, focusOut and destroy keep it in step
 * with activateServer and deactivateServer. focusCount_ stamps each new focus, which lets create
 * release the oldest context when the table is full.
 */
#include "platform/ims/Server.h"

#include <utility>

namespace kq::plat::ims {

Server::Server(Factory factory, size_t maxContexts) : factory_(std::move(factory)), maxContexts_(maxContexts) {}

Server::~Server() {
  if (!focused_.empty()) focusOut(focused_);
  // One at a time, so a controller's release still sees the table whole.
  while (!contexts_.empty()) destroy(contexts_.begin()->first);
}

Server::Context *Server::find(const std::string &id) {
  auto it = contexts_.find(id);
  return it == contexts_.end() ? nullptr : &it->second;
}

Controller *Server::controller(const std::string &id) {
  Context *c = find(id);
  return c ? c->controller.get() : nullptr;
}

bool Server::create(const std::string &id, Client &client) {
  if (id.empty() || contains(id)) return false;
  if (maxContexts_ > 0 && contexts_.size() >= maxContexts_) releaseOldest();
  std::unique_ptr<Controller> controller = factory_ ? factory_(client) : nullptr;
  if (!controller) return false;
  contexts_.emplace(id, Context{&client, std::move(controller), 0});
  return true;
}

void Server::releaseOldest() {
  auto oldest = contexts_.end();
  // A context never focused has stamp 0 and goes first; among equal stamps the lowest id goes, as
  // the comparison is strict. Stamps 4, 0, 2 pick the second.
  for (auto it = contexts_.begin(); it != contexts_.end(); ++it) {
    if (oldest == contexts_.end() || it->second.lastFocus < oldest->second.lastFocus) oldest = it;
  }
  if (oldest != contexts_.end()) destroy(std::string(oldest->first));
}

void Server::destroy(const std::string &id) {
  if (!contains(id)) return;
  if (focused_ == id) focusOut(id);
  // Taken out of the table before it goes, so that nothing its release
  // causes can route a call to it.
  auto node = contexts_.extract(id);
  node.mapped().controller.reset();
}

void Server::focusIn(const std::string &id) {
  Context *c = find(id);
  // Focusing the focused context again is ignored, so activateServer does not run twice without a
  // deactivation between.
  if (!c || focused_ == id) return;
  if (!focused_.empty()) focusOut(focused_);
  focused_ = id;
  c->lastFocus = ++focusCount_;
  c->controller->activateServer(*c->client);
}

void Server::focusOut(const std::string &id) {
  Context *c = find(id);
  if (!c || focused_ != id) return;
  // Cleared before the controller is told. id may refer to focused_ itself, so it must not be read
  // after this.
  focused_.clear();
  c->controller->deactivateServer(*c->client);
}

bool Server::key(const std::string &id, const Event &event) {
  Context *c = find(id);
  return c && c->controller->handleEvent(event, *c->client);
}

uint64_t Server::recognizedEvents(const std::string &id) {
  Context *c = find(id);
  return c ? c->controller->recognizedEvents(*c->client) : 0;
}

void Server::reset(const std::string &id) {
  if (Context *c = find(id)) c->controller->reset(*c->client);
}

void Server::commit(const std::string &id) {
  if (Context *c = find(id)) c->controller->commitComposition(*c->client);
}

std::vector<MenuItem> Server::menu(const std::string &id) {
  Context *c = find(id);
  return c ? c->controller->menu() : std::vector<MenuItem>{};
}

void Server::menuAction(const std::string &id, int tag) {
  if (Context *c = find(id)) c->controller->menuAction(tag);
}

}  // namespace kq::plat::ims
