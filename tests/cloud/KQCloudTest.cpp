// KQCloud over a stand-in service in virtual time: when queries go out,
// which serial each carries, what is cached, when the mark and the redraw
// change, and that round trips never overlap. Query threads are real; the
// answers come back through the Qt loop, which the tests spin.
#include "KQCloud.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "common/KQNotification.h"
#include "platform/core/Runtime.h"
#include "platform/core/Workers.h"
#include "platform/qt/MainThread.h"
#include "platform/testing/ManualClock.h"
#include "platform/testing/TestSupport.h"

namespace {

using kq::plat::ManualClock;
using kq::plat::ScopedRuntime;

// What the stand-in service answers and what it was asked.
struct FakeCloud {
  // Guards all the fields below, which the query threads and the test both use.
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::string, KQCloudResponseData> answers;  // by input; others fail
  std::optional<uint32_t> echo;                        // the serial it echoes, if not the query's
  std::vector<KQCloudRequestData> queries;
  bool hold = false;  // round trips wait until released
  // running is the number of calls inside the service now and maxRunning its peak; served counts
  // finished calls and made counts services created.
  int running = 0, maxRunning = 0, served = 0, made = 0;

  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    hold = false;
    changed.notify_all();
  }
  // A query is recorded before it waits on hold, so a count of 1 here with done() at 0 means that
  // it is inside the service.
  size_t asked() {
    std::lock_guard<std::mutex> lock(mutex);
    return queries.size();
  }
  int done() {
    std::lock_guard<std::mutex> lock(mutex);
    return served;
  }
};

// Answers from the shared FakeCloud, which each service holds by shared pointer, so a query still
// running after the client is gone has valid state to finish with.
class FakeService : public KQCloudService {
 public:
  explicit FakeService(std::shared_ptr<FakeCloud> f) : f_(std::move(f)) {}
  bool sendRequest(const KQCloudRequestData &query, KQCloudResponseData *answer) override {
    std::unique_lock<std::mutex> lock(f_->mutex);
    f_->queries.push_back(query);
    f_->maxRunning = std::max(f_->maxRunning, ++f_->running);
    // The wait gives up the mutex, so a second call could enter meanwhile and raise running to 2.
    // That is how maxRunning would show overlapping round trips.
    f_->changed.wait(lock, [&] { return !f_->hold; });
    // An input with no entry still returns true but leaves the answer as it came in; the client
    // then treats it as failed.
    auto it = f_->answers.find(query.pInputString.value_or(""));
    if (it != f_->answers.end()) {
      *answer = it->second;
      // echo is optional because 0 is a serial a test may want echoed.
      answer->nSN = f_->echo ? *f_->echo : query.nSN;
    }
    --f_->running;
    ++f_->served;
    return true;
  }

 private:
  std::shared_ptr<FakeCloud> f_;
};

KQCloudResponseData ok(const char *result, const char *pinyin, const char *comp, uint32_t caret) {
  KQCloudResponseData r;
  r.nError = 0;
  r.pResultString = result;
  r.pPinyinString = pinyin;
  r.pCompString = comp;
  r.nCaretPos = caret;
  return r;
}

bool noWorkers() { return kq::plat::runningWorkers() == 0; }

class KQCloudTest : public testing::Test {
 protected:
  void SetUp() override {
    KQNotification::AddObserver(this, [this](const kq::plat::plist::Dict &) { ++redraws; },
                                KQ_CLOUD_UI_UPDATE_NOTIFICATION_NAME);
  }
  // Lets go of a held query before waiting, as its thread would otherwise never end. The observer
  // goes first, so redraws from here on are not counted.
  void TearDown() override {
    KQNotification::RemoveObserver(this);
    fake->release();
    EXPECT_TRUE(kqtest::spinUntil(noWorkers));
  }

  // Returns the cached answer or, on a miss, nothing, and then starts the one-second wait unless a
  // failed mark stands. Correction is 1 and the scheme 0, so inputs looked up through here share
  // their flags.
  std::optional<KQCloudPlace::Answer> lookup(const char16_t *input, uint32_t caret = 0, uint32_t fuzzy = 0) {
    return cloud->syncRequestCloud(input, caret, fuzzy, 1, 0);
  }

  // Members are destroyed in reverse, so the client goes before the fake, the runtime and the
  // clock it works with.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  ScopedRuntime runtime{{.settings = kq::plat::Settings{}, .clock = clock}};
  std::shared_ptr<FakeCloud> fake = std::make_shared<FakeCloud>();
  // The factory captures the fake by value and not through the fixture, so it stays usable as long
  // as the client's side keeps it.
  std::unique_ptr<KQCloud> cloud = std::make_unique<KQCloud>([f = fake]() {
    std::lock_guard<std::mutex> lock(f->mutex);
    ++f->made;
    return std::make_unique<FakeService>(f);
  });
  int redraws = 0;
};

TEST_F(KQCloudTest, AMissWaitsOneSecondThenQueriesOnceAndTheAnswerIsCached) {
  fake->answers["nihao"] = ok("你好", "ni'hao", "nihao", 5);
  EXPECT_FALSE(cloud->syncRequestCloud(u"nihao", 2, 0x15, 1, 4));
  EXPECT_EQ(cloud->getCloudState(), KQCloudState::kPending);
  EXPECT_EQ(cloud->serial(), 1);

  // The timer must not fire at 0.999 seconds and must fire once the full second is reached.
  clock->advance(0.999);
  EXPECT_TRUE(noWorkers());
  EXPECT_EQ(fake->asked(), 0u);
  clock->advance(0.001);
  ASSERT_TRUE(kqtest::spinUntil([&] { return redraws == 1 && noWorkers(); }));

  ASSERT_EQ(fake->asked(), 1u);
  // Reading queries without the lock is fine here, since no worker is left to add to it.
  const KQCloudRequestData &q = fake->queries[0];
  EXPECT_EQ(q.pInputString, "nihao");
  EXPECT_EQ(q.nCaretPos, 2u);
  EXPECT_EQ(q.nFuzzy, 0x15u);
  EXPECT_EQ(q.nTradition, 0u);
  EXPECT_EQ(q.nCorrect, 1u);
  EXPECT_EQ(q.nPinyinSchemeId, 4u);
  EXPECT_EQ(q.nSN, 1u);
  EXPECT_EQ(q.nVersion, 0u);
  EXPECT_FALSE(q.pLocalString || q.pLastInput || q.pLastCommit || q.pLastComp || q.pLastPinyin);
  // The layer sets the mark once it has put the answer in.
  EXPECT_EQ(cloud->getCloudState(), KQCloudState::kPending);

  // Another caret is the same query; other flags are not.
  auto hit = cloud->syncRequestCloud(u"nihao", 5, 0x15, 1, 4);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->result, u"你好");
  EXPECT_EQ(hit->pinyin, u"ni'hao");
  EXPECT_EQ(hit->comp, u"nihao");
  EXPECT_EQ(hit->caret, 5u);
  EXPECT_EQ(clock->pending(), 0u);
  EXPECT_EQ(cloud->serial(), 1);
  // With correction 0 in place of 1 the key differs, so this is a miss and takes the next serial.
  EXPECT_FALSE(cloud->syncRequestCloud(u"nihao", 5, 0x15, 0, 4));
  EXPECT_EQ(cloud->serial(), 2);
  // Input, fuzzy flags in decimal (0x15 is 21), tradition, correction and scheme. The query's
  // caret of 2 is not in the key, which is why the lookup with caret 5 found it.
  EXPECT_EQ(KQCloud::cacheKey(q), "nihao_21_0_1_4");
}

TEST_F(KQCloudTest, TwoMissesBothGoOutBothAreCachedOnlyTheLaterRedraws) {
  fake->answers["a"] = ok("啊", "a", "a", 1);
  fake->answers["b"] = ok("吧", "ba", "b", 1);
  // The service echoes a serial of its own: the query's serial decides.
  fake->echo = 0;
  EXPECT_FALSE(lookup(u"a"));
  // The first miss is due at 1.0 and the second, made at 0.3, at 1.3. The steps of 0.7 and 0.3
  // below reach one timer at a time.
  clock->advance(0.3);
  EXPECT_FALSE(lookup(u"b"));
  clock->advance(0.7);
  // Two threads would race for the lock; the first one ends before the second starts.
  ASSERT_TRUE(kqtest::spinUntil([&] { return fake->done() == 1 && noWorkers(); }));
  clock->advance(0.3);
  ASSERT_TRUE(kqtest::spinUntil([&] { return fake->done() == 2 && noWorkers(); }));
  ASSERT_EQ(fake->asked(), 2u);
  EXPECT_EQ(fake->queries[0].nSN, 1u);
  EXPECT_EQ(fake->queries[1].nSN, 2u);
  // The answer with serial 1 came when 2 was already the latest: it was cached without a redraw.
  // The one redraw belongs to the second query.
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(cloud->cacheSize(), 2u);
  EXPECT_TRUE(lookup(u"a"));
  EXPECT_TRUE(lookup(u"b"));
}

TEST_F(KQCloudTest, AnOlderFailureChangesNeitherCacheNorMark) {
  fake->answers["b"] = ok("吧", "ba", "b", 1);
  EXPECT_FALSE(lookup(u"a"));
  clock->advance(0.3);
  EXPECT_FALSE(lookup(u"b"));
  // Brings the time to 1.3, so both timers fire. "a" has no answer and fails with serial 1.
  clock->advance(1.0);
  ASSERT_TRUE(kqtest::spinUntil([&] { return fake->done() == 2 && noWorkers(); }));
  // Still the pending mark of the second query, whose success doesn't change it. The cache entry
  // and the redraw are the second query's as well.
  EXPECT_EQ(cloud->getCloudState(), KQCloudState::kPending);
  EXPECT_EQ(cloud->cacheSize(), 1u);
  EXPECT_EQ(redraws, 1);
}

TEST_F(KQCloudTest, TheLatestFailureMarksAndRedrawsAndHoldsUntilACancel) {
  fake->answers["a"] = ok("啊", "a", "a", 1);
  EXPECT_FALSE(lookup(u"a"));
  clock->advance(1.0);
  ASSERT_TRUE(kqtest::spinUntil([&] { return redraws == 1 && noWorkers(); }));

  EXPECT_FALSE(lookup(u"b"));  // fails
  clock->advance(1.0);
  ASSERT_TRUE(kqtest::spinUntil([&] { return redraws == 2 && noWorkers(); }));
  EXPECT_EQ(cloud->getCloudState(), KQCloudState::kFailed);
  EXPECT_EQ(cloud->cacheSize(), 1u);

  // Nothing is looked up or asked while the mark stands, cached or not.
  EXPECT_FALSE(lookup(u"a"));
  EXPECT_FALSE(lookup(u"c"));
  EXPECT_EQ(clock->pending(), 0u);
  // The two lookups refused under the failed mark took no serial and set no timer.
  EXPECT_EQ(cloud->serial(), 2);

  EXPECT_TRUE(cloud->cancelLastRequest());
  EXPECT_EQ(cloud->getCloudState(), KQCloudState::kNone);
  // The cached answer outlived the failure and is found again once the cancel has cleared the
  // mark.
  EXPECT_TRUE(lookup(u"a"));
}

TEST_F(KQCloudTest, ACancelStopsTheWaitButNotARunningQuery) {
  EXPECT_FALSE(lookup(u"a"));
  EXPECT_TRUE(cloud->cancelLastRequest());
  EXPECT_EQ(cloud->getCloudState(), KQCloudState::kNone);
  clock->advance(2.0);
  EXPECT_TRUE(noWorkers());
  EXPECT_EQ(fake->asked(), 0u);

  fake->hold = true;
  EXPECT_FALSE(lookup(u"b"));
  clock->advance(1.0);
  // The query must be inside the service before the cancel; earlier, the cancel would just stop
  // its timer, as in the first half.
  ASSERT_TRUE(kqtest::spinUntil([&] { return fake->asked() == 1; }));
  EXPECT_TRUE(cloud->cancelLastRequest());
  EXPECT_EQ(cloud->getCloudState(), KQCloudState::kNone);
  fake->release();
  ASSERT_TRUE(kqtest::spinUntil([&] { return redraws == 1 && noWorkers(); }));
  // The cancel cleared the mark but gave out no new serial, so the running query is still the
  // latest and its failure marks and redraws.
  EXPECT_EQ(cloud->getCloudState(), KQCloudState::kFailed);
}

TEST_F(KQCloudTest, AnEarlierTimerFiringLeavesTheLaterOneStoppable) {
  EXPECT_FALSE(lookup(u"a"));
  // The timers are due at 1.0 and 1.5. The cancel comes at 1.0, after the first has fired, and
  // must still reach the second; the step to 2.0 would show it if it didn't.
  clock->advance(0.5);
  EXPECT_FALSE(lookup(u"b"));
  clock->advance(0.5);  // a's timer fires
  EXPECT_TRUE(cloud->cancelLastRequest());
  clock->advance(1.0);
  ASSERT_TRUE(kqtest::spinUntil(noWorkers));
  ASSERT_EQ(fake->asked(), 1u);
  EXPECT_EQ(fake->queries[0].pInputString, "a");
}

TEST_F(KQCloudTest, KOkWithoutCandidatesIsCachedWithNoTexts) {
  // No error and no texts is a valid answer, so it is cached, and the missing texts come back as
  // empty strings.
  KQCloudResponseData empty;
  empty.nError = 0;
  fake->answers["a"] = empty;
  EXPECT_FALSE(lookup(u"a"));
  clock->advance(1.0);
  ASSERT_TRUE(kqtest::spinUntil([&] { return redraws == 1 && noWorkers(); }));
  auto hit = lookup(u"a");
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->result, u"");
  EXPECT_EQ(hit->pinyin, u"");
  EXPECT_EQ(hit->comp, u"");
  EXPECT_EQ(hit->caret, 0u);
}

TEST_F(KQCloudTest, OverlappingQueriesRunOneAfterTheOtherOverOneService) {
  fake->hold = true;
  // The misses at 0, 0.1 and 0.2 are due at 1.0, 1.1 and 1.2, and the step to 1.3 fires all three.
  for (const char16_t *input : {u"a", u"b", u"c"}) {
    EXPECT_FALSE(lookup(input));
    clock->advance(0.1);
  }
  clock->advance(1.0);
  ASSERT_TRUE(kqtest::spinUntil([&] { return fake->asked() == 1; }));
  // The other two wait for the lock, not inside the service.
  kqtest::spinUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(fake->asked(), 1u);
  fake->release();
  ASSERT_TRUE(kqtest::spinUntil([&] { return fake->done() == 3 && noWorkers(); }));
  // One call at a time, and one service made for all three queries.
  EXPECT_EQ(fake->maxRunning, 1);
  EXPECT_EQ(fake->made, 1);
}

TEST_F(KQCloudTest, TheCacheKeepsTenThousandAnswersAndDropsTheOldest) {
  // The bound is inclusive, so this stores one answer more than fits, k0 to k10000, and k0 has to
  // go. The answers are handed in directly, with no threads or timers.
  for (int i = 0; i <= (int)KQCloud::kCacheMax; i++) {
    KQCloudRequestData q;
    q.pInputString = "k" + std::to_string(i);
    q.nSN = 1000000;  // never the latest: no mark, no redraw
    cloud->sendCloudResponse(ok("x", "x", "x", 0), q);
  }
  EXPECT_EQ(cloud->cacheSize(), KQCloud::kCacheMax);
  // The flags are all 0 to match the untouched fields of the stored queries; with other flags the
  // keys would differ.
  EXPECT_TRUE(cloud->syncRequestCloud(u"k1", 0, 0, 0, 0));
  EXPECT_TRUE(cloud->syncRequestCloud(u"k10000", 0, 0, 0, 0));
  EXPECT_FALSE(cloud->syncRequestCloud(u"k0", 0, 0, 0, 0));
  EXPECT_EQ(redraws, 0);

  // Storing a key again makes it the newest.
  KQCloudRequestData q1;
  q1.pInputString = "k1";
  q1.nSN = 1000000;
  cloud->sendCloudResponse(ok("y", "y", "y", 0), q1);
  KQCloudRequestData q2;
  q2.pInputString = "new";
  q2.nSN = 1000000;
  cloud->sendCloudResponse(ok("z", "z", "z", 0), q2);
  EXPECT_EQ(cloud->cacheSize(), KQCloud::kCacheMax);
  // Storing k1 again replaced its text without adding an entry and moved it behind k10000. That
  // left k2 as the oldest, so "new" pushed out k2 and not k1.
  EXPECT_EQ(cloud->syncRequestCloud(u"k1", 0, 0, 0, 0)->result, u"y");
  EXPECT_FALSE(cloud->syncRequestCloud(u"k2", 0, 0, 0, 0));
}

TEST_F(KQCloudTest, AShutdownEndsAQueryThreadWaitingToHandOver) {
  fake->answers["a"] = ok("啊", "a", "a", 1);
  EXPECT_FALSE(lookup(u"a"));
  clock->advance(1.0);
  // The loop is not run, so the thread waits for the main thread.
  for (int i = 0; i < 1000 && fake->done() == 0; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // served goes up inside the service, before the thread tries to hand its answer over.
  ASSERT_EQ(fake->done(), 1);
  // Ends the thread's wait for the main thread; joinWorkers then has two seconds to see it finish.
  kq::plat::MainThread::shutdown();
  EXPECT_TRUE(kq::plat::joinWorkers(2000));
  // Runs the loop for a moment, so that an answer handed over late would still show in the cache
  // or the redraw count.
  kqtest::spinUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(cloud->cacheSize(), 0u);
  EXPECT_EQ(redraws, 0);
}

TEST_F(KQCloudTest, AnAnswerAfterTheClientIsGoneEndsQuietly) {
  fake->answers["a"] = ok("啊", "a", "a", 1);
  fake->hold = true;
  EXPECT_FALSE(lookup(u"a"));
  clock->advance(1.0);
  ASSERT_TRUE(kqtest::spinUntil([&] { return fake->asked() == 1; }));
  // A second miss whose timer is still pending when the client goes.
  EXPECT_FALSE(lookup(u"b"));
  // One query is held inside the service and one still waits on its timer. Destroying the client
  // stops the timer at once but doesn't wait for the running thread, which is released only
  // afterwards.
  cloud.reset();
  EXPECT_EQ(clock->pending(), 0u);
  fake->release();
  ASSERT_TRUE(kqtest::spinUntil(noWorkers));
  clock->advance(2.0);
  EXPECT_TRUE(kqtest::spinUntil(noWorkers));
  EXPECT_EQ(fake->asked(), 1u);
  EXPECT_EQ(redraws, 0);
}

}  // namespace
