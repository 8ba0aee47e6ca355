// The bar as the user sees it: FakeClients typing into the program in
// process (the real controller, conversion layer and engine, the real
// candidate window offscreen) with the cloud client against the local cloud
// host, on a ManualClock. The bar's page and mark are read from the window's
// view and probed in its render; the chosen skin plan likewise.
#include <gtest/gtest.h>

#include <QImage>

#include "CloudHost.h"
#include "KQCloudFactory.h"
#include "common/KQPreference.h"
#include "input/app/KQInputApp.h"
#include "input/controller/KQInputOption.h"
#include "input/windows/KQCandWindow.h"
#include "input/windows/KQTipsWindow.h"
#include "platform/core/CurlHttp.h"
#include "platform/core/LocalNotify.h"
#include "platform/core/Runtime.h"
#include "platform/core/Workers.h"
#include "platform/qt/Pictures.h"
#include "platform/testing/FakeClient.h"
#include "platform/testing/Fakes.h"
#include "platform/testing/ManualClock.h"
#include "platform/testing/TestSupport.h"
#include "rkkeymanager.h"

namespace {

using kq::plat::ims::FakeClient;
using kqtest::CloudScript;

// The script holds a single item, so a test can name the exact sentence it expects in the bar's
// second place.
CloudScript answer(const std::string &sentence, const std::string &pinyin) {
  CloudScript s;
  s.items = {{sentence, pinyin, "", 0}};
  return s;
}

class KQBarInProgram : public testing::Test {
 protected:
  void SetUp() override {
    // The key manager is global to the process. It is reset here and again in TearDown so that key
    // state from one test cannot reach the next.
    gV6KeyManager.ResetKey(0);
    // The host has to be up before a test passes host.settings() to open(). A fatal failure here
    // makes gtest skip the test body.
    ASSERT_TRUE(host.start());
  }
  // The order matters. The client was built on the program's server, so it goes first, then the
  // program. The workers are joined while the runtime still exists, and the runtime goes last.
  void TearDown() override {
    client.reset();
    app.reset();
    kq::plat::joinWorkers(15000);
    runtime.reset();
    gV6KeyManager.ResetKey(0);
  }

  // Brings up the whole program for one test: the runtime first, then the program on top of it,
  // then a focused client. The settings decide about the cloud: host.settings() leads to the local
  // host, an empty Settings leaves the cloud out.
  void open(const kq::plat::Settings &settings) {
    kq::plat::Runtime::Parts parts;
    parts.paths = kq::plat::Paths::underRoot(kqtest::freshFolder("barinprogram"));
    parts.bundle = kq::plat::Bundle::at(kqtest::stagedPrefix());
    parts.settings = settings;
    // The fixture keeps its own pointer to this clock, so tests can move the program's time by
    // hand.
    parts.clock = clock;
    parts.bus = std::make_shared<kq::plat::LocalNotify>();
    parts.http = std::make_shared<kq::plat::CurlHttp>();
    parts.machine = std::make_shared<kq::plat::FixedMachine>(kq::plat::FixedMachine::k10100, "id");
    parts.screens = std::make_shared<kq::plat::FakeScreens>(
        std::vector<kq::plat::ScreenInfo>{{{0, 0, 1440, 900}, {0, 0, 1440, 877}, 1}});
    parts.launcher = std::make_shared<kq::plat::RecordingLauncher>();
    runtime = std::make_unique<kq::plat::ScopedRuntime>(std::move(parts));
    KQInputApp::Setup setup;
    setup.ibus = false;
    setup.convert.cloud = &factory;
    // The lambda reads app when it is called, so the program may make its window no earlier than
    // start(), after the assignment to app below. The raw pointer bar does not own the window; it
    // is good while the program holds it.
    setup.makeCand = [this] {
      auto w = std::make_shared<KQCandWindow>(&app->g_convert());
      bar = w.get();
      return w;
    };
    setup.makeTips = [] { return std::make_shared<KQTipsWindow>(); };
    app = std::make_unique<KQInputApp>(std::move(setup));
    ASSERT_EQ(app->start(), KQInputApp::Start::Serving);
    client = std::make_unique<FakeClient>(app->g_server(), QStringLiteral("org.example.edit"));
    client->focusIn();
  }

  // Types the keys and lets a second of virtual time bring the answer.
  void typeAndWait(const QString &keys) {
    client->type(keys);
    clock->advance(1.0);
    // Virtual time releases the request, but the answer travels in real time through a worker,
    // hence the spin. Its result is dropped, so a timeout shows up in the caller's own
    // expectations. Without a cloud the state is not pending and the first half holds at once.
    kqtest::spinUntil([&] { return bar->view().cloudState() != KQCloudState::kPending && !kq::plat::runningWorkers(); });
  }

  // Pixels unlike the box's background in the second candidate's place,
  // from its text start plus skip over width.
  int inkInSecond(double skip, double width) {
    KQCandView &v = bar->view();
    QImage img(v.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    v.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    const kq::plat::geom::Rect r = v.itemRects().at(1);
    kq::plat::QtMetrics m;
    // The text starts after the label "2." in the 12 point font, plus one pixel.
    const double start = r.x + m.size(QStringLiteral("2."), kq::plat::fontFor("Lucida Grande", 12)).width + 1;
    const QColor paper = v.backgroundColor();
    const int H = int(v.getBoundSize().height);
    int ink = 0;
    // Item rectangles measure y from the bottom, image rows run from the top. With H = 100, y = 10
    // and height = 20 the rows are 70 to 89.
    for (int y = int(H - r.y - r.height); y < int(H - r.y); ++y) {
      for (int x = int(start + skip); x < int(start + skip + width) && x < img.width(); ++x) {
        const QColor c = img.pixelColor(x, y);
        // Adds 1 when the red and blue differences together exceed 60: 40 + 30 counts, 30 + 30
        // does not. Green is not looked at.
        ink += std::abs(c.red() - paper.red()) + std::abs(c.blue() - paper.blue()) > 60;
      }
    }
    return ink;
  }
  // Candidate text is measured at 16 points, unlike the 12 point label in inkInSecond.
  double textWidth(const QString &t) {
    return kq::plat::QtMetrics().size(t, kq::plat::fontFor("Lucida Grande", 16)).width;
  }

  // Members are destroyed in reverse order, so the host, the clock and the factory, whose address
  // the program was given, outlive the program.
  kqtest::CloudHost host;
  std::shared_ptr<kq::plat::ManualClock> clock = std::make_shared<kq::plat::ManualClock>();
  KQCloudFactory factory;
  std::unique_ptr<kq::plat::ScopedRuntime> runtime;
  std::unique_ptr<KQInputApp> app;
  std::unique_ptr<FakeClient> client;
  KQCandWindow *bar = nullptr;
};

}  // namespace

TEST_F(KQBarInProgram, TheAnswerBecomesCandidateTwoMarkedDifferentAndTwoCommitsIt) {
  host.setDefault(answer("我爱北京天安门", "wo'ai'bei'jing'tian'an'men"));
  open(host.settings());
  // The clock has not moved yet, so the bar can be examined while the request is still pending.
  // This is why typeAndWait is not used here.
  client->type(QStringLiteral("woaibeijing"));
  ASSERT_TRUE(bar->isShown());
  EXPECT_EQ(bar->view().cloudState(), KQCloudState::kPending) << "the request mark";
  kqtest::snapshot(&bar->view(), "cloudbar-request");
  EXPECT_GT(inkInSecond(0, 16), 10) << "the request mark is drawn";
  clock->advance(1.0);
  ASSERT_TRUE(kqtest::spinUntil([&] { return bar->view().cloudState() == KQCloudState::kDiffer; }));
  ASSERT_GE(bar->view().items().size(), 2);
  EXPECT_EQ(bar->view().items()[1], QString::fromUtf16(u"我爱北京天安门"));
  kqtest::snapshot(&bar->view(), "cloudbar-different");
  const double text = textWidth(QString::fromUtf16(u"我爱北京天安门"));
  // Skipping 20 pixels keeps a 16 pixel mark at the start of the place from passing for the
  // sentence.
  EXPECT_GT(inkInSecond(20, text - 20), 40) << "the sentence";
  EXPECT_GT(inkInSecond(text + 2, 16), 10) << "the different mark after it";
  // Eleven keys were typed without any time passing between them, and they led to one request.
  EXPECT_EQ(host.requests(), 1u);
  client->type(QStringLiteral("2"));
  EXPECT_EQ(client->text(), QString::fromUtf16(u"我爱北京天安门"));
  EXPECT_FALSE(bar->isShown());
}

TEST_F(KQBarInProgram, AnAnswerEqualToACandidateIsMarkedSame) {
  // The sentence is one the engine also offers for these keys, which is what makes the answer the
  // same and not different.
  host.setDefault(answer("我爱北京", "wo'ai'bei'jing"));
  open(host.settings());
  typeAndWait(QStringLiteral("woaibeijing"));
  EXPECT_EQ(bar->view().cloudState(), KQCloudState::kSame);
}

TEST_F(KQBarInProgram, AFailedAnswerIsMarkedAndTheNextKeyAsksAgain) {
  host.setDefault(answer("我爱北京天安门", "wo'ai'bei'jing'tian'an'men"));
  host.setFaults({.badCrc = true});
  open(host.settings());
  typeAndWait(QStringLiteral("woaibeijing"));
  EXPECT_EQ(bar->view().cloudState(), KQCloudState::kFailed);
  kqtest::snapshot(&bar->view(), "cloudbar-failed");
  // Taken after the failure, so the comparison below sees just the requests caused by the further
  // keys.
  const size_t asked = host.requests();
  host.setFaults({});
  typeAndWait(QStringLiteral("tian"));
  EXPECT_GT(host.requests(), asked) << "asked again";
  EXPECT_EQ(bar->view().cloudState(), KQCloudState::kDiffer);
}

TEST_F(KQBarInProgram, WithoutCloudSettingsThereIsNoPlaceAndNoTraffic) {
  // The host could answer, so a request sent by mistake would show in the state and in the count.
  host.setDefault(answer("我爱北京天安门", "wo'ai'bei'jing'tian'an'men"));
  open(kq::plat::Settings{});
  typeAndWait(QStringLiteral("woaibeijing"));
  EXPECT_EQ(bar->view().cloudState(), KQCloudState::kNone);
  // value(1) gives an empty string when there is no second item, so this also proves that an
  // ordinary candidate fills the place.
  EXPECT_NE(bar->view().items().value(1), QString());
  EXPECT_EQ(host.requests(), 0u);
}

TEST_F(KQBarInProgram, PlanThreeChosenAfterPlanTwoWasDeletedPaintsPlanThreesColours) {
  open(kq::plat::Settings{});
  IKQPreferenceProductor *store = KQPreference::sharedPreferenceProductor();
  kq::plat::plist::Array plans = *store->valueByKey(KQPrefKey::SkinPlan)->array();
  // Removing an entry moves the later ones down a place, so the chosen number 3 has to be matched
  // with the GUID and not with a position in the array.
  std::erase_if(plans, [](const kq::plat::plist::Value &p) { return *p.dict()->at("GUID").integer() == 2; });
  store->setValueByKey(kq::plat::plist::Value(plans), KQPrefKey::SkinPlan);
  store->setValueByKey(kq::plat::plist::Value(3), KQPrefKey::SkinCurPlan);
  store->savePreference();
  // The options are told after the store is saved, so they read the new plan list and the new
  // choice together.
  app->g_option().prefChanged(KQInputOption::kGroupAppearance);
  client->type(QStringLiteral("ni"));
  ASSERT_TRUE(bar->isShown());
  KQCandView &v = bar->view();
  QImage img(v.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  v.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  kqtest::snapshot(&v, "bar-plan3");
  // The box in plan 3's background; the second text in its ordinary colour.
  EXPECT_EQ(img.pixelColor(KQCandView::kShadowLeft + 3, img.height() / 2), QColor(97, 167, 244));
  const kq::plat::geom::Rect r = v.itemRects().at(1);
  const int H = int(v.getBoundSize().height);
  // Smoothed glyph edges are blends of text and background, so one pixel of the exact colour is
  // enough, and the loops stop at the first.
  bool ordinary = false;
  for (int y = int(H - r.y - r.height); y < int(H - r.y) && !ordinary; ++y) {
    for (int x = int(r.x); x < int(r.x + r.width) && !ordinary; ++x) {
      ordinary = img.pixelColor(x, y) == QColor(217, 235, 255);
    }
  }
  EXPECT_TRUE(ordinary);
}
