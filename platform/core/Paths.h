// Where the user's data lives. The support folder holds the preference file,
// the dictionaries (Dict/), downloaded packages (Install/) and every
// temporary file the programs make (tmp/, 0700), never the shared /tmp.
#pragma once

#include <string>

#include "platform/core/Environment.h"

namespace kq::plat {

struct Paths {
  std::string support;  // $XDG_DATA_HOME/KQInput, default ~/.local/share/KQInput

  std::string dict() const { return support + "/Dict"; }
  std::string install() const { return support + "/Install"; }
  std::string temp() const { return support + "/tmp"; }

  static Paths fromEnvironment(const Environment &env = Environment::process());
  // The layout under a data root of the caller's (a test's folder): root/KQInput.
  static Paths underRoot(std::string root);
};

// The install prefix P the programs run from: P/bin, P/lib/kqinput,
// P/share/kqinput. The build stages the same tree, so nothing is installed to
// run.
struct Bundle {
  std::string root;

  std::string resource(std::string_view name) const;  // P/share/kqinput/name
  std::string helper(std::string_view name) const;    // P/lib/kqinput/name
  std::string program(std::string_view name) const;   // P/bin/name

  // The prefix of the running executable, from /proc/self/exe: the folder
  // above bin/ or above lib/kqinput/.
  static Bundle current();
  static Bundle at(std::string root) { return Bundle{std::move(root)}; }
};

}  // namespace kq::plat
