/*
 * Runs real programs through spawnPiped and checks what comes back through the pipes, along with
 * the exit code. Most tests end in a shared helper that closes the child's stdin, drains its
 * output and reaps it. That order matters: a child such as cat ends only once its stdin is closed,
 * and it could block on a full pipe if it were reaped before being drained.
 */
#include "PipedChild.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace kqtest {
namespace {

// Reads the child's output to its end and reaps it: {output, exit code}.
std::pair<std::string, int> finish(PipedChild &c) {
  if (c.in >= 0) ::close(c.in);
  std::string all;
  char buf[4096];
  for (;;) {
    pollfd p{c.out, POLLIN, 0};
    // The descriptor is non-blocking, so poll does the waiting, up to 30 seconds for each piece.
    // EAGAIN and EINTR just go round again, and a read of 0 means every write end is closed.
    if (::poll(&p, 1, 30000) <= 0) break;
    const ssize_t n = ::read(c.out, buf, sizeof buf);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
    if (n > 0) all.append(buf, size_t(n));
  }
  ::close(c.out);
  int status = 0;
  ::waitpid(c.pid, &status, 0);
  // -1 stands for a child that did not exit by itself, such as one ended by a signal.
  return {all, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(PipedChild, StdinReachesTheChildAndItsOutputComesBack) {
  PipedChild c = spawnPiped({"cat"}, {}, PipedStreams::kInAndOut);
  ASSERT_GT(c.pid, 0);
  ASSERT_GE(c.in, 0);
  // Nothing written yet: the read end does not block.
  char byte;
  EXPECT_EQ(::read(c.out, &byte, 1), -1);
  EXPECT_EQ(errno, EAGAIN);
  ASSERT_EQ(::write(c.in, "one line\n", 9), 9);
  EXPECT_EQ(finish(c), (std::pair<std::string, int>{"one line\n", 0}));
}

TEST(PipedChild, TheEnvironmentChangesReachTheChildOnly) {
  ::setenv("KQTEST_PIPED_KEPT", "kept", 1);
  ::setenv("KQTEST_PIPED_GONE", "here", 1);
  ::setenv("KQTEST_PIPED_CHANGED", "old", 1);
  PipedChild c = spawnPiped(
      {"sh", "-c", "printf '%s|%s|%s|%s' \"$KQTEST_PIPED_KEPT\" \"${KQTEST_PIPED_GONE-unset}\" "
                   "\"$KQTEST_PIPED_CHANGED\" \"$KQTEST_PIPED_NEW\""},
      {"KQTEST_PIPED_GONE=", "KQTEST_PIPED_CHANGED=new", "KQTEST_PIPED_NEW=a=b", "no equals sign"},
      PipedStreams::kOut);
  ASSERT_GT(c.pid, 0);
  EXPECT_EQ(c.in, -1);
  // The new value a=b shows that an entry is split at its first = only.
  EXPECT_EQ(finish(c), (std::pair<std::string, int>{"kept|unset|new|a=b", 0}));
  EXPECT_STREQ(::getenv("KQTEST_PIPED_GONE"), "here");
  EXPECT_STREQ(::getenv("KQTEST_PIPED_CHANGED"), "old");
  EXPECT_EQ(::getenv("KQTEST_PIPED_NEW"), nullptr);
}

TEST(PipedChild, StandardErrorJoinsTheOutputOnlyWhenAsked) {
  const std::vector<std::string> both = {"sh", "-c", "echo out; echo error >&2"};
  PipedChild joined = spawnPiped(both, {}, PipedStreams::kOutAndError);
  ASSERT_GT(joined.pid, 0);
  EXPECT_EQ(finish(joined), (std::pair<std::string, int>{"out\nerror\n", 0}));
  // Here the error line goes to this process's own stderr, so it may show up in the test output.
  PipedChild apart = spawnPiped(both, {}, PipedStreams::kOut);
  ASSERT_GT(apart.pid, 0);
  EXPECT_EQ(finish(apart), (std::pair<std::string, int>{"out\n", 0}));
}

TEST(PipedChild, AProgramThatCannotRunExits127) {
  PipedChild c = spawnPiped({"/nonexistent/kqtest-no-such-program"}, {}, PipedStreams::kOutAndError);
  // The fork succeeds even though the exec fails, so there is a pid and the failure shows only as
  // exit code 127. An empty argv starts nothing at all.
  ASSERT_GT(c.pid, 0);
  EXPECT_EQ(finish(c), (std::pair<std::string, int>{"", 127}));
  EXPECT_EQ(spawnPiped({}, {}, PipedStreams::kOut).pid, -1);
}

}  // namespace
}  // namespace kqtest
