// A small HTTP/1.1 server that stands in for an outside host in tests, over
// POSIX sockets, so that no test traffic leaves loopback.
//
// Bounds, so that a test that goes wrong cannot leave a server behind:
//   - it binds 127.0.0.1 only (start() refuses any other address), on an
//     ephemeral port;
//   - at most Options::maxConnections connections at a time (more wait in
//     the listen queue) and maxRequests requests in all: past the count the
//     listener closes and the host stops once its connections end;
//   - it stops by itself when lifetimeMs has passed, black holes included;
//   - request heads of at most 16 KiB, bodies by Content-Length only and of
//     at most 8 MiB; every connection is closed after its answer.
//
// Use: register routes (exact paths, or prefixes ending in '*'; the longest
// match wins) before start(), faults per route at any time, then point the
// client at url(). Each complete request is logged before it is answered
// (method, path, query as sent and split in order, headers in order, body),
// and the log outlives stop(). Handlers and onRequest run on the
// connection's thread, several at once, and must own what they use: a
// deriving class's members are gone before ~LocalHost stops the threads.
//
// Hosts that share one request budget (Options::budget) stop together: the
// cross-process program runs several on one count.
//
// A new stand-in derives from LocalHost and registers its routes in its
// constructor, as FakeHosts.h does; kq-fake-hosts gives it a flag and a line
// in the ports file, and logs its requests like the others.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace kqtest {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct HostRequest {
  std::string method;
  std::string path;   // as sent, up to '?'
  std::string query;  // as sent, after '?'
  Pairs params;       // the query split at '&' and the first '=', percent-decoded
  Pairs headers;      // in order, names as sent
  std::string body;

  // The first header of that name in any case, or "".
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
};

struct HostAnswer {
  int status = 200;
  Pairs headers;  // besides the length and Connection: close, which the host writes
  std::string body;
};

// How a route misbehaves. Applied in this order: the delay; then drop or
// black hole; then garbage in place of an answer, or the answer (404 with
// notFound's body when set) shaped by the length and chunk fields.
struct HostFault {
  int delayMs = 0;
  bool drop = false;                    // close without answering
  bool blackHole = false;               // hold the connection silently until the host stops
  std::optional<std::string> notFound{};  // answer 404 with this body
  bool garbage = false;                 // bytes that are not HTTP, then close
  size_t lengthExcess = 0;              // announce this many bytes more than the body, then close
  bool noLength = false;                // no Content-Length: the body ends at the close
  size_t chunkBytes = 0;                // chunked, in pieces of this size
  int chunkGapMs = 0;                   // a pause before every piece after the first
};

class LocalHost {
 public:
  struct Options {
    std::string address = "127.0.0.1";  // anything else is refused
    int maxConnections = 8;
    int maxRequests = 200;
    int lifetimeMs = 60000;
    std::shared_ptr<std::atomic<int>> budget;  // requests left, shared; default: maxRequests of its own
    std::function<void(const HostRequest &)> onRequest;  // each request, as it is logged
  };
  using Handler = std::function<HostAnswer(const HostRequest &)>;

  LocalHost();
  explicit LocalHost(Options options);
  virtual ~LocalHost();
  LocalHost(const LocalHost &) = delete;
  LocalHost &operator=(const LocalHost &) = delete;

  void route(std::string pattern, Handler handler);  // before start()
  void fault(std::string pattern, HostFault fault);  // replaces the route's fault
  void clearFaults();

  // Binds and starts serving; false when the address is not 127.0.0.1 or the
  // socket cannot be made. Once only.
  bool start();
  // Ends at once: open connections are closed, black holes too.
  void stop();
  bool stopped() const;
  bool waitStopped(int ms) const;

  uint16_t port() const { return port_; }
  std::string url() const;  // http://127.0.0.1:port

  std::vector<HostRequest> log() const;
  size_t count(std::string_view path) const;  // logged requests to that path
  size_t requests() const;
  bool waitForRequests(size_t n, int ms) const;

 private:
  void serve();
  void connection(int fd);
  std::optional<HostRequest> readRequest(int fd, int *refusal);
  void answer(int fd, const HostFault &fault, HostAnswer answer);
  bool waitForStop(int ms);  // true when the host is stopping; ms < 0 waits until then
  template <class T>
  static const T *match(const std::vector<std::pair<std::string, T>> &table, const std::string &path);

  Options options_;
  std::shared_ptr<std::atomic<int>> budget_;
  int listenFd_ = -1;
  int stopFd_ = -1;  // an eventfd, signalled once and never read: every poll on it wakes
  uint16_t port_ = 0;
  std::thread acceptor_;
  std::vector<std::thread> connections_;  // the acceptor's own
  std::atomic<int> active_{0};

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::pair<std::string, Handler>> routes_;
  std::vector<std::pair<std::string, HostFault>> faults_;
  std::vector<HostRequest> log_;
  bool started_ = false;
  bool stopped_ = false;
};

// RFC 3986 percent-decoding; a malformed escape stays as it is.
std::string percentDecode(std::string_view text);

}  // namespace kqtest
