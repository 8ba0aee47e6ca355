/*
 * Ties the process to the IBus daemon. A bus connection exports a factory; each engine object the
 * factory makes forwards its virtual calls through one process-wide pointer to the context table,
 * and the table's answers return through an output wrapped around the newest engine. Connecting
 * comes before claiming the component's name, since the claim needs the bus and the daemon may ask
 * for engines once the name is owned. A separate switch object reads and sets the global engine
 * over the same connection or one of its own.
 */
#include "platform/ims/ibus/IBusFrontEnd.h"

#include <glib-unix.h>
#include <ibus.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <csignal>

#include "platform/core/Log.h"
#include "platform/core/ids.h"

namespace kq::plat::ims {

namespace {

IBusContexts *g_contexts = nullptr;  // the front end's table, for the engine objects

QString fromUtf8(const gchar *s) { return s ? QString::fromUtf8(s) : QString(); }

// The text copies the bytes, so the temporary UTF-8 buffer may die with the statement. It starts
// with a floating reference, which the libibus call that receives it takes over; callers here
// unref nothing.
IBusText *textOf(const QString &s) { return ibus_text_new_from_string(s.toUtf8().constData()); }

// ---- The engine class: every call goes to the context table. ----

gboolean processKeyEvent(IBusEngine *, guint keyval, guint keycode, guint state) {
  return g_contexts && g_contexts->processKey(keyval, keycode, state);
}
void focusIn(IBusEngine *) {
  if (g_contexts) g_contexts->focusIn(std::string(), QString());
}
void focusOut(IBusEngine *) {
  if (g_contexts) g_contexts->focusOut(std::string());
}
void focusInId(IBusEngine *, const gchar *path, const gchar *client) {
  if (g_contexts && path) g_contexts->focusIn(path, fromUtf8(client));
}
void focusOutId(IBusEngine *, const gchar *path) {
  if (g_contexts && path) g_contexts->focusOut(path);
}
void reset(IBusEngine *) {
  if (g_contexts) g_contexts->reset();
}
void setCursorLocation(IBusEngine *, gint x, gint y, gint w, gint h) {
  if (g_contexts) g_contexts->setCursorLocation(x, y, w, h);
}
void setCapabilities(IBusEngine *, guint caps) {
  if (g_contexts) g_contexts->setCapabilities(caps);
}
// The state argument is dropped: the properties registered below are plain items with no checked
// state to report.
void propertyActivate(IBusEngine *, const gchar *name, guint) {
  if (g_contexts && name) g_contexts->propertyActivate(fromUtf8(name));
}
void setSurroundingText(IBusEngine *, IBusText *text, guint cursor, guint anchor) {
  if (g_contexts && text) g_contexts->setSurroundingText(fromUtf8(ibus_text_get_text(text)), cursor, anchor);
}

// GObject runs this once, when the class is first needed. A slot not set here keeps the behaviour
// of IBusEngine.
void engineClassInit(gpointer klass, gpointer) {
  IBusEngineClass *c = IBUS_ENGINE_CLASS(klass);
  c->process_key_event = processKeyEvent;
  c->focus_in = focusIn;
  c->focus_out = focusOut;
  c->focus_in_id = focusInId;
  c->focus_out_id = focusOutId;
  c->reset = reset;
  c->set_cursor_location = setCursorLocation;
  c->set_capabilities = setCapabilities;
  c->property_activate = propertyActivate;
  c->set_surrounding_text = setSurroundingText;
}

// The type is cached because GLib refuses a second registration of the same name. The parent's
// sizes are reused since the subclass adds no fields.
GType engineType() {
  static GType type = 0;
  if (!type) {
    type = g_type_register_static_simple(IBUS_TYPE_ENGINE, "KQIBusEngine", sizeof(IBusEngineClass), engineClassInit,
                                         sizeof(IBusEngine), nullptr, GTypeFlags(0));
  }
  return type;
}

// What goes back to IBus, through the engine object of the moment.
class EngineOutput : public IBusOutput {
 public:
  // The engine is borrowed, not referenced. engineGone drops this object when the engine is
  // disposed, so the pointer is not used after that.
  explicit EngineOutput(IBusEngine *engine) : engine_(engine) {}

  void commitText(const QString &text) override { ibus_engine_commit_text(engine_, textOf(text)); }
  void deleteSurrounding(int offset, unsigned count) override {
    ibus_engine_delete_surrounding_text(engine_, offset, count);
  }
  void updatePreedit(const QString &text, unsigned cursor, bool visible) override {
    IBusText *t = textOf(text);
    const QByteArray utf8 = text.toUtf8();
    // IBus counts attribute ranges in code points, which neither QString nor UTF-8 sizes give:
    // "é😀" is 3 UTF-16 units and 6 bytes but 2 characters, so the underline runs from 0 to 2.
    // Empty text gets no attribute.
    const glong chars = g_utf8_strlen(utf8.constData(), utf8.size());
    if (chars > 0) ibus_text_append_attribute(t, IBUS_ATTR_TYPE_UNDERLINE, IBUS_ATTR_UNDERLINE_SINGLE, 0, guint(chars));
    ibus_engine_update_preedit_text(engine_, t, cursor, visible);
  }
  void registerProperties(const std::vector<MenuItem> &items) override {
    IBusPropList *list = ibus_prop_list_new();
    for (const MenuItem &m : items) {
      // The title serves as both label and tooltip. The key made from the tag is what IBus hands
      // back in propertyActivate.
      IBusProperty *p = ibus_property_new(propertyKey(m.tag).toUtf8().constData(), PROP_TYPE_NORMAL,
                                          textOf(m.title), nullptr, textOf(m.title), TRUE, TRUE, PROP_STATE_UNCHECKED,
                                          nullptr);
      ibus_prop_list_append(list, p);
    }
    ibus_engine_register_properties(engine_, list);
  }
  void updateLookupTable(const QStringList &texts, const QStringList &labels, unsigned highlight, bool visible) override {
    // The page is as long as the list; the floor of 1 keeps an empty list from asking for a page
    // size of 0, which libibus rejects.
    IBusLookupTable *table = ibus_lookup_table_new(guint(std::max<qsizetype>(texts.size(), 1)), 0, FALSE, FALSE);
    ibus_lookup_table_set_orientation(table, IBUS_ORIENTATION_HORIZONTAL);
    for (qsizetype i = 0; i < texts.size(); ++i) {
      ibus_lookup_table_append_candidate(table, textOf(texts[i]));
      if (i < labels.size()) ibus_lookup_table_append_label(table, textOf(labels[i]));
    }
    // Clamps to the last candidate: highlight 9 of 5 texts becomes 4. An empty list is skipped
    // because size - 1 would wrap to a huge unsigned index.
    if (!texts.isEmpty()) ibus_lookup_table_set_cursor_pos(table, std::min<guint>(highlight, guint(texts.size() - 1)));
    ibus_engine_update_lookup_table(engine_, table, visible);
  }
  void updateAuxiliaryText(const QString &text, bool visible) override {
    ibus_engine_update_auxiliary_text(engine_, textOf(text), visible);
  }

 private:
  IBusEngine *engine_;
};

class IBusSwitch : public EngineSwitch {
 public:
  // A given bus gets an extra reference, so the switch may outlive the front end that lent it.
  explicit IBusSwitch(IBusBus *bus) : bus_(bus ? IBUS_BUS(g_object_ref(bus)) : ibus_bus_new()) {}
  ~IBusSwitch() override { g_object_unref(bus_); }

  std::optional<std::string> globalEngine() override {
    if (!ibus_bus_is_connected(bus_)) return std::nullopt;
    IBusEngineDesc *desc = ibus_bus_get_global_engine(bus_);
    if (!desc) return std::nullopt;
    // The name belongs to the descriptor, so it is copied before the unref.
    std::string name = ibus_engine_desc_get_name(desc);
    g_object_unref(desc);
    return name;
  }

  // A name that is its own layout is a bare layout id and is first translated to an engine; any
  // other name goes to the daemon as it is. False means no connection, no engine for the layout,
  // or a refusal by the daemon.
  bool setGlobalEngine(const std::string &name) override {
    if (!ibus_bus_is_connected(bus_)) return false;
    std::string engine = name;
    if (std::optional<std::string> layout = InputSourceRegistry::layoutOfEngine(name); layout && *layout == name) {
      engine = xkbEngineFor(name);  // a layout id names the daemon's engine for that layout
      if (engine.empty()) return false;
    }
    return ibus_bus_set_global_engine(bus_, engine.c_str());
  }

 private:
  std::string xkbEngineFor(const std::string &layoutId) {
    std::string found;
    GList *engines = ibus_bus_list_engines(bus_);
    for (GList *e = engines; e; e = e->next) {
      IBusEngineDesc *desc = IBUS_ENGINE_DESC(e->data);
      const std::string name = ibus_engine_desc_get_name(desc);
      // The first match in the daemon's order wins, but the loop runs on: every descriptor must be
      // unreferenced, as g_list_free frees only the list's cells.
      if (found.empty() && InputSourceRegistry::layoutOfEngine(name) == layoutId) found = name;
      g_object_unref(desc);
    }
    g_list_free(engines);
    return found;
  }

  IBusBus *bus_;
};

}  // namespace

std::shared_ptr<EngineSwitch> makeIBusEngineSwitch(IBusBus *bus) {
  ibus_init();
  return std::make_shared<IBusSwitch>(bus);
}

IBusFrontEnd::IBusFrontEnd(Server::Factory factory, Screens &screens) : contexts_(std::move(factory), screens) {
  // The pointer is process-wide, so only one front end should exist at a time.
  g_contexts = &contexts_;
}

IBusFrontEnd::~IBusFrontEnd() {
  // Controllers are released first, while the output and the bus still exist for whatever they
  // send as they finish.
  contexts_.releaseAll();
  contexts_.setOutput(nullptr);
  // An engine that outlives the front end must not call engineGone on a destroyed object.
  if (engine_) g_object_weak_unref(G_OBJECT(engine_), GWeakNotify(engineGone), this);
  if (factory_) g_object_unref(factory_);
  if (bus_) {
    // An engine switch may keep the bus alive after this, so handlers carrying this pointer have
    // to go.
    g_signal_handlers_disconnect_by_data(bus_, this);
    g_object_unref(bus_);
  }
  g_contexts = nullptr;
}

bool IBusFrontEnd::loopServesGLib() {
  QAbstractEventDispatcher *d = QCoreApplication::eventDispatcher();
  // Compares by class name, which also accepts subclasses. With no dispatcher yet, as before the
  // application object exists, the answer is false.
  return d && d->inherits("QEventDispatcherGlib");
}

// Call it once: a further call replaces fn but adds another three sources, and each of them would
// run it. GLib calls the handler from the main loop, not in signal context, so fn may allocate,
// lock or quit the loop.
void IBusFrontEnd::onTerminationSignals(std::function<void()> fn) {
  static std::function<void()> handler;
  handler = std::move(fn);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(sig, [](gpointer) -> gboolean {
      if (handler) handler();
      return G_SOURCE_CONTINUE;
    }, nullptr);
  }
}

void *IBusFrontEnd::createEngine(IBusFactory *factory, const char *name, void *self) {
  auto *fe = static_cast<IBusFrontEnd *>(self);
  if (!name || std::string(name) != ids::kIBusEngine) return nullptr;
  // The counter gives each engine its own object path on the connection; the first ends in 1.
  const std::string path = "/com/moxetta/inputmethod/Engine/" + std::to_string(++fe->engines_);
  GDBusConnection *conn = ibus_service_get_connection(IBUS_SERVICE(factory));
  GObject *engine;
  // With has-focus-id IBus names the context at each focus (IBus 1.5.27).
  static const bool focusIds = g_object_class_find_property(G_OBJECT_CLASS(g_type_class_ref(engineType())), "has-focus-id");
  if (focusIds) {
    engine = G_OBJECT(g_object_new(engineType(), "engine-name", name, "object-path", path.c_str(), "connection", conn,
                                   "has-focus-id", TRUE, nullptr));
  } else {
    engine = G_OBJECT(g_object_new(engineType(), "engine-name", name, "object-path", path.c_str(), "connection", conn,
                                   nullptr));
  }
  // The previous engine may still be alive. Without its weak reference, its later end cannot
  // disturb the new engine's output.
  if (fe->engine_) g_object_weak_unref(G_OBJECT(fe->engine_), GWeakNotify(engineGone), fe);
  fe->engine_ = engine;
  g_object_weak_ref(engine, GWeakNotify(engineGone), fe);
  // This assignment frees the former output while the table still points to it, so setOutput must
  // follow before anything else runs.
  fe->output_ = std::make_unique<EngineOutput>(IBUS_ENGINE(engine));
  fe->contexts_.setOutput(fe->output_.get());
  return engine;
}

void IBusFrontEnd::engineGone(void *self, void *engine) {
  auto *fe = static_cast<IBusFrontEnd *>(self);
  // The engine is already being disposed, so its address is only compared, not used. The table
  // lets go of the output before it is freed.
  if (fe->engine_ != engine) return;
  fe->engine_ = nullptr;
  fe->contexts_.setOutput(nullptr);
  fe->output_.reset();
}

bool IBusFrontEnd::connect() {
  ibus_init();
  bus_ = ibus_bus_new();
  // On failure bus_ stays set for the destructor to release, and requestName then reports Failed.
  if (!ibus_bus_is_connected(bus_)) return false;
  g_signal_connect_swapped(bus_, "disconnected", G_CALLBACK(+[](IBusFrontEnd *fe) {
    if (fe->onDisconnected) fe->onDisconnected();
  }), this);
  // Without this watch the bus object does not emit global-engine-changed.
  ibus_bus_set_watch_ibus_signal(bus_, TRUE);
  g_signal_connect(bus_, "global-engine-changed", G_CALLBACK(+[](IBusBus *, const gchar *name, IBusFrontEnd *fe) {
    if (fe->onGlobalEngineChanged && name) fe->onGlobalEngineChanged(name);
  }), this);
  factory_ = ibus_factory_new(ibus_bus_get_connection(bus_));
  // Turns the factory's floating reference into one owned here, which the destructor gives back.
  g_object_ref_sink(factory_);
  g_signal_connect(factory_, "create-engine", G_CALLBACK(createEngine), this);
  return true;
}

IBusFrontEnd::Claim IBusFrontEnd::requestName() {
  if (!bus_ || !ibus_bus_is_connected(bus_)) return Claim::Failed;
  // Asking again when this connection already owns the name still counts as Primary. An error
  // reply matches none of the listed cases and ends as Failed.
  const guint32 reply = ibus_bus_request_name(bus_, ids::kInputMethodBundle, IBUS_BUS_NAME_FLAG_DO_NOT_QUEUE);
  switch (reply) {
    case IBUS_BUS_REQUEST_NAME_REPLY_PRIMARY_OWNER:
    case IBUS_BUS_REQUEST_NAME_REPLY_ALREADY_OWNER: return Claim::Primary;
    case IBUS_BUS_REQUEST_NAME_REPLY_EXISTS:
    case IBUS_BUS_REQUEST_NAME_REPLY_IN_QUEUE: return Claim::Taken;
    default: return Claim::Failed;
  }
}

// Before connect() the bus is null, and the switch then opens its own connection.
std::shared_ptr<EngineSwitch> IBusFrontEnd::engineSwitch() { return makeIBusEngineSwitch(bus_); }

}  // namespace kq::plat::ims
