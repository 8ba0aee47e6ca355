// For benchmarks that run programs on a bus: a private session of their
// own (the benchmark runs itself again inside dbus-run-session) and fresh
// folders that the user's data never shares, removed at the end.
#ifndef KQBENCHSESSION_H
#define KQBENCHSESSION_H

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/Files.h"

// Outside the session: runs argv again inside dbus-run-session on the
// private bus configuration and does not return (2 when it cannot). Inside
// (marker set): returns.
inline void KQBenchEnterPrivateSession(int argc, char **argv, const char *marker, const char *busConfig) {
  if (getenv(marker)) return;
  setenv(marker, "1", 1);
  const std::string config = std::string("--config-file=") + busConfig;
  std::vector<char *> args{const_cast<char *>("dbus-run-session"), const_cast<char *>(config.c_str()),
                           const_cast<char *>("--")};
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  execvp("dbus-run-session", args.data());
  std::perror("dbus-run-session");
  _exit(2);
}

// Fresh home and XDG folders under /tmp for this process and its children;
// gone when it goes out of scope.
class KQBenchFolders {
 public:
  explicit KQBenchFolders(const char *tag) {
    std::string tmpl = std::string("/tmp/kqbench-") + tag + "-XXXXXX";
    if (!mkdtemp(tmpl.data())) return;
    root_ = tmpl;
    for (const char *sub : {"home", "data", "config", "cache", "run"}) kq::plat::makeDirs(root_ + "/" + sub, 0700);
    setenv("HOME", (root_ + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
  }
  ~KQBenchFolders() {
    if (!root_.empty()) kq::plat::removeTree(root_);
  }
  KQBenchFolders(const KQBenchFolders &) = delete;
  KQBenchFolders &operator=(const KQBenchFolders &) = delete;
  bool ok() const { return !root_.empty(); }
  const std::string &root() const { return root_; }

 private:
  std::string root_;
};

#endif
