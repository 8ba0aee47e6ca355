// The conversion layer over the real engine with the cloud client and the
// local cloud host: the cloud sentence arrives as the second candidate with
// its mark, after one second of virtual time and a real round trip; an
// unconfigured build reserves no place and sends nothing.
#include <gtest/gtest.h>

#include "CloudHost.h"
#include "KQCloudFactory.h"
#include "KQInputTestSetup.h"
#include "KQRecordingEngine.h"
#include "common/KQNotification.h"
#include "input/convert/KQInputConvert.h"
#include "platform/core/CurlHttp.h"
#include "platform/core/Runtime.h"
#include "platform/core/Workers.h"
#include "platform/testing/Fakes.h"
#include "platform/testing/ManualClock.h"
#include "rkkeymanager.h"

namespace {

using kq::plat::ManualClock;
using kq::plat::ScopedRuntime;
using kqtest::CloudHost;
using kqtest::CloudScript;

// A script with a single candidate, its composition empty and its caret 0.
CloudScript answer(const std::string &sentence, const std::string &pinyin) {
  CloudScript s;
  s.items = {{sentence, pinyin, "", 0}};
  return s;
}

// The host and the clock last for a whole test, while open() and close() may run several times in
// it, once for each case. redraws and the host's request log go on counting across those rounds.
class KQCloudConvertTest : public testing::Test {
 protected:
  void SetUp() override {
    // The key manager is global and outlives the fixture. A session left by an earlier test would
    // turn the first query from version 6 into version 11, so it is reset on both sides of a test.
    gV6KeyManager.ResetKey(0);
    ASSERT_TRUE(host.start());
  }
  void TearDown() override {
    close();
    gV6KeyManager.ResetKey(0);
  }

  // A runtime over the host (settings as given), the layer with the real
  // engine behind a recording table, and the cloud options the client
  // options set.
  void open(const kq::plat::Settings &settings) {
    // Only time is virtual: the one-second wait runs on the manual clock, but requests go through
    // curl to the local host. The machine's "id" is what the host later sees as uid.
    runtime = std::make_unique<ScopedRuntime>(kq::plat::Runtime::Parts{
        .settings = settings,
        .clock = clock,
        .http = std::make_shared<kq::plat::CurlHttp>(),
        .machine = std::make_shared<kq::plat::FixedMachine>(kq::plat::FixedMachine::k10100, "id")});
    KQNotification::AddObserver(this, [this](const kq::plat::plist::Dict &) { ++redraws; },
                                KQ_CLOUD_UI_UPDATE_NOTIFICATION_NAME);
    factory = std::make_unique<KQCloudFactory>();
    // The layer gets a plain pointer to the factory, so the factory is made first and must outlive
    // it.
    c = std::make_unique<KQInputConvert>(kqtest::convertSetup(engine.table(), factory.get()));
    KQEngineOptions option;
    option.cloudPlace = true;
    option.cloudMaxLength = 20;
    c->setOptions(option);
  }
  // Takes things down in reverse: the layer before the factory it points to, then the workers, and
  // the runtime last. An empty runtime means nothing is open, so the call from TearDown does
  // nothing after a test that has closed for itself. The recorded engine calls are cleared so that
  // each round counts from zero.
  void close() {
    if (!runtime) return;
    c.reset();
    factory.reset();
    kqtest::spinUntil([] { return kq::plat::runningWorkers() == 0; });
    KQNotification::RemoveObserver(this);
    runtime.reset();
    engine.cloudCalls.clear();
  }

  // Types the keys, reads the page, and lets the cloud answer arrive.
  std::vector<std::u16string> typeAndWait(const std::string &keys) {
    kqtest::typeKeys(*c, keys);
    std::vector<std::u16string> first = c->getPageItems();
    // Reading the page is what starts the query; the second place is then held open by an empty
    // candidate.
    EXPECT_EQ(c->getCloudState(), KQCloudState::kPending);
    EXPECT_GE(first.size(), 2u);
    if (first.size() >= 2) {
      EXPECT_EQ(first[1], u"");
    }
    // redraws isn't reset between rounds, so the wait compares with the count before this query.
    // It also waits for the workers to end, so the next round doesn't overlap this one.
    const int before = redraws;
    clock->advance(1.0);
    EXPECT_TRUE(kqtest::spinUntil([&] { return redraws > before && kq::plat::runningWorkers() == 0; }));
    return c->getPageItems();
  }

  CloudHost host;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  KQRecordingEngine engine;
  std::unique_ptr<ScopedRuntime> runtime;
  std::unique_ptr<KQCloudFactory> factory;
  std::unique_ptr<KQInputConvert> c;
  int redraws = 0;
};

TEST_F(KQCloudConvertTest, TheCloudSentenceBecomesTheSecondCandidateMarkedDifferent) {
  host.setDefault(answer("我爱北京天安门", "wo'ai'bei'jing'tian'an'men"));
  open(host.settings());
  const std::vector<std::u16string> page = typeAndWait("woaibeijing");
  ASSERT_GE(page.size(), 2u);
  EXPECT_EQ(page[1], u"我爱北京天安门");
  EXPECT_EQ(c->getCloudState(), KQCloudState::kDiffer);
  ASSERT_EQ(engine.cloudCalls.size(), 1u);
  EXPECT_EQ(engine.cloudCalls[0].text, u"我爱北京天安门");

  ASSERT_EQ(host.decoded().size(), 1u);
  const kqtest::CloudRequestLog e = host.decoded()[0];
  // Version 6 is the first contact, made when there is no session. The caret 11 is the end of the
  // eleven letters of "woaibeijing".
  EXPECT_EQ(e.version, 6);
  EXPECT_EQ(e.request.input(), "woaibeijing");
  EXPECT_EQ(e.request.optional_caretpos(), 11u);
  EXPECT_EQ(e.request.uid(), "id");
  EXPECT_EQ(e.request.sn(), 1u);

  // Selecting it commits the cloud sentence.
  EXPECT_EQ(c->selPageItem(1), u"我爱北京天安门");
}

TEST_F(KQCloudConvertTest, WhatTheAnswerMakesOfTheMark) {
  // The long sentence starts as 387 bytes; its first three become one Chinese character of three
  // bytes, which leaves 385 UTF-16 units. It is marked kSame without reaching the engine. The
  // refused payload 10 07 holds a serial but no error code.
  const struct {
    const char *name;
    CloudScript script;
    KQCloudState state;
    bool engineCalled;
  } cases[] = {
      {"equal to a listed candidate", answer("我爱北京", "wo'ai'bei'jing"), KQCloudState::kSame, true},
      {"too long for the engine", answer(std::string(129 * 3, 'x').replace(0, 3, "我"), ""), KQCloudState::kSame,
       false},
      {"refused by the codec", CloudScript{.payload = std::string("\x10\x07", 2)}, KQCloudState::kFailed, false},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.name);
    // Without this a later case would go on with the session of the one before and not begin with
    // first contact.
    gV6KeyManager.ResetKey(0);
    host.setDefault(t.script);
    open(host.settings());
    typeAndWait("woaibeijing");
    EXPECT_EQ(c->getCloudState(), t.state);
    EXPECT_EQ(engine.cloudCalls.size(), t.engineCalled ? 1u : 0u);
    close();
  }
}

TEST_F(KQCloudConvertTest, FirstContactThenTheSessionThenFirstContactAgain) {
  host.setDefault(answer("我爱北京天安门", "wo'ai'bei'jing'tian'an'men"));
  host.script("jintiantianqibucuo", answer("今天天气不错", "jin'tian'tian'qi'bu'cuo"));
  host.script("womenyiqichifan", answer("我们一起吃饭", "wo'men'yi'qi'chi'fan"));
  open(host.settings());
  // Either mark counts as an answer, because the local engine may list the same sentence itself,
  // and that gives kSame.
  const auto answered = [&] {
    const KQCloudState s = c->getCloudState();
    return s == KQCloudState::kDiffer || s == KQCloudState::kSame;
  };
  typeAndWait("woaibeijing");
  EXPECT_EQ(c->getCloudState(), KQCloudState::kDiffer);
  typeAndWait("jintiantianqibucuo");
  EXPECT_TRUE(answered());

  // The service loses the session: the latest query fails and is marked.
  host.setFaults({.v11Status = 3});
  typeAndWait("womenyiqichifan");
  EXPECT_EQ(c->getCloudState(), KQCloudState::kFailed);
  // The same keys go out again, as a failure leaves nothing in the cache. typeAndWait expects
  // kPending at once, so the new typing must also have lifted the failed mark.
  host.setFaults({});
  typeAndWait("womenyiqichifan");
  EXPECT_TRUE(answered());
  EXPECT_EQ(engine.cloudCalls.back().text, u"我们一起吃饭");

  std::vector<int> versions;
  for (const auto &e : host.decoded()) versions.push_back(e.version);
  // First contact, a query in the session, the one that failed in the session, and the return to
  // first contact.
  EXPECT_EQ(versions, (std::vector<int>{6, 11, 11, 6}));
}

TEST_F(KQCloudConvertTest, EveryPageResetCancelsThePendingQuery) {
  host.setDefault(answer("我爱北京天安门", "wo'ai'bei'jing'tian'an'men"));
  open(host.settings());
  kqtest::typeKeys(*c, "woaibeijing");
  c->getPageItems();
  EXPECT_EQ(c->getCloudState(), KQCloudState::kPending);
  c->resetPage();
  EXPECT_EQ(c->getCloudState(), KQCloudState::kNone);
  // Goes past the one-second wait, so a timer that had survived the reset would have fired and
  // shown up as a request.
  clock->advance(2.0);
  EXPECT_TRUE(kqtest::spinUntil([] { return kq::plat::runningWorkers() == 0; }));
  EXPECT_EQ(host.requests(), 0u);
  EXPECT_EQ(redraws, 0);
}

TEST_F(KQCloudConvertTest, UnconfiguredNoPlaceIsReservedAndNothingIsSent) {
  host.setDefault(answer("我爱北京天安门", "wo'ai'bei'jing'tian'an'men"));
  // Each copy differs from the working settings in one item, so that item alone must be enough to
  // leave the client unconfigured. An address with a path counts as unconfigured too.
  kq::plat::Settings noUrl = host.settings(), noKey = host.settings(), noNonce = host.settings(),
                     off = host.settings(), withPath = host.settings();
  noUrl.cloudURL = "";
  noKey.cloudPublicKey.reset();
  noNonce.cloudNonce.reset();
  off.cloudEnabled = false;
  withPath.cloudURL += "/pinyin_cloud";
  const struct {
    const char *name;
    kq::plat::Settings settings;
  } cases[] = {{"no address", noUrl},
               {"no key", noKey},
               {"no nonce", noNonce},
               {"switched off", off},
               {"an address with a path", withPath}};
  for (const auto &t : cases) {
    SCOPED_TRACE(t.name);
    open(t.settings);
    EXPECT_FALSE(factory->configured());
    kqtest::typeKeys(*c, "woaibeijing");
    const std::vector<std::u16string> page = c->getPageItems();
    ASSERT_GE(page.size(), 2u);
    EXPECT_NE(page[1], u"");  // a local candidate in the second place
    EXPECT_EQ(c->getCloudState(), KQCloudState::kNone);
    clock->advance(2.0);
    EXPECT_TRUE(kqtest::spinUntil([] { return kq::plat::runningWorkers() == 0; }));
    close();
  }
  // Checked once after the loop: the host is shared by the cases, so the count covers them all.
  EXPECT_EQ(host.requests(), 0u);
}

}  // namespace
