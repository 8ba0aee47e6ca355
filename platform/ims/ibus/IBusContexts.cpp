/*
 * Turns IBus's calls into calls on the context table. It owns the clients under ids of its own and
 * maps object paths to those ids; the table holds plain pointers to the clients, so a controller
 * must go before its client. focusIn settles which context the later calls without a path (keys,
 * caret, capabilities, surrounding text, menu) belong to. Capabilities and a caret location that
 * come while nothing is focused wait for the next focus-in.
 */
#include "platform/ims/ibus/IBusContexts.h"

#include <cstring>
#include <vector>

#include "platform/ims/ibus/IBusEvents.h"
#include "platform/ims/ibus/IBusGeom.h"

namespace kq::plat::ims {

namespace {
constexpr const char *kPropertyPrefix = "kq.menu.";
constexpr const char *kFakeClient = "fake";
constexpr const char *kQtClient = "QIBusInputContext";  // the client name of Qt's IBus module
constexpr const char *kGtk4ClientPrefix = "gtk4-im:";     // GTK 4's, before the program's name
}

QString propertyKey(int tag) { return QString::fromLatin1(kPropertyPrefix) + QString::number(tag); }

// Reverses propertyKey: "kq.menu.12" gives 12, while "kq.menu.x" gives false and leaves *tag as it
// was.
bool tagOfProperty(const QString &key, int *tag) {
  if (!key.startsWith(QLatin1String(kPropertyPrefix))) return false;
  bool ok = false;
  const int t = key.mid(int(strlen(kPropertyPrefix))).toInt(&ok);
  if (ok && tag) *tag = t;
  return ok;
}

IBusContexts::IBusContexts(Server::Factory factory, Screens &screens)
    : screens_(screens), server_(std::move(factory), kMaxContexts) {}

IBusContexts::~IBusContexts() { releaseAll(); }

void IBusContexts::releaseAll() {
  // Controllers first (the focused one deactivated), then their clients.
  std::vector<std::string> all;
  if (!server_.focused().empty()) all.push_back(server_.focused());
  for (const auto &entry : clients_) {
    if (entry.first != server_.focused()) all.push_back(entry.first);
  }
  for (const std::string &id : all) server_.destroy(id);
  clients_.clear();
  ids_.clear();
  focusedId_.clear();
  pendingId_.clear();
}

std::string IBusContexts::idOf(const std::string &path) {
  auto it = ids_.find(path);
  return it == ids_.end() ? std::string() : it->second;
}

void IBusContexts::forget(const std::string &id) {
  clients_.erase(id);
  // More than one path can lead to the same id, so the whole map is searched.
  for (auto it = ids_.begin(); it != ids_.end();) it = it->second == id ? ids_.erase(it) : std::next(it);
  if (focusedId_ == id) focusedId_.clear();
  if (pendingId_ == id) pendingId_.clear();
}

// Drops the clients whose contexts the table released (the oldest one,
// when a new context would exceed the bound).
void IBusContexts::prune() {
  for (auto it = clients_.begin(); it != clients_.end();) {
    if (server_.contains(it->first)) {
      ++it;
      continue;
    }
    // The id is copied and the iterator moved on first, because forget erases this entry and would
    // leave both dangling.
    std::string id = it->first;
    ++it;
    forget(id);
  }
}

IBusClient *IBusContexts::clientOf(const std::string &path) {
  auto it = clients_.find(idOf(path));
  return it == clients_.end() ? nullptr : it->second.get();
}

IBusClient *IBusContexts::focusedClient() {
  auto it = clients_.find(focusedId_);
  return it == clients_.end() ? nullptr : it->second.get();
}

void IBusContexts::focusIn(const std::string &path, const QString &clientName) {
  // IBus's own context for the global engine between clients types nothing.
  if (clientName == QLatin1String(kFakeClient)) {
    if (!focusedId_.empty()) server_.focusOut(focusedId_);
    focusedId_.clear();
    nextCaps_.reset();  // its own
    nextLocation_.reset();
    return;
  }
  // Without a path, the context made by an earlier focus-in without one is used again, until a
  // focus-out names its path.
  std::string id = path.empty() ? pendingId_ : idOf(path);
  if (id.empty()) {
    id = "ibus/" + std::to_string(nextId_++);
    // Once another context has the focus this gives null, so a client cannot write into a
    // composition that is not its own.
    auto client = std::make_unique<IBusClient>(clientName, [this, id]() -> IBusOutput * {
      return id == focusedId_ ? output_ : nullptr;
    });
    IBusClient &ref = *client;
    ref.setBarShowsComposition(barShowsComposition_);
    ref.setFrameSource([this]() -> std::optional<geom::Rect> {
      const std::optional<FocusedWindow> focused = screens_.focusedWindow();
      if (!focused) return std::nullopt;
      return geom::fromIBus(focused->frame, screens_.list(), screens_.qtMain());
    });
    // Stored before create, since the factory and the table take a reference to the client; taken
    // out again if create refuses.
    clients_[id] = std::move(client);
    if (!server_.create(id, ref)) {
      clients_.erase(id);
      return;
    }
    // create may have released the oldest context to make room, and its client and paths must go
    // too.
    prune();
    if (path.empty()) {
      pendingId_ = id;
    } else {
      ids_[path] = id;
    }
  }
  // Set before the table switches focus, so that the new client already has its output while its
  // controller is being activated.
  focusedId_ = id;
  // Handed over before activation, so the controller can already learn whether this client draws
  // its marked text.
  if (nextCaps_) {
    if (IBusClient *c = focusedClient()) c->setCapabilities(*nextCaps_);
  }
  nextCaps_.reset();
  server_.focusIn(id);
  if (output_ && clients_.count(id)) {
    output_->registerProperties(server_.menu(id));
  }
  if (std::optional<std::array<int, 4>> at = nextLocation_) {
    nextLocation_.reset();
    setCursorLocation((*at)[0], (*at)[1], (*at)[2], (*at)[3]);
  }
}

void IBusContexts::focusOut(const std::string &path) {
  std::string id = path.empty() ? focusedId_ : idOf(path);
  if (id.empty() && !pendingId_.empty()) {
    // The first plain focus-in's context: this path is its own.
    id = pendingId_;
    // For example, a focus-in without a path makes "ibus/5"; a focus-out for an unknown path then
    // ties that path to "ibus/5", and the next focus-in with it finds the same controller.
    ids_[path] = id;
    pendingId_.clear();
  }
  if (id.empty()) return;
  // Runs while focusedId_ still names this context, so that its controller can write to the client
  // as it is deactivated.
  server_.focusOut(id);
  if (focusedId_ == id) focusedId_.clear();
  // What was kept for a coming focus-in must not reach a different client later.
  nextCaps_.reset();
  nextLocation_.reset();
}

bool IBusContexts::processKey(uint32_t keyval, uint32_t keycode, uint32_t state) {
  if (focusedId_.empty()) return false;
  // Typed through the layout the controller asked the client for.
  if (IBusClient *c = focusedClient()) keyval = layouts_.keyval(c->overridden(), keyval, keycode, state);
  std::optional<Event> e = eventFromIBus(keyval, keycode, state);
  if (!e) return false;
  return server_.key(focusedId_, *e);
}

void IBusContexts::reset() {
  if (!focusedId_.empty()) server_.reset(focusedId_);
}

void IBusContexts::setCursorLocation(int x, int y, int w, int h) {
  if (x == 0 && y == 0 && w == 0 && h == 0) return;  // IBus's "no location yet"
  IBusClient *c = focusedClient();
  if (!c) {
    nextLocation_ = std::array<int, 4>{x, y, w, h};
    return;
  }
  geom::CaretSource source;
  if (c->clientName() == QLatin1String(kQtClient)) source.module = geom::CaretModule::Qt;
  if (c->clientName().startsWith(QLatin1String(kGtk4ClientPrefix))) source.module = geom::CaretModule::Gtk4;
  // The focused window costs the X server a few requests: asked only for
  // the modules whose reports it mends.
  if (source.module != geom::CaretModule::Other) source.focused = screens_.focusedWindow();
  source.lineHeight = lineHeight_;
  const std::vector<ScreenInfo> screens = screens_.list();
  const geom::Rect main = screens_.qtMain();
  const geom::CaretPixels caret = geom::caretPixels(x, y, w, h, source, screens, main);
  // Remembered across calls and contexts, and passed as the source's line height for the next
  // report.
  if (caret.told) lineHeight_ = caret.rect.height;
  // The raw numbers go along with the mended caret, since the client compares them to recognise a
  // report repeated after its window moved.
  c->setLocation(geom::fromIBus(caret.rect, screens, main), {x, y, w, h});
  if (c->composing() && onLocation) onLocation(*c);
}

void IBusContexts::setSurroundingText(const QString &text, unsigned cursor, unsigned anchor) {
  if (IBusClient *c = focusedClient()) c->setSurroundingText(text, cursor, anchor);
}

void IBusContexts::setCapabilities(uint32_t caps) {
  if (IBusClient *c = focusedClient()) {
    c->setCapabilities(caps);
  } else {
    // Kept until focusIn has a client to give them to; a later call replaces them.
    nextCaps_ = caps;
  }
}

void IBusContexts::propertyActivate(const QString &name) {
  int tag = 0;
  if (!focusedId_.empty() && tagOfProperty(name, &tag)) server_.menuAction(focusedId_, tag);
}

}  // namespace kq::plat::ims
