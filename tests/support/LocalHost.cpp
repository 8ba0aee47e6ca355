/*
 * An HTTP/1.x server on the loopback address that answers from routes set by the test and can
 * spoil its answers on request. start binds a port and runs serve on an acceptor thread, which
 * gives each accepted socket a thread of its own; that thread reads one request, logs it, runs the
 * handler and writes the answer. mutex_ guards routes, faults, the log and the state flags, and
 * changed_ wakes those who wait on them. stopFd_ is the common stop signal that the blocking polls
 * watch. Serving ends by stop, by lifetime or when the request budget is used up.
 */
#include "LocalHost.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace kqtest {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Counts the request line, the headers and the empty line that ends them.
constexpr size_t kMaxHead = 16 << 10;
// Compared with the announced length, so a larger body is refused before the rest of it is read.
constexpr size_t kMaxBody = 8 << 20;
constexpr int kTickMs = 50;  // the acceptor looks at its budget and lifetime this often

// tolower is undefined for negative values other than EOF, hence the casts for bytes above 0x7F.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

bool sendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error here; otherwise SIGPIPE would end
    // the whole test process. send may take a part only, so the loop goes on with the rest.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

const char *reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    default: return "Status";
  }
}

// "a=1&b&c=" gives (a, 1), (b, empty), (c, empty). Decoding comes after the split, so %26 and %3D
// stay inside a value. A '+' is not turned into a space.
Pairs splitQuery(std::string_view query) {
  Pairs out;
  if (query.empty()) return out;
  size_t start = 0;
  for (;;) {
    size_t amp = query.find('&', start);
    std::string_view part = query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    size_t eq = part.find('=');
    if (eq == std::string_view::npos)
      out.emplace_back(percentDecode(part), "");
    else
      out.emplace_back(percentDecode(part.substr(0, eq)), percentDecode(part.substr(eq + 1)));
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return out;
}

}  // namespace

std::string percentDecode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t k = 0; k < text.size(); ++k) {
    // Both digits must be there and be hex: %41 gives 4 * 16 + 1 = 65, 'A', while "%4" at the end
    // or "%zz" is copied as it stands.
    if (text[k] == '%' && k + 2 < text.size() && hex(text[k + 1]) >= 0 && hex(text[k + 2]) >= 0) {
      out += static_cast<char>(hex(text[k + 1]) * 16 + hex(text[k + 2]));
      k += 2;
    } else {
      out += text[k];
    }
  }
  return out;
}

// The first header of that name wins. An absent header and an empty one look the same here;
// hasHeader tells them apart.
std::string HostRequest::header(std::string_view name) const {
  for (const auto &[k, v] : headers)
    if (sameName(k, name)) return v;
  return "";
}

bool HostRequest::hasHeader(std::string_view name) const {
  for (const auto &h : headers)
    if (sameName(h.first, name)) return true;
  return false;
}

LocalHost::LocalHost() : LocalHost(Options{}) {}

LocalHost::LocalHost(Options options) : options_(std::move(options)) {
  // A budget passed in can be shared by several hosts, which then draw on one count; maxRequests
  // is not used in that case.
  budget_ = options_.budget ? options_.budget : std::make_shared<std::atomic<int>>(options_.maxRequests);
  // Written to but never read, so once signalled it stays readable and wakes every later poll too.
  stopFd_ = ::eventfd(0, EFD_CLOEXEC);
}

LocalHost::~LocalHost() {
  stop();
  // Closed after stop has joined the acceptor, as the threads poll it until they end.
  if (stopFd_ >= 0) ::close(stopFd_);
}

void LocalHost::route(std::string pattern, Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_.emplace_back(std::move(pattern), std::move(handler));
}

void LocalHost::fault(std::string pattern, HostFault fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto &f : faults_)
    if (f.first == pattern) {
      // Replaced in place, so a pattern has one fault at a time.
      f.second = std::move(fault);
      return;
    }
  faults_.emplace_back(std::move(pattern), std::move(fault));
}

void LocalHost::clearFaults() {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.clear();
}

template <class T>
const T *LocalHost::match(const std::vector<std::pair<std::string, T>> &table, const std::string &path) {
  const T *best = nullptr;
  size_t bestLength = 0;
  for (const auto &[pattern, value] : table) {
    if (pattern == path) return &value;
    if (!pattern.empty() && pattern.back() == '*') {
      size_t n = pattern.size() - 1;
      if (path.compare(0, n, pattern, 0, n) == 0 && (!best || n >= bestLength)) {
        best = &value;
        bestLength = n;
      }
    }
  }
  return best;
}

bool LocalHost::start() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // started_ is never cleared, so a host starts at most once, even if a later step of start
    // fails.
    if (started_ || stopFd_ < 0) return false;
    started_ = true;
  }
  // Loopback only, whatever a caller asks: a test server must never be
  // reachable from elsewhere.
  if (options_.address != "127.0.0.1") return false;
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // Port 0 lets the system choose a free one, so hosts running side by side do not collide;
  // getsockname then tells which.
  a.sin_port = 0;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(listenFd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(listenFd_, 64) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
    ::close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  port_ = ntohs(a.sin_port);
  // From here on listenFd_ belongs to the acceptor thread, which closes it.
  acceptor_ = std::thread([this] { serve(); });
  return true;
}

// May be called repeatedly. Handlers and onRequest must not call it: they run on connection
// threads, which the acceptor joins before it ends, so each would wait for the other.
void LocalHost::stop() {
  if (stopFd_ >= 0) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof one);
  }
  if (acceptor_.joinable() && acceptor_.get_id() != std::this_thread::get_id()) acceptor_.join();
  if (listenFd_ >= 0 && !acceptor_.joinable()) {
    // Never served (start failed after the socket was made).
    ::close(listenFd_);
    listenFd_ = -1;
  }
}

bool LocalHost::stopped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopped_;
}

// False when the time runs out. A host that never served does not count as stopped.
bool LocalHost::waitStopped(int ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopped_; });
}

std::string LocalHost::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<HostRequest> LocalHost::log() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

// Matches the path without its query and in the form it was sent, with percent escapes left in.
size_t LocalHost::count(std::string_view path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<size_t>(
      std::count_if(log_.begin(), log_.end(), [&](const HostRequest &r) { return r.path == path; }));
}

size_t LocalHost::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_.size();
}

bool LocalHost::waitForRequests(size_t n, int ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // n counts from the host's beginning, not from this call, so requests that came earlier satisfy
  // it at once.
  return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return log_.size() >= n; });
}

// True if the host is stopping, false once ms have passed; -1 waits without limit.
bool LocalHost::waitForStop(int ms) {
  pollfd p{stopFd_, POLLIN, 0};
  for (;;) {
    int r = ::poll(&p, 1, ms);
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

void LocalHost::serve() {
  SteadyClock::time_point deadline = SteadyClock::now() + std::chrono::milliseconds(options_.lifetimeMs);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    if (left <= 0) break;
    // With the budget gone new clients are turned away, while connections already open may finish;
    // the next test ends the loop when none is left.
    if (budget_->load() <= 0 && listenFd_ >= 0) {
      ::close(listenFd_);
      listenFd_ = -1;
    }
    if (listenFd_ < 0 && active_.load() == 0) break;
    pollfd fds[2] = {{stopFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
    // At the limit the listening socket is left out of the poll, and new clients wait in its
    // backlog.
    bool accepting = listenFd_ >= 0 && active_.load() < options_.maxConnections;
    // Neither the budget nor a finished connection wakes this poll, so it never sleeps longer than
    // a tick.
    int r = ::poll(fds, accepting ? 2 : 1, static_cast<int>(std::min<long long>(left, kTickMs)));
    // After EINTR the revents are still the 0 they were set to, so the checks below do nothing and
    // the loop goes round.
    if (r < 0 && errno != EINTR) break;
    if (fds[0].revents) break;
    if (accepting && (fds[1].revents & POLLIN)) {
      int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        // Counted before the thread exists; otherwise the loop could see 0 and stop with a
        // connection just accepted.
        ++active_;
        connections_.emplace_back([this, fd] {
          connection(fd);
          --active_;
        });
      }
    }
  }
  // Wake every connection still waiting (delays, black holes) and end them.
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof one);
  if (listenFd_ >= 0) ::close(listenFd_);
  listenFd_ = -1;
  // Joined before stopped_ is set, so no handler is running any more when waitStopped returns
  // true.
  for (std::thread &t : connections_) t.join();
  connections_.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  changed_.notify_all();
}

void LocalHost::connection(int fd) {
  int refusal = 0;
  std::optional<HostRequest> request = readRequest(fd, &refusal);
  // Past the budget nothing is answered: the host is closing.
  if (request && budget_->fetch_sub(1) <= 0) request.reset();
  if (request) {
    HostFault fault;
    Handler handler;
    {
      // Handler and fault are copied under the lock and used outside it, so a handler may itself
      // call route or log. The entry is logged before the answer, so a client holding an answer
      // finds its request there.
      std::lock_guard<std::mutex> lock(mutex_);
      log_.push_back(*request);
      changed_.notify_all();
      if (const HostFault *f = match(faults_, request->path)) fault = *f;
      if (const Handler *h = match(routes_, request->path)) handler = *h;
    }
    if (options_.onRequest) options_.onRequest(*request);
    // Runs even if a fault then withholds the answer.
    HostAnswer a = handler ? handler(*request) : HostAnswer{404, {}, "no such route\n"};
    answer(fd, fault, std::move(a));
  } else if (refusal) {
    answer(fd, {}, HostAnswer{refusal, {}, std::string(reason(refusal)) + "\n"});
  }
  // Half-close and let the client read to the end before the socket goes:
  // closing with unread input would reset the connection under the answer.
  ::shutdown(fd, SHUT_WR);
  char sink[4096];
  // At most 20 reads, and 100 ms of silence ends it, so a client that keeps sending cannot hold
  // the thread for long.
  for (int k = 0; k < 20; ++k) {
    pollfd p[2] = {{fd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    if (::poll(p, 2, 100) <= 0 || (p[1].revents && !(p[0].revents & POLLIN))) break;
    if (::recv(fd, sink, sizeof sink, 0) <= 0) break;
  }
  ::close(fd);
}

// Returns the request, or nothing with *refusal set to the status to answer, or nothing with
// *refusal left alone when the peer left or the host is stopping.
std::optional<HostRequest> LocalHost::readRequest(int fd, int *refusal) {
  std::string buffer;
  size_t headEnd = std::string::npos;
  // Reads until the predicate holds; false when the peer or the host ends first.
  auto readMore = [&]() -> bool {
    char chunk[4096];
    for (;;) {
      pollfd p[2] = {{fd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
      int r = ::poll(p, 2, -1);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0 || p[1].revents) return false;
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      buffer.append(chunk, static_cast<size_t>(n));
      return true;
    }
  };
  while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
    if (buffer.size() > kMaxHead) {
      *refusal = 431;
      return std::nullopt;
    }
    if (!readMore()) return std::nullopt;
  }
  // Needed besides the check in the loop: 16000 bytes without an end pass there, and the next read
  // may bring the end at 17000.
  if (headEnd + 4 > kMaxHead) {
    *refusal = 431;
    return std::nullopt;
  }

  HostRequest r;
  std::string_view head(buffer.data(), headEnd);
  size_t lineEnd = head.find("\r\n");
  std::string_view line = head.substr(0, lineEnd);
  // First and last space, so a target with a space in it stays in one piece. A line with a single
  // space is refused.
  size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
  if (sp1 == std::string_view::npos || sp2 == sp1 || line.substr(sp2 + 1).substr(0, 7) != "HTTP/1.") {
    *refusal = 400;
    return std::nullopt;
  }
  r.method = std::string(line.substr(0, sp1));
  std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  size_t q = target.find('?');
  // The path is kept undecoded; only params are decoded.
  r.path = std::string(target.substr(0, q));
  if (q != std::string_view::npos) r.query = std::string(target.substr(q + 1));
  r.params = splitQuery(r.query);

  std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
  while (!rest.empty()) {
    size_t end = rest.find("\r\n");
    std::string_view h = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    size_t colon = h.find(':');
    if (colon == std::string_view::npos || colon == 0) {
      *refusal = 400;
      return std::nullopt;
    }
    r.headers.emplace_back(std::string(h.substr(0, colon)), trim(h.substr(colon + 1)));
  }

  // Bodies come by length only.
  if (r.hasHeader("Transfer-Encoding")) {
    *refusal = 501;
    return std::nullopt;
  }
  size_t length = 0;
  if (r.hasHeader("Content-Length")) {
    std::string text = r.header("Content-Length");
    // Ten digits at most keep stoull from throwing; the size limit follows.
    if (text.empty() || text.size() > 10 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      *refusal = 400;
      return std::nullopt;
    }
    length = std::stoull(text);
    if (length > kMaxBody) {
      *refusal = 413;
      return std::nullopt;
    }
  }
  // A client that sent Expect may hold its body back until it sees this, and the loop below would
  // wait for it.
  if (sameName(r.header("Expect"), "100-continue") && !sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n"))
    return std::nullopt;
  size_t bodyStart = headEnd + 4;
  while (buffer.size() < bodyStart + length)
    if (!readMore()) return std::nullopt;
  // Bytes after the body are ignored, as a connection serves one request.
  r.body = buffer.substr(bodyStart, length);
  return r;
}

void LocalHost::answer(int fd, const HostFault &fault, HostAnswer a) {
  // The delay comes first, so it combines with each of the faults below.
  if (fault.delayMs > 0 && waitForStop(fault.delayMs)) return;
  if (fault.drop) return;
  if (fault.blackHole) {
    waitForStop(-1);
    return;
  }
  if (fault.garbage) {
    static const char kGarbage[] = "\x16\x03\x01 this is not HTTP\r\n\r\n\x00\xff";
    // The length is given because the text holds a 0 byte, where a plain C string would end.
    sendAll(fd, std::string_view(kGarbage, sizeof kGarbage - 1));
    return;
  }
  // Replaces the handler's answer; the length and chunk faults below still apply.
  if (fault.notFound) a = HostAnswer{404, {}, *fault.notFound};

  std::string head = "HTTP/1.1 " + std::to_string(a.status) + " " + reason(a.status) + "\r\n";
  for (const auto &[k, v] : a.headers) head += k + ": " + v + "\r\n";
  // Chunking wins over noLength and lengthExcess. With an excess of 5 a body of 10 bytes is
  // announced as 15, and the connection closes after 10.
  bool chunked = fault.chunkBytes > 0;
  if (chunked)
    head += "Transfer-Encoding: chunked\r\n";
  else if (!fault.noLength)
    head += "Content-Length: " + std::to_string(a.body.size() + fault.lengthExcess) + "\r\n";
  head += "Connection: close\r\n\r\n";
  if (!sendAll(fd, head)) return;
  if (!chunked) {
    sendAll(fd, a.body);
    return;
  }
  std::string_view body = a.body;
  for (size_t at = 0; at < body.size(); at += fault.chunkBytes) {
    // A pause before each chunk but the first. If the host stops meanwhile, the closing chunk is
    // never sent and the client sees a body cut short.
    if (at > 0 && fault.chunkGapMs > 0 && waitForStop(fault.chunkGapMs)) return;
    std::string_view piece = body.substr(at, fault.chunkBytes);
    char size[32];
    // Chunk sizes are hexadecimal: 26 bytes are announced as 1a. A body of 10 with chunkBytes 4
    // goes out as 4, 4 and 2.
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    if (!sendAll(fd, size) || !sendAll(fd, piece) || !sendAll(fd, "\r\n")) return;
  }
  sendAll(fd, "0\r\n\r\n");
}

}  // namespace kqtest
