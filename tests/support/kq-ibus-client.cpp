// kq-ibus-client: an IBus client for tests and the benchmark. Reads one
// command a line from stdin (or from the arguments, one each) and prints
// what the engine sends back as JSON lines, each with the context's number.
//
//   context NAME [CAPS]        a new input context, now the current one
//   use N                      makes context N current
//   focus | unfocus | reset
//   engine NAME                set_engine, waiting until get_engine names it
//   type TEXT                  the rest of the line, key by key (US keys)
//   key KEYVAL KEYCODE STATE   one event; prints the engine's answer
//   shift                      a lone Shift tap
//   cursor X Y W H             the caret location
//   surrounding CURSOR ANCHOR TEXT
//   prop NAME                  property_activate
//   wait KIND [MS]             until a signal of that kind arrives
//   idle MS                    lets signals arrive for a while
//   global [NAME]              prints (or sets) the global engine
//   select-source NAME         the registry's select, by localized name
//   exit-daemon                `ibus exit`
// Exits 0 when every command could be carried out, 1 otherwise.
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>

#include "IBusTestKit.h"
#include "platform/core/InputSourceRegistry.h"
#include "platform/core/Runtime.h"
#include "platform/ims/ibus/IBusFrontEnd.h"

using namespace kqtest;

namespace {

struct Session {
  IBusTestBus bus;
  std::vector<std::unique_ptr<IBusTestContext>> contexts;
  size_t current = 0;
  bool ok = true;

  IBusTestContext *cur() { return current < contexts.size() ? contexts[current].get() : nullptr; }

  void flush() {
    for (size_t i = 0; i < contexts.size(); ++i) {
      for (const IBusSignal &s : contexts[i]->take()) {
        std::string j = s.json();
        std::printf("{\"ctx\":%zu,%s\n", i + 1, j.c_str() + 1);
      }
    }
    std::fflush(stdout);
  }

  bool selectSource(const std::string &name) {
    using namespace kq::plat;
    ScopedRuntime runtime;
    InputSourceRegistry reg(rt().paths, rt().bundle, nullptr, ims::makeIBusEngineSwitch(bus.bus()));
    for (auto kind : {InputSource::Kind::Mode, InputSource::Kind::Layout}) {
      for (const InputSource &s : reg.list(kind)) {
        if (s.localizedName == name || s.id == name) return reg.select(s.id);
      }
    }
    return false;
  }

  bool run(const std::string &line) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    if (cmd.empty() || cmd[0] == '#') return true;
    std::string rest;
    std::getline(in, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    std::istringstream args(rest);
    if (cmd == "context") {
      std::string name;
      unsigned caps = kDefaultCaps;
      args >> name >> caps;
      contexts.push_back(std::make_unique<IBusTestContext>(bus, name, caps));
      current = contexts.size() - 1;
      return contexts.back()->valid();
    }
    if (cmd == "use") {
      size_t n = 0;
      args >> n;
      if (n < 1 || n > contexts.size()) return false;
      current = n - 1;
      return true;
    }
    if (cmd == "global") {
      std::string name;
      args >> name;
      if (!name.empty()) return bus.setGlobalEngine(name);
      std::printf("{\"global\":\"%s\"}\n", bus.globalEngine().c_str());
      return true;
    }
    if (cmd == "select-source") return selectSource(rest);
    if (cmd == "exit-daemon") return bus.exitDaemon();
    if (cmd == "idle") {
      int ms = 0;
      args >> ms;
      iterateFor(milliseconds(ms));
      return true;
    }
    IBusTestContext *c = cur();
    if (!c) return false;
    if (cmd == "focus") c->focusIn();
    else if (cmd == "unfocus") c->focusOut();
    else if (cmd == "reset") c->reset();
    else if (cmd == "engine") return c->setEngine(rest);
    else if (cmd == "type") {
      for (bool b : c->type(rest)) (void)b;
    } else if (cmd == "shift") {
      c->tapShift();
    } else if (cmd == "key") {
      unsigned keyval = 0, keycode = 0, state = 0;
      args >> std::hex >> keyval >> std::dec >> keycode >> std::hex >> state;
      const bool handled = c->key(keyval, keycode, state);
      flush();
      std::printf("{\"ctx\":%zu,\"reply\":%s}\n", current + 1, handled ? "true" : "false");
    } else if (cmd == "cursor") {
      int x = 0, y = 0, w = 0, h = 0;
      args >> x >> y >> w >> h;
      c->setCursorLocation(x, y, w, h);
    } else if (cmd == "surrounding") {
      unsigned cursor = 0, anchor = 0;
      args >> cursor >> anchor;
      std::string text;
      std::getline(args, text);
      if (!text.empty() && text[0] == ' ') text.erase(0, 1);
      c->setSurroundingText(text, cursor, anchor);
    } else if (cmd == "prop") {
      c->propertyActivate(rest);
    } else if (cmd == "wait") {
      std::string kind;
      int ms = 10000;
      args >> kind >> ms;
      return c->waitFor(kind, milliseconds(ms));
    } else {
      std::fprintf(stderr, "kq-ibus-client: unknown command %s\n", cmd.c_str());
      return false;
    }
    return true;
  }
};

}  // namespace

int main(int argc, char **argv) {
  Session s;
  if (!s.bus.connected()) {
    std::fprintf(stderr, "kq-ibus-client: no IBus daemon answers\n");
    return 1;
  }
  auto one = [&](const std::string &line) {
    if (!s.run(line)) {
      std::fprintf(stderr, "kq-ibus-client: failed: %s\n", line.c_str());
      s.ok = false;
    }
    s.flush();
  };
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) one(argv[i]);
  } else {
    std::string line;
    while (std::getline(std::cin, line)) one(line);
  }
  return s.ok ? 0 : 1;
}
