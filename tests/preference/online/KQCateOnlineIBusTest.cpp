// Where a user sees an online install: kqinput under a private ibus-daemon
// (the case's own dbus-run-session), as IBus starts it, under Wayland so
// that its page arrives as IBus's lookup table; the online pane in this
// process, on the same session bus, against the local download host. The
// pane downloads and installs the package, saves its record and posts flag
// 2; the next focus offers the package's phrase.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "FakeHosts.h"
#include "IBusPageSession.h"
#include "KQCatePackage.h"
#include "KQCateTestLoop.h"
#include "KQPrefChangeStep.h"
#include "KQPrefOnlineDictViewController.h"
#include "KQPrefTestRig.h"
#include "platform/core/CurlHttp.h"
#include "platform/core/Files.h"
#include "platform/core/Paths.h"
#include "platform/core/Runtime.h"
#include "platform/core/Workers.h"
#include "platform/qt/DBusNotify.h"
#include "platform/testing/TestSupport.h"

using namespace kqtest;
using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(KQCateOnlineIBus, ADownloadedDictionaryReachesThePageAtTheNextFocus) {
  setenv("XDG_SESSION_TYPE", "wayland", 1);
  const std::string phrase = "夔罍甗", keys = "kuileiyan";

  const std::string site = freshFolder("site");
  ASSERT_TRUE(kq::plat::makeDirs(site + "/ciku/pkg"));
  CatePackage package;
  package.stringId = "cate-rare";
  package.name = u"生僻字";
  package.records = {{5000, utf16(phrase), "kui'lei'yan"}};
  ASSERT_TRUE(writeCatePackage(site + "/ciku/pkg/rare.diz", package));
  ASSERT_TRUE(kq::plat::writeAtomic(site + "/ciku/cate_list.ver", "3"));
  ASSERT_TRUE(kq::plat::writeAtomic(site + "/ciku/cate_list.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<Root><MainCate name="语言"><SecondCate name="汉字">
  <CateItem name="生僻字" cate="语言\汉字" phraseCount="1" createDate="2024-03-05" type="diz"
            url="pkg/rare.diz" id="3f2a7c9e0b1d4e6f8a5c2b9d0e1f3a4c" version="1"/>
</SecondCate></MainCate></Root>)"));
  DownloadHost host(site);
  ASSERT_TRUE(host.start());

  kq::plat::Settings settings;
  settings.downloadHost = host.url();
  kq::plat::ScopedRuntime runtime(kq::plat::Runtime::Parts{.paths = kq::plat::Paths::fromEnvironment(),
                                                           .settings = settings,
                                                           .bus = kq::plat::DBusNotify::sessionOrStandIn(),
                                                           .http = std::make_shared<kq::plat::CurlHttp>()});
  KQCateTestLoop loop;
  runtime->service<KQCateHandOff>([&loop] { return new KQCateHandOff(loop.handOff()); });

  IBusPageSession session;
  ASSERT_TRUE(session.start());
  IBusTestContext &ctx = session.ctx();
  const std::vector<std::string> before = session.pageOf(keys);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(std::count(before.begin(), before.end(), phrase), 0) << "only the package holds it";

  {
    KQPrefChangeStep step;
    KQPrefScriptedSheets sheets;
    KQPrefContext context{step, sheets};
    KQPrefOnlineDictViewController pane(context);
    pane.awakeFromNib();
    ASSERT_TRUE(loop.runUntil([&] { return pane.loadingIndicator.state == 0; }));
    ASSERT_EQ(pane.numberOfRowsInTableView(), 1);
    pane.clickDownloadDict(0);
    ASSERT_TRUE(loop.runUntil([&] { return pane.downloadCount() == 0; }, seconds(60)));
    ASSERT_EQ(pane.row(0).title, "已安装") << pane.row(0).tip;
    EXPECT_EQ(step.lastPost() > 0, true) << "flag 2 was posted";
  }
  // The next activation applies the flag.
  session.nextFocus(milliseconds(500));
  ctx.type(keys);
  const std::vector<std::string> after = lastPage(ctx);
  const auto at = std::find(after.begin(), after.end(), phrase);
  ASSERT_NE(at, after.end()) << "the page holds the phrase";
  const long index = at - after.begin();
  ASSERT_LT(index, 9);
  ctx.type(std::to_string(index + 1));
  EXPECT_EQ(ctx.committed(), phrase) << "its digit commits it";
  loop.shutdown();
  EXPECT_TRUE(kq::plat::joinWorkers(5000));
}
