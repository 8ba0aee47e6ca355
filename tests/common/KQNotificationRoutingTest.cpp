// Which centre each notification takes, with in-process centres standing in
// for the bus: the cloud notice stays inside the program, the others go
// between programs.
#include <gtest/gtest.h>

#include "common/KQNotification.h"
#include "platform/core/LocalNotify.h"
#include "platform/core/Runtime.h"

namespace {

using namespace kq::plat;
using plist::Dict;
using plist::Value;

TEST(KQNotification, TheCloudNoticeNeverReachesTheBus) {
  // The two centres are separate objects, so a notification sent to the wrong one appears in the
  // wrong list.
  auto bus = std::make_shared<LocalNotify>(), local = std::make_shared<LocalNotify>();
  ScopedRuntime r({.settings = Settings{}, .bus = bus, .local = local});
  std::vector<std::string> onBus, onLocal, seen;
  // Only the addresses of these variables are used, as observer identities; their values are never
  // read.
  int watcher, owner;
  // Both names are watched on both centres, so a post that went to both would show as well.
  for (const char *name : {KQ_CLOUD_UI_UPDATE_NOTIFICATION_NAME, KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME}) {
    bus->observe(name, &watcher, [&onBus, name](const Dict &) { onBus.push_back(name); });
    local->observe(name, &watcher, [&onLocal, name](const Dict &) { onLocal.push_back(name); });
    // This observer names no centre; it must be reached whichever one its notification takes.
    KQNotification::AddObserver(&owner, [&seen, name](const Dict &) { seen.push_back(name); }, name);
  }
  EXPECT_TRUE(KQNotification::PostNotification(KQ_CLOUD_UI_UPDATE_NOTIFICATION_NAME, {}));
  EXPECT_TRUE(KQNotification::PostNotification(KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME, {{KQ_PREF_FLAG_KEY, Value(2)}}));
  EXPECT_EQ(onLocal, std::vector<std::string>{KQ_CLOUD_UI_UPDATE_NOTIFICATION_NAME});
  EXPECT_EQ(onBus, std::vector<std::string>{KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME});
  // The lists are compared with no event loop run in between, so these centres call their
  // observers before the post returns.
  EXPECT_EQ(seen, (std::vector<std::string>{KQ_CLOUD_UI_UPDATE_NOTIFICATION_NAME, KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME}));

  // Removal takes the observer off both centres.
  KQNotification::RemoveObserver(&owner);
  KQNotification::PostNotification(KQ_CLOUD_UI_UPDATE_NOTIFICATION_NAME, {});
  KQNotification::PostNotification(KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME, {});
  EXPECT_EQ(seen.size(), 2u);
  // The direct watchers are still registered: two posts before the removal and two after make 4,
  // while seen stays at 2.
  EXPECT_EQ(onLocal.size() + onBus.size(), 4u);
}

}  // namespace
