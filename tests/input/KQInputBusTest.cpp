// The program's notices over a private session bus: the preferences
// program's change bits as gdbus sends them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcess>

#include "KQProgramRig.h"
#include "common/KQNotificationNames.h"
#include "platform/qt/DBusNotify.h"
#include "platform/testing/FakeClient.h"

namespace {

bool gdbusEmit(const std::string &payload) {
  return QProcess::execute("gdbus", {"emit", "--session", "--object-path", "/com/moxetta/inputmethod/Notifications",
                                     "--signal", "com.moxetta.inputmethod.Notifications.Posted",
                                     "'" KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME "'",
                                     QString::fromStdString(payload)}) == 0;
}

}  // namespace

TEST(KQInputBus, PreferenceBitsFromGdbusAreAppliedOnceAtTheNextActivation) {
  // gdbus leaves the bus at once, before its user can be asked; ours it is.
  auto bus = std::make_shared<kq::plat::DBusNotify>(QDBusConnection::sessionBus(),
                                                    [](const QString &) { return std::optional<uint32_t>(getuid()); });
  QCoreApplication::processEvents();
  kqtest::Program p("", bus);
  ASSERT_EQ(p.app->start(), KQInputApp::Start::Serving);
  kq::plat::ims::FakeClient client(p.app->g_server(), QStringLiteral("org.example.edit"));
  ASSERT_TRUE(gdbusEmit("{'KQ_Pref_Flag': <1>}"));
  ASSERT_TRUE(gdbusEmit("{}"));
  ASSERT_TRUE(gdbusEmit("{'KQ_Pref_Flag': <8>}"));
  EXPECT_TRUE(kqtest::spinUntil([&] { return p.app->g_prefFlags() == 9; }));
  kqtest::spinUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(p.app->g_prefFlags(), 9u);
  client.focusIn();
  EXPECT_EQ(p.app->g_prefFlags(), 0u);
}
