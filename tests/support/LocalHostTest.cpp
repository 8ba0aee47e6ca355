/*
 * Drives LocalHost over real loopback sockets, mostly with hand-written HTTP bytes, so the tests
 * see exactly what goes over the wire. A test sets options, routes or faults, calls start(), then
 * talks to the port through a small blocking client that reads until the host closes. Since every
 * connection closes after its answer, the end of that read also marks the end of the exchange.
 * What the host did is then checked in its raw answer, in its request log, or in whether it has
 * stopped.
 */
#include "LocalHost.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace kqtest {
namespace {

// A raw client: connects, sends, and reads until the host closes.
class Raw {
 public:
  // The kernel completes a connection as soon as it is in the listen queue, so connected() does
  // not mean the host has accepted it.
  explicit Raw(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
  }
  ~Raw() { ::close(fd_); }
  bool connected() const { return connected_; }
  // Loops because send may take only part of the bytes. MSG_NOSIGNAL makes a write to a closed
  // connection return an error; without it SIGPIPE would end the test program.
  bool send(const std::string &s) {
    size_t at = 0;
    while (at < s.size()) {
      ssize_t n = ::send(fd_, s.data() + at, s.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }
  // ms bounds each wait, not the whole read. The end of the stream, an error and a timeout all
  // return what has come so far, so an empty result alone does not tell them apart.
  std::string readAll(int ms = 10000) {
    std::string out;
    char buf[4096];
    pollfd p{fd_, POLLIN, 0};
    while (::poll(&p, 1, ms) > 0) {
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// An answer without a line break comes back whole, an empty one as "".
std::string statusLine(const std::string &answer) { return answer.substr(0, answer.find("\r\n")); }

TEST(LocalHost, ServesLoopbackOnly) {
  for (const char *address : {"0.0.0.0", "127.0.0.2", "::1", "localhost", ""}) {
    SCOPED_TRACE(address);
    LocalHost::Options o;
    o.address = address;
    LocalHost host(o);
    EXPECT_FALSE(host.start());
  }
  LocalHost host;
  ASSERT_TRUE(host.start());
  EXPECT_NE(host.port(), 0);
  EXPECT_EQ(host.url(), "http://127.0.0.1:" + std::to_string(host.port()));
}

TEST(LocalHost, LogsEachRequestAsSent) {
  LocalHost host;
  host.route("/a/*", [](const HostRequest &r) { return HostAnswer{201, {{"X-Seen", r.path}}, "made"}; });
  ASSERT_TRUE(host.start());
  Raw c(host.port());
  ASSERT_TRUE(c.send("POST /a/b?x=1&y=%26%20z&flag&x=2 HTTP/1.1\r\nHost: h\r\nX-One:  one \r\n"
                     "Content-Length: 5\r\n\r\nhello"));
  std::string answer = c.readAll();
  EXPECT_EQ(statusLine(answer), "HTTP/1.1 201 Status");
  EXPECT_NE(answer.find("X-Seen: /a/b\r\n"), std::string::npos);
  EXPECT_NE(answer.find("Content-Length: 4\r\nConnection: close\r\n\r\nmade"), std::string::npos);

  // No wait is needed here: a request is logged before it is answered, and the answer has been
  // read.
  ASSERT_EQ(host.log().size(), 1u);
  HostRequest r = host.log()[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/a/b");
  EXPECT_EQ(r.query, "x=1&y=%26%20z&flag&x=2");
  // The query is split before it is decoded, so the %26 in y becomes a literal & and starts no new
  // pair. Repeated names keep their order, and a name without = gets an empty value.
  EXPECT_EQ(r.params, (Pairs{{"x", "1"}, {"y", "& z"}, {"flag", ""}, {"x", "2"}}));
  EXPECT_EQ(r.headers, (Pairs{{"Host", "h"}, {"X-One", "one"}, {"Content-Length", "5"}}));
  EXPECT_EQ(r.header("x-one"), "one");
  EXPECT_EQ(r.body, "hello");
  EXPECT_EQ(host.count("/a/b"), 1u);
}

TEST(LocalHost, RefusesWhatItDoesNotTake) {
  LocalHost host;
  host.route("*", [](const HostRequest &) { return HostAnswer{200, {}, "ok"}; });
  ASSERT_TRUE(host.start());
  struct Case {
    const char *name;
    std::string request;
    std::string want;
  } cases[] = {
      {"a head over 16 KiB", "GET / HTTP/1.1\r\nX-Big: " + std::string(17000, 'b') + "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
      {"a body over 8 MiB", "POST / HTTP/1.1\r\nContent-Length: 8388609\r\n\r\n", "HTTP/1.1 413 Content Too Large"},
      {"a chunked body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       "HTTP/1.1 501 Not Implemented"},
      {"not HTTP", "HELLO\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"a broken length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
  };
  // The sizes lie just past the bounds: 17000 bytes against 16384 for the head, and 8388609
  // against 8 * 1024 * 1024 = 8388608 for the body.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Raw raw(host.port());
    raw.send(c.request);
    EXPECT_EQ(statusLine(raw.readAll()), c.want);
  }
  // Refused requests are not logged, and the host goes on serving afterwards.
  EXPECT_EQ(host.requests(), 0u);
  Raw raw(host.port());
  raw.send("GET /fine HTTP/1.1\r\n\r\n");
  EXPECT_EQ(statusLine(raw.readAll()), "HTTP/1.1 200 OK");
}

TEST(LocalHost, StopsAtItsRequestCount) {
  LocalHost::Options o;
  o.maxRequests = 2;
  LocalHost host(o);
  ASSERT_TRUE(host.start());
  for (int k = 0; k < 2; ++k) {
    Raw c(host.port());
    c.send("GET /x HTTP/1.1\r\n\r\n");
    EXPECT_EQ(statusLine(c.readAll()), "HTTP/1.1 404 Not Found");
  }
  // The host stops only once its connections have ended, so this must come before the check that
  // the port is closed.
  EXPECT_TRUE(host.waitStopped(5000));
  EXPECT_FALSE(Raw(host.port()).connected());
  EXPECT_EQ(host.requests(), 2u);
}

TEST(LocalHost, StopsAtItsLifetimeAndReleasesBlackHoles) {
  LocalHost::Options o;
  o.lifetimeMs = 300;
  LocalHost host(o);
  HostFault hole;
  hole.blackHole = true;
  host.fault("*", hole);
  ASSERT_TRUE(host.start());
  Raw c(host.port());
  c.send("GET /held HTTP/1.1\r\n\r\n");
  EXPECT_EQ(c.readAll(), "");  // closed without a byte when the lifetime ends
  EXPECT_TRUE(host.waitStopped(5000));
  // Logging comes before the fault, so a request that never gets an answer is still counted.
  EXPECT_EQ(host.count("/held"), 1u);
}

TEST(LocalHost, HoldsAtMostEightConnections) {
  LocalHost host;
  HostFault hole;
  hole.blackHole = true;
  host.fault("*", hole);
  ASSERT_TRUE(host.start());
  // Raw closes its descriptor when destroyed, so it is held by pointer: a copy made as the vector
  // grows would close the same descriptor twice. The vector also keeps all nine connections open
  // until the end.
  std::vector<std::unique_ptr<Raw>> clients;
  for (int k = 0; k < 9; ++k) {
    clients.push_back(std::make_unique<Raw>(host.port()));
    clients.back()->send("GET /held HTTP/1.1\r\n\r\n");
  }
  EXPECT_TRUE(host.waitForRequests(8, 5000));
  // The ninth waits in the listen queue while eight are held.
  EXPECT_FALSE(host.waitForRequests(9, 300));
  host.stop();
  EXPECT_EQ(host.requests(), 8u);
  EXPECT_TRUE(host.stopped());
}

TEST(LocalHost, SharedBudgetStopsHostsTogether) {
  auto budget = std::make_shared<std::atomic<int>>(1);
  LocalHost::Options o;
  o.budget = budget;
  // Both hosts get the same counter through the copied pointer, so b must stop although no client
  // ever connects to it.
  LocalHost a(o), b(o);
  ASSERT_TRUE(a.start());
  ASSERT_TRUE(b.start());
  Raw c(a.port());
  c.send("GET / HTTP/1.1\r\n\r\n");
  c.readAll();
  EXPECT_TRUE(a.waitStopped(5000));
  EXPECT_TRUE(b.waitStopped(5000));
  EXPECT_EQ(a.requests() + b.requests(), 1u);
}

// Hex digits work in either case, and + stays +, since this is not form decoding.
TEST(LocalHost, PercentDecoding) {
  EXPECT_EQ(percentDecode("a%20b%2Fc%2f"), "a b/c/");
  EXPECT_EQ(percentDecode("100%"), "100%");
  EXPECT_EQ(percentDecode("%zz%4"), "%zz%4");
  EXPECT_EQ(percentDecode("a+b"), "a+b");
}

}  // namespace
}  // namespace kqtest
