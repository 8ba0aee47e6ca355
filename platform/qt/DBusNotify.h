// Notifications between the programs over the session bus: a post is the
// broadcast signal Posted(s name, a{sv} userInfo) on
// /com/moxetta/inputmethod/Notifications, and observers match its name.
// Only senders of our own user are delivered (the uid is asked of the bus
// once per sender); delivery is on the main thread, each sender's posts in
// their order, and a poster's own observers get its posts too.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/core/Notify.h"

namespace kq::plat {

inline constexpr const char *kNotificationsPath = "/com/moxetta/inputmethod/Notifications";
inline constexpr const char *kNotificationsInterface = "com.moxetta.inputmethod.Notifications";

class DBusNotify : public QObject, public Notify {
  Q_OBJECT

 public:
  // The sender's uid, none when the bus cannot tell.
  using UidLookup = std::function<std::optional<uint32_t>(const QString &sender)>;

  // The centre on the session bus, or a stand-in that does nothing (and
  // warns once) when there is no session bus.
  static std::shared_ptr<Notify> sessionOrStandIn();

  explicit DBusNotify(QDBusConnection connection, UidLookup lookup = {});
  ~DBusNotify() override;

  void observe(const std::string &name, const void *owner, Handler fn) override;
  void removeObserver(const void *owner) override;
  bool post(const std::string &name, const plist::Dict &payload) override;

 private Q_SLOTS:
  void received(const QDBusMessage &message);

 private:
  bool senderIsUs(const QString &sender);

  QDBusConnection connection_;
  UidLookup lookup_;
  Observers observers_;
  std::mutex mutex_;  // subscriptions
  std::set<std::string> subscribed_;
  std::map<QString, uint32_t> uids_;  // confirmed senders; main thread only
};

}  // namespace kq::plat
