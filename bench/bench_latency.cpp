// Conversion latency through the engine's operation table, over the shared
// dev set (read where it lies) and a long input:
//   1 Clause   each clause's keys added at once, then one page of five
//              read (texts and info bits): time per clause
//   2 Key      each clause typed key by key from an empty input, a page of
//              five read after every key: time per key, and per clause the
//              sum over its keys
//   3 Long     a 60-key input typed the same way, 20 times: time per key
//   4 StartUp  a ready engine from nothing over an existing user image
//              (one the engine made before), 20 times
// One engine over the built-in dictionaries and a new user dictionary,
// defaults but no cloud place. Every case runs --reps times (3 by default);
// each repetition prints p50/p95/p99/max in microseconds, then the median of
// the repetitions follows, with a hash of every page read ("out"), so that a
// faster build that converts differently shows.
//
// Run: build/release/bench/bench_latency [--reps N] [--cpu] [DEVSET]. --cpu
// times by the thread's CPU clock instead of the wall clock, which leaves out
// the waits of a machine busy with other work (caches are still shared).
// Against an older commit: build its release tree in a second worktree and
// run its bench_latency with the same arguments.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <time.h>

#include "KQEngineSession.h"
#include "KQUserDictFile.h"

namespace {

bool g_cpu = false;

// Microseconds on the chosen clock.
double Now() {
  if (g_cpu) {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
  }
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// 带有整数属性的变量被赋值时将使用算术求值, cut to 60 keys.
const char kLong[] = "daiyouzhengshushuxingdebianliangbeifuzhishijiangshiyongsuans";

struct Spread {
  double p50, p95, p99, max;
};

Spread Of(std::vector<double> us) {
  if (us.empty()) return {0, 0, 0, 0};
  std::sort(us.begin(), us.end());
  auto at = [&](double p) { return us[std::min(us.size() - 1, (size_t)(p * (double)us.size()))]; };
  return {at(0.50), at(0.95), at(0.99), us.back()};
}

u64 Mix(u64 h, const std::u16string &s, u32 info) {
  for (char16_t c : s) h = (h ^ c) * 1099511628211ull;
  return (h ^ info ^ 0xFF00) * 1099511628211ull;
}

// Prepares and reads one page of five, as a front end does after a key.
u64 ReadPage(KQEngineSession &s, u64 h) {
  const u16 got = s.prepare(5);
  for (u16 i = 0; i < got; i++) h = Mix(h, s.phrase(i), s.info(i));
  return h;
}

std::vector<std::string> ReadKeys(const std::string &path) {
  std::vector<std::string> keys;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const std::string k = line.substr(0, line.find('\t'));
    if (!k.empty() && k.size() <= KQEngineSession::kMaxKeys) keys.push_back(k);
  }
  return keys;
}

struct Figures {
  std::vector<Spread> clause, key, typed, longKey;
  std::vector<double> startUp;
};

void Print(const char *name, const Spread &s) {
  printf("  %-22s p50 %9.1f  p95 %9.1f  p99 %9.1f  max %9.1f us\n", name, s.p50, s.p95, s.p99, s.max);
}

Spread Median(const std::vector<Spread> &runs) {
  auto mid = [&](double Spread::*f) {
    std::vector<double> v;
    for (const Spread &s : runs) v.push_back(s.*f);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  return {mid(&Spread::p50), mid(&Spread::p95), mid(&Spread::p99), mid(&Spread::max)};
}

}  // namespace

int main(int argc, char **argv) {
  int reps = 3;
  std::string path = KQ_DEVSET;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--reps") && i + 1 < argc) {
      reps = std::max(1, atoi(argv[++i]));
    } else if (!strcmp(argv[i], "--cpu")) {
      g_cpu = true;
    } else {
      path = argv[i];
    }
  }
  const std::vector<std::string> clauses = ReadKeys(path);
  printf("bench_latency: %zu clauses of %s, %d repetitions, %s clock\n", clauses.size(), path.c_str(), reps,
         g_cpu ? "thread CPU" : "wall");
  std::vector<u8> user(KQUserDictFile::kNewSize, 0);
  KQEngineSession s;
  if (s.open(KQConvertSettings(), &user) != KQEngineSession::Open::Ready || !s.canTypeKeys()) {
    printf("no Pinyin method in this engine; nothing measured\n");
    return 0;
  }
  printf("engine instance %u bytes\n", s.instanceSize());
  const std::vector<u8> existing = user;

  Figures f;
  u64 hash = 1469598103934665603ull;
  for (int rep = 0; rep < reps; rep++) {
    std::vector<double> clause, key, typed, longKey, start;
    u64 h = 1469598103934665603ull;
    for (const std::string &k : clauses) {
      const std::u16string codes(k.begin(), k.end());
      s.reset();
      const double t = Now();
      s.typeKeys(codes);
      h = ReadPage(s, h);
      clause.push_back(Now() - t);
    }
    for (const std::string &k : clauses) {
      s.reset();
      double sum = 0;
      for (char c : k) {
        const double t = Now();
        s.addKey((u16)c);
        h = ReadPage(s, h);
        const double us = Now() - t;
        key.push_back(us);
        sum += us;
      }
      typed.push_back(sum);
    }
    for (int round = 0; round < 20; round++) {
      s.reset();
      for (const char *c = kLong; *c; c++) {
        const double t = Now();
        s.addKey((u16)*c);
        h = ReadPage(s, h);
        longKey.push_back(Now() - t);
      }
    }
    for (int round = 0; round < 20; round++) {
      std::vector<u8> image = existing;
      const double t = Now();
      {
        KQEngineSession e;
        if (e.open(KQConvertSettings(), &image) != KQEngineSession::Open::Ready) printf("start-up failed\n");
        start.push_back(Now() - t);
      }
    }
    s.reset();
    f.clause.push_back(Of(clause));
    f.key.push_back(Of(key));
    f.typed.push_back(Of(typed));
    f.longKey.push_back(Of(longKey));
    f.startUp.push_back(Of(start).p50);
    printf("repetition %d (out %llu)\n", rep + 1, (unsigned long long)(h % 1000000007ull));
    Print("1.Clause (at once)", f.clause.back());
    Print("2.Key (dev set)", f.key.back());
    Print("2.Clause (typed)", f.typed.back());
    Print("3.Key (60 keys)", f.longKey.back());
    printf("  %-22s p50 %9.1f us\n", "4.StartUp", f.startUp.back());
    if (rep == 0) hash = h;
    if (h != hash) printf("  the pages differ from the first repetition's\n");
  }
  std::vector<double> st = f.startUp;
  std::sort(st.begin(), st.end());
  printf("median of %d repetitions (out %llu)\n", reps, (unsigned long long)(hash % 1000000007ull));
  Print("1.Clause (at once)", Median(f.clause));
  Print("2.Key (dev set)", Median(f.key));
  Print("2.Clause (typed)", Median(f.typed));
  Print("3.Key (60 keys)", Median(f.longKey));
  printf("  %-22s p50 %9.1f us\n", "4.StartUp", st[st.size() / 2]);
  const Spread c = Median(f.clause), k = Median(f.key), t = Median(f.typed), l = Median(f.longKey);
  printf("TSV\tlatency\t%.1f\t%.1f\t%.1f\t%.1f\t%.1f\t%.1f\t%.1f\t%.1f\t%.1f\t%.1f\t%.1f\t%u\n", c.p50, c.p95,
         c.p99, k.p50, k.p95, k.p99, k.max, t.p50, l.p99, l.max, st[st.size() / 2], s.instanceSize());
  return 0;
}
