// KQInputCloud against the local cloud host: what each query carries, when
// it goes out as version 6 and when as version 11, how a lost session key
// restarts first contact, and that every broken answer leaves the answer
// failed.
#include "KQInputCloud.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "CloudHost.h"
#include "KQCloudFactory.h"
#include "platform/core/CurlHttp.h"
#include "platform/core/Files.h"
#include "platform/core/Runtime.h"
#include "platform/qt/MainThread.h"
#include "platform/testing/Fakes.h"
#include "platform/testing/TestSupport.h"
#include "rkkeymanager.h"

namespace {

using kq::plat::FixedMachine;
using kq::plat::ScopedRuntime;
using kqtest::CloudFaults;
using kqtest::CloudHost;
using kqtest::CloudItem;
using kqtest::CloudScript;
using kqtest::HostFault;

// Both codes are plain ints while nError is unsigned, so the tests cast them to uint32_t before
// comparing.
constexpr int kOK = cloud_proto::QueryResponse::kOK;
constexpr int kNotFound = cloud_proto::QueryResponse::kNotFound;

// The values 0x15, 3 and 4 differ from one another, so the first-contact test can tell which
// member ended up in which message field: 0x15 must come back as fuzzy_flag, 3 as
// optional_caretpos and 4 as pinyin_scheme. Keep them distinct when changing them.
KQCloudRequestData query(const std::string &input, uint32_t sn) {
  KQCloudRequestData q;
  q.pInputString = input;
  q.nSN = sn;
  q.nFuzzy = 0x15;
  q.nCorrect = 1;
  q.nCaretPos = 3;
  q.nPinyinSchemeId = 4;
  return q;
}

// A host, runtime and client of their own, for the cases of a table: the
// key manager starts with no session for each.
struct FreshClient {
  // The steps depend on each other: the host runs before its settings are read, and the runtime
  // stands before the client is configured from it. EXPECT is used because googletest's ASSERT
  // macros return from the function, which a constructor does not allow.
  explicit FreshClient(kq::plat::CurlHttp::Limits limits = {}) {
    gV6KeyManager.ResetKey(0);
    EXPECT_TRUE(h.start());
    r = std::make_unique<ScopedRuntime>(kq::plat::Runtime::Parts{
        .settings = h.settings(), .http = std::make_shared<kq::plat::CurlHttp>(limits),
        .machine = std::make_shared<FixedMachine>()});
    // fromSettings gives an optional that is dereferenced unchecked, so the host's settings must
    // describe a complete service.
    c = std::make_unique<KQInputCloud>(*KQCloudConfig::fromSettings((*r)->settings));
  }
  std::vector<int> versions() const {
    std::vector<int> v;
    for (const auto &e : h.decoded()) v.push_back(e.version);
    return v;
  }
  // Members are destroyed in reverse order of declaration, so the client goes first, then the
  // runtime, and last the host they talk to. Keep this order.
  CloudHost h;
  std::unique_ptr<ScopedRuntime> r;
  std::unique_ptr<KQInputCloud> c;
};

class KQInputCloudTest : public testing::Test {
 protected:
  void SetUp() override {
    // The key manager is the process's: every case starts with no session.
    gV6KeyManager.ResetKey(0);
    // A fatal failure in SetUp makes googletest skip the test body, so no case runs against a host
    // that did not start.
    ASSERT_TRUE(host.start());
  }
  // Drops the session this case obtained, since a test outside the fixture shares the same key
  // manager and would otherwise begin with a key from a host that is gone.
  void TearDown() override { gV6KeyManager.ResetKey(0); }

  // Keep the result in a named variable for as long as a client is in use: client() reads its
  // settings through the current runtime. Passing std::nullopt as the serial gives a machine
  // without an id.
  ScopedRuntime runtime(std::optional<std::string> serial = "0123456789abcdef0123456789abcdef",
                        kq::plat::CurlHttp::Limits limits = {}) {
    return ScopedRuntime({.settings = host.settings(),
                          .http = std::make_shared<kq::plat::CurlHttp>(limits),
                          .machine = std::make_shared<FixedMachine>(FixedMachine::k10100, std::move(serial))});
  }
  // Needs a live runtime, so call runtime() or build a ScopedRuntime first. The optional is
  // dereferenced unchecked, so the settings must be complete.
  KQInputCloud client() { return KQInputCloud(*KQCloudConfig::fromSettings(kq::plat::rt().settings)); }

  // One round trip; the answer as it came back.
  static KQCloudResponseData ask(KQInputCloud &c, const std::string &input, uint32_t sn) {
    KQCloudResponseData a;
    // The sequence number is set beforehand because a failed round trip leaves it as the caller
    // put it; expectFailed relies on that.
    a.nSN = sn;
    // sendRequest returns true for failed answers too. Whether the query succeeded is read from
    // nError, never from this result.
    EXPECT_TRUE(c.sendRequest(query(input, sn), &a));
    return a;
  }
  // A failed answer has error 1, keeps its sequence number and carries none of the three texts, so
  // nothing half-read from a broken answer can reach the caller.
  static void expectFailed(const KQCloudResponseData &a, uint32_t sn) {
    EXPECT_EQ(a.nError, 1u);
    EXPECT_EQ(a.nSN, sn);
    EXPECT_FALSE(a.pResultString || a.pPinyinString || a.pCompString);
  }
  // The versions of the requests the host decoded, in order.
  std::vector<int> versions() const {
    std::vector<int> v;
    for (const auto &e : host.decoded()) v.push_back(e.version);
    return v;
  }

  CloudHost host;
};

TEST_F(KQInputCloudTest, FirstContactIsVersionSixWithExactlyTheQueryFields) {
  ScopedRuntime r = runtime();
  KQInputCloud c = client();
  EXPECT_FALSE(c.holdsHandle());
  KQCloudResponseData a = ask(c, "nihao", 7);

  ASSERT_EQ(host.decoded().size(), 1u);
  const kqtest::CloudRequestLog e = host.decoded()[0];
  EXPECT_EQ(e.version, 6);
  EXPECT_EQ(e.keyIndex, 1);
  // The decoded request means something only if the host could open the envelope, hence the fatal
  // check; on failure it prints the host's reason.
  ASSERT_TRUE(e.opened) << e.why;
  // The whole list is compared, so sending an additional field fails as surely as dropping one.
  // Field numbers 11, 12 and 14 to 17 must stay unset.
  EXPECT_EQ(e.fields, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 18}));
  const cloud_proto::QueryRequest &q = e.request;
  EXPECT_EQ(q.input(), "nihao");
  EXPECT_EQ(q.sn(), 7u);
  EXPECT_EQ(q.version(), 0u);
  EXPECT_EQ(q.product(), "morvel_mac");
  EXPECT_EQ(q.uid(), "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(q.app_type(), 1u);
  EXPECT_EQ(q.fuzzy_flag(), 0x15u);
  EXPECT_FALSE(q.trad_flag());
  EXPECT_TRUE(q.correct_flag());
  EXPECT_EQ(q.request_num(), 1u);
  EXPECT_EQ(q.pinyin_scheme(), 4u);
  EXPECT_EQ(q.optional_caretpos(), 3u);

  // The POST carries its length and nothing else of its own.
  const kqtest::HostRequest req = host.log()[0];
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.path, "/pinyin_cloud");
  EXPECT_EQ(req.header("Content-Length"), std::to_string(req.body.size()));
  // Left to itself, libcurl gives a POST a form Content-Type and, for larger bodies, an Expect
  // header. Neither may reach the host.
  EXPECT_FALSE(req.hasHeader("Content-Type"));
  EXPECT_FALSE(req.hasHeader("Expect"));

  // The default answer is kNotFound: opened, so the client moves on.
  EXPECT_EQ(a.nError, (uint32_t)kNotFound);
  EXPECT_EQ(a.nSN, 7u);
  EXPECT_FALSE(a.pResultString);
  EXPECT_TRUE(c.holdsHandle());
}

TEST_F(KQInputCloudTest, WithASessionKeyLaterQueriesAreVersionElevenUnderItsId) {
  // Either answer code must hand over the session key, so a first query without a result still
  // moves the client to version 11.
  const struct {
    const char *name;
    int firstEc;
  } cases[] = {{"first answer kOK", kOK}, {"first answer kNotFound", kNotFound}};
  for (const auto &t : cases) {
    SCOPED_TRACE(t.name);
    // A new client for each row: the session won by the first row would otherwise turn the second
    // row's first contact into version 11.
    FreshClient f;
    CloudHost &h = f.h;
    KQInputCloud &c = *f.c;
    CloudScript first;
    first.ec = t.firstEc;
    // The id is issued with the session key in the first answer. log[1].keyId has to give the same
    // number back, which ties the version 11 request to that answer.
    first.keyId = 0x2A2B;
    h.script("wo", first);
    CloudScript second;
    second.items = {{"我爱北京天安门", "wo'ai'bei'jing'tian'an'men", "woaibeijingtiananmen", 20}};
    h.script("woaibeijing", second);
    EXPECT_EQ(ask(c, "wo", 1).nError, (uint32_t)t.firstEc);
    KQCloudResponseData a = ask(c, "woaibeijing", 2);
    // The same query again shows that the session key is not used up by one request: this one is
    // version 11 too, and gets its own sequence number back.
    KQCloudResponseData b = ask(c, "woaibeijing", 3);
    const auto log = h.decoded();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].version, 11);
    EXPECT_EQ(log[1].keyId, 0x2A2B);
    EXPECT_EQ(log[2].version, 11);
    // The envelope changes with the version, but the set of query fields inside it does not.
    EXPECT_EQ(log[1].fields, log[0].fields);
    EXPECT_EQ(a.nError, 0u);
    EXPECT_EQ(a.nSN, 2u);
    EXPECT_EQ(a.pResultString, "我爱北京天安门");
    EXPECT_EQ(a.pPinyinString, "wo'ai'bei'jing'tian'an'men");
    EXPECT_EQ(a.pCompString, "woaibeijingtiananmen");
    // The caret comes from the answer's item: 20 is the number of letters in woaibeijingtiananmen,
    // whereas the query sent 3.
    EXPECT_EQ(a.nCaretPos, 20u);
    EXPECT_EQ(b.nSN, 3u);
  }
}

TEST_F(KQInputCloudTest, TwoCandidatesGiveTheSecondOnesTexts) {
  CloudScript s;
  // The two items differ in each value, so taking text from one and caret from the other would
  // show: the caret must be 6, not 3.
  s.items = {{"是", "shi", "shi", 3}, {"世界", "shi'jie", "shijie", 6}};
  host.script("shijie", s);
  ScopedRuntime r = runtime();
  KQInputCloud c = client();
  KQCloudResponseData a = ask(c, "shijie", 1);
  EXPECT_EQ(a.nError, 0u);
  EXPECT_EQ(a.pResultString, "世界");
  EXPECT_EQ(a.pPinyinString, "shi'jie");
  EXPECT_EQ(a.pCompString, "shijie");
  EXPECT_EQ(a.nCaretPos, 6u);
}

TEST_F(KQInputCloudTest, AHostThatNeverGivesAKeyGetsFirstContactEveryOtherQuery) {
  CloudScript none;
  none.ec = kNotFound;
  none.sessionKey = false;
  host.setDefault(none);
  ScopedRuntime r = runtime();
  KQInputCloud c = client();
  EXPECT_EQ(ask(c, "a", 1).nError, (uint32_t)kNotFound);
  EXPECT_TRUE(c.holdsHandle());
  // No live session key: nothing is sent, and the handle goes.
  expectFailed(ask(c, "b", 2), 2);
  EXPECT_EQ(host.requests(), 1u);
  EXPECT_FALSE(c.holdsHandle());
  EXPECT_EQ(ask(c, "c", 3).nError, (uint32_t)kNotFound);
  // Three queries make two requests. The one for "b" ended inside the client, so no version 11
  // stands between the two first contacts.
  EXPECT_EQ(versions(), (std::vector<int>{6, 6}));
}

TEST_F(KQInputCloudTest, ASessionKeyThatRunsOutSendsTheNextQueryAsVersionSix) {
  static int64_t now = 1700000000;
  // The hook takes a plain function pointer, which a lambda converts to only without captures.
  // That is why the clock variable is static.
  rkp_set_time_function([]() { return now; });
  CloudScript shortKey;
  shortKey.ec = kNotFound;
  shortKey.lifetime = 1;
  host.setDefault(shortKey);
  ScopedRuntime r = runtime();
  KQInputCloud c = client();
  ask(c, "a", 1);
  ask(c, "b", 2);
  // The clock stood still between "a" and "b", so the key was live for "b". Moving on by 61
  // outlives a key whose lifetime is 1.
  now += 61;
  expectFailed(ask(c, "c", 3), 3);
  ask(c, "d", 4);
  // The clock hook belongs to the whole process, so it is removed here; otherwise later tests
  // would run on this frozen time.
  rkp_set_time_function(nullptr);
  // Four queries, three requests: "c" found its key expired and failed without being sent, and "d"
  // began again with version 6.
  EXPECT_EQ(versions(), (std::vector<int>{6, 11, 6}));
}

TEST_F(KQInputCloudTest, ASessionTheHostLostRestartsFirstContact) {
  // Both ways of losing the session must look the same to the client. Status 3 differs here from
  // status 5 in the fault table below, after which the handle is kept.
  const struct {
    const char *name;
    CloudFaults faults;
  } cases[] = {
      {"status 3", {.v11Status = 3}},
      {"an unknown key id", {.forgetSessionKeys = true}},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.name);
    FreshClient f;
    CloudHost &h = f.h;
    KQInputCloud &c = *f.c;
    ask(c, "a", 1);
    h.setFaults(t.faults);
    expectFailed(ask(c, "b", 2), 2);
    EXPECT_FALSE(c.holdsHandle());
    // The faults are lifted so that the third query meets a working host.
    h.setFaults({});
    ask(c, "c", 3);
    // Unlike with an expired key, the failing query does go out: the client learns of the loss
    // from the answer to its version 11 request, and only the next query returns to version 6.
    EXPECT_EQ(f.versions(), (std::vector<int>{6, 11, 6}));
  }
}

TEST_F(KQInputCloudTest, WithoutAMachineIdTheUidIsEmpty) {
  ScopedRuntime r = runtime(std::nullopt);
  KQInputCloud c = client();
  ask(c, "a", 1);
  ASSERT_EQ(host.decoded().size(), 1u);
  // The field is present with an empty value rather than left out, so the set of fields sent stays
  // the same with or without a machine id.
  EXPECT_TRUE(host.decoded()[0].request.has_uid());
  EXPECT_EQ(host.decoded()[0].request.uid(), "");
}

TEST_F(KQInputCloudTest, EveryHostFaultLeavesTheAnswerFailed) {
  const struct {
    const char *name;
    CloudFaults faults;
    std::optional<HostFault> http;
    bool v11;  // after one good exchange
    // In each row this equals v11. A fault during first contact leaves no handle, while one inside
    // an established session does not throw the session away, so the next query need not start
    // over.
    bool keepsHandle;
  } cases[] = {
      {"bad checksum, version 6", {.badCrc = true}, std::nullopt, false, false},
      {"bad checksum, version 11", {.badCrc = true}, std::nullopt, true, true},
      {"wrong header byte, version 6", {.wrongHeaderByte = true}, std::nullopt, false, false},
      {"wrong header byte, version 11", {.wrongHeaderByte = true}, std::nullopt, true, true},
      {"status 5", {.v11Status = 5}, std::nullopt, true, true},
      {"oversized length, version 6", {.oversizedLength = true}, std::nullopt, false, false},
      {"oversized length, version 11", {.oversizedLength = true}, std::nullopt, true, true},
      {"garbage", {}, HostFault{.garbage = true}, false, false},
      {"a 404 page", {}, HostFault{.notFound = "no such page\n"}, false, false},
      {"a 404 page, version 11", {}, HostFault{.notFound = "no such page\n"}, true, true},
      {"dropped", {}, HostFault{.drop = true}, false, false},
      {"black hole", {}, HostFault{.blackHole = true}, false, false},
      {"black hole, version 11", {}, HostFault{.blackHole = true}, true, true},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.name);
    // A short request limit keeps the black holes quick.
    FreshClient f(kq::plat::CurlHttp::Limits{.requestMs = 1500});
    CloudHost &h = f.h;
    KQInputCloud &c = *f.c;
    CloudScript s;
    // The script is a good answer with texts. If a fault went unnoticed, "b" would come back with
    // 你好 and expectFailed would catch it.
    s.items = {{"你好", "ni'hao", "nihao", 5}};
    h.setDefault(s);
    if (t.v11) {
      // The session has to exist before the fault is set, or the row would exercise first contact
      // instead of version 11.
      ASSERT_EQ(ask(c, "a", 1).nError, 0u);
    }
    h.setFaults(t.faults);
    // The two kinds of fault act at different levels: CloudFaults spoil the protocol answer, a
    // HostFault spoils the HTTP exchange on the service's path.
    if (t.http) h.fault(CloudHost::kPath, *t.http);
    expectFailed(ask(c, "b", 2), 2);
    EXPECT_EQ(c.holdsHandle(), t.keepsHandle);
    h.stop();
  }
}

TEST_F(KQInputCloudTest, APayloadOverTheLimitIsRefused) {
  CloudScript s;
  s.items = {{std::string(3000, 'x'), "", "", 0}};
  host.setDefault(s);
  kq::plat::Settings settings = host.settings();
  // The client takes its payload bound from this setting when it is configured, so it must be
  // lowered before the runtime and client are made. The 3000-letter text alone exceeds 2000 bytes.
  settings.maxResponseBytes = 2000;
  ScopedRuntime r({.settings = settings, .http = std::make_shared<kq::plat::CurlHttp>()});
  KQInputCloud c = client();
  expectFailed(ask(c, "a", 1), 1);
  EXPECT_TRUE(c.holdsHandle());  // the envelope opened; only its payload was refused
}

TEST_F(KQInputCloudTest, PlainHttpOutsideLoopbackIsNeverSent) {
  kq::plat::Settings settings = host.settings();
  settings.cloudURL = "http://cloud.example.invalid";
  ScopedRuntime r({.settings = settings, .http = std::make_shared<kq::plat::CurlHttp>()});
  // Only the address was changed, so the other cases, too, run with requireHTTPS on.
  ASSERT_TRUE(r->settings.requireHTTPS);
  KQInputCloud c = client();
  expectFailed(ask(c, "a", 1), 1);
  EXPECT_EQ(host.requests(), 0u);
}

TEST_F(KQInputCloudTest, AShutdownEndsARoundTripInProgress) {
  host.fault(CloudHost::kPath, HostFault{.blackHole = true});
  ScopedRuntime r = runtime();
  KQInputCloud c = client();
  KQCloudResponseData a;
  std::thread t([&] { c.sendRequest(query("a", 1), &a); });
  // The shutdown must hit a transfer that is under way, so wait until the host has seen the
  // request. The black hole then keeps it open.
  ASSERT_TRUE(host.waitForRequests(1, 5000));
  kq::plat::MainThread::shutdown();
  t.join();  // within the transfer's abort bound, not the 10 s limit
  // The thread's writes to the answer may be read only after the join. The number is 0 because
  // this case, unlike ask(), does not set nSN beforehand.
  expectFailed(a, 0);
}

// The factory makes a client only for a configured service, and the first
// one it makes hands the settings' bounds to the protocol library.
TEST(KQCloudFactory, ConfiguredOnlyWithTheWholeServiceAndSwitchedOn) {
  // The library's limits belong to the process and make() overwrites them, so they are saved here
  // and put back at the end.
  rkp_limits saved;
  rkp_get_limits(&saved);
  kq::plat::Settings on;
  on.cloudURL = "https://cloud.example.invalid:8443";
  on.cloudPublicKey = kq::plat::Settings::Key32{};
  on.cloudNonce = std::string(24, 'n');
  on.maxResponseBytes = 1000;
  on.maxInflateBytes = 2000;
  on.sessionKeyMaxMinutes = 30;
  // Each variant starts as a copy of the working settings and breaks one thing, so a row can fail
  // to configure for that reason alone.
  kq::plat::Settings noUrl = on, badUrl = on, noKey = on, shortNonce = on, off = on;
  noUrl.cloudURL = "";
  // The client appends the path itself, so an address that already has one is refused, even when
  // it is the right path.
  badUrl.cloudURL = "https://cloud.example.invalid/pinyin_cloud";
  noKey.cloudPublicKey.reset();
  // The nonce must be exactly 24 characters, the size libsodium's crypto_box takes; 23 is one
  // short.
  shortNonce.cloudNonce = std::string(23, 'n');
  off.cloudEnabled = false;
  const struct {
    const char *name;
    kq::plat::Settings settings;
    bool configured;
  } cases[] = {{"unconfigured", noUrl, false}, {"an address with a path", badUrl, false}, {"no key", noKey, false},
               {"a short nonce", shortNonce, false}, {"switched off", off, false}, {"configured", on, true}};
  for (const auto &t : cases) {
    SCOPED_TRACE(t.name);
    // Restored for each row, so that a row without a service can show that make() left the limits
    // untouched.
    rkp_set_limits(&saved);
    ScopedRuntime r({.settings = t.settings});
    KQCloudFactory factory;
    EXPECT_EQ(factory.configured(), t.configured);
    std::unique_ptr<KQCloudPlace> made = factory.make();
    EXPECT_EQ(made != nullptr, t.configured);
    rkp_limits now;
    rkp_get_limits(&now);
    // With a service, the three settings arrive unchanged as 1000, 2000 and 30; without one, the
    // saved values remain.
    EXPECT_EQ(now.nMaxResponseBytes, t.configured ? 1000u : saved.nMaxResponseBytes);
    EXPECT_EQ(now.nMaxInflateBytes, t.configured ? 2000u : saved.nMaxInflateBytes);
    EXPECT_EQ(now.nSessionKeyMaxMinutes, t.configured ? 30u : saved.nSessionKeyMaxMinutes);
    if (t.configured) {
      std::optional<KQCloudConfig> config = KQCloudConfig::fromSettings(r->settings);
      ASSERT_TRUE(config);
      EXPECT_EQ(config->url, "https://cloud.example.invalid:8443/pinyin_cloud");
      EXPECT_EQ(config->maxPayloadBytes, 1000u);
      EXPECT_EQ(std::string(config->nonce.begin(), config->nonce.end()), std::string(24, 'n'));
    }
  }
  rkp_set_limits(&saved);
}

// The program other processes' tests start: its settings file is all a
// client needs.
TEST(KQInputCloudAcrossProcesses, AClientOfKqFakeHostsMakesFirstContactThenUsesTheSession) {
  gV6KeyManager.ResetKey(0);
  const std::string dir = kqtest::freshFolder("fake-hosts");
  const std::string ports = dir + "/ports", settingsFile = dir + "/cloud.plist", logFile = dir + "/log";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 1 is the child's standard output, so what the program prints lands in the log file
  // read at the end.
  posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The count of 2 matches the two queries sent below; a third request or a missing one would
  // upset the program's own exit. The array must end in a null pointer.
  const char *argv[] = {KQ_FAKE_HOSTS, "--cloud", "--cloud-settings", settingsFile.c_str(), "--ports", ports.c_str(),
                        "--max-requests", "2", "--lifetime", "30", nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, KQ_FAKE_HOSTS, &actions, nullptr, const_cast<char *const *>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // Waits at most 1000 times 10 ms, about 10 seconds. The settings file is read right afterwards,
  // so it has to be complete once the ports file appears.
  for (int i = 0; i < 1000 && !kq::plat::isRegularFile(ports); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

  std::optional<kq::plat::Bytes> xml = kq::plat::readFile(settingsFile, 1 << 20);
  ASSERT_TRUE(xml);
  const kq::plat::Settings settings = kq::plat::Settings::fromXml(kq::plat::asText(*xml));
  ASSERT_TRUE(settings.warnings.empty());
  {
    ScopedRuntime r({.settings = settings, .http = std::make_shared<kq::plat::CurlHttp>()});
    std::optional<KQCloudConfig> config = KQCloudConfig::fromSettings(r->settings);
    ASSERT_TRUE(config);
    KQInputCloud c(*config);
    for (uint32_t sn : {1u, 2u}) {
      KQCloudResponseData a;
      c.sendRequest(query("nihao", sn), &a);
      EXPECT_EQ(a.nError, (uint32_t)kNotFound);
      EXPECT_EQ(a.nSN, sn);
    }
  }
  // It stops by itself at its count.
  int status = -1;
  // With WNOHANG, waitpid returns 0 while the child still runs and leaves status alone, so status
  // stays -1 if the 10 seconds pass.
  for (int i = 0; i < 1000 && waitpid(pid, &status, WNOHANG) == 0; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (status == -1) {
    kill(pid, SIGTERM);
    // Blocks until the killed child is gone, so that it is reaped and does not outlive the test.
    waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Read only after the child has ended, when its output is complete.
  std::ifstream log(logFile);
  std::vector<std::string> decoded;
  for (std::string line; std::getline(log, line);)
    if (line.find("\"decoded\"") != std::string::npos) decoded.push_back(line);
  ASSERT_EQ(decoded.size(), 2u);
  // These are plain text matches, so they depend on the log's key order and on its having no
  // spaces after colons and commas.
  EXPECT_NE(decoded[0].find("\"version\":6,\"key_index\":1"), std::string::npos) << decoded[0];
  EXPECT_NE(decoded[1].find("\"version\":11"), std::string::npos) << decoded[1];
  EXPECT_NE(decoded[1].find("\"input\":\"nihao\""), std::string::npos) << decoded[1];
  gV6KeyManager.ResetKey(0);
}

}  // namespace
