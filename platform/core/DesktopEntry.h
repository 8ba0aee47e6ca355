// Applications as the silent-mode list records them: a desktop entry's id,
// name, icon and the name its program runs under. Only Name, Icon and the
// program word of Exec are read, as text; nothing of an entry is ever run.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/core/Paths.h"

namespace kq::plat {

struct DesktopEntry {
  std::string id;    // the file name less ".desktop", as clients report it
  std::string name;  // Name of [Desktop Entry]
  std::string icon;  // Icon, may be empty
  // The base name of Exec's first word that is neither `env` nor an
  // assignment (the name a GTK program reports to IBus); without an Exec
  // the id.
  std::string program;
};

// That word of an Exec value (its quoting undone), "" when there is none.
std::string execProgram(std::string_view exec);

// The user's applications folder, $XDG_DATA_HOME/applications (by default
// ~/.local/share/applications), and the first system one, the first of
// $XDG_DATA_DIRS with /applications.
std::string userApplicationsFolder();
std::string systemApplicationsFolder();

// Registration's menu step: the bundle's own entries
// (P/share/applications/kqinput-*.desktop, each an application entry)
// copied into folder, one line each on out. Only those names are written,
// each through a temporary file; an entry already there as it is stays
// untouched. Nothing is copied for a bundle whose folder is one of
// $XDG_DATA_DIRS' (an installed package). False when one could not be
// written.
bool installDesktopEntries(const Bundle &bundle, const std::string &folder, std::ostream &out);

// None unless path is a readable .desktop file of at most 64 KiB whose
// [Desktop Entry] group has Type=Application and a Name.
std::optional<DesktopEntry> readDesktopEntry(const std::string &path);

}  // namespace kq::plat
