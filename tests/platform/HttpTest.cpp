/*
 * Drives the CurlHttp client against a LocalHost on loopback and compares two sides: what the call
 * returned and what the host logged. HttpTest installs a runtime with small size caps, registers
 * the routes and starts the host before a test body runs. DownloadTest adds a destination file
 * with known content, so a failed download shows as a file left unchanged, while Recorder keeps
 * the order and thread of the delegate's callbacks. The TLS test uses an openssl s_server child
 * process in place of the host. Tests that call MainThread::shutdown() check that requests are
 * refused or cut short from then on.
 */
#include "platform/core/CurlHttp.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "LocalHost.h"
#include "platform/core/Files.h"
#include "platform/core/Runtime.h"
#include "platform/qt/MainThread.h"
#include "platform/testing/TestSupport.h"

extern char **environ;

namespace kq::plat {
namespace {

using kqtest::HostAnswer;
using kqtest::HostFault;
using kqtest::HostRequest;
using kqtest::LocalHost;

Bytes bytesOf(const std::string &s) { return Bytes(s.begin(), s.end()); }
std::string textOf(const Bytes &b) { return std::string(b.begin(), b.end()); }

// A loopback port nothing listens on.
int deadPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 in the zeroed address lets the kernel choose a free port, and getsockname reads the
  // choice back into a. The socket is closed without ever listening, so a later connect to that
  // port is refused.
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Searches the warnings held by the current runtime for a substring, so a test need not repeat a
// whole message.
bool warned(const std::string &part) {
  for (const std::string &w : rt().warnings())
    if (w.find(part) != std::string::npos) return true;
  return false;
}

class HttpTest : public testing::Test {
 protected:
  // The caps are tiny so that short bodies can cross them: 1000 bytes for request(), 4000 for
  // download(). The cases at /size/1001, /size/4001 and /size/4002 depend on these numbers.
  // settings() is static because it runs while the fixture is still being constructed.
  HttpTest() : runtime_(Runtime::Parts{.settings = settings()}) {}
  static Settings settings() {
    Settings s;
    s.maxResponseBytes = 1000;
    s.maxDownloadBytes = 4000;
    return s;
  }
  // Handlers that need the host's address capture this and ask for it only when a request arrives,
  // which is why they can be registered before start().
  void SetUp() override {
    host.route("/echo", [](const HostRequest &) { return HostAnswer{200, {}, "echo"}; });
    // Dropping the six characters of "/size/" leaves the body length: /size/300 answers 300 times
    // 's'. Anything but digits there would make stoul throw inside the handler.
    host.route("/size/*", [](const HostRequest &r) {
      return HostAnswer{200, {}, std::string(std::stoul(r.path.substr(6)), 's')};
    });
    host.route("/missing", [](const HostRequest &) { return HostAnswer{404, {}, "no such page"}; });
    // The number is how many redirects remain: /hop/2 leads to /hop/1, then /hop/0, which answers
    // "arrived".
    host.route("/hop/*", [this](const HostRequest &r) {
      int left = std::stoi(r.path.substr(5));
      if (left == 0) return HostAnswer{200, {}, "arrived"};
      return HostAnswer{302, {{"Location", host.url() + "/hop/" + std::to_string(left - 1)}}, "moved"};
    });
    // The target names this host's own port, so only the scheme differs from an address the client
    // accepts.
    host.route("/to/ftp", [this](const HostRequest &) {
      return HostAnswer{302, {{"Location", "ftp://127.0.0.1:" + std::to_string(host.port()) + "/x"}}, ""};
    });
    // Names under .invalid are reserved and never resolve, so this test cannot reach a real server
    // even if the redirect were followed.
    host.route("/to/plain", [](const HostRequest &) {
      return HostAnswer{302, {{"Location", "http://stats.invalid/day_update.htm"}}, ""};
    });
    // The Location is relative, so the client also has to resolve it against the URL it asked for.
    host.route("/post303", [](const HostRequest &) { return HostAnswer{303, {{"Location", "/echo"}}, ""}; });
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a host that
    // did not start.
    ASSERT_TRUE(host.start());
  }
  std::string at(const std::string &path) { return host.url() + path; }

  // Members are destroyed in reverse order, so the runtime is there before the host and the client
  // and outlives both.
  ScopedRuntime runtime_;
  LocalHost host;
  CurlHttp http;
};

// ---- requests ---------------------------------------------------------

TEST_F(HttpTest, WhatEachMethodSends) {
  Bytes small = bytesOf("0123456789");
  // Past 1 MiB curl would add Expect: 100-continue on its own.
  Bytes large(1536 * 1024, 'x');
  struct Case {
    const char *name;
    const char *method;
    const Bytes *body;
    Body kind;
    std::string wantType;  // "" : no Content-Type
    // An empty string here means that no Content-Length may be sent. That differs from "0", which
    // a POST without a body must announce.
    std::string wantLength;
    size_t wantBody;
  } cases[] = {
      {"GET with a body", "GET", &small, Body::OctetStream, "", "", 0},
      {"GET without one", "GET", nullptr, Body::LengthOnly, "", "", 0},
      {"POST, octet stream", "POST", &small, Body::OctetStream, "application/octet-stream", "10", 10},
      {"POST, length only", "POST", &large, Body::LengthOnly, "", std::to_string(large.size()), large.size()},
      {"POST, no body", "POST", nullptr, Body::OctetStream, "application/octet-stream", "0", 0},
  };
  // Counts the requests logged so far. Each case sends exactly one, so entry n of the log is the
  // request just made.
  size_t n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    long status = 0;
    auto answer = http.request(at("/echo"), c.method, c.body, c.kind, &status);
    ASSERT_TRUE(answer);
    EXPECT_EQ(textOf(*answer), "echo");
    EXPECT_EQ(status, 200);
    HostRequest r = host.log().at(n++);
    EXPECT_EQ(r.method, c.method);
    // Presence is checked apart from the value, because an absent header and an empty one both
    // compare equal to "".
    EXPECT_EQ(r.hasHeader("Content-Type"), !c.wantType.empty());
    EXPECT_EQ(r.header("Content-Type"), c.wantType);
    EXPECT_EQ(r.hasHeader("Content-Length"), !c.wantLength.empty());
    EXPECT_EQ(r.header("Content-Length"), c.wantLength);
    EXPECT_FALSE(r.hasHeader("Expect"));
    EXPECT_EQ(r.body.size(), c.wantBody);
    // Only the two POST cases with a body get here. The guard keeps the null body pointers from
    // being dereferenced, and the GET that was handed a body must have sent none.
    if (c.wantBody) {
      EXPECT_EQ(r.body, std::string(c.body->begin(), c.body->end()));
    }
  }
  // An unsupported method gives nothing and must not reach the host, so the count stays at the
  // five requests of the cases.
  EXPECT_EQ(http.request(at("/echo"), "PUT", nullptr, Body::OctetStream), std::nullopt);
  EXPECT_EQ(host.requests(), n);
}

TEST_F(HttpTest, AnswersAndFailures) {
  // Faults are attached to a path, so each one gets a /size/ number of its own and the cases
  // cannot disturb one another.
  HostFault drop, garbage, shortBody, noLength, chunked;
  drop.drop = true;
  garbage.garbage = true;
  // The host announces 5 bytes more than it sends: /size/12 promises 17, delivers 12 and ends. The
  // client must not pass off the 12 as a whole answer.
  shortBody.lengthExcess = 5;
  noLength.noLength = true;
  chunked.chunkBytes = 3;
  host.fault("/size/10", drop);
  host.fault("/size/11", garbage);
  host.fault("/size/12", shortBody);
  host.fault("/size/13", noLength);
  host.fault("/size/14", chunked);
  struct Case {
    const char *name;
    std::string path;
    // No value means the request must give nothing, and the status expected with it is 0, even
    // where the host had sent a status line.
    std::optional<std::string> want;
    long wantStatus;
  } cases[] = {
      {"a 404 keeps its body", "/missing", "no such page", 404},
      {"at the response cap", "/size/1000", std::string(1000, 's'), 200},
      {"past the response cap", "/size/1001", std::nullopt, 0},
      {"dropped", "/size/10", std::nullopt, 0},
      {"not HTTP", "/size/11", std::nullopt, 0},
      {"shorter than announced", "/size/12", std::nullopt, 0},
      {"no length", "/size/13", std::string(13, 's'), 200},
      {"chunked", "/size/14", std::string(14, 's'), 200},
      {"five redirects", "/hop/5", "arrived", 200},
      {"a sixth redirect", "/hop/6", std::nullopt, 0},
      {"a 303 after a POST", "/post303", "echo", 200},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at a value that no case expects, so the 0 wanted after a failure must have been
    // written by request() itself.
    long status = -1;
    Bytes body = bytesOf("b");
    auto answer = http.request(at(c.path), c.path == "/post303" ? "POST" : "GET", &body, Body::OctetStream, &status);
    EXPECT_EQ(answer ? std::optional<std::string>(textOf(*answer)) : std::nullopt, c.want);
    EXPECT_EQ(status, c.wantStatus);
  }
  // The sixth redirect was never followed: /hop/0 was asked for once, by the
  // five-hop case.
  EXPECT_EQ(host.count("/hop/0"), 1u);
  EXPECT_TRUE(warned("more than 5 redirects"));
  // A 303 repeats as a GET without the body.
  auto log = host.log();
  // These checks need the 303 case to stay last in the table, since they read the last logged
  // request, which is the one made after the redirect.
  EXPECT_EQ(log.back().path, "/echo");
  EXPECT_EQ(log.back().method, "GET");
  EXPECT_TRUE(log.back().body.empty());
}

TEST_F(HttpTest, RefusedBeforeAnyConnection) {
  struct Case {
    const char *name;
    std::string url;
    size_t wantLogged;  // requests the local host sees
  } cases[] = {
      {"plain http outside loopback", "http://stats.invalid/day_update.htm", 0},
      {"another scheme", "ftp://127.0.0.1:" + std::to_string(host.port()) + "/x", 0},
      {"not a URL", "127.0.0.1/echo", 0},
      {"a redirect to another scheme", at("/to/ftp"), 1},
      {"a redirect to plain http outside loopback", at("/to/plain"), 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Both the host's count and the warnings build up over the loop, so each case compares against
    // its own starting point. For the redirect cases the first request is allowed and logged once;
    // the refusal concerns the second address.
    size_t before = host.requests();
    size_t warnings = rt().warnings().size();
    EXPECT_EQ(http.request(c.url, "GET", nullptr, Body::OctetStream), std::nullopt);
    EXPECT_EQ(host.requests() - before, c.wantLogged);
    // Must be fatal: it proves that this case added a warning, so back() below is neither a call
    // on an empty list nor an older case's message.
    ASSERT_GT(rt().warnings().size(), warnings);
    EXPECT_NE(rt().warnings().back().find("refused"), std::string::npos) << rt().warnings().back();
  }
}

TEST_F(HttpTest, LoopbackSkipsProxies) {
  struct Var {
    const char *name;
    bool set;  // pointed at the dead port, or else removed
    std::optional<std::string> old;
  } vars[] = {{"http_proxy", true, {}},  {"https_proxy", true, {}}, {"HTTPS_PROXY", true, {}},
              {"ALL_PROXY", true, {}},   {"all_proxy", true, {}},   {"no_proxy", false, {}},
              {"NO_PROXY", false, {}}};
  // A request sent through this proxy would fail to connect, so getting an answer proves that the
  // client went directly.
  std::string dead = "http://127.0.0.1:" + std::to_string(deadPort());
  // no_proxy and NO_PROXY are removed because a value listing loopback would bypass the proxy by
  // itself and the test would prove nothing. The old value is copied into a string, as the pointer
  // from getenv may not survive the setenv.
  for (Var &v : vars) {
    if (const char *s = std::getenv(v.name)) v.old = s;
    if (v.set)
      setenv(v.name, dead.c_str(), 1);
    else
      unsetenv(v.name);
  }
  auto answer = http.request(at("/echo"), "GET", nullptr, Body::OctetStream);
  auto viaName = http.request("http://localhost:" + std::to_string(host.port()) + "/echo", "GET", nullptr,
                              Body::OctetStream);
  // The environment belongs to the whole process, so it is restored before the assertions, which
  // could leave the function early and pass the dead proxy on to later tests.
  for (Var &v : vars) {
    if (v.old)
      setenv(v.name, v.old->c_str(), 1);
    else
      unsetenv(v.name);
  }
  ASSERT_TRUE(answer);
  EXPECT_EQ(textOf(*answer), "echo");
  // localhost may resolve to ::1 first, where the host does not listen; curl
  // then tries 127.0.0.1, still without the proxy.
  ASSERT_TRUE(viaName);
  EXPECT_EQ(textOf(*viaName), "echo");
}

TEST_F(HttpTest, ABlackHoleGivesNothingAfterTheRequestLimit) {
  HostFault hole;
  // The host takes and logs the request but does not answer, so only a time limit in the client
  // can end the call. The count of 1 below also shows that the client did not try again.
  hole.blackHole = true;
  host.fault("/echo", hole);
  auto answer = http.request(at("/echo"), "GET", nullptr, Body::OctetStream);
  EXPECT_EQ(answer, std::nullopt);
  // The client gave up by itself: the host, alive for 60 s, still holds.
  EXPECT_EQ(host.count("/echo"), 1u);
  EXPECT_FALSE(host.stopped());
}

TEST(HttpLimits, NothingStartsAfterShutdown) {
  ScopedRuntime r({.settings = Settings{}});
  LocalHost host;
  host.route("/echo", [](const HostRequest &) { return HostAnswer{200, {}, "echo"}; });
  ASSERT_TRUE(host.start());
  // The host is already up and has a route for the path, so an empty result with no logged request
  // comes from the shutdown and not from a missing server.
  MainThread::shutdown();
  CurlHttp http;
  EXPECT_EQ(http.request(host.url() + "/echo", "GET", nullptr, Body::OctetStream), std::nullopt);
  EXPECT_EQ(host.requests(), 0u);
}

// ---- TLS ---------------------------------------------------------------

// Runs the openssl program; its pid, with its stdout on *out when asked.
pid_t openssl(const std::vector<std::string> &args, int *out) {
  // posix_spawn does not search PATH, so OPENSSL_PROGRAM has to be a path to the program.
  std::vector<std::string> argv{OPENSSL_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char *> cargv;
  // The pointers refer into the strings of argv, so argv must not be changed between here and the
  // spawn. The null entry ends the list.
  for (std::string &a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipeFds[2] = {-1, -1};
  if (out) {
    // With O_CLOEXEC the child loses both pipe ends at exec and keeps only the copy on descriptor
    // 1, since dup2 does not carry the flag over. The reader therefore sees end of file once the
    // child is gone.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!out) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawn returns an error number and leaves pid unspecified on failure, hence the reset to
  // -1.
  if (posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to give up its write end, or reading would never reach end of file. The read
  // end passes to the caller, who must close it.
  if (out) {
    ::close(pipeFds[1]);
    *out = pipeFds[0];
  }
  return pid;
}

// Blocks until the child ends and returns its exit code, or -1 when a signal ended it.
int waitFor(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The port from s_server's "ACCEPT 127.0.0.1:<port>" line.
int acceptedPort(int fd) {
  std::string seen;
  char c;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until && ::read(fd, &c, 1) == 1) {
    seen += c;
    size_t at = seen.find("ACCEPT 127.0.0.1:");
    if (at != std::string::npos && c == '\n') return std::atoi(seen.c_str() + at + 17);
  }
  return -1;
}

TEST(HttpTls, AnUntrustedCertificateIsRefused) {
  ScopedRuntime r({.settings = Settings{}});
  std::string dir = kqtest::freshFolder("tls");
  std::string cert = dir + "/cert.pem", key = dir + "/key.pem";
  // The certificate is self-signed, so no default trust store vouches for it. It carries the IP
  // address as a subject alternative name because the URL uses the address; otherwise the trusting
  // request below would fail on the name. The key is left unencrypted so that s_server needs no
  // passphrase.
  ASSERT_EQ(waitFor(openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                             "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                             "subjectAltName=IP:127.0.0.1"},
                            nullptr)),
            0);
  // Port 0 lets the server choose a free port, which acceptedPort() then reads from its output.
  // The -www option makes it answer requests with an HTML page.
  int out = -1;
  pid_t server = openssl({"s_server", "-accept", "127.0.0.1:0", "-cert", cert, "-key", key, "-www", "-naccept", "4"},
                         &out);
  ASSERT_GT(server, 0);
  int port = acceptedPort(out);
  ASSERT_GT(port, 0);
  std::string url = "https://127.0.0.1:" + std::to_string(port) + "/";

  CurlHttp verifying;
  EXPECT_EQ(verifying.request(url, "GET", nullptr, Body::OctetStream), std::nullopt);
  // The same server answers once its certificate is trusted, so the refusal
  // above was the verification.
  CurlHttp::Limits trusting;
  // A self-signed certificate is its own issuer, so the same file serves as the trusted authority.
  trusting.caFile = cert;
  auto answer = CurlHttp(trusting).request(url, "GET", nullptr, Body::OctetStream);
  ::kill(server, SIGTERM);
  // Reaps the child before the assertions, which could otherwise return with it left behind. The
  // result is ignored, since death by SIGTERM is expected.
  waitFor(server);
  ::close(out);
  ASSERT_TRUE(answer);
  EXPECT_NE(textOf(*answer).find("<HTML>"), std::string::npos);
}

// ---- downloads ---------------------------------------------------------

// Records the callbacks in order, with the thread of each.
struct Recorder : Http::Delegate {
  // The expected length is written into the event, so "response -1" in a test means that the host
  // announced none.
  void response(int64_t expected) override { note("response " + std::to_string(expected)); }
  void data(size_t n) override {
    bytes += n;
    ++chunks;
    note("data");
  }
  void finished() override { note("finished"); }
  void failed() override { note("failed"); }
  void note(const std::string &e) {
    // Joins a run of data callbacks into one event, because how a body is split on arrival varies
    // from run to run. Response, data, data, finished is kept as three events, while threads still
    // gets an entry for all four calls.
    if (e != "data" || events.empty() || events.back() != "data") events.push_back(e);
    threads.push_back(std::this_thread::get_id());
  }
  std::vector<std::string> events;  // consecutive data callbacks as one "data"
  std::vector<std::thread::id> threads;
  size_t bytes = 0;
  // Atomic because ShutdownEndsAThrottledDownload polls it while another thread is downloading.
  // The other fields are read only after the download has returned.
  std::atomic<int> chunks{0};
};

class DownloadTest : public HttpTest {
 protected:
  void SetUp() override {
    HttpTest::SetUp();
    folder = kqtest::freshFolder("download");
    dest = folder + "/cate_list.xml";
    ASSERT_TRUE(writeAtomic(dest, "the old file"));
  }
  // A file that cannot be read gives an empty string, which differs from "the old file", so a lost
  // destination is noticed too.
  std::string old() { return textOf(readFile(dest, 1 << 20).value_or(Bytes{})); }
  // Nothing but the destination is left in the folder: no temporary file.
  std::vector<std::string> entries() {
    std::vector<std::string> names;
    if (DIR *d = ::opendir(folder.c_str())) {
      while (dirent *e = ::readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
      ::closedir(d);
    }
    return names;
  }
  bool onlyDest() { return entries() == std::vector<std::string>{"cate_list.xml"}; }
  std::string folder, dest;
};

TEST_F(DownloadTest, ReplacesTheFileWithCallbacksInOrderOnTheCallingThread) {
  Recorder r;
  ASSERT_TRUE(http.download(at("/size/300"), dest, r));
  EXPECT_EQ(r.events, (std::vector<std::string>{"response 300", "data", "finished"}));
  EXPECT_EQ(r.bytes, 300u);
  // The callbacks run inside download(), on the thread that called it, so a delegate needs no
  // locking against its caller.
  for (std::thread::id t : r.threads) EXPECT_EQ(t, std::this_thread::get_id());
  EXPECT_EQ(old(), std::string(300, 's'));
  EXPECT_TRUE(onlyDest());
}

TEST_F(DownloadTest, LengthsAndProgress) {
  HostFault noLength, throttled;
  noLength.noLength = true;
  throttled.chunkBytes = 100;
  throttled.chunkGapMs = 30;
  host.fault("/size/200", noLength);
  host.fault("/size/500", throttled);
  {
    SCOPED_TRACE("no Content-Length");
    Recorder r;
    ASSERT_TRUE(http.download(at("/size/200"), dest, r));
    EXPECT_EQ(r.events, (std::vector<std::string>{"response -1", "data", "finished"}));
    EXPECT_EQ(old(), std::string(200, 's'));
  }
  {
    SCOPED_TRACE("throttled and chunked");
    Recorder r;
    ASSERT_TRUE(http.download(at("/size/500"), dest, r));
    EXPECT_EQ(r.events, (std::vector<std::string>{"response -1", "data", "finished"}));
    // The host sends 500 bytes as 100 at a time with 30 ms between them. Fewer than five callbacks
    // are accepted because neighbouring pieces may arrive together.
    EXPECT_GE(r.chunks.load(), 3);
    EXPECT_EQ(r.bytes, 500u);
  }
  {
    SCOPED_TRACE("through redirects");
    Recorder r;
    ASSERT_TRUE(http.download(at("/hop/2"), dest, r));
    // The 7 is the length of "arrived". The two redirect answers on the way, each with the body
    // "moved", must cause no callbacks.
    EXPECT_EQ(r.events, (std::vector<std::string>{"response 7", "data", "finished"}));
    EXPECT_EQ(old(), "arrived");
  }
}

TEST_F(DownloadTest, FailuresLeaveTheOldFileWhole) {
  HostFault shortBody, overChunked;
  shortBody.lengthExcess = 10;
  // A chunked body announces no length, so the cap of 4000 can only be noticed while data is
  // arriving, after response(). For /size/4002 the length is announced and the download fails
  // before response().
  overChunked.chunkBytes = 1000;
  host.fault("/size/100", shortBody);
  host.fault("/size/4001", overChunked);
  struct Case {
    const char *name;
    std::string url;
    std::vector<std::string> want;
  } cases[] = {
      {"unreachable", "http://127.0.0.1:" + std::to_string(deadPort()) + "/x", {"failed"}},
      {"truncated", at("/size/100"), {"response 110", "data", "failed"}},
      {"over the cap, announced", at("/size/4002"), {"failed"}},
      {"over the cap, chunked", at("/size/4001"), {"response -1", "data", "failed"}},
      {"an error page", at("/missing"), {"failed"}},
      {"a redirect refused", at("/to/ftp"), {"failed"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    // True means only that the download was started; how it ended is told by the callbacks. All
    // cases share one destination, as none of them may change it.
    ASSERT_TRUE(http.download(c.url, dest, r));
    EXPECT_EQ(r.events, c.want);
    EXPECT_EQ(old(), "the old file");
    EXPECT_TRUE(onlyDest());
  }
}

TEST_F(DownloadTest, ThoseThatCannotStartCallNothing) {
  struct Case {
    const char *name;
    std::string url, dest;
  } cases[] = {
      {"another scheme", "ftp://127.0.0.1/x", dest},
      {"plain http outside loopback", "http://dl.invalid/ciku/cate_list.xml", dest},
      {"no folder for the file", at("/echo"), folder + "/missing/file"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    // False comes with no callback at all, not even failed(), so a caller must handle this result
    // itself.
    EXPECT_FALSE(http.download(c.url, c.dest, r));
    EXPECT_TRUE(r.events.empty());
  }
  EXPECT_EQ(host.requests(), 0u);
  EXPECT_EQ(old(), "the old file");
}

TEST_F(DownloadTest, ShutdownEndsAThrottledDownload) {
  HostFault slow;
  slow.chunkBytes = 10;
  slow.chunkGapMs = 200;  // 4000 bytes would take 80 s
  host.fault("/size/4000", slow);
  Recorder r;
  std::atomic<bool> returned{false};
  // A plain bool is enough, since it is read only after join(). The returned flag is polled while
  // the worker runs and has to be atomic.
  bool started = false;
  std::thread worker([&] {
    started = http.download(at("/size/4000"), dest, r);
    returned = true;
  });
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Waits for two pieces so that the shutdown falls in the middle of the body, not before the
  // transfer has begun.
  while (r.chunks.load() < 2 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GE(r.chunks.load(), 2);
  MainThread::shutdown();
  // Well inside the 80 s the body would take, and the 10 s of a request.
  until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!returned && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(returned.load());
  // The join makes the worker's writes to started and to the recorder's plain fields visible here,
  // so it must come before the checks on them.
  worker.join();
  EXPECT_TRUE(started);
  // A shutdown is reported to the delegate as a failure, and the partial body does not replace the
  // destination.
  EXPECT_EQ(r.events, (std::vector<std::string>{"response -1", "data", "failed"}));
  EXPECT_EQ(old(), "the old file");
}

}  // namespace
}  // namespace kq::plat
