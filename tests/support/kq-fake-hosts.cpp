// kq-fake-hosts: the local stand-ins for the outside hosts, as a program for
// tests that cross processes.
//
//   kq-fake-hosts [--download DIR] [--stats] [--cloud [--cloud-settings FILE]]
//                 --ports FILE [--max-requests N] [--lifetime S] [--bind ADDR]
//
// Each host listens on 127.0.0.1 on a port of its own; FILE gets one line
// "<host> <port>" per host, written whole (temporary file, rename) once all
// listen. Every request is one JSON line on stdout:
//   {"host":"stats","method":"GET","path":"/day_update.htm","query":[["mid",""],...],
//    "headers":[["Host","127.0.0.1:4242"],...],"body_base64":""}
// with the query decoded, and control bytes and those from 0x7f written as
// \u0000..\u00ff.
// The cloud host also logs each decoded request as a line of its own:
//   {"host":"cloud","decoded":{"version":6,"key_index":1,"key_id":-1,"opened":true,
//    "why":"","fields":[1,2,...],"request":{"input":"nihao","sn":1,...}}}
// and --cloud-settings writes a build settings file (XML property list) that
// points a client at it: CloudURL, its test key and nonce, CloudEnabled.
// The hosts share one count of N requests (default 200) and stop at it, at
// the lifetime (default 60 s) or on SIGTERM, and the program exits 0. A bind
// address other than 127.0.0.1, or bad arguments, exit 2.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakeHosts.h"
#ifdef KQ_FAKE_HOSTS_CLOUD
#include "CloudHost.h"
#include "platform/core/Files.h"
#include "platform/core/Plist.h"
#endif

namespace {

// A signal handler may write only a few kinds of object; this is one of them, and volatile makes
// the loop in main read it afresh.
volatile sig_atomic_t g_stop = 0;

void onSignal(int) { g_stop = 1; }

// Does not return, which number() and the argument loop rely on.
void usage(const char *why) {
  std::fprintf(stderr,
               "kq-fake-hosts: %s\n"
               "usage: kq-fake-hosts [--download DIR] [--stats] [--cloud [--cloud-settings FILE]] --ports FILE "
               "[--max-requests N] [--lifetime S] [--bind ADDR]\n",
               why);
  std::exit(2);
}

// Takes a whole decimal number from lo to hi. Text such as 12x fails because end stops at the x,
// an empty value fails at the first test, and an overflow becomes the largest or smallest long,
// which lies outside the ranges used here.
long number(const char *text, long lo, long hi, const char *what) {
  char *end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < lo || v > hi) usage(what);
  return v;
}

std::string jsonString(const std::string &s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Writes an array of two-element arrays, not an object, so that order and repeated names survive.
std::string jsonPairs(const kqtest::Pairs &pairs) {
  std::string out = "[";
  for (size_t k = 0; k < pairs.size(); ++k)
    out += (k ? "," : "") + std::string("[") + jsonString(pairs[k].first) + "," + jsonString(pairs[k].second) + "]";
  return out + "]";
}

// Packs three bytes into 24 bits and writes them as four groups of six, with = for each missing
// byte. For the single byte 0x4d, v is 0x4d0000, the groups are 19 and 16, and the result is TQ==.
std::string base64(const std::string &in) {
  static const char *kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t k = 0; k < in.size(); k += 3) {
    uint32_t v = static_cast<uint8_t>(in[k]) << 16;
    if (k + 1 < in.size()) v |= static_cast<uint8_t>(in[k + 1]) << 8;
    if (k + 2 < in.size()) v |= static_cast<uint8_t>(in[k + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += k + 1 < in.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += k + 2 < in.size() ? kAlphabet[v & 63] : '=';
  }
  return out;
}

#ifdef KQ_FAKE_HOSTS_CLOUD
// Text fields go through jsonString, while numbers and booleans are written bare. The closing line
// break is part of the result, so the caller can write it out in one piece.
std::string jsonDecoded(const kqtest::CloudRequestLog &e) {
  const cloud_proto::QueryRequest &q = e.request;
  std::string fields = "[";
  for (size_t k = 0; k < e.fields.size(); ++k) fields += (k ? "," : "") + std::to_string(e.fields[k]);
  fields += "]";
  auto n = [](uint64_t v) { return std::to_string(v); };
  auto b = [](bool v) { return std::string(v ? "true" : "false"); };
  std::string request = "{\"input\":" + jsonString(q.input()) + ",\"sn\":" + n(q.sn()) +
                        ",\"version\":" + n(q.version()) + ",\"product\":" + jsonString(q.product()) +
                        ",\"uid\":" + jsonString(q.uid()) + ",\"app_type\":" + n(q.app_type()) +
                        ",\"fuzzy_flag\":" + n(q.fuzzy_flag()) + ",\"trad_flag\":" + b(q.trad_flag()) +
                        ",\"correct_flag\":" + b(q.correct_flag()) + ",\"request_num\":" + n(q.request_num()) +
                        ",\"pinyin_scheme\":" + n(q.pinyin_scheme()) +
                        ",\"optional_caretpos\":" + n(q.optional_caretpos()) + "}";
  return "{\"host\":\"cloud\",\"decoded\":{\"version\":" + std::to_string(e.version) +
         ",\"key_index\":" + std::to_string(e.keyIndex) + ",\"key_id\":" + std::to_string(e.keyId) +
         ",\"opened\":" + b(e.opened) + ",\"why\":" + jsonString(e.why) + ",\"fields\":" + fields +
         ",\"request\":" + request + "}}\n";
}

// Reads through cloudPublicKey and cloudNonce directly, so host.settings() must have set both.
// main calls this after the host has started, when its port is known.
bool writeCloudSettings(const std::string &path, const kqtest::CloudHost &host) {
  const kq::plat::Settings s = host.settings();
  kq::plat::plist::Dict d;
  d["CloudURL"] = s.cloudURL;
  d["CloudPublicKey"] = kq::plat::Bytes(s.cloudPublicKey->begin(), s.cloudPublicKey->end());
  d["CloudNonce"] = *s.cloudNonce;
  d["CloudEnabled"] = true;
  const std::string xml = kq::plat::plist::toXml(kq::plat::plist::Value(std::move(d)));
  return kq::plat::writeAtomic(path, kq::plat::asBytes(xml));
}
#endif

// The temporary file sits beside the target, so rename can replace it in one step and a process
// waiting for the file never reads half of it.
bool writePorts(const std::string &path, const std::string &text) {
  std::string temp = path + ".tmp";
  FILE *f = std::fopen(temp.c_str(), "w");
  if (!f) return false;
  bool ok = std::fputs(text.c_str(), f) >= 0;
  // fclose comes first in the expression so that the file is closed even after a failed write. Its
  // result counts because buffered data may reach the disk only here.
  ok = std::fclose(f) == 0 && ok;
  return ok && std::rename(temp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char **argv) {
  std::string downloadDir, portsFile, cloudSettings, bind = "127.0.0.1";
  bool stats = false, cloud = false;
  long maxRequests = 200, lifetime = 60;
  for (int k = 1; k < argc; ++k) {
    std::string a = argv[k];
    // Captures k by reference, so taking a value also moves the loop past it. The next argument is
    // taken whatever it looks like, even if it starts with dashes.
    auto value = [&]() -> const char * {
      if (k + 1 >= argc) usage(("missing value after " + a).c_str());
      return argv[++k];
    };
    if (a == "--download")
      downloadDir = value();
    else if (a == "--stats")
      stats = true;
    else if (a == "--cloud")
      cloud = true;
    else if (a == "--cloud-settings")
      cloudSettings = value();
    else if (a == "--ports")
      portsFile = value();
    else if (a == "--max-requests")
      maxRequests = number(value(), 1, 100000, "--max-requests takes 1 to 100000");
    else if (a == "--lifetime")
      lifetime = number(value(), 1, 3600, "--lifetime takes 1 to 3600 seconds");
    else if (a == "--bind")
      bind = value();
    else
      usage(("unknown argument " + a).c_str());
  }
  if (portsFile.empty()) usage("--ports is required");
  if (downloadDir.empty() && !stats && !cloud) usage("no host asked for");
  if (!cloudSettings.empty() && !cloud) usage("--cloud-settings needs --cloud");
#ifndef KQ_FAKE_HOSTS_CLOUD
  if (cloud) usage("this build has no cloud host");
#endif

  // Shared by the request and decoded loggers of all hosts, which run on many connection threads.
  std::mutex out;
  auto options = [&](const char *name) {
    kqtest::LocalHost::Options o;
    o.address = bind;
    o.maxRequests = static_cast<int>(maxRequests);
    // At most 3600 * 1000 = 3600000, which fits an int.
    o.lifetimeMs = static_cast<int>(lifetime * 1000);
    // Keeps name as a bare pointer, so options() must be given text that outlives the host, such
    // as the literals below.
    o.onRequest = [&out, name](const kqtest::HostRequest &r) {
      std::string line = "{\"host\":" + jsonString(name) + ",\"method\":" + jsonString(r.method) +
                         ",\"path\":" + jsonString(r.path) + ",\"query\":" + jsonPairs(r.params) +
                         ",\"headers\":" + jsonPairs(r.headers) + ",\"body_base64\":\"" + base64(r.body) + "\"}\n";
      // The line is built before the lock is taken, so only the write is serialized. The flush
      // gets each line to a reader at once, even when stdout is a pipe.
      std::lock_guard<std::mutex> lock(out);
      std::fputs(line.c_str(), stdout);
      std::fflush(stdout);
    };
    return o;
  };
  // With a count of 3, two requests to one host and one to another use it up, and all of them
  // stop.
  auto budget = std::make_shared<std::atomic<int>>(static_cast<int>(maxRequests));

  // Declared after the mutex and therefore destroyed before it: the hosts' threads may still be
  // logging when main returns early.
  std::vector<std::pair<std::string, std::unique_ptr<kqtest::LocalHost>>> hosts;
  if (!downloadDir.empty()) {
    auto o = options("download");
    o.budget = budget;
    hosts.emplace_back("download", std::make_unique<kqtest::DownloadHost>(downloadDir, o));
  }
  if (stats) {
    auto o = options("stats");
    o.budget = budget;
    hosts.emplace_back("stats", std::make_unique<kqtest::StatsHost>(o));
  }

#ifdef KQ_FAKE_HOSTS_CLOUD
  // A plain pointer for writing the settings later; ownership moves into hosts.
  kqtest::CloudHost *cloudHost = nullptr;
  if (cloud) {
    auto o = options("cloud");
    o.budget = budget;
    auto host = std::make_unique<kqtest::CloudHost>(o);
    // Set before start(), so no request can be decoded without being logged.
    host->onDecoded([&out](const kqtest::CloudRequestLog &e) {
      std::string line = jsonDecoded(e);
      std::lock_guard<std::mutex> lock(out);
      std::fputs(line.c_str(), stdout);
      std::fflush(stdout);
    });
    cloudHost = host.get();
    hosts.emplace_back("cloud", std::move(host));
  }
#endif

  // Installed before the ports file exists, so a test that sends SIGTERM as soon as it has read
  // the file still gets an orderly exit with 0.
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);

  std::string ports;
  // When one host fails to start, the return destroys those already running, which stops them.
  for (auto &[name, host] : hosts) {
    if (!host->start()) {
      std::fprintf(stderr, "kq-fake-hosts: the %s host cannot listen on %s (127.0.0.1 only)\n", name.c_str(),
                   bind.c_str());
      return 2;
    }
    ports += name + " " + std::to_string(host->port()) + "\n";
  }
#ifdef KQ_FAKE_HOSTS_CLOUD
  // Written before the ports file, so once that file appears the settings are complete too.
  if (cloudHost && !cloudSettings.empty() && !writeCloudSettings(cloudSettings, *cloudHost)) {
    std::fprintf(stderr, "kq-fake-hosts: cannot write %s\n", cloudSettings.c_str());
    return 2;
  }
#endif
  if (!writePorts(portsFile, ports)) {
    std::fprintf(stderr, "kq-fake-hosts: cannot write %s\n", portsFile.c_str());
    return 2;
  }

  // Each host watches the shared count and its lifetime itself.
  for (;;) {
    // Ends when every host has stopped by itself or a signal has come. The flag is polled, so a
    // signal is noticed within about 20 ms even if the sleep is not cut short.
    bool all = true;
    for (auto &h : hosts) all = all && h.second->stopped();
    if (all || g_stop) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // After a signal this closes connections still open, black holes included.
  for (auto &h : hosts) h.second->stop();
  return 0;
}
