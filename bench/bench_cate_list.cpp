// The online pane's category list: the parse of a 20,000-item list into the
// tree and its release (KQPrefCateDictTool::parseList, the node chains
// freed in a loop), and one search over it (KQCateDictBrowse::search, a
// case-insensitive "*text*" over every name and type).
//   1 ParseRelease/20000  parse and release of the whole list
//   2 Search/20000        one search for "ab" over the parsed tree
// The list (about 2.9 MiB: 20 main categories of 10 second categories of 100
// items, names of Latin letters and Chinese characters) is made in memory.
// Medians over the repetitions (default 15; the first argument sets it),
// in ms; "out" is the items found, so that a build that reads the list
// differently shows.
//
// Run: make bench, or build/release/bench/bench_cate_list [repetitions].
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "KQCateDictBrowse.h"
#include "KQPrefCateDictTool.h"
#include "platform/core/Runtime.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string list() {
  static const char *const kWords[] = {"城市", "地名", "Abc", "计算机", "xyZ", "网络", "aB", "历史"};
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root>\n";
  int n = 0;
  for (int m = 0; m < 20; ++m) {
    s += "<MainCate name=\"主" + std::to_string(m) + "\">\n";
    for (int c = 0; c < 10; ++c) {
      s += "<SecondCate name=\"次" + std::to_string(c) + "\">\n";
      for (int i = 0; i < 100; ++i, ++n) {
        const std::string name = std::string(kWords[n % 8]) + kWords[(n / 8) % 8] + std::to_string(n);
        s += "<CateItem name=\"" + name + "\" cate=\"主" + std::to_string(m) + "\\次" + std::to_string(c) +
             "\" phraseCount=\"" + std::to_string(100 + n) + "\" createDate=\"2020-01-01\" type=\"diz\" url=\"pkg/" +
             std::to_string(n) + ".diz\" id=\"id" + std::to_string(n) + "\" version=\"1\"/>\n";
      }
      s += "</SecondCate>\n";
    }
    s += "</MainCate>\n";
  }
  return s + "</Root>\n";
}

}  // namespace

int main(int argc, char **argv) {
  const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  kq::plat::Settings settings;
  settings.downloadHost = "https://dl.example.invalid";
  kq::plat::ScopedRuntime runtime(kq::plat::Runtime::Parts{.settings = settings});
  const std::string text = list();
  const kq::plat::ByteView bytes = kq::plat::asBytes(text);

  std::printf("case\tmedian_ms\treps\tbytes\tout\n");
  std::vector<double> ms;
  for (int r = 0; r <= reps; ++r) {
    const auto t0 = Clock::now();
    auto root = KQPrefCateDictTool::parseList(bytes);
    root.reset();
    if (r > 0) ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::printf("1.ParseRelease/20000\t%.2f\t%d\t%zu\t-\n", median(ms), reps, text.size());

  auto root = KQPrefCateDictTool::parseList(bytes);
  if (!root) return 1;
  ms.clear();
  size_t found = 0;
  for (int r = 0; r <= reps; ++r) {
    const auto t0 = Clock::now();
    found = KQCateDictBrowse::search(root.get(), "ab").size();
    if (r > 0) ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::printf("2.Search/20000\t%.2f\t%d\t%zu\t%zu\n", median(ms), reps, text.size(), found);
  return found ? 0 : 1;
}
