// The conversion test set (data/testset/sentences.tsv) for the benchmarks:
// id, package, text, syllables and keys per line, "#" lines skipped. A line
// that does not have five fields is skipped and counted.
#ifndef KQBENCHTESTSET_H
#define KQBENCHTESTSET_H

#include <fstream>
#include <string>
#include <vector>

struct KQTestPair {
  std::string id, text, keys;
  std::string pinyin;  // syllables joined by "'"
};

inline std::vector<KQTestPair> KQReadTestSet(const std::string &path, size_t *skipped) {
  std::vector<KQTestPair> pairs;
  *skipped = 0;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f(1);
    for (char c : line) {
      if (c == '\t')
        f.emplace_back();
      else
        f.back() += c;
    }
    if (f.size() != 5 || f[4].empty()) {
      ++*skipped;
      continue;
    }
    pairs.push_back({f[0], f[2], f[4], f[3]});
  }
  return pairs;
}

// The test set at path, read once per process.
inline const std::vector<KQTestPair> &KQTestSetOnce(const std::string &path) {
  static size_t skipped = 0;
  static const std::vector<KQTestPair> pairs = KQReadTestSet(path, &skipped);
  return pairs;
}

#endif
