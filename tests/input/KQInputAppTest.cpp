// The input method program in process: the objects in their order and
// released controllers first, the preference bits, the input-source
// changes and the daily timer, over a ManualClock, a recording launcher, an
// in-memory input-source registry, FakeClients and the local statistics host.
#include <gtest/gtest.h>

#include <new>

#include "FakeHosts.h"
#include "KQControllerRig.h"
#include "KQInputTestSetup.h"
#include "KQProgramRig.h"
#include "common/KQNotification.h"
#include "common/KQPreference.h"
#include "input/app/KQAppDelegate.h"
#include "input/app/KQInputApp.h"
#include "input/controller/KQInputController.h"
#include "input/controller/KQInputOption.h"
#include "platform/core/CurlHttp.h"
#include "platform/core/InputSourceRegistry.h"
#include "platform/core/LocalNotify.h"
#include "platform/core/Workers.h"
#include "platform/core/ids.h"
#include "platform/testing/FakeClient.h"

namespace {

using kq::plat::InputSource;
using kq::plat::ims::FakeClient;
namespace plist = kq::plat::plist;
using kqtest::kStart;
using kqtest::Program;

// The kind and the mode id are set here, while usLayout leaves both at their defaults. The tests
// switch between the two to enter and leave the input method.
InputSource pinyinMode() {
  InputSource s;
  s.id = "com.moxetta.inputmethod.KQInput.Pinyin";
  s.kind = InputSource::Kind::Mode;
  s.modeId = kq::plat::ids::kPinyinMode;
  return s;
}

InputSource usLayout() {
  InputSource s;
  s.id = "xkb:us";
  return s;
}

}  // namespace

TEST(KQInputApp, MakesItsObjectsInOrderAndReleasesTheControllersFirst) {
  Program p;
  ASSERT_EQ(p.app->start(), KQInputApp::Start::Serving);
  // The whole list is compared, so a missing, extra or swapped step fails.
  EXPECT_EQ(p.app->log(), (std::vector<std::string>{"g_server", "g_option", "g_convert", "g_symbol", "MainMenu",
                                                    "g_cand", "g_tips", "prefLoadAll"}));
  EXPECT_FALSE(p.cand->skins.empty()) << "the options reached the window";

  // A client learns a phrase; its controller is released with the program.
  // The client object outlives the program on purpose (static storage, so
  // nothing leaks): only the program's release may end its controller.
  alignas(FakeClient) static unsigned char storage[sizeof(FakeClient)];
  FakeClient *client = new (storage) FakeClient(p.app->g_server(), QStringLiteral("org.example.edit"));
  client->focusIn();
  auto *controller = dynamic_cast<KQInputController *>(client->controller());
  ASSERT_NE(controller, nullptr);
  KQTypeKeys(*controller, *client, "nihao");
  ASSERT_TRUE(controller->selPageItem(0));
  EXPECT_EQ(client->text(), QString::fromUtf16(u"你好"));
  const std::string dict = kqtest::userDictFile(p.root);
  // Read after the phrase was committed but before the release, so a difference later must come
  // from what the release writes.
  const std::string before = kqtest::readWholeFile(dict);

  p.app.reset();
  const std::vector<std::string> tail(p.log->end() - 7, p.log->end());
  // Not a plain reversal of the start: g_option was made after g_server, yet it is released after
  // it as well, as the very last object.
  EXPECT_EQ(tail, (std::vector<std::string>{"release controllers", "release g_tips", "release g_cand",
                                            "release g_symbol", "release g_convert", "release g_server",
                                            "release g_option"}));
  EXPECT_NE(kqtest::readWholeFile(dict), before) << "the forced save of the release";
  // Without this check an emptied or missing file would also count as changed.
  EXPECT_FALSE(kqtest::readWholeFile(dict).empty());
}

TEST(KQInputApp, PreferenceBitsWaitForTheNextActivation) {
  Program p;
  ASSERT_EQ(p.app->start(), KQInputApp::Start::Serving);
  FakeClient client(p.app->g_server(), QStringLiteral("org.example.edit"));
  // No client has the focus yet, so the bits pile up: 1 and 8 give 9. The notice without a flag
  // adds nothing, and neither does the string "4", which would have made 13 if it were read as a
  // number.
  KQNotification::PostNotification(KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME, plist::Dict{{KQ_PREF_FLAG_KEY, 1}});
  KQNotification::PostNotification(KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME, plist::Dict{{KQ_PREF_FLAG_KEY, 8}});
  KQNotification::PostNotification(KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME, plist::Dict{});
  KQNotification::PostNotification(KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME, plist::Dict{{KQ_PREF_FLAG_KEY, "4"}});
  EXPECT_EQ(p.app->g_prefFlags(), 9u);
  // The focus activates the controller, which takes the collected bits and clears them.
  client.focusIn();
  EXPECT_EQ(p.app->g_prefFlags(), 0u) << "applied once, at the activation";
}

TEST(KQInputApp, TheStartUpChoicesAreReadAgainWhenThePinyinModeIsNewlySelected) {
  Program p;
  ASSERT_EQ(p.app->start(), KQInputApp::Start::Serving);
  KQInputOptionClient &o = *p.app->g_option().getClientOption();
  EXPECT_EQ(o.inputCnLang, 1);
  // The two scales run opposite ways: 1 in the preference means English, while inputCnLang is 1
  // for Chinese and 0 for English.
  p.setPref(KQPrefKey::InitLanguage, 1);  // start in English
  // changeInputMethod() takes no argument, so the registry must show the new source before the
  // call. The later switches keep the same order.
  p.sources->framework = pinyinMode();
  p.app->delegate().changeInputMethod();
  EXPECT_EQ(o.inputCnLang, 0) << "coming to the input method";
  o.inputCnLang = 1;  // the user switched by hand
  // The preference still says English, so reading it again here would undo the user's switch and
  // give 0.
  p.app->delegate().changeInputMethod();
  EXPECT_EQ(o.inputCnLang, 1) << "a second notice while the mode stays selected";
  p.sources->framework = usLayout();
  KQNotification::PostNotification(kq::plat::kInputSourceSelected, plist::Dict{{kq::plat::kSourceIdKey, "xkb:us"}});
  EXPECT_FALSE(p.app->delegate().isLastInputMode());
  p.sources->framework = pinyinMode();
  // This time the change arrives as a notice and not as a direct call, so the delegate's
  // subscription is tested too. inputCnLang was still 1 from the switch by hand, so the 0 below
  // can only come from a new reading.
  KQNotification::PostNotification(kq::plat::kInputSourceSelected,
                                   plist::Dict{{kq::plat::kSourceIdKey, "com.moxetta.inputmethod.KQInput.Pinyin"}});
  EXPECT_EQ(o.inputCnLang, 0) << "back from another source";
}

TEST(KQInputApp, TheDailyWorkRunsOncePerLocalDay) {
  kqtest::StatsHost stats;
  ASSERT_TRUE(stats.start());
  Program p(stats.url());
  ASSERT_EQ(p.app->start(), KQInputApp::Start::Serving);
  IKQPreferenceConsumer *store = KQPreference::sharedPreferenceConsumer();
  // No day is recorded at first, so the first tick counts as a new day.
  ASSERT_FALSE(store->valueByKey(KQPrefKey::LastDate));

  // The first tick is due at 900 s. Stopping one second short shows that nothing runs at start or
  // before it.
  p.clock->advance(899);
  EXPECT_TRUE(p.launcher->calls.empty());
  p.clock->advance(1);
  // The report is sent by a worker, so the workers must end before launches and reports are
  // counted.
  ASSERT_TRUE(kq::plat::joinWorkers(15000));
  const kq::plat::RecordingLauncher::Call about{"launch", kqtest::stagedPrefix() + "/lib/kqinput/KQInputAbout",
                                                {"service"}};
  EXPECT_EQ(p.launcher->calls, (std::vector<kq::plat::RecordingLauncher::Call>{about}));
  EXPECT_EQ(stats.reports().size(), 1u);
  // Has the consumer read the store again, so the date checked is the one the daily work saved:
  // the time of the tick, kStart + 900.
  store->updatePreference();
  std::optional<plist::Value> last = store->valueByKey(KQPrefKey::LastDate);
  ASSERT_TRUE(last && last->date());
  EXPECT_EQ(last->date()->secs, kStart + 900);

  p.clock->advance(900);  // 1800 s: the same day
  ASSERT_TRUE(kq::plat::joinWorkers(15000));
  EXPECT_EQ(p.launcher->calls.size(), 1u);
  EXPECT_EQ(stats.reports().size(), 1u);

  // Advances 5400 s in one step, yet the counts rise by just one: the ticks still inside the first
  // day add nothing.
  p.clock->advance(7200 - 1800);  // the first tick of the next day, at 7200 s
  ASSERT_TRUE(kq::plat::joinWorkers(15000));
  EXPECT_EQ(p.launcher->calls.size(), 2u);
  EXPECT_EQ(stats.reports().size(), 2u);
}

TEST(KQInputApp, ALostReportStillRecordsTheDayAndNeverHoldsTheKeys) {
  kqtest::StatsHost stats;
  // Set before the host starts, so that the very first report is accepted and then left without an
  // answer.
  stats.setBlackHole(true);
  ASSERT_TRUE(stats.start());
  Program p(stats.url());
  ASSERT_EQ(p.app->start(), KQInputApp::Start::Serving);
  FakeClient client(p.app->g_server(), QStringLiteral("org.example.edit"));
  client.focusIn();
  p.clock->advance(900);
  // The report is held by the host; the client commits meanwhile.
  ASSERT_TRUE(kqtest::spinUntil([&] { return stats.requests() == 1; }));
  EXPECT_GT(kq::plat::runningWorkers(), 0);
  auto *controller = dynamic_cast<KQInputController *>(client.controller());
  // Typing and committing succeed while the worker is stuck, which shows that the report does not
  // run on the thread that handles the keys.
  KQTypeKeys(*controller, client, "nihao");
  ASSERT_TRUE(controller->selPageItem(0));
  EXPECT_EQ(client.text(), QString::fromUtf16(u"你好"));
  KQPreference::sharedPreferenceConsumer()->updatePreference();
  EXPECT_TRUE(KQPreference::sharedPreferenceConsumer()->valueByKey(KQPrefKey::LastDate))
      << "recorded before the report ends";
  EXPECT_GT(kq::plat::runningWorkers(), 0) << "the report still waits";
  stats.stop();  // the held request fails now
  // The join can end only because the host was stopped first; until then the worker was waiting
  // for its answer.
  EXPECT_TRUE(kq::plat::joinWorkers(15000));
}
