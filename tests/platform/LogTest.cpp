// The log file every warning reaches once a program names one: a line each,
// rotated once past its size, room kept for a full disk, and never written
// through a FIFO or link in its place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/core/Files.h"
#include "platform/core/Log.h"
#include "platform/testing/TestSupport.h"

namespace kq::plat {
namespace {

std::string text(const std::string &path) {
  std::optional<Bytes> b = readFile(path, 1 << 20);
  return b ? std::string(asText(*b)) : std::string("<none>");
}

struct NoLogAfter {
  ~NoLogAfter() { setLogFile("", ""); }
};

TEST(Log, WarningsGoToTheLogFileRotatedOnce) {
  NoLogAfter after;
  const std::string dir = kqtest::freshFolder("log") + "/support";
  const std::string path = dir + "/kqinput.log";
  setLogFile(path, "kqtest", 300);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0) << "made at once, with its folder";
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_GT(st.st_blocks * 512, 0) << "room reserved for a full disk";
  warn("the first line");
  const std::string first = text(path);
  EXPECT_NE(first.find("kqtest[" + std::to_string(::getpid()) + "]: the first line\n"), std::string::npos) << first;
  for (int i = 0; i < 10; i++) warn("line " + std::to_string(i) + " of a few that fill the file");
  const std::string now = text(path), older = text(path + ".1");
  EXPECT_LE(now.size(), 300u);
  EXPECT_LE(older.size(), 300u);
  EXPECT_NE(now.find("line 9 of"), std::string::npos) << now;
  EXPECT_NE(older.find("of a few"), std::string::npos) << older;
  EXPECT_EQ(older.find("the first line"), std::string::npos) << "rotated once: the oldest lines went";
  EXPECT_EQ(text(path + ".2"), "<none>");
}

TEST(Log, AFifoOrALinkInItsPlaceIsNeverWritten) {
  NoLogAfter after;
  const std::string dir = kqtest::freshFolder("strange");
  ASSERT_EQ(::mkfifo((dir + "/fifo.log").c_str(), 0600), 0);
  setLogFile(dir + "/fifo.log", "kqtest");  // would block opening a FIFO for writing
  warn("nowhere");
  ASSERT_TRUE(writeAtomic(dir + "/target", "kept"));
  ASSERT_EQ(::symlink((dir + "/target").c_str(), (dir + "/link.log").c_str()), 0);
  setLogFile(dir + "/link.log", "kqtest");
  warn("nowhere either");
  EXPECT_EQ(text(dir + "/target"), "kept");
}

}  // namespace
}  // namespace kq::plat
