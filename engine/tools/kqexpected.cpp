/*
** kqexpected: writes the expected conversions (KQExpectedConversions.h),
** one file per set and keyboard set-up, for the test that compares them
** byte for byte. Run it only to record a deliberate change of results:
**
**   kqexpected --testset FILE [--devset FILE] OUTDIR
**
** The dev set is read where it lies; only its line numbers, key digests
** and conversions are written. Without it (or when the file is missing) its
** files are left as they are.
*/
#include <stdio.h>

#include <fstream>
#include <string>
#include <vector>

#include "KQExpectedConversions.h"

namespace {

bool WriteFile(const std::string &path, const std::vector<std::string> &records) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    for (const std::string &r : records) out << r;
    if (!out.flush()) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

bool WriteSet(const std::string &dir, const char *set, const std::vector<KQExpectedConversions::Line> &lines) {
  for (const auto &setup : KQExpectedConversions::setups()) {
    std::vector<std::string> records;
    std::string error;
    if (!KQExpectedConversions::run(setup, lines, 1, &records, &error)) {
      fprintf(stderr, "kqexpected: %s\n", error.c_str());
      return false;
    }
    const std::string path = dir + "/" + set + "." + setup.name + ".txt";
    if (!WriteFile(path, records)) {
      fprintf(stderr, "kqexpected: cannot write %s\n", path.c_str());
      return false;
    }
    printf("%s: %zu records\n", path.c_str(), records.size());
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  std::string testset, devset, dir;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if ((a == "--testset" || a == "--devset") && i + 1 < argc) {
      (a == "--testset" ? testset : devset) = argv[++i];
    } else if (dir.empty() && !a.empty() && a[0] != '-') {
      dir = a;
    } else {
      fprintf(stderr, "usage: kqexpected --testset FILE [--devset FILE] OUTDIR\n");
      return 2;
    }
  }
  if (testset.empty() || dir.empty()) {
    fprintf(stderr, "usage: kqexpected --testset FILE [--devset FILE] OUTDIR\n");
    return 2;
  }
  std::vector<KQExpectedConversions::Line> lines;
  std::string error;
  if (!KQExpectedConversions::readTestSet(testset, &lines, &error)) {
    fprintf(stderr, "kqexpected: %s\n", error.c_str());
    return 1;
  }
  if (!WriteSet(dir, "testset", lines)) return 1;
  if (devset.empty()) return 0;
  if (!std::ifstream(devset)) {
    fprintf(stderr, "kqexpected: %s is not there; its expected conversions are left as they are\n",
            devset.c_str());
    return 0;
  }
  if (!KQExpectedConversions::readDevSet(devset, &lines, &error)) {
    fprintf(stderr, "kqexpected: %s\n", error.c_str());
    return 1;
  }
  return WriteSet(dir, "devset", lines) ? 0 : 1;
}
