/*
 * Carries notifications between processes as a D-Bus signal holding a name and a flat map. Posting
 * converts the payload to variants and sends it; the bus returns matching signals to received,
 * which checks their shape, sender and size, converts the map back and hands it to the observers
 * of that name. A poster's own observers are reached by this same way round, not directly. The
 * mutex guards the set of subscribed names, while the uid cache relies on staying on one thread.
 */
#include "platform/qt/DBusNotify.h"

#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QMetaType>

#include "platform/core/Log.h"

namespace kq::plat {

namespace {

// A received value as the payload keeps it: any integer widened, reals,
// booleans and strings; other types are absent.
std::optional<plist::Value> fromVariant(QVariant v) {
  // Takes off one layer of wrapping; a variant inside that variant matches no case below and is
  // dropped.
  if (v.metaType().id() == qMetaTypeId<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
  switch (v.metaType().id()) {
    case QMetaType::Bool:
      return plist::Value(v.toBool());
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
      return plist::Value(static_cast<int64_t>(v.toLongLong()));
    case QMetaType::ULongLong:
      return plist::Value(static_cast<int64_t>(v.toULongLong()));
    case QMetaType::Double:
      return plist::Value(v.toDouble());
    case QMetaType::QString: {
      std::string s = v.toString().toStdString();
      // The limit counts UTF-8 bytes, not characters: "é" counts as 2.
      if (s.size() > kMaxPayloadString) return std::nullopt;
      return plist::Value(std::move(s));
    }
    default:
      return std::nullopt;
  }
}

QVariant toVariant(const plist::Value &v) {
  switch (v.type()) {
    // Integers travel as 64 bits whatever their value, so 5 arrives as a LongLong and fromVariant
    // gives back 5.
    case plist::Type::Integer: return QVariant::fromValue<qlonglong>(*v.integer());
    case plist::Type::Real: return QVariant(*v.real());
    case plist::Type::Boolean: return QVariant(*v.boolean());
    case plist::Type::String: return QVariant(QString::fromStdString(*v.string()));
    default: return {};
  }
}

}  // namespace

std::shared_ptr<Notify> DBusNotify::sessionOrStandIn() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return standInBus();
  return std::make_shared<DBusNotify>(bus);
}

DBusNotify::DBusNotify(QDBusConnection connection, UidLookup lookup)
    : connection_(std::move(connection)), lookup_(std::move(lookup)) {
  if (!lookup_) {
    // A plain blocking call: one that ran the event loop meanwhile would
    // deliver later signals first and break each sender's order.
    lookup_ = [this](const QString &sender) -> std::optional<uint32_t> {
      QDBusMessage ask = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                        "org.freedesktop.DBus", "GetConnectionUnixUser");
      ask << sender;
      // Waits at most 2000 ms. A timeout or an error comes back as a message of another type,
      // which gives no uid.
      QDBusMessage reply = connection_.call(ask, QDBus::Block, 2000);
      if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return std::nullopt;
      return reply.arguments()[0].toUInt();
    };
  }
}

DBusNotify::~DBusNotify() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A disconnect takes effect only with the same arguments as the connect in observe, so the two
  // calls must change together.
  for (const std::string &name : subscribed_)
    connection_.disconnect(QString(), kNotificationsPath, kNotificationsInterface, "Posted",
                           QStringList{QString::fromStdString(name)}, "sa{sv}", this,
                           SLOT(received(QDBusMessage)));
}

void DBusNotify::observe(const std::string &name, const void *owner, Handler fn) {
  // Added before the subscription, so the first signal the bus lets through already finds its
  // handler.
  observers_.add(name, owner, std::move(fn));
  std::lock_guard<std::mutex> lock(mutex_);
  // One subscription serves all observers of a name. A failed connect leaves the name out of the
  // set, so the next observe tries again.
  if (subscribed_.count(name)) return;
  // The bus filters on the name (arg0), so other notifications never wake us.
  if (connection_.connect(QString(), kNotificationsPath, kNotificationsInterface, "Posted",
                          QStringList{QString::fromStdString(name)}, "sa{sv}", this, SLOT(received(QDBusMessage))))
    subscribed_.insert(name);
  else
    warn("could not observe " + name + " on the session bus");
}

// Only the handlers go. The bus subscription lasts until the destructor, and a later observer of
// the same name uses it again.
void DBusNotify::removeObserver(const void *owner) { observers_.remove(owner); }

bool DBusNotify::post(const std::string &name, const plist::Dict &payload) {
  if (!isFlatPayload(payload)) {
    warn("notification " + name + " refused: its payload is not flat");
    return false;
  }
  QVariantMap map;
  for (const auto &[key, v] : payload) map.insert(QString::fromStdString(key), toVariant(v));
  QDBusMessage signal = QDBusMessage::createSignal(kNotificationsPath, kNotificationsInterface, "Posted");
  signal << QString::fromStdString(name) << map;
  // True means the signal was queued for sending, not that anyone received it.
  return connection_.send(signal);
}

// Caching by sender works because a signal carries its sender's unique bus name, which the bus
// does not give to another connection during its lifetime.
bool DBusNotify::senderIsUs(const QString &sender) {
  auto it = uids_.find(sender);
  if (it == uids_.end()) {
    // Only an answer is kept: a bus too busy to answer in time must not
    // silence that sender for good.
    std::optional<uint32_t> uid = lookup_(sender);
    // This message is dropped, and the sender's next one asks the bus again.
    if (!uid) return false;
    it = uids_.emplace(sender, *uid).first;
  }
  return it->second == static_cast<uint32_t>(::getuid());
}

void DBusNotify::received(const QDBusMessage &message) {
  const QList<QVariant> args = message.arguments();
  if (args.size() != 2 || args[0].metaType().id() != QMetaType::QString) return;
  // Checked before the map is unpacked, so another user's payload is never decoded.
  if (!senderIsUs(message.service())) return;
  QVariantMap map;
  // A map off the bus arrives as a QDBusArgument still to be unpacked; the other branch takes one
  // that is already a QVariantMap.
  if (args[1].metaType().id() == qMetaTypeId<QDBusArgument>())
    args[1].value<QDBusArgument>() >> map;
  else
    map = args[1].toMap();
  // Too many entries drop the whole notification, whereas a value fromVariant refuses costs only
  // its own entry.
  if (static_cast<size_t>(map.size()) > kMaxPayloadEntries) return;
  plist::Dict payload;
  for (auto i = map.cbegin(); i != map.cend(); ++i)
    if (auto v = fromVariant(i.value())) payload.emplace(i.key().toStdString(), std::move(*v));

  observers_.deliver(args[0].toString().toStdString(), payload);
}

}  // namespace kq::plat
