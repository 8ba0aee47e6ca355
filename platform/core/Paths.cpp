/*
 * Builds the user's data folder and the program's install tree by joining strings; nothing here
 * creates a folder or checks that one exists. The environment decides the first, the running
 * executable's own location the second.
 */
#include "platform/core/Paths.h"

#include <unistd.h>

#include <climits>

namespace kq::plat {

namespace {

std::string parentOf(const std::string &path) {
  auto slash = path.find_last_of('/');
  // A bare name lies in the current folder; a name directly under the root keeps "/" rather than
  // an empty text.
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool endsWith(const std::string &s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string join(const std::string &root, std::string_view sub, std::string_view name) {
  std::string out = root;
  out += sub;
  out += name;
  return out;
}

}  // namespace

Paths Paths::fromEnvironment(const Environment &env) {
  // A relative XDG_DATA_HOME is invalid by the base-directory rules and ignored.
  if (!env.xdgDataHome.empty() && env.xdgDataHome[0] == '/') return underRoot(env.xdgDataHome);
  return underRoot(env.home + "/.local/share");
}

Paths Paths::underRoot(std::string root) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return Paths{root + "/KQInput"};
}

std::string Bundle::resource(std::string_view name) const { return join(root, "/share/kqinput/", name); }
std::string Bundle::helper(std::string_view name) const { return join(root, "/lib/kqinput/", name); }
std::string Bundle::program(std::string_view name) const { return join(root, "/bin/", name); }

Bundle Bundle::current() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return Bundle{"."};
  // readlink writes no terminating zero, so the length comes from n.
  std::string dir = parentOf(std::string(buf, static_cast<size_t>(n)));
  // A helper in /usr/lib/kqinput goes up two more levels and a program in /usr/bin one; both
  // arrive at /usr.
  if (endsWith(dir, "/lib/kqinput")) return Bundle{parentOf(parentOf(dir))};
  return Bundle{parentOf(dir)};
}

}  // namespace kq::plat
