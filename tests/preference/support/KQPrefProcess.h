// The preferences program as a process of the test: started in the
// background with its output in a file, watched for lines, stopped by its
// pid.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

class KQPrefProcess {
 public:
  // env entries "NAME=value" are added to the child's environment.
  KQPrefProcess(const std::vector<std::string> &argv, const std::vector<std::string> &env = {});
  ~KQPrefProcess();  // SIGKILL if still running
  KQPrefProcess(const KQPrefProcess &) = delete;
  KQPrefProcess &operator=(const KQPrefProcess &) = delete;

  pid_t pid() const { return pid_; }
  std::string output() const;
  bool waitForOutput(const std::string &part, std::chrono::milliseconds limit = std::chrono::seconds(30));
  // The exit code once it ends within limit; -1 when it did not or was killed.
  int waitExit(std::chrono::milliseconds limit = std::chrono::seconds(30));
  bool running();

 private:
  pid_t pid_ = -1;
  std::string log_;
  bool reaped_ = false;
  int code_ = -1;
};

// A ui script in a fresh file; its path.
std::string KQPrefScript(const std::string &text);
