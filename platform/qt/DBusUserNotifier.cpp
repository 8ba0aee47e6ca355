/*
 * Shows notifications by a blocking call to the desktop's notification daemon and passes its later
 * signals on. Those signals concern the notifications of all programs, so the ids returned by
 * deliver are kept and signals for other ids are ignored. An id stays through clicks and leaves
 * when its notification closes.
 */
#include "platform/qt/DBusUserNotifier.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include "platform/core/Log.h"
#include "platform/core/Runtime.h"

namespace kq::plat {

namespace {
constexpr const char *kService = "org.freedesktop.Notifications";
constexpr const char *kPath = "/org/freedesktop/Notifications";
constexpr const char *kInterface = "org.freedesktop.Notifications";
}  // namespace

DBusUserNotifier::DBusUserNotifier(QDBusConnection connection)
    : DBusUserNotifier(std::move(connection), Sender{"KQInputAbout", "kqinput-about", true}) {}

DBusUserNotifier::DBusUserNotifier(QDBusConnection connection, Sender sender)
    : connection_(std::move(connection)), sender_(std::move(sender)) {
  // Without a bus nothing is connected, and deliver warns once and returns 0.
  if (!connection_.isConnected()) return;
  connection_.connect(kService, kPath, kInterface, "ActionInvoked", this, SLOT(actionInvoked(uint, QString)));
  connection_.connect(kService, kPath, kInterface, "NotificationClosed", this, SLOT(notificationClosed(uint, uint)));
}

uint32_t DBusUserNotifier::deliver(const std::string &title, const std::string &body) {
  if (!connection_.isConnected()) {
    static WarnOnce once;
    once("no session bus: the notification is not shown");
    return 0;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
  QVariantMap hints;
  if (!sender_.desktopEntry.empty()) hints.insert("desktop-entry", QString::fromStdString(sender_.desktopEntry));
  std::string icon = hasRuntime() ? rt().bundle.resource("images/KQInput.png") : std::string();
  // The protocol lists actions as pairs of key and label, so one action takes two entries.
  const QStringList actions = sender_.defaultAction ? QStringList{QStringLiteral("default"), QString()} : QStringList{};
  // The 0 replaces no earlier notification, and the -1 leaves the expiry time to the daemon.
  call << QString::fromStdString(sender_.appName) << 0u << QString::fromStdString(icon)
       << QString::fromStdString(title) << QString::fromStdString(body) << actions << hints << -1;
  QDBusMessage reply = connection_.call(call, QDBus::Block, 5000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return 0;
  uint32_t id = reply.arguments()[0].toUInt();
  if (id) ours_.insert(id);
  return id;
}

void DBusUserNotifier::actionInvoked(uint id, const QString &) {
  if (ours_.count(id)) activated(id);
}

void DBusUserNotifier::notificationClosed(uint id, uint) {
  // erase returns 1 only the first time, so closed runs once for each id delivered.
  if (ours_.erase(id)) closed(id);
}

}  // namespace kq::plat
