/*
 * Checks the addresses built from the two configured hosts, and that requests to them arrive at
 * the right one. The first tests are tables of accepted and refused hosts, item paths and escapes;
 * the last two run local servers and look at their logs. An address comes back as an optional that
 * is empty when the host or the path is refused, so a caller then has nothing to request. The
 * hosts are read from the runtime in force, so a ScopedRuntime must exist before an address is
 * asked for.
 */
#include "common/KQEndpoints.h"

#include <gtest/gtest.h>

#include "FakeHosts.h"
#include "common/KQNetwork.h"
#include "platform/core/CurlHttp.h"
#include "platform/core/Files.h"
#include "platform/core/Runtime.h"
#include "platform/testing/TestSupport.h"

namespace {

using kq::plat::Runtime;
using kq::plat::ScopedRuntime;
using kq::plat::Settings;

// Counts only how a download ended; its progress does not matter to the test that uses this.
struct Recorder : KQNetwork::Delegate {
  void response(int64_t) override {}
  void data(size_t) override {}
  void finished() override { ++finishedCount; }
  void failed() override { ++failedCount; }
  int finishedCount = 0, failedCount = 0;
};

// The empty "mid" shows that a parameter without a value is still sent, not left out.
std::optional<std::string> report() { return KQEndpoints::dailyReport({{"mid", ""}, {"pid", "x"}}); }

// A host is a lower-case http or https scheme, a name or a bracketed IPv6 address, and an optional
// port; 0 and 65536 are refused as ports. Nothing may follow, not even a slash, because paths such
// as "/ciku/" are appended directly to it.
TEST(KQEndpoints, Hosts) {
  struct Case {
    const char *host;
    bool ok;
  } cases[] = {
      {"https://dl.example.invalid", true},
      {"http://127.0.0.1:8080", true},
      {"https://[::1]:443", true},
      {"http://a-b.c", true},
      {"", false},
      {"dl.example.invalid", false},
      {"ftp://dl.example.invalid", false},
      {"HTTPS://dl.example.invalid", false},
      {"https://", false},
      {"https://dl.example.invalid/", false},
      {"https://dl.example.invalid/path", false},
      {"https://dl.example.invalid?q", false},
      {"https://dl.example.invalid#f", false},
      {"https://user@dl.example.invalid", false},
      {"https://dl.example.invalid:", false},
      {"https://dl.example.invalid:0", false},
      {"https://dl.example.invalid:65536", false},
      {"https://dl.example.invalid:80x", false},
      {"https://dl example.invalid", false},
      {"https://[::1", false},
      {"https://[]", false},
  };
  for (const Case &c : cases) EXPECT_EQ(KQEndpoints::isHost(c.host), c.ok) << c.host;
}

// The path is judged by its segments between slashes: an empty one, "." or ".." is refused, also
// when the dots are written as %2e. "..a.cab" passes because the segment is more than two dots.
// "1:2.cab" passes where "javascript:x" does not; a URL scheme must begin with a letter.
TEST(KQEndpoints, CategoryItemPaths) {
  struct Case {
    const char *url;
    bool ok;
  } cases[] = {
      {"a.cab", true},
      {"2014/food.cab", true},
      {"..a.cab", true},
      {"a%20b.cab", true},
      {"1:2.cab", true},
      {"", false},
      {".", false},
      {"..", false},
      {"../a.cab", false},
      {"x/../../a.cab", false},
      {"x/./a.cab", false},
      {"%2e%2E/a.cab", false},
      {".%2e", false},
      {"x//a.cab", false},
      {"x/", false},
      {"/a.cab", false},
      {"//evil.invalid/a.cab", false},
      {"http://evil.invalid/a.cab", false},
      {"javascript:x", false},
      {"a\\b.cab", false},
      {"a.cab?x=1", false},
      {"a.cab#f", false},
      {"a\nb.cab", false},
      {"a\x7f.cab", false},
  };
  // Addresses are only built here and nothing is fetched, so a download host is all the runtime is
  // given.
  ScopedRuntime r({.settings = [] {
    Settings s;
    s.downloadHost = "https://dl.example.invalid";
    return s;
  }()});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(KQEndpoints::isItemPath(c.url), c.ok);
    // Both functions must agree on each row. An accepted path is appended unchanged: "a%20b.cab"
    // keeps its escape and does not become "a%2520b.cab".
    auto url = KQEndpoints::categoryPackage(c.url);
    EXPECT_EQ(url.has_value(), c.ok);
    if (url) {
      EXPECT_EQ(*url, std::string("https://dl.example.invalid/ciku/") + c.url);
    }
  }
}

TEST(KQEndpoints, PercentEncoding) {
  EXPECT_EQ(KQEndpoints::percentEncode("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(KQEndpoints::percentEncode("a&b#c d=e+f/g?h%"), "a%26b%23c%20d%3De%2Bf%2Fg%3Fh%25");
  // Escaping works on bytes, not characters, so one three-byte UTF-8 character becomes three
  // escapes with upper-case digits.
  EXPECT_EQ(KQEndpoints::percentEncode("\xe4\xb8\xad"), "%E4%B8%AD");
  // The length is given because a view made from the bare literal would end at the leading NUL and
  // be empty.
  EXPECT_EQ(KQEndpoints::percentEncode(std::string_view("\0\n", 2)), "%00%0A");
}

// Every request the Parts make of the two hosts, from a settings file that
// points both at local ports.
TEST(KQEndpoints, ASettingsFileRedirectsEveryRequestToItsHost) {
  // The folders mirror the URL paths, and the files differ in content, so a swapped address shows
  // up as the wrong text.
  std::string files = kqtest::freshFolder("download-files");
  ASSERT_TRUE(kq::plat::makeDirs(files + "/update"));
  ASSERT_TRUE(kq::plat::makeDirs(files + "/ciku/2014"));
  ASSERT_TRUE(kq::plat::writeAtomic(files + "/update/im_mac_update.ver", "manifest"));
  ASSERT_TRUE(kq::plat::writeAtomic(files + "/ciku/cate_list.ver", "7"));
  ASSERT_TRUE(kq::plat::writeAtomic(files + "/ciku/cate_list.xml", "<list/>"));
  ASSERT_TRUE(kq::plat::writeAtomic(files + "/ciku/2014/food.cab", "package"));
  kqtest::DownloadHost download(files);
  kqtest::StatsHost stats;
  ASSERT_TRUE(download.start());
  ASSERT_TRUE(stats.start());

  // The settings file is written after both servers have started, since it has to name their
  // addresses.
  std::string bundle = kqtest::freshFolder("bundle");
  ASSERT_TRUE(kq::plat::makeDirs(bundle + "/share/kqinput"));
  ASSERT_TRUE(kq::plat::writeAtomic(bundle + "/share/kqinput/KQBuildSettings.plist",
                                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                    "<key>DownloadHost</key><string>" + download.url() + "</string>"
                                    "<key>StatsHost</key><string>" + stats.url() + "</string>"
                                    "</dict></plist>\n"));
  // With an empty Environment passed in, the two hosts can only come from the file just written.
  Settings settings = Settings::load(kq::plat::Bundle::at(bundle), kq::plat::Environment{});
  EXPECT_TRUE(settings.warnings.empty());
  ScopedRuntime r({.settings = settings, .http = std::make_shared<kq::plat::CurlHttp>()});

  auto text = [](const std::optional<kq::plat::Bytes> &b) { return b ? std::string(b->begin(), b->end()) : "<none>"; };
  EXPECT_EQ(text(KQNetwork::syncRequestUrl(KQEndpoints::updateManifest().value(), "GET", nullptr)), "manifest");
  EXPECT_EQ(text(KQNetwork::syncRequestUrl(KQEndpoints::categoryListVersion().value(), "GET", nullptr)), "7");
  EXPECT_EQ(text(KQNetwork::syncRequestUrl(KQEndpoints::categoryList().value(), "GET", nullptr)), "<list/>");
  std::string dest = kqtest::freshFolder("cate") + "/food.cab";
  Recorder delegate;
  ASSERT_TRUE(KQNetwork::downlownUrl(KQEndpoints::categoryPackage("2014/food.cab").value(), dest, delegate));
  // The count is already 1 here without any waiting, so the download has ended by the time the
  // call returns.
  EXPECT_EQ(delegate.finishedCount, 1);
  EXPECT_EQ(text(kq::plat::readFile(dest, 100)), "package");
  EXPECT_EQ(text(KQNetwork::syncRequestUrl(report().value(), "GET", nullptr)), "");

  // The index is a position in that host's own log, in the order of the calls above, so the
  // statistics host starts again at 0.
  struct Row {
    const kqtest::LocalHost &host;
    size_t index;
    const char *path;
  } rows[] = {
      {download, 0, "/update/im_mac_update.ver"},
      {download, 1, "/ciku/cate_list.ver"},
      {download, 2, "/ciku/cate_list.xml"},
      {download, 3, "/ciku/2014/food.cab"},
      {stats, 0, "/day_update.htm"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.path);
    auto log = row.host.log();
    ASSERT_GT(log.size(), row.index);
    EXPECT_EQ(log[row.index].method, "GET");
    EXPECT_EQ(log[row.index].path, row.path);
  }
  // The exact total shows that neither the report nor a repeated request went to the download
  // host.
  EXPECT_EQ(download.requests(), 4u);
  EXPECT_EQ(stats.reports(), (std::vector<kqtest::Pairs>{{{"mid", ""}, {"pid", "x"}}}));
}

TEST(KQEndpoints, NoHostNoAddressNoTraffic) {
  kqtest::DownloadHost download(kqtest::freshFolder("nothing"));
  kqtest::StatsHost stats;
  ASSERT_TRUE(download.start());
  ASSERT_TRUE(stats.start());
  // The refused spellings below, apart from the empty one, contain the real port of a running
  // server, so a stray request would be counted at the end.
  std::string at = "127.0.0.1:" + std::to_string(download.port());
  // In order: no host, no scheme, a wrong scheme, a path, a user name, a query, and a bare
  // trailing slash.
  for (const std::string &host : {std::string(), at, "ftp://" + at, "http://" + at + "/x", "http://user@" + at,
                                  "http://" + at + "?q", "http://" + at + "/"}) {
    SCOPED_TRACE(host);
    Settings s;
    s.downloadHost = host;
    s.statsHost = host;
    ScopedRuntime r({.settings = s, .http = std::make_shared<kq::plat::CurlHttp>()});
    EXPECT_FALSE(KQEndpoints::updateManifest());
    EXPECT_FALSE(KQEndpoints::categoryListVersion());
    EXPECT_FALSE(KQEndpoints::categoryList());
    EXPECT_FALSE(KQEndpoints::categoryPackage("a.cab"));
    EXPECT_FALSE(report());
  }
  // The defaults of a build and of a bundle without a settings file.
  for (const Settings &s : {Settings{}, Settings::load(kq::plat::Bundle::at(kqtest::freshFolder("empty")),
                                                         kq::plat::Environment{})}) {
    ScopedRuntime r({.settings = s});
    EXPECT_FALSE(KQEndpoints::updateManifest());
    EXPECT_FALSE(report());
  }
  EXPECT_EQ(download.requests() + stats.requests(), 0u);
}

}  // namespace
