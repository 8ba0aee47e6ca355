// A stand-in engine program for the glue tests: the IBus front end over a
// controller that marks the letters typed and commits them upper-cased at
// Space, so the tests see the whole road through ibus-daemon without the
// conversion layer.
#include <QCoreApplication>
#include <cstdio>

#include "EchoKeys.h"
#include "platform/core/KeyCodes.h"
#include "platform/core/Runtime.h"
#include "platform/ims/ibus/IBusFrontEnd.h"
#include "platform/testing/Fakes.h"

using namespace kq::plat;
using namespace kq::plat::ims;

namespace {

class EchoController : public Controller {
 public:
  bool handleEvent(const Event &e, Client &c) override {
    return kqtest::echoKey(keys_, e, c);
  }
  void deactivateServer(Client &c) override { reset(c); }
  void reset(Client &c) override {
    if (keys_.isEmpty()) return;
    keys_.clear();
    c.setMarkedText(QString(), kMarkNone, Range{0, 0}, kNotFoundRange);
  }
  std::vector<MenuItem> menu() override { return {{1, QStringLiteral("one")}, {2, QStringLiteral("two")}}; }
  void menuAction(int tag) override { std::fprintf(stderr, "echo-engine: menu %d\n", tag); }

 private:
  QString keys_;
};

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (!IBusFrontEnd::loopServesGLib()) return 1;
  FakeScreens screens{{{{0, 0, 1024, 768}, {0, 0, 1024, 768}, 1}}};
  IBusFrontEnd frontEnd([](Client &) { return std::make_unique<EchoController>(); }, screens);
  if (!frontEnd.connect()) return 1;
  frontEnd.onDisconnected = [] { QCoreApplication::quit(); };
  IBusFrontEnd::onTerminationSignals([] { QCoreApplication::quit(); });
  if (frontEnd.requestName() != IBusFrontEnd::Claim::Primary) return 0;
  return app.exec();
}
