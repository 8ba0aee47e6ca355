// The engine's conversions against the committed expected ones
// (tests/tools/conversions/, written by kqexpected): the project's test set
// and the dev set, each under full Pinyin, shuangpin, nine-key and fuzzy
// pairs, compared byte for byte record by record. A change of results shows
// here with the records that moved; when the change is meant, regenerate the
// files in the same commit:
//
//   cmake --build build/release --target regen_expected_conversions
//
// The dev set stays outside the project: its keys are read at test time
// from KQ_DEVSET (a CMake cache variable) and its half is skipped when the
// file is not there. Builds without sanitizers compare every line; sanitizer
// builds every KQ_EXPECTED_FULL_STRIDE-th line under full Pinyin and every
// KQ_EXPECTED_STRIDE-th under the other set-ups (tests/tools/CMakeLists.txt).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "KQExpectedConversions.h"

namespace {

namespace fs = std::filesystem;

const char kRegenerate[] = "cmake --build build/release --target regen_expected_conversions";

std::string ReadText(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string &record) {
  std::vector<std::string> out;
  std::istringstream in(record);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// The record's lines, unchanged ones indented, the committed ones marked
// "-" and the new ones "+".
std::string Diff(const std::string &want, const std::string &got) {
  const std::vector<std::string> a = Lines(want), b = Lines(got);
  std::string out;
  for (size_t i = 0; i < std::max(a.size(), b.size()); i++) {
    if (i < a.size() && i < b.size() && a[i] == b[i]) {
      out += "   " + a[i] + "\n";
      continue;
    }
    if (i < a.size()) out += " - " + a[i] + "\n";
    if (i < b.size()) out += " + " + b[i] + "\n";
  }
  return out;
}

struct Case {
  const char *set;  // "testset" or "devset"
  size_t setup;     // index into KQExpectedConversions::setups()
};

void PrintTo(const Case &c, std::ostream *os) {
  *os << c.set << "." << KQExpectedConversions::setups()[c.setup].name;
}

std::string CaseName(const testing::TestParamInfo<Case> &info) {
  return std::string(info.param.set) + "_" + KQExpectedConversions::setups()[info.param.setup].name;
}

class ExpectedConversions : public testing::TestWithParam<Case> {};

TEST_P(ExpectedConversions, MatchCommittedFile) {
  const Case &c = GetParam();
  const KQExpectedConversions::Setup &setup = KQExpectedConversions::setups()[c.setup];
  const bool dev = std::string(c.set) == "devset";
  std::vector<KQExpectedConversions::Line> lines;
  std::string error;
  if (dev) {
    if (!fs::exists(KQ_DEVSET)) GTEST_SKIP() << "no dev set at " KQ_DEVSET " (CMake cache variable KQ_DEVSET)";
    ASSERT_TRUE(KQExpectedConversions::readDevSet(KQ_DEVSET, &lines, &error)) << error;
  } else {
    ASSERT_TRUE(KQExpectedConversions::readTestSet(KQ_TESTSET, &lines, &error)) << error;
  }
  const fs::path file = fs::path(KQ_EXPECTED_DIR) / (std::string(c.set) + "." + setup.name + ".txt");
  const std::vector<std::string> want = KQExpectedConversions::splitRecords(ReadText(file));
  ASSERT_EQ(want.size(), lines.size()) << file << " has " << want.size() << " records for " << lines.size()
                                       << " lines; regenerate it: " << kRegenerate;

  const size_t stride = setup.name == "full" ? KQ_EXPECTED_FULL_STRIDE : KQ_EXPECTED_STRIDE;
  std::vector<std::string> got;
  ASSERT_TRUE(KQExpectedConversions::run(setup, lines, stride, &got, &error)) << error;

  size_t differ = 0;
  std::string shown;
  for (size_t k = 0; k < got.size(); k++) {
    const std::string &w = want[k * stride];
    if (w == got[k]) continue;
    if (++differ <= 8) shown += Diff(w, got[k]);
  }
  EXPECT_EQ(differ, 0u) << differ << " of " << got.size() << " records differ from " << file
                        << (differ > 8 ? " (the first 8 shown)" : "") << ":\n"
                        << shown << "If the change of results is meant, regenerate in the same commit: "
                        << kRegenerate;
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const char *set : {"testset", "devset"}) {
    for (size_t i = 0; i < KQExpectedConversions::setups().size(); i++) cases.push_back({set, i});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Sets, ExpectedConversions, testing::ValuesIn(AllCases()), CaseName);

// The header of a dev set record names its line without its keys.
TEST(ExpectedConversionsFormat, DevSetHeadersCarryNoKeys) {
  const std::string digest = KQExpectedConversions::keyDigest("zhongguoren");
  EXPECT_EQ(digest.size(), 8u);
  EXPECT_EQ(digest.find("zhong"), std::string::npos);
  EXPECT_NE(digest, KQExpectedConversions::keyDigest("zhongguorem"));
}

// Keys under each set-up, from a line's syllables or its letters.
TEST(ExpectedConversionsFormat, KeysPerSetup) {
  const KQExpectedConversions::Line line = {"t 1", "zhongguoren", "zhong'guo'ren"};
  std::string why;
  for (const auto &s : KQExpectedConversions::setups()) {
    SCOPED_TRACE(s.name);
    const std::string keys = KQExpectedConversions::keysFor(s, line, &why);
    if (s.name == "nine") {
      EXPECT_EQ(keys, "94664486736");
    } else if (s.name == "sp3") {
      EXPECT_EQ(keys.size(), 6u);  // two keys a syllable
    } else {
      EXPECT_EQ(keys, "zhongguoren");
    }
  }
  const KQExpectedConversions::Line tooLong = {"t 2", std::string(65, 'a'), ""};
  EXPECT_EQ(KQExpectedConversions::keysFor(KQExpectedConversions::setups()[0], tooLong, &why), "");
  EXPECT_EQ(why, "65 keys");
}

TEST(ExpectedConversionsFormat, RecordsSplitAtTheirHeaders) {
  const auto r = KQExpectedConversions::splitRecords("@ a\nbest\tx\n@ b\nskip\ty\n");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], "@ a\nbest\tx\n");
  EXPECT_EQ(r[1], "@ b\nskip\ty\n");
}

}  // namespace
