// kq-fake-notifyd LOG: a notification daemon for tests on a private bus. It
// owns org.freedesktop.Notifications, appends one line per Notify call to
// LOG and, on a control call (Invoke, Close on /control), emits
// ActionInvoked or NotificationClosed as a real daemon does when the user
// clicks or dismisses a notification.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <cstdio>

// Keeps no list of open notifications: it counts ids up from 1 and sends signals for whatever id
// it is given. Without the Scriptable marks main's registration would not export these members.
class FakeDaemon : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  explicit FakeDaemon(QString log) : log_(std::move(log)) {}

 public Q_SLOTS:
  Q_SCRIPTABLE uint Notify(const QString &app, uint replaces, const QString &icon, const QString &summary,
                           const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout) {
    // Local to the call, so the file is closed before the reply goes out, and a test that has its
    // id can read the line.
    QFile f(log_);
    if (f.open(QIODevice::Append)) {
      // Fields are joined unescaped, for example app|0||title|text|open,Open|desktop-entry=x|-1,
      // where the empty field is the icon.
      QString line = QStringList{app, QString::number(replaces), icon, summary, body, actions.join(','),
                                 "desktop-entry=" + hints.value("desktop-entry").toString(), QString::number(timeout)}
                         .join('|');
      f.write(line.toUtf8() + "\n");
    }
    // A new id each time, even when replaces names an older one or the log could not be opened.
    return ++last_;
  }
  Q_SCRIPTABLE QStringList GetCapabilities() { return {"actions", "body"}; }
  Q_SCRIPTABLE void CloseNotification(uint id) { Q_EMIT NotificationClosed(id, 3); }

 Q_SIGNALS:
  Q_SCRIPTABLE void ActionInvoked(uint id, const QString &action);
  Q_SCRIPTABLE void NotificationClosed(uint id, uint reason);

 private:
  QString log_;
  uint last_ = 0;
};

// Holds the daemon without owning it, so the daemon must live longer.
class Control : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.moxetta.test.FakeNotifications")

 public:
  explicit Control(FakeDaemon *daemon) : daemon_(daemon) {}

 public Q_SLOTS:
  // Emitted by the daemon object, so the signal leaves from the notification path and interface
  // that clients listen on, not from /control.
  Q_SCRIPTABLE void Invoke(uint id, const QString &action) { Q_EMIT daemon_->ActionInvoked(id, action); }
  Q_SCRIPTABLE void Close(uint id, uint reason) { Q_EMIT daemon_->NotificationClosed(id, reason); }

 private:
  FakeDaemon *daemon_;
};

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: kq-fake-notifyd LOG\n");
    return 2;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Declared before control, so it is destroyed after it.
  FakeDaemon daemon(QString::fromLocal8Bit(argv[1]));
  Control control(&daemon);
  // The objects come before the name: a client that waits for the name to appear finds both paths
  // ready.
  if (!bus.registerObject("/org/freedesktop/Notifications", &daemon,
                          QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals) ||
      !bus.registerObject("/control", &control, QDBusConnection::ExportScriptableSlots) ||
      !bus.registerService("org.freedesktop.Notifications")) {
    std::fprintf(stderr, "kq-fake-notifyd: cannot own org.freedesktop.Notifications\n");
    return 1;
  }
  return app.exec();
}

#include "KQFakeNotifyd.moc"
