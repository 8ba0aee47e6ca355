// kq-bus-peer NAME KEY FIRST COUNT: another program on the bus for the
// notification tests. Posts NAME COUNT times with {KEY: FIRST + i}, through
// the same centre the programs use, then stays connected until its standard
// input closes: receivers confirm a sender's user with the bus, which can
// no longer tell once the sender has gone.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <cstdio>
#include <cstdlib>

#include "platform/qt/DBusNotify.h"

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc != 5) {
    std::fprintf(stderr, "usage: kq-bus-peer NAME KEY FIRST COUNT\n");
    return 2;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return 1;
  kq::plat::DBusNotify centre(bus);
  long first = std::atol(argv[3]), count = std::atol(argv[4]);
  for (long i = 0; i < count; ++i)
    if (!centre.post(argv[1], {{argv[2], kq::plat::plist::Value(first + i)}})) return 1;
  // A round trip after the posts: the bus has them before we go.
  bus.interface()->isServiceRegistered("org.freedesktop.DBus");
  std::printf("posted\n");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  return 0;
}
