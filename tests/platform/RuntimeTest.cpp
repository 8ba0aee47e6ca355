/*
 * Checks the services that code reaches through rt(), the paths derived from the environment and
 * the install prefix, the worker threads and the in-process notifications. A ScopedRuntime makes
 * its runtime the current one until the scope ends, then the previous one, if there was one,
 * returns. Tests that use rt() or workers therefore create one first, and the first test relies on
 * none being left over.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/core/Files.h"
#include "platform/core/LocalNotify.h"
#include "platform/core/Runtime.h"
#include "platform/core/Workers.h"
#include "platform/core/ids.h"
#include "platform/testing/TestSupport.h"

namespace kq::plat {
namespace {

TEST(Runtime, ScopedRuntimesNestAndGetFreshServices) {
  EXPECT_FALSE(hasRuntime());
  struct Store {
    int value = 0;
  };
  {
    ScopedRuntime outer({.settings = Settings{}});
    // A service is found by its type, and the factory runs only when the runtime has none yet.
    // That is why the same call after the inner scope still sees 7, though its factory would make
    // a Store holding 0.
    rt().service<Store>([] { return std::make_shared<Store>(); })->value = 7;
    {
      ScopedRuntime inner({.settings = Settings{}});
      EXPECT_EQ(&rt(), &*inner);
      EXPECT_EQ(rt().service<Store>([] { return std::make_shared<Store>(); })->value, 0);
      // existingService looks without creating, and nothing has asked for an int service.
      EXPECT_FALSE(rt().existingService<int>());
    }
    EXPECT_EQ(&rt(), &*outer);
    EXPECT_EQ(rt().service<Store>([] { return std::make_shared<Store>(); })->value, 7);
  }
  EXPECT_FALSE(hasRuntime());
}

TEST(Runtime, StandInsDoNothingAndWarnOnce) {
  ScopedRuntime r({.settings = Settings{}});
  EXPECT_FALSE(rt().bus.post("x", {}));
  EXPECT_FALSE(rt().bus.post("x", {}));
  EXPECT_FALSE(rt().http.request("http://127.0.0.1:1/", "GET", nullptr, Body::OctetStream));
  EXPECT_FALSE(rt().http.request("http://127.0.0.1:1/", "GET", nullptr, Body::OctetStream));
  EXPECT_EQ(rt().notifier.deliver("t", "b"), 0u);
  EXPECT_TRUE(rt().screens.list().empty());
  EXPECT_FALSE(rt().sources.current());
  EXPECT_FALSE(rt().launcher.launch("/bin/true", {}));
  EXPECT_FALSE(rt().panels.openFile({}));
  EXPECT_EQ(rt().clock.schedule(1, false, [] {}), 0u);
  // Ten calls were made to eight services; the second bus post and the second HTTP request add no
  // warning.
  EXPECT_EQ(rt().warnings().size(), 8u);
}

TEST(Runtime, PathsAndBundle) {
  Environment env;
  env.home = "/home/u";
  EXPECT_EQ(Paths::fromEnvironment(env).support, "/home/u/.local/share/KQInput");
  // A relative XDG_DATA_HOME is ignored, as the XDG specification asks, so the path falls back to
  // the home folder.
  env.xdgDataHome = "relative";
  EXPECT_EQ(Paths::fromEnvironment(env).support, "/home/u/.local/share/KQInput");
  // The trailing slash must not turn into a double one in the joined paths.
  env.xdgDataHome = "/data/";
  Paths p = Paths::fromEnvironment(env);
  EXPECT_EQ(p.support, "/data/KQInput");
  EXPECT_EQ(p.dict(), "/data/KQInput/Dict");
  EXPECT_EQ(p.install(), "/data/KQInput/Install");
  EXPECT_EQ(p.temp(), "/data/KQInput/tmp");
  // The test main gave this process its own data folder.
  EXPECT_EQ(Paths::fromEnvironment().support, kqtest::dataRoot() + "/KQInput");

  Bundle b = Bundle::at("/opt/kq");
  EXPECT_EQ(b.resource("KQBuildSettings.plist"), "/opt/kq/share/kqinput/KQBuildSettings.plist");
  EXPECT_EQ(b.helper("KQInputAbout"), "/opt/kq/lib/kqinput/KQInputAbout");
  EXPECT_EQ(b.program("kqinput"), "/opt/kq/bin/kqinput");
  EXPECT_FALSE(Bundle::current().root.empty());
}

TEST(Runtime, StagedBundleTreeExists) {
  // Needs the staged install tree, so staging has to run before this test.
  Bundle b = Bundle::at(kqtest::stagedPrefix());
  for (const char *dir : {"bin", "lib/kqinput", "share/kqinput", "share/applications"}) {
    SCOPED_TRACE(dir);
    EXPECT_TRUE(isDirectory(b.root + "/" + dir));
  }
  EXPECT_TRUE(isRegularFile(b.resource("KQBuildSettings.plist")));
}

TEST(Runtime, Identifiers) {
  EXPECT_STREQ(ids::kInputMethodBundle, "com.moxetta.inputmethod.KQInput");
  EXPECT_STREQ(ids::kIBusEngine, "kqpinyin");
  // The version is kept both as three numbers and as text; changing one without the other fails
  // here.
  char v[16];
  std::snprintf(v, sizeof v, "%d.%d.%d", ids::kVersionMajor, ids::kVersionMinor, ids::kVersionPatch);
  EXPECT_STREQ(v, ids::kVersion);
}

TEST(Workers, CountedAndJoinedWithABound) {
  ScopedRuntime r({.settings = Settings{}});
  std::atomic<int> ran{0};
  // The workers hold ran by reference, so they must be joined before this function returns.
  for (int k = 0; k < 8; ++k) spawn("worker", [&] { ran++; });
  EXPECT_TRUE(joinWorkers(5000));
  EXPECT_EQ(ran, 8);
  EXPECT_EQ(runningWorkers(), 0);

  // A stuck worker: the join gives up at its bound.
  auto release = std::make_shared<std::atomic<bool>>(false);
  // The worker shares ownership of the flag, so the flag outlives this function even if the thread
  // does.
  spawn("stuck", [release] {
    while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(joinWorkers(100));
  // Far looser than the 100 ms bound, so a slow machine does not fail the test, yet an endless
  // join would.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // A join that gave up leaves the worker counted, so the next join can still wait for it.
  EXPECT_EQ(runningWorkers(), 1);
  *release = true;
  EXPECT_TRUE(joinWorkers(5000));
}

TEST(LocalNotify, DeliversInOrderAndNotAfterRemoval) {
  LocalNotify n;
  std::vector<std::string> seen;
  // Only the addresses of a and b are used, as the identities of the observers.
  int a = 0, b = 0;
  n.observe("change", &a, [&](const plist::Dict &d) { seen.push_back("a" + std::to_string(*d.at("v").integer())); });
  n.observe("change", &b, [&](const plist::Dict &) {
    seen.push_back("b");
    n.removeObserver(&a);  // a handler may remove others
  });
  n.observe("other", &a, [&](const plist::Dict &) { seen.push_back("other"); });
  EXPECT_TRUE(n.post("change", {{"v", plist::Value(1)}}));
  EXPECT_TRUE(n.post("change", {{"v", plist::Value(2)}}));
  // The first post reaches a, then b, which removes a; the second post reaches b alone. "other" is
  // not posted.
  EXPECT_EQ(seen, (std::vector<std::string>{"a1", "b", "b"}));
  // Payloads are limited to flat values and strings of at most 4096 bytes. These posts must come
  // after a's removal, since its handler reads "v", which they lack.
  EXPECT_FALSE(n.post("change", {{"nested", plist::Value(plist::Dict{})}}));
  EXPECT_FALSE(n.post("change", {{"long", plist::Value(std::string(4097, 'x'))}}));
  EXPECT_TRUE(n.post("change", {{"long", plist::Value(std::string(4096, 'x'))}}));
}

}  // namespace
}  // namespace kq::plat
