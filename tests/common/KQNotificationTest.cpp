// Notifications, single instance and user notifications on a private bus:
// each case runs as its own dbus-run-session command (see CMakeLists.txt),
// with other processes of ours (kq-bus-peer, kq-fake-notifyd) and gdbus.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QProcess>
#include <atomic>

#include "common/KQNotification.h"
#include "platform/core/Files.h"
#include "platform/core/Runtime.h"
#include "platform/qt/DBusNotify.h"
#include "platform/qt/DBusUserNotifier.h"
#include "platform/qt/Desktop.h"
#include "platform/qt/SingleInstance.h"
#include "platform/testing/TestSupport.h"

namespace {

using namespace kq::plat;
using plist::Dict;
using plist::Value;

// Qt holds back what a connection receives until its event loop first runs,
// then hands the held messages over after newer ones; these tests never call
// exec(), so the loop runs once here, before anything is posted.
std::shared_ptr<DBusNotify> settledCentre(DBusNotify::UidLookup lookup = {}) {
  auto centre = std::make_shared<DBusNotify>(QDBusConnection::sessionBus(), std::move(lookup));
  QCoreApplication::processEvents();
  return centre;
}

Runtime::Parts withBus() { return {.settings = Settings{}, .bus = settledCentre()}; }

// Another program that posts, then stays on the bus until the test is done
// with it (a sender's user is confirmed with the bus while it is there).
class Peer {
 public:
  Peer(const std::string &name, const std::string &key, long first, long count) {
    process_.start(KQ_BUS_PEER, {QString::fromStdString(name), QString::fromStdString(key), QString::number(first),
                                 QString::number(count)});
    posted_ = process_.waitForStarted() && process_.waitForReadyRead(10000);
  }
  ~Peer() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) process_.kill();
    process_.waitForFinished();
  }
  bool posted() const { return posted_; }

 private:
  QProcess process_;
  bool posted_ = false;
};

// Emits Posted with a payload in gdbus's own text form. gdbus leaves the bus
// at once, often before the receiver can confirm its user, so these cases
// receive under the uid lookup below.
bool gdbusEmit(const std::string &name, const std::string &payload) {
  return QProcess::execute("gdbus", {"emit", "--session", "--object-path", kNotificationsPath, "--signal",
                                     QString(kNotificationsInterface) + ".Posted",
                                     QString::fromStdString("'" + name + "'"), QString::fromStdString(payload)}) == 0;
}

// Our user for every sender, as the bus would say while they are there.
Runtime::Parts withBusTrustingSenders() {
  return {.settings = Settings{},
          .bus = settledCentre([](const QString &) { return std::optional<uint32_t>(getuid()); })};
}

TEST(Bus, TheThreeNotificationsGoFromProcessToProcess) {
  ScopedRuntime r(withBus());
  struct {
    const char *name, *key;
  } cases[] = {
      {KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME, KQ_PREF_FLAG_KEY},
      {KQ_SWITCH_LANGUAGE_NOTIFICATION_NAME, KQ_SWITCH_LANGUAGE_KEY},
      {KQ_RUN_MODE_CHANGED_NOTIFICATION_NAME, KQ_RUN_MODE_KEY},
  };
  int owner;
  std::vector<std::string> got;
  for (const auto &c : cases) {
    KQNotification::AddObserver(&owner, [&got, c](const Dict &d) {
      auto it = d.find(c.key);
      got.push_back(std::string(c.name) + "=" + (it != d.end() && it->second.integer() ? std::to_string(*it->second.integer()) : "?"));
    }, c.name);
  }
  std::vector<std::unique_ptr<Peer>> peers;
  for (const auto &c : cases) {
    peers.push_back(std::make_unique<Peer>(c.name, c.key, 9, 1));
    ASSERT_TRUE(peers.back()->posted());
  }
  EXPECT_TRUE(kqtest::spinUntil([&] { return got.size() >= 3; }));
  EXPECT_EQ(got, (std::vector<std::string>{std::string(KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME) + "=9",
                                           std::string(KQ_SWITCH_LANGUAGE_NOTIFICATION_NAME) + "=9",
                                           std::string(KQ_RUN_MODE_CHANGED_NOTIFICATION_NAME) + "=9"}));
  // A poster's own observers get its posts too.
  ASSERT_TRUE(KQNotification::PostNotification(KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME, {{KQ_PREF_FLAG_KEY, Value(4)}}));
  EXPECT_TRUE(kqtest::spinUntil([&] { return got.size() == 4; }));
  EXPECT_EQ(got.back(), std::string(KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME) + "=4");
  KQNotification::RemoveObserver(&owner);
}

TEST(Bus, ForeignPayloadTypesAndTheEntryLimit) {
  ScopedRuntime r(withBusTrustingSenders());
  int owner;
  std::vector<Dict> got;
  KQNotification::AddObserver(&owner, [&](const Dict &d) { got.push_back(d); }, KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME);
  std::string many = "{";
  for (int k = 0; k < 33; ++k) many += (k ? ", 'k" : "'k") + std::to_string(k) + "': <1>";
  many += "}";
  ASSERT_TRUE(gdbusEmit(KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME, "{'KQ_Pref_Flag': <int32 9>, 'b': <byte 3>, 'r': <2.5>}"));
  ASSERT_TRUE(gdbusEmit(KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME, "{'KQ_Pref_Flag': <'9'>, 'list': <[1, 2]>}"));
  ASSERT_TRUE(gdbusEmit(KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME, many));
  ASSERT_TRUE(gdbusEmit(KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME, "{'last': <uint64 5>}"));
  EXPECT_TRUE(kqtest::spinUntil([&] { return got.size() >= 3; }));
  kqtest::spinUntil([] { return false; }, std::chrono::milliseconds(100));
  ASSERT_EQ(got.size(), 3u);  // the 33-entry signal was dropped
  EXPECT_EQ(got[0], (Dict{{"KQ_Pref_Flag", Value(9)}, {"b", Value(3)}, {"r", Value(2.5)}}));
  EXPECT_EQ(got[1], (Dict{{"KQ_Pref_Flag", Value("9")}}));  // as a string: no integer to read
  EXPECT_FALSE(got[1].at("KQ_Pref_Flag").integer());
  EXPECT_EQ(got[2], (Dict{{"last", Value(5)}}));
  KQNotification::RemoveObserver(&owner);
}

TEST(Bus, PostRefusesNestedValuesAndLongStrings) {
  ScopedRuntime r(withBus());
  EXPECT_FALSE(KQNotification::PostNotification(KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME, {{"d", Value(Dict{})}}));
  EXPECT_FALSE(KQNotification::PostNotification(KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME,
                                                {{"s", Value(std::string(5 * 1024, 'x'))}}));
  EXPECT_TRUE(KQNotification::PostNotification(KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME, {{"s", Value("short")}}));
}

TEST(Bus, SendersOfAnotherUserAreDropped) {
  ScopedRuntime r(withBus());
  // The private bus admits only us, so the other user is injected.
  DBusNotify stranger(QDBusConnection::sessionBus(), [](const QString &) { return std::optional<uint32_t>(getuid() + 1); });
  int a, b;
  int strangerGot = 0, usGot = 0;
  stranger.observe(KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME, &a, [&](const Dict &) { ++strangerGot; });
  rt().bus.observe(KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME, &b, [&](const Dict &) { ++usGot; });
  Peer peer(KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME, KQ_PREF_FLAG_KEY, 1, 1);
  ASSERT_TRUE(peer.posted());
  EXPECT_TRUE(kqtest::spinUntil([&] { return usGot == 1; }));
  kqtest::spinUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(strangerGot, 0);
  rt().bus.removeObserver(&b);
}

// A lookup that gets no answer (a bus too busy to reply in time) drops that
// signal only: the sender is asked again at its next post.
TEST(Bus, ASenderTheBusCouldNotConfirmIsAskedAgain) {
  int asked = 0;
  ScopedRuntime r({.settings = Settings{}, .bus = settledCentre([&asked](const QString &) -> std::optional<uint32_t> {
                     if (asked++ == 0) return std::nullopt;
                     return getuid();
                   })});
  std::vector<int64_t> got;
  int owner;
  rt().bus.observe(KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME, &owner,
                   [&](const Dict &d) { got.push_back(*d.at(KQ_PREF_FLAG_KEY).integer()); });
  Peer peer(KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME, KQ_PREF_FLAG_KEY, 1, 3);
  ASSERT_TRUE(peer.posted());
  EXPECT_TRUE(kqtest::spinUntil([&] { return got.size() >= 2; }));
  EXPECT_EQ(got, (std::vector<int64_t>{2, 3}));
  EXPECT_EQ(asked, 2);  // the confirmed answer is kept
  rt().bus.removeObserver(&owner);
}

TEST(Bus, OneSendersPostsArriveInOrderAndNothingAfterRemoval) {
  ScopedRuntime r(withBus());
  std::vector<int64_t> all, removed;
  int counter, leaver;
  rt().bus.observe(KQ_SWITCH_LANGUAGE_NOTIFICATION_NAME, &counter,
                   [&](const Dict &d) { all.push_back(*d.at(KQ_SWITCH_LANGUAGE_KEY).integer()); });
  rt().bus.observe(KQ_SWITCH_LANGUAGE_NOTIFICATION_NAME, &leaver, [&](const Dict &d) {
    removed.push_back(*d.at(KQ_SWITCH_LANGUAGE_KEY).integer());
    rt().bus.removeObserver(&leaver);  // the rest are already queued
  });
  Peer peer(KQ_SWITCH_LANGUAGE_NOTIFICATION_NAME, KQ_SWITCH_LANGUAGE_KEY, 0, 100);
  ASSERT_TRUE(peer.posted());
  EXPECT_TRUE(kqtest::spinUntil([&] { return all.size() >= 100; }));
  ASSERT_EQ(all.size(), 100u);
  for (int k = 0; k < 100; ++k) EXPECT_EQ(all[k], k);
  EXPECT_EQ(removed, std::vector<int64_t>{0});
  rt().bus.removeObserver(&counter);
}

// Run without a bus (the address points nowhere): the program goes on alone.
TEST(NoBus, RunsAloneAndWarnsOnce) {
  ScopedRuntime r(desktopParts());
  int owner;
  KQNotification::AddObserver(&owner, [](const Dict &) {}, KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME);
  EXPECT_FALSE(KQNotification::PostNotification(KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME, {{KQ_PREF_FLAG_KEY, Value(1)}}));
  EXPECT_FALSE(KQNotification::PostNotification(KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME, {{KQ_PREF_FLAG_KEY, Value(2)}}));
  KQNotification::RemoveObserver(&owner);
  int busWarnings = 0;
  for (const std::string &w : rt().warnings()) busWarnings += w.find("session bus") != std::string::npos;
  EXPECT_EQ(busWarnings, 1);
  SingleInstance si(QDBusConnection::sessionBus());
  EXPECT_EQ(si.claim("com.moxetta.inputmethod.KQInputPreference"), SingleInstance::Claim::NoBus);
  EXPECT_EQ(rt().notifier.deliver("t", "b"), 0u);
}

TEST(SingleInstance, ASecondClaimerFindsTheFirstAndALeftNameCanBeClaimed) {
  ScopedRuntime r({.settings = Settings{}});
  const QString name = "com.moxetta.inputmethod.KQInputPreference";
  QDBusConnection first = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "first");
  QDBusConnection second = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "second");
  int asked = -1;
  {
    SingleInstance primary(first);
    primary.onActivate([&](int mode) {
      asked = mode;
      return true;
    });
    ASSERT_EQ(primary.claim(name), SingleInstance::Claim::Primary);
    SingleInstance copy(second);
    EXPECT_EQ(copy.claim(name), SingleInstance::Claim::Secondary);
    EXPECT_EQ(SingleInstance::activate(name, 0, 2000, second), std::optional<bool>(true));
    EXPECT_EQ(asked, 0);
    // The primary quits: its connection goes, and with it the name.
    QDBusConnection::disconnectFromBus("first");
  }
  EXPECT_TRUE(kqtest::spinUntil([&] { return !second.interface()->isServiceRegistered(name).value(); }));
  EXPECT_EQ(SingleInstance::activate(name, 0, 500, second), std::nullopt);
  SingleInstance next(second);
  EXPECT_EQ(next.claim(name), SingleInstance::Claim::Primary);
}

TEST(UserNotifications, AgainstTheFakeDaemon) {
  ScopedRuntime r({.bundle = Bundle::at("/opt/kq"), .settings = Settings{}});
  std::string log = kqtest::freshFolder("notifyd") + "/log";
  // The private bus starts nothing installed on demand (CTest puts an
  // activatable notification daemon in XDG_DATA_DIRS), so the fake below
  // is the only daemon.
  QDBusReply<QStringList> activatable = QDBusConnection::sessionBus().interface()->activatableServiceNames();
  ASSERT_TRUE(activatable.isValid());
  EXPECT_FALSE(activatable.value().contains("org.freedesktop.Notifications"));
  DBusUserNotifier notifier;
  EXPECT_EQ(notifier.deliver("t", "b"), 0u);  // no daemon yet

  QProcess daemon;
  daemon.start(KQ_FAKE_NOTIFYD, {QString::fromStdString(log)});
  ASSERT_TRUE(daemon.waitForStarted());
  QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
  ASSERT_TRUE(kqtest::spinUntil([&] { return bus->isServiceRegistered("org.freedesktop.Notifications").value(); }));

  std::vector<uint32_t> activated, closed;
  notifier.onActivated([&](uint32_t id) { activated.push_back(id); });
  notifier.onClosed([&](uint32_t id) { closed.push_back(id); });
  uint32_t id = notifier.deliver("砚舟输入法有新版本", "点击查看");
  ASSERT_NE(id, 0u);
  auto line = readFile(log, 4096);
  ASSERT_TRUE(line);
  EXPECT_EQ(std::string(asText(*line)),
            "KQInputAbout|0|/opt/kq/share/kqinput/images/KQInput.png|砚舟输入法有新版本|点击查看|default,|"
            "desktop-entry=kqinput-about|-1\n");

  auto control = [&](const char *method, QList<QVariant> args) {
    QDBusMessage m = QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/control",
                                                    "com.moxetta.test.FakeNotifications", method);
    m.setArguments(args);
    return QDBusConnection::sessionBus().call(m).type() == QDBusMessage::ReplyMessage;
  };
  ASSERT_TRUE(control("Invoke", {QVariant::fromValue(uint(id)), QString("default")}));
  EXPECT_TRUE(kqtest::spinUntil([&] { return activated.size() == 1; }));
  ASSERT_TRUE(control("Close", {QVariant::fromValue(uint(id)), QVariant::fromValue(uint(2))}));
  EXPECT_TRUE(kqtest::spinUntil([&] { return closed.size() == 1; }));
  EXPECT_EQ(activated, std::vector<uint32_t>{id});
  EXPECT_EQ(closed, std::vector<uint32_t>{id});
  // Another program's notification is not ours.
  ASSERT_TRUE(control("Invoke", {QVariant::fromValue(uint(id + 100)), QString("default")}));
  kqtest::spinUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(activated.size(), 1u);
  daemon.kill();
  daemon.waitForFinished();
}

}  // namespace
