// The input method as IBus knows it: its component file, and what
// `kqinput --register` does for IBus after the input-source registry.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/core/Paths.h"

namespace kq::plat::ims {

inline constexpr const char *kComponentFile = "kqinput.xml";

// The component for the program of this prefix: name, exec (P/bin/kqinput,
// no arguments), the engine kqpinyin with layout us. The staged
// P/share/ibus/component/kqinput.xml is the same text.
std::string componentXml(const Bundle &bundle);

// The folders the IBus daemon reads components from: IBUS_COMPONENT_PATH
// when set, else /usr/share/ibus/component.
std::vector<std::string> componentFolders();

// Steps 2 to 4 of registration, one line each on out:
//  2. when no folder holds our component, the first gets kqinput.xml (and a
//     fresh registry cache), or, when it cannot be written, the line tells
//     the daemon's IBUS_COMPONENT_PATH;
//  3. kqpinyin joins preload-engines of org.freedesktop.ibus.general when
//     that schema is installed;
//  4. a running daemon that does not list kqpinyin needs `ibus restart`,
//     which is said, never done.
// Writes only the one component file, atomically; edits no environment
// file and restarts nothing.
void registerWithIBus(const Bundle &bundle, std::ostream &out);

}  // namespace kq::plat::ims
