/*
 * Runs each request and download as a chain of single hops on the calling thread. Both public
 * methods take a Policy snapshot, fill an Exchange and hand it to run, which checks the URL, sets
 * up a fresh easy handle and lets perform drive it. While a hop runs, onHeader and onWrite share
 * its Hop record to tell a redirect's page, which is dropped, from the final answer, which goes to
 * the Sink. BufferSink collects that answer in memory; FileSink passes it to a ReplacingFile, so
 * the destination changes only on commit.
 */
#include "platform/core/CurlHttp.h"

#include <curl/curl.h>
#include <pthread.h>
#include <signal.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <mutex>

#include "platform/core/Files.h"
#include "platform/core/Log.h"
#include "platform/core/Runtime.h"

namespace kq::plat {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kMaxRedirects = 5;
constexpr int kPollMs = 50;                    // how often a transfer looks for shutdown
constexpr int64_t kMaxRedirectBody = 64 << 10;  // a redirect's own page, read and dropped

void initOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one call takes from the installed runtime.
struct Policy {
  bool requireHTTPS = true;
  int64_t maxResponseBytes = 4ll << 20;
  int64_t maxDownloadBytes = 256ll << 20;
  std::shared_ptr<detail::HandOffs> handOffs;  // null without a runtime

  // Copies the settings once, so one transfer keeps the same limits through all its hops even if
  // they change meanwhile. Without a runtime the defaults stand: https required, 4 MiB for an
  // answer, 256 MiB for a download, and no shutdown to look for.
  static Policy current() {
    Policy p;
    if (!hasRuntime()) return p;
    const Settings &s = rt().settings;
    p.requireHTTPS = s.requireHTTPS;
    p.maxResponseBytes = s.maxResponseBytes;
    p.maxDownloadBytes = s.maxDownloadBytes;
    p.handOffs = rt().handOffs;
    return p;
  }
  bool shutDown() const {
    if (!handOffs) return false;
    std::lock_guard<std::mutex> lock(handOffs->mutex);
    return handOffs->shutDown;
  }
};

// OpenSSL writes with write(2), so a peer that hangs up raises SIGPIPE in
// the writing thread. It stays blocked for the transfer and a pending one is
// dropped, instead of changing the process's handler under other threads.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE already pending belongs to the caller; remembering it keeps the destructor from
    // swallowing it.
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~SigpipeBlock() {
    if (!wasPending_) {
      sigset_t pending;
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) {
        timespec none{0, 0};
        // The zero timeout takes the pending signal without waiting. This has to come before the
        // old mask is restored, since unblocking with the signal still pending would deliver it.
        sigtimedwait(&pipe_, nullptr, &none);
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t pipe_, old_;
  bool wasPending_ = false;
};

struct CurluFree {
  void operator()(CURLU *u) const { curl_url_cleanup(u); }
};
struct EasyFree {
  void operator()(CURL *e) const { curl_easy_cleanup(e); }
};
struct ListFree {
  void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

std::string lower(const char *s) {
  std::string out(s ? s : "");
  for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A URL as curl parses it, so that what is checked is what is fetched.
struct Target {
  std::unique_ptr<CURLU, CurluFree> url;
  std::string scheme, host;
  bool loopback = false;
};

std::optional<Target> parse(const std::string &text) {
  Target t;
  t.url.reset(curl_url());
  if (!t.url || curl_url_set(t.url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  char *scheme = nullptr, *host = nullptr;
  bool ok = curl_url_get(t.url.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(t.url.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK;
  t.scheme = lower(scheme);
  t.host = lower(host);
  curl_free(scheme);
  curl_free(host);
  if (!ok) return std::nullopt;
  t.loopback = isLoopbackHost(t.host);
  return t;
}

// Why the URL may not be fetched, or null. The warning names the scheme and
// host only: queries may carry the report's values.
const char *refusal(const std::optional<Target> &t, bool requireHTTPS) {
  if (!t) return "not a URL";
  if (t->scheme == "https") return nullptr;
  if (t->scheme != "http") return "only http and https are fetched";
  if (requireHTTPS && !t->loopback) return "plain http is refused outside loopback";
  return nullptr;
}

bool checked(const std::optional<Target> &t, bool requireHTTPS) {
  if (const char *why = refusal(t, requireHTTPS)) {
    warn(std::string("http: ") + (t ? t->scheme + "://" + t->host : std::string("a request")) + " refused: " + why);
    return false;
  }
  return true;
}

bool isRedirect(long code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

// Where the final answer's body goes.
class Sink {
 public:
  virtual ~Sink() = default;
  // Runs at most once, before the first write, and also for a final answer without a body, when
  // run calls it itself. Redirect pages never reach it.
  virtual bool begin(CURL *easy, long status) = 0;  // false refuses the answer
  virtual bool write(const uint8_t *p, size_t n) = 0;
};

// State the write callback of one hop sees.
struct Hop {
  CURL *easy = nullptr;
  Sink *sink = nullptr;
  int64_t cap = 0;
  int64_t got = 0;
  bool location = false;  // the answer being read has a Location header
  bool decided = false;   // status read: redirect or final answer
  bool redirect = false;
  bool begun = false;     // sink->begin ran
};

// curl resolves the redirect target only once the answer is complete, so
// whether a body belongs to a redirect is read from the headers here.
size_t onHeader(char *p, size_t size, size_t count, void *user) {
  Hop &h = *static_cast<Hop *>(user);
  std::string_view line(p, size * count);
  if (line.substr(0, 5) == "HTTP/") h.location = false;  // a new answer (after 100 Continue)
  if (line.size() > 9 && lower(std::string(line.substr(0, 9)).c_str()) == "location:") h.location = true;
  return size * count;
}

// curl calls this for each piece of the body, and any return other than n ends the transfer with
// an error, which perform reports as Failed. The first piece settles where the body goes; a
// redirect code without a Location header counts as a final answer.
size_t onWrite(char *p, size_t size, size_t count, void *user) {
  Hop &h = *static_cast<Hop *>(user);
  size_t n = size * count;
  if (!h.decided) {
    long code = 0;
    curl_easy_getinfo(h.easy, CURLINFO_RESPONSE_CODE, &code);
    h.decided = true;
    h.redirect = isRedirect(code) && h.location;
    if (!h.redirect) {
      h.begun = true;
      if (!h.sink->begin(h.easy, code)) return 0;
    }
  }
  h.got += static_cast<int64_t>(n);
  // The running count catches bodies whose length was not announced, which
  // CURLOPT_MAXFILESIZE_LARGE cannot refuse up front. The piece that passes the cap is not written
  // at all: with a cap of 100 and 90 bytes got, a piece of 20 makes 110 and stops the transfer.
  if (h.got > (h.redirect ? kMaxRedirectBody : h.cap)) return 0;
  if (h.redirect) return n;
  return h.sink->write(reinterpret_cast<const uint8_t *>(p), n) ? n : 0;
}

enum class End { Done, Failed, Aborted };

// Runs one easy handle on this thread, looking for shutdown between polls.
End perform(CURL *easy, const Policy &policy) {
  CURLM *multi = curl_multi_init();
  if (!multi) return End::Failed;
  curl_multi_add_handle(multi, easy);
  End end = End::Failed;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    if (running == 0) {
      int queued = 0;
      while (CURLMsg *m = curl_multi_info_read(multi, &queued))
        if (m->msg == CURLMSG_DONE) end = m->data.result == CURLE_OK ? End::Done : End::Failed;
      break;
    }
    // Looked at after each round of work; the poll below sleeps at most kPollMs, so a shutdown is
    // noticed within about 50 ms even when the peer is silent.
    if (policy.shutDown()) {
      end = End::Aborted;
      break;
    }
    curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
  }
  curl_multi_remove_handle(multi, easy);
  curl_multi_cleanup(multi);
  return end;
}

struct Exchange {
  std::string method;  // GET or POST
  const Bytes *body = nullptr;
  Body kind = Body::OctetStream;
  bool download = false;
  long status = 0;
};

// One request with its redirects, each hop checked before it connects.
End run(const CurlHttp::Limits &limits, const Policy &policy, std::string url, Exchange &x, Sink &sink) {
  // One deadline covers all hops of a request: if the first takes 3 s of the default 10, the next
  // gets about 7. Downloads do not use it; they fail on a slow connect or on idling instead.
  SteadyClock::time_point deadline = SteadyClock::now() + std::chrono::milliseconds(limits.requestMs);
  // Declared outside the loop so that it outlives the handles, which may still write while they
  // close their connections.
  SigpipeBlock sigpipe;
  for (int redirects = 0;; ++redirects) {
    if (policy.shutDown()) return End::Aborted;
    std::optional<Target> target = parse(url);
    if (!checked(target, policy.requireHTTPS)) return End::Failed;

    std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
    if (!easy) return End::Failed;
    CURL *e = easy.get();
    // Hands curl the parsed URL that was checked rather than the text, so there is no second parse
    // to disagree. target owns it and lives until the hop ends.
    curl_easy_setopt(e, CURLOPT_CURLU, target->url.get());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!limits.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, limits.caFile.c_str());
    if (target->loopback) curl_easy_setopt(e, CURLOPT_PROXY, "");
    int64_t cap = x.download ? policy.maxDownloadBytes : policy.maxResponseBytes;
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(cap));
    if (x.download) {
      curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectMs));
      curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
      curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.idleSecs));
    } else {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
      // A timeout of 0 means no limit to curl, so a deadline already used up has to end the
      // request here.
      if (left <= 0) return End::Failed;
      curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
    }

    // curl adds a form Content-Type to every POST and Expect: to large ones;
    // an empty header line removes each.
    std::unique_ptr<curl_slist, ListFree> headers;
    static const uint8_t kNothing = 0;
    if (x.method == "POST") {
      const char *type = x.kind == Body::OctetStream ? "Content-Type: application/octet-stream" : "Content-Type:";
      headers.reset(curl_slist_append(nullptr, type));
      if (headers) curl_slist_append(headers.get(), "Expect:");
      if (!headers) return End::Failed;
      curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      bool some = x.body && !x.body->empty();
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(some ? x.body->size() : 0));
      // curl does not copy POSTFIELDS, so the body has to stay as it is until perform returns. For
      // an empty body it still gets a real pointer: with null it would ask the read callback for
      // the data.
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, some ? x.body->data() : &kNothing);
    } else {
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }

    Hop hop;
    hop.easy = e;
    hop.sink = &sink;
    hop.cap = cap;
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &hop);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &hop);

    End end = perform(e, policy);
    if (end != End::Done) return end;

    long code = 0;
    char *location = nullptr;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
    curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &location);
    if (isRedirect(code) && location) {
      // redirects counts those already followed: 0 to 4 let another one through, and the sixth
      // redirect in a row fails.
      if (redirects == kMaxRedirects) {
        warn("http: " + target->scheme + "://" + target->host + " refused: more than 5 redirects");
        return End::Failed;
      }
      // Copied now, because location points into the easy handle, which is freed when this
      // iteration ends.
      url = location;
      // As browsers do: only 307 and 308 repeat a POST.
      if (code != 307 && code != 308) x.method = "GET";
      continue;
    }
    x.status = code;
    // An answer without a body never reaches onWrite, so the sink gets its begin here, and
    // FileSink can still refuse a 404 with nothing in it.
    if (!hop.begun && !sink.begin(e, code)) return End::Failed;
    return End::Done;
  }
}

class BufferSink : public Sink {
 public:
  bool begin(CURL *, long) override { return true; }
  bool write(const uint8_t *p, size_t n) override {
    bytes.insert(bytes.end(), p, p + n);
    return true;
  }
  Bytes bytes;
};

class FileSink : public Sink {
 public:
  FileSink(ReplacingFile &file, Http::Delegate &delegate) : file_(file), delegate_(delegate) {}
  bool begin(CURL *easy, long status) override {
    // Only a 2xx answer may touch the file; false makes onWrite return 0, so the transfer fails
    // and the old file stays.
    if (status < 200 || status > 299) return false;
    curl_off_t expected = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    delegate_.response(expected >= 0 ? static_cast<int64_t>(expected) : -1);
    return true;
  }
  bool write(const uint8_t *p, size_t n) override {
    if (!file_.write(ByteView(p, n))) return false;
    delegate_.data(n);
    return true;
  }

 private:
  ReplacingFile &file_;
  Http::Delegate &delegate_;
};

}  // namespace

bool isLoopbackHost(std::string_view host) {
  if (host == "localhost" || host == "::1" || host == "[::1]") return true;
  // Four decimal parts, the first 127: curl's other spellings of addresses
  // are not taken for loopback.
  int parts = 0, value = -1, first = -1;
  for (size_t k = 0; k <= host.size(); ++k) {
    if (k == host.size() || host[k] == '.') {
      if (value < 0 || value > 255) return false;
      if (parts == 0) first = value;
      ++parts;
      value = -1;
    } else if (host[k] >= '0' && host[k] <= '9') {
      value = (value < 0 ? 0 : value * 10) + (host[k] - '0');
      if (value > 255) return false;
    } else {
      return false;
    }
  }
  return parts == 4 && first == 127;
}

CurlHttp::CurlHttp() : CurlHttp(Limits{}) {}

CurlHttp::CurlHttp(Limits limits) : limits_(std::move(limits)) { initOnce(); }

std::optional<Bytes> CurlHttp::request(const std::string &url, const std::string &method, const Bytes *body,
                                       Body kind, long *status) {
  // Zeroed first, so that a failure leaves 0 there. Any complete answer counts, a 404 too: its
  // body is returned and status tells.
  if (status) *status = 0;
  if (method != "GET" && method != "POST") {
    warn("http: method " + method + " is not sent");
    return std::nullopt;
  }
  Policy policy = Policy::current();
  Exchange x;
  x.method = method;
  x.body = body;
  x.kind = kind;
  BufferSink sink;
  if (run(limits_, policy, url, x, sink) != End::Done) return std::nullopt;
  if (status) *status = x.status;
  return std::move(sink.bytes);
}

// False means nothing was started and the delegate hears nothing; after true it has had exactly
// one of finished or failed. The URL is checked before the temporary file is made, and again by
// run for each hop.
bool CurlHttp::download(const std::string &url, const std::string &dest, Delegate &delegate) {
  Policy policy = Policy::current();
  if (policy.shutDown() || !checked(parse(url), policy.requireHTTPS)) return false;
  ReplacingFile file(dest);
  if (!file.ok()) {
    warn("http: cannot write beside " + dest);
    return false;
  }
  Exchange x;
  x.method = "GET";
  x.download = true;
  FileSink sink(file, delegate);
  if (run(limits_, policy, url, x, sink) == End::Done && file.commit())
    delegate.finished();
  else
    delegate.failed();
  return true;
}

}  // namespace kq::plat
