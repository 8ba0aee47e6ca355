/*
 * Checks the two ways of fetching over HTTP against a local server: a blocking request that
 * returns the body, and a download that writes a file and reports to a delegate. The fixture
 * installs a curl client in the runtime and sets up the server's pages before starting it. The
 * tests then compare the server's log, the delegate's events and the file on disk.
 */
#include "common/KQNetwork.h"

#include <gtest/gtest.h>

#include "LocalHost.h"
#include "platform/core/CurlHttp.h"
#include "platform/core/Files.h"
#include "platform/core/Runtime.h"
#include "platform/testing/TestSupport.h"

namespace {

using kq::plat::Bytes;
using kqtest::HostAnswer;
using kqtest::HostRequest;

struct Recorder : KQNetwork::Delegate {
  void response(int64_t expected) override { events.push_back("response " + std::to_string(expected)); }
  void data(size_t) override {
    // A body may arrive in any number of pieces, so a run of data calls is recorded once to keep
    // the expected list stable.
    if (events.empty() || events.back() != "data") events.push_back("data");
  }
  void finished() override { events.push_back("finished"); }
  void failed() override { events.push_back("failed"); }
  std::vector<std::string> events;
};

class KQNetworkTest : public testing::Test {
 protected:
  KQNetworkTest()
      : runtime_(kq::plat::Runtime::Parts{.settings = kq::plat::Settings{},
                                          .http = std::make_shared<kq::plat::CurlHttp>()}) {}
  void SetUp() override {
    host.route("/page", [](const HostRequest &) { return HostAnswer{200, {}, "page"}; });
    host.route("/gone", [](const HostRequest &) { return HostAnswer{404, {}, "gone"}; });
    ASSERT_TRUE(host.start());
  }
  kq::plat::ScopedRuntime runtime_;
  kqtest::LocalHost host;
};

TEST_F(KQNetworkTest, RequestsAsThePartsSendThem) {
  Bytes body{'a', 'b', 'c'};
  // The GET is given a body on purpose; the log must show that neither the body nor its headers
  // were sent.
  auto get = KQNetwork::syncRequestUrl(host.url() + "/page", "GET", &body);
  auto post = KQNetwork::syncRequestUrl(host.url() + "/page", "POST", &body);
  auto gone = KQNetwork::syncRequestUrl(host.url() + "/gone", "GET", nullptr);
  ASSERT_TRUE(get && post && gone);
  EXPECT_EQ(std::string(get->begin(), get->end()), "page");
  EXPECT_EQ(std::string(gone->begin(), gone->end()), "gone");  // the status is not examined
  auto log = host.log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_FALSE(log[0].hasHeader("Content-Type"));
  EXPECT_FALSE(log[0].hasHeader("Content-Length"));
  EXPECT_EQ(log[0].body, "");
  EXPECT_EQ(log[1].method, "POST");
  EXPECT_EQ(log[1].header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(log[1].header("Content-Length"), "3");
  EXPECT_EQ(log[1].body, "abc");
}

TEST_F(KQNetworkTest, DownloadsReplaceTheFileOnlyWhenWhole) {
  std::string dest = kqtest::freshFolder("net") + "/package";
  // The old content makes it visible whether a download replaced the file or left it alone.
  ASSERT_TRUE(kq::plat::writeAtomic(dest, "old"));
  Recorder done, failed, none;
  EXPECT_TRUE(KQNetwork::downlownUrl(host.url() + "/page", dest, done));
  // 4 is the length of "page" in bytes.
  EXPECT_EQ(done.events, (std::vector<std::string>{"response 4", "data", "finished"}));
  EXPECT_EQ(kq::plat::readFile(dest, 100), (Bytes{'p', 'a', 'g', 'e'}));
  // True only means the request was taken up; the 404 is reported through the delegate, with no
  // response event before it.
  EXPECT_TRUE(KQNetwork::downlownUrl(host.url() + "/gone", dest, failed));
  EXPECT_EQ(failed.events, (std::vector<std::string>{"failed"}));
  // A scheme that is not accepted is turned down at once: false, and no callback.
  EXPECT_FALSE(KQNetwork::downlownUrl("file:///etc/passwd", dest, none));
  EXPECT_TRUE(none.events.empty());
  EXPECT_EQ(kq::plat::readFile(dest, 100), (Bytes{'p', 'a', 'g', 'e'}));
}

}  // namespace
