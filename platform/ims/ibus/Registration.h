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

// The user's own component folder ($XDG_DATA_HOME/ibus/component) and
// IBus's registry cache of this user ($XDG_CACHE_HOME/ibus/bus/registry).
std::string userComponentFolder();
std::string userRegistryCache();

// The IBus part of registration, one line each on out:
//  - when no folder holds our component, the first gets kqinput.xml (and a
//    fresh registry cache); a user who cannot write it gets kqinput.xml in
//    the user's own component folder and a fresh registry cache of the
//    user's that lists it, which a restarted daemon reads whatever its
//    environment says; the line tells the daemon's IBUS_COMPONENT_PATH
//    that keeps it for good. The component is readable by everyone (0644);
//  - kqpinyin joins preload-engines of org.freedesktop.ibus.general when
//    that schema is installed, checked by reading it back;
//  - a running daemon that does not list kqpinyin must start again, the
//    one command left, which is said, never done: `ibus restart`, or where
//    IBus's system registry cache would hide the component (a daemon reads
//    it first and then nothing else), a daemon start that reads the
//    component's folders afresh.
// Writes only the component file and IBus's registry cache, atomically;
// edits no environment file and restarts nothing. False when the
// component could not be placed or preload-engines not set.
bool registerWithIBus(const Bundle &bundle, std::ostream &out);

}  // namespace kq::plat::ims
