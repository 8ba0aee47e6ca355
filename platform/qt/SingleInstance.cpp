#include "platform/qt/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QEventLoop>
#include <QTimer>

#include "platform/core/Log.h"

namespace kq::plat {

SingleInstance::SingleInstance(QDBusConnection connection) : connection_(std::move(connection)) {}

SingleInstance::~SingleInstance() {
  if (name_.isEmpty()) return;
  connection_.unregisterObject(kApplicationPath);
  if (connection_.interface()) connection_.interface()->unregisterService(name_);
}

SingleInstance::Claim SingleInstance::claim(const QString &busName) {
  QDBusConnectionInterface *bus = connection_.isConnected() ? connection_.interface() : nullptr;
  if (!bus) {
    static WarnOnce once;
    once("no session bus: the program runs without a single-instance check");
    return Claim::NoBus;
  }
  QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus->registerService(
      busName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
  if (!reply.isValid()) return Claim::NoBus;
  if (reply.value() != QDBusConnectionInterface::ServiceRegistered) return Claim::Secondary;
  name_ = busName;
  if (!connection_.registerObject(kApplicationPath, kApplicationInterface, this,
                                  QDBusConnection::ExportScriptableSlots))
    warn("could not export the activation call");
  return Claim::Primary;
}

bool SingleInstance::Activate(int mode) { return activate_ ? activate_(mode) : false; }

std::optional<bool> SingleInstance::activate(const QString &busName, int mode, int timeoutMs,
                                             QDBusConnection connection) {
  if (!connection.isConnected()) return std::nullopt;
  QDBusMessage call = QDBusMessage::createMethodCall(busName, kApplicationPath, kApplicationInterface, "Activate");
  call << mode;
  // The loop keeps running while we wait, so a primary in this very process
  // (tests, or a copy handing over) can answer. Our own loop and bound, not
  // QDBus::BlockWithGui: that one can miss a reply that comes before its loop
  // starts and then waits for ever, past its time-out.
  QDBusPendingCall pending = connection.asyncCall(call, timeoutMs);
  QDBusPendingCallWatcher watcher(pending);
  QEventLoop loop;
  QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
  QTimer bound;
  bound.setSingleShot(true);
  QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
  bound.start(timeoutMs + 100);
  if (!pending.isFinished()) loop.exec();
  if (!pending.isFinished()) return std::nullopt;
  QDBusMessage reply = pending.reply();
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return std::nullopt;
  return reply.arguments()[0].toBool();
}

}  // namespace kq::plat
