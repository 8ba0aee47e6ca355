// Applications as the silent-mode list records them: a desktop entry's id,
// name and icon. Only Name and Icon are read; an entry's Exec line is never
// looked at, let alone run.
#pragma once

#include <optional>
#include <string>

namespace kq::plat {

struct DesktopEntry {
  std::string id;    // the file name less ".desktop", as clients report it
  std::string name;  // Name of [Desktop Entry]
  std::string icon;  // Icon, may be empty
};

// None unless path is a readable .desktop file of at most 64 KiB whose
// [Desktop Entry] group has Type=Application and a Name.
std::optional<DesktopEntry> readDesktopEntry(const std::string &path);

}  // namespace kq::plat
