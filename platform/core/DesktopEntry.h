// Applications as the silent-mode list records them: a desktop entry's id,
// name, icon and the name its program runs under. Only Name, Icon and the
// program word of Exec are read, as text; nothing of an entry is ever run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

// None unless path is a readable .desktop file of at most 64 KiB whose
// [Desktop Entry] group has Type=Application and a Name.
std::optional<DesktopEntry> readDesktopEntry(const std::string &path);

}  // namespace kq::plat
