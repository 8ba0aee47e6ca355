/*
 * Checks the daily usage report against a statistics server run by the test itself: what the
 * request carries, and when none is sent. The report call takes no arguments; it finds the host,
 * the on/off switch, the HTTP client and the machine id in the runtime in force. So a test first
 * holds a runtime from the fixture, then calls KQDataReport, then reads the server's request log.
 */
#include "common/KQDataReport.h"

#include <gtest/gtest.h>

#include "FakeHosts.h"
#include "platform/core/CurlHttp.h"
#include "platform/core/Files.h"
#include "platform/core/Runtime.h"
#include "platform/testing/Fakes.h"

namespace {

using kq::plat::FixedMachine;
using kq::plat::ScopedRuntime;
using kq::plat::Settings;
using kqtest::Pairs;

class KQDataReportTest : public testing::Test {
 protected:
  // The server has to be up before runtime() copies its address into the settings.
  void SetUp() override { ASSERT_TRUE(stats.start()); }
  // A runtime whose statistics host is the local one, on a 10.9.5 machine.
  ScopedRuntime runtime(std::optional<std::string> serial, bool enabled = true, bool host = true) {
    Settings s;
    s.statsHost = host ? stats.url() : "";
    s.usageReportEnabled = enabled;
    return ScopedRuntime({.settings = s,
                          .http = std::make_shared<kq::plat::CurlHttp>(),
                          .machine = std::make_shared<FixedMachine>(FixedMachine::k1095, std::move(serial))});
  }
  kqtest::StatsHost stats;
};

TEST_F(KQDataReportTest, SixParametersInOrder) {
  struct Case {
    const char *name;
    std::optional<std::string> serial;
    std::string wantQuery;
    std::string wantMid;
  } cases[] = {
      {"an id", "0123456789abcdef0123456789abcdef",
       "mid=0123456789abcdef0123456789abcdef&pid=Morvel_Mac&ver=1.1.27&ch=default&os=Osx10.9.5&ost=1",
       "0123456789abcdef0123456789abcdef"},
      {"an id that would rewrite the query", "a&b#c d",
       "mid=a%26b%23c%20d&pid=Morvel_Mac&ver=1.1.27&ch=default&os=Osx10.9.5&ost=1", "a&b#c d"},
      {"no id", std::nullopt, "mid=&pid=Morvel_Mac&ver=1.1.27&ch=default&os=Osx10.9.5&ost=1", ""},
  };
  // The cases share one server whose log keeps growing, so case n expects n requests in total and
  // reads the newest entry.
  size_t n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScopedRuntime r = runtime(c.serial);
    // True does not mean delivered: the same value comes back when the host stays silent or
    // reporting is switched off.
    EXPECT_TRUE(KQDataReport::reportDaily());
    ASSERT_EQ(stats.requests(), ++n);
    kqtest::HostRequest req = stats.log().back();
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.path, "/day_update.htm");
    // The query is compared as sent, the parameters as decoded. Unescaped, the "&" in "a&b#c d"
    // would start a new parameter and the "#" would cut off the rest.
    EXPECT_EQ(req.query, c.wantQuery);
    EXPECT_EQ(req.params, (Pairs{{"mid", c.wantMid},
                                 {"pid", "Morvel_Mac"},
                                 {"ver", "1.1.27"},
                                 {"ch", "default"},
                                 {"os", "Osx10.9.5"},
                                 {"ost", "1"}}));
    EXPECT_EQ(req.body, "");
  }
}

TEST_F(KQDataReportTest, ALostReportIsNeitherRetriedNorStored) {
  stats.setBlackHole(true);
  ScopedRuntime r = runtime("id");
  EXPECT_TRUE(KQDataReport::reportDaily());
  // Given up by the client within the request limit: the host still holds.
  EXPECT_FALSE(stats.stopped());
  EXPECT_EQ(stats.requests(), 1u);
  // The support folder was not even created, so the lost report left nothing there to send later.
  EXPECT_FALSE(kq::plat::isDirectory(r->paths.support));
}

TEST_F(KQDataReportTest, SwitchedOffOrWithoutAHostNothingIsSent) {
  {
    ScopedRuntime r = runtime("id", /*enabled=*/false);
    EXPECT_TRUE(KQDataReport::reportDaily());
  }
  {
    ScopedRuntime r = runtime("id", /*enabled=*/true, /*host=*/false);
    EXPECT_TRUE(KQDataReport::reportDaily());
  }
  EXPECT_EQ(stats.requests(), 0u);
  EXPECT_FALSE(KQDataReport::reportCrash());
}

}  // namespace
