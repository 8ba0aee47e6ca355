/*
 * Starts a program with pipes on its standard streams. The environment and both pointer arrays are
 * built first, then the process forks, the child moves the pipe ends onto descriptors 0 to 2 and
 * execs, and the parent keeps the opposite ends. Each failure before the fork completes closes the
 * pipes already made.
 */
#include "PipedChild.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

extern char **environ;

namespace kqtest {

namespace {

void closeBoth(int fds[2]) {
  if (fds[0] >= 0) ::close(fds[0]);
  if (fds[1] >= 0) ::close(fds[1]);
  fds[0] = fds[1] = -1;
}

std::vector<char *> pointersTo(std::vector<std::string> &all) {
  std::vector<char *> out;
  for (std::string &s : all) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::vector<std::string> childEnvironment(const std::vector<std::string> &env) {
  std::vector<std::string> out;
  for (char **e = environ; e && *e; ++e) out.emplace_back(*e);
  for (const std::string &entry : env) {
    const size_t eq = entry.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    const std::string prefix = entry.substr(0, eq + 1);
    // Removing first covers both setting and unsetting, and the = in the prefix keeps A= from
    // matching AB=1.
    out.erase(std::remove_if(out.begin(), out.end(), [&](const std::string &s) { return s.rfind(prefix, 0) == 0; }),
              out.end());
    if (eq + 1 < entry.size()) out.push_back(entry);
  }
  return out;
}

PipedChild spawnPiped(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                      PipedStreams streams) {
  PipedChild child;
  if (argv.empty()) return child;
  const bool pipeIn = streams == PipedStreams::kInAndOut;
  int out[2] = {-1, -1}, in[2] = {-1, -1};
  if (::pipe2(out, O_CLOEXEC) != 0) return child;
  // O_CLOEXEC drops the child's original pipe ends at exec, while the dup2 copies survive.
  // Otherwise the child would hold its own stdin's write end and never see end of file.
  if (pipeIn && ::pipe2(in, O_CLOEXEC) != 0) {
    closeBoth(out);
    return child;
  }
  std::vector<std::string> args = argv, vars = childEnvironment(env);
  std::vector<char *> argp = pointersTo(args), envp = pointersTo(vars);
  const pid_t pid = ::fork();
  if (pid < 0) {
    closeBoth(out);
    closeBoth(in);
    return child;
  }
  if (pid == 0) {
    if (pipeIn) ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    if (streams == PipedStreams::kOutAndError) ::dup2(out[1], 2);
    ::execvpe(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  ::close(out[1]);
  if (pipeIn) ::close(in[0]);
  ::fcntl(out[0], F_SETFL, O_NONBLOCK);
  child.pid = pid;
  child.out = out[0];
  child.in = pipeIn ? in[1] : -1;
  return child;
}

}  // namespace kqtest
