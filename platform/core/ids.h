// Fixed identifiers shared by the programs, the bus names and the IBus
// component, and the system's own version. Kept in one place so that the
// input method, the preferences and the about programs never disagree.
#pragma once

namespace kq::plat::ids {

// Bundle ids double as session-bus names for single instance; the input
// method's is also its IBus component name.
inline constexpr const char *kInputMethodBundle = "com.moxetta.inputmethod.KQInput";
inline constexpr const char *kPreferenceBundle = "com.moxetta.inputmethod.KQInputPreference";
inline constexpr const char *kAboutBundle = "com.moxetta.inputmethod.KQInputAbout";

// The Pinyin input mode and the IBus engine that serves it.
inline constexpr const char *kPinyinMode = "com.moxetta.inputmethod.KQPinyin";
inline constexpr const char *kIBusEngine = "kqpinyin";

// The prefix of every id the system derives for itself (the machine id's key
// material, bus paths).
inline constexpr const char *kVendorPrefix = "com.moxetta.inputmethod";

// The system's own version, "%d.%d.%d" of these three.
inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 1;
inline constexpr int kVersionPatch = 27;
inline constexpr const char *kVersion = "1.1.27";

}  // namespace kq::plat::ids
