// A child program with pipes to its standard streams, for the test kits
// that drive one (kq-ibus-client, the desktop's clients, programs run to
// their end). The child's arguments and environment are made before the
// fork, so the child only rewires its descriptors and execs.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kqtest {

enum class PipedStreams {
  kOut,          // stdout piped; stdin and stderr this process's
  kInAndOut,     // stdin and stdout piped; stderr this process's
  kOutAndError,  // stdout and stderr into one pipe; stdin this process's
};

struct PipedChild {
  pid_t pid = -1;  // -1: not started (a pipe or the fork failed; nothing left open)
  int in = -1;     // the write end of its stdin, when piped
  int out = -1;    // the read end of its stdout, non-blocking
};

// Starts argv[0] (searched on this process's PATH when it holds no slash).
// env entries "NAME=value" set NAME for the child only, "NAME=" removes it;
// an entry without '=' is ignored. A program that cannot be run exits 127.
PipedChild spawnPiped(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                      PipedStreams streams);

// This process's environment with the entries of env applied as above.
std::vector<std::string> childEnvironment(const std::vector<std::string> &env);

}  // namespace kqtest
