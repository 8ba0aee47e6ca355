// Desktop notifications through org.freedesktop.Notifications. The about
// program's notification carries the default action, so a click reaches
// onActivated; a close (or expiry) reaches onClosed. Another program names
// itself (the input method's notices have no action and no desktop entry).
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <set>
#include <string>

#include "platform/core/UserNotifier.h"

namespace kq::plat {

class DBusUserNotifier : public QObject, public UserNotifier {
  Q_OBJECT

 public:
  struct Sender {
    std::string appName;
    std::string desktopEntry;  // empty: no hint
    bool defaultAction;        // a click reaches onActivated
  };
  // The about program's: "KQInputAbout", kqinput-about, the default action.
  explicit DBusUserNotifier(QDBusConnection connection = QDBusConnection::sessionBus());
  DBusUserNotifier(QDBusConnection connection, Sender sender);
  // The daemon's id, 0 when no daemon answers within 5 s.
  uint32_t deliver(const std::string &title, const std::string &body) override;

 private Q_SLOTS:
  void actionInvoked(uint id, const QString &action);
  void notificationClosed(uint id, uint reason);

 private:
  QDBusConnection connection_;
  Sender sender_;
  std::set<uint32_t> ours_;  // ids this program delivered
};

}  // namespace kq::plat
