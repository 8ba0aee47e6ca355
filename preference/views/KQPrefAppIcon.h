// The icon of a silent-mode record: an image of the bundle by that name,
// else a regular image file of at most 1 MiB at that path, else an icon of
// the desktop's theme by that name; else none. Files are read as data
// under the cap, never followed into devices or folders.
#pragma once

#include <QIcon>
#include <string>

namespace KQPrefAppIcon {

inline constexpr size_t kMaxFileBytes = 1u << 20;

QIcon load(const std::string &icon);

}  // namespace KQPrefAppIcon
