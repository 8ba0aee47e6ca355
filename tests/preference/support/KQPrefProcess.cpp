/*
 * Runs a program as a child process that a test can poll. The constructor forks and execs it with
 * both output streams going to a file, output() rereads that file from the start, and running()
 * does the non-blocking reap that waitExit() is built on. Once the child is reaped its exit code
 * is kept, and its pid is neither signalled nor waited for again.
 */
#include "KQPrefProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "platform/core/Files.h"
#include "platform/testing/TestSupport.h"

using Clock = std::chrono::steady_clock;

KQPrefProcess::KQPrefProcess(const std::vector<std::string> &argv, const std::vector<std::string> &env) {
  log_ = kqtest::freshFolder("process") + "/output.txt";
  const pid_t pid = ::fork();
  // pid_ stays -1 here, so running() is false and waitExit() gives -1 at once.
  if (pid < 0) return;
  if (pid == 0) {
    // The copies made by dup2 do not inherit close-on-exec, so 1 and 2 survive the exec while fd
    // itself closes.
    const int fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    // Splits at the first '=': "A=b=c" sets A to "b=c".
    for (const std::string &e : env) {
      const size_t eq = e.find('=');
      ::setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
    }
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    // Reached only when execv fails. _exit skips the exit handlers and unflushed buffers inherited
    // from the test process.
    _exit(127);
  }
  pid_ = pid;
}

KQPrefProcess::~KQPrefProcess() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::string KQPrefProcess::output() const {
  auto b = kq::plat::readFile(log_, 16 << 20);
  return b ? std::string(b->begin(), b->end()) : std::string();
}

bool KQPrefProcess::waitForOutput(const std::string &part, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (output().find(part) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A last look catches text that arrived during the final sleep, and gives a limit of zero one
  // check.
  return output().find(part) != std::string::npos;
}

bool KQPrefProcess::running() {
  if (pid_ <= 0 || reaped_) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    reaped_ = true;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }
  return true;
}

int KQPrefProcess::waitExit(std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (running() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return reaped_ ? code_ : -1;
}

std::string KQPrefScript(const std::string &text) {
  const std::string path = kqtest::freshFolder("script") + "/script.txt";
  kq::plat::writeAtomic(path, text);
  return path;
}
