#include <gtest/gtest.h>
#include <unistd.h>

#include "AppDelegate.h"
#include "KQPrefBaseViewController.h"
#include "KQPrefTestRig.h"
#include "platform/core/Files.h"

namespace {

using kq::plat::plist::Date;
using kq::plat::plist::Dict;
using kq::plat::plist::Value;

// What kqinput's daily run saves between two changes is kept by both: each
// change reads the file before it saves.
TEST(KQPrefChangeStep, AKeyAnotherProgramSavedMeanwhileSurvivesEveryChange) {
  KQPrefTestRig rig;
  KQPrefBaseViewController pane(*rig.context);
  pane.viewCreated();
  pane.enableFuzzyBtn.state = 1;
  pane.send("changeEnableFuzzy");
  const Value day(Date{1760000000.0});
  rig.writeBehind("LastDate", day);
  rig.writeBehind("newVersionInfo", Value(Dict{{"downloadVersion", Value("1.1.28")}}));
  pane.enableInitENBtn.state = 1;
  pane.send("changeInitEN");
  pane.enableCorrentErrorBtn.state = 0;
  pane.send("changeEnableCorrentError");
  auto file = rig.read();
  ASSERT_TRUE(file);
  EXPECT_EQ(file->at("LastDate"), day);
  EXPECT_EQ(file->at("newVersionInfo"), Value(Dict{{"downloadVersion", Value("1.1.28")}}));
  EXPECT_EQ(file->at("EnableFuzzy"), Value(true));
  EXPECT_EQ(file->at("InitLanguage"), Value(1));
  EXPECT_EQ(file->at("PinyinCorrect"), Value(false));
  EXPECT_EQ(rig.posts, (std::vector<int64_t>{8, 1, 8}));
}

// A save that fails (the support folder's path is a plain file, which
// stops root too) alerts once naming the file and posts nothing; once the
// path is free the next change writes both values and posts both bits.
TEST(KQPrefChangeStep, AFailedSaveAlertsOnceAndLosesNothing) {
  KQPrefTestRig rig;
  ASSERT_TRUE(kq::plat::writeAtomic(rig.root + "/KQInput", std::string("not a folder")));
  KQPrefBaseViewController pane(*rig.context);
  pane.viewCreated();
  rig.panels->answerAlert(kq::plat::kAlertDefault);
  pane.enableShuangPinBtn.state = 1;
  pane.send("changePinyinModeShuang");
  ASSERT_EQ(rig.panels->alerts.size(), 1u);
  const kq::plat::Alert &a = rig.panels->alerts[0];
  EXPECT_EQ(a.message, "无法保存偏好设置");
  EXPECT_NE(a.informative.find(rig.file()), std::string::npos) << a.informative;
  EXPECT_EQ(a.icon, "KQInput");
  EXPECT_TRUE(rig.posts.empty());
  EXPECT_EQ(rig.changeStep->heldBits(), 8u);

  // Still failing: held, no second alert.
  pane.enableFanTiBtn.state = 1;
  pane.send("changeInitFanTi");
  EXPECT_EQ(rig.panels->alerts.size(), 1u);
  EXPECT_TRUE(rig.posts.empty());

  ASSERT_EQ(::unlink((rig.root + "/KQInput").c_str()), 0);
  pane.enableInitENBtn.state = 1;
  pane.send("changeInitEN");
  auto file = rig.read();
  ASSERT_TRUE(file);
  EXPECT_EQ(file->at("PinyinType"), Value(1));
  EXPECT_EQ(file->at("InitTradInput"), Value(1));
  EXPECT_EQ(file->at("InitLanguage"), Value(1));
  EXPECT_EQ(rig.posts, std::vector<int64_t>{9});
  EXPECT_EQ(rig.changeStep->heldCount(), 0u);
  EXPECT_TRUE(rig.panels->finished());

  // A later failure is told again.
  ASSERT_TRUE(kq::plat::removeTree(rig.root + "/KQInput"));
  ASSERT_TRUE(kq::plat::writeAtomic(rig.root + "/KQInput", std::string("again")));
  rig.panels->answerAlert(kq::plat::kAlertDefault);
  pane.enableInitCHBtn.state = 1;
  pane.send("changeInitCH");
  EXPECT_EQ(rig.panels->alerts.size(), 2u);
}

TEST(KQPrefChangeStep, WithoutABusItSaysOnceThatKqinputTakesTheChangeAtItsNextStart) {
  KQPrefTestRig rig({.bus = false});
  KQPrefBaseViewController pane(*rig.context);
  pane.viewCreated();
  rig.panels->answerAlert(kq::plat::kAlertDefault);
  pane.enableFuzzyBtn.state = 1;
  pane.send("changeEnableFuzzy");
  pane.enableInitENBtn.state = 1;
  pane.send("changeInitEN");
  ASSERT_EQ(rig.panels->alerts.size(), 1u);
  EXPECT_EQ(rig.panels->alerts[0].message, "无法通知输入法");
  EXPECT_EQ(rig.read()->at("InitLanguage"), Value(1));
}

// A file that does not load is announced at start; the first save keeps
// it aside.
TEST(KQPrefChangeStep, AFileThatDoesNotLoadIsAnnouncedAtStartAndKeptAside) {
  KQPrefTestRig rig;
  ASSERT_TRUE(kq::plat::makeDirs(rig.root + "/KQInput"));
  ASSERT_TRUE(kq::plat::writeAtomic(rig.file(), std::string("<plist><dict><key>Cand")));
  AppDelegate frame(*rig.context);
  rig.panels->answerAlert(kq::plat::kAlertDefault);
  frame.applicationDidFinishLaunching();
  ASSERT_EQ(rig.panels->alerts.size(), 1u);
  EXPECT_EQ(rig.panels->alerts[0].message, "偏好设置文件无法读取");
  EXPECT_NE(rig.panels->alerts[0].informative.find(rig.file()), std::string::npos);

  KQPrefBaseViewController pane(*rig.context);
  pane.viewCreated();
  pane.enableInitENBtn.state = 1;
  pane.send("changeInitEN");
  EXPECT_EQ(kq::plat::readFile(rig.file() + ".bad", 1024), kq::plat::Bytes(std::string_view("<plist><dict><key>Cand").begin(), std::string_view("<plist><dict><key>Cand").end()));
  EXPECT_EQ(rig.read()->at("InitLanguage"), Value(1));

  // A good file is not announced.
  AppDelegate again(*rig.context);
  again.applicationDidFinishLaunching();
  EXPECT_EQ(rig.panels->alerts.size(), 1u);
}

}  // namespace
