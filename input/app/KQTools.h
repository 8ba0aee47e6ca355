// KQTools: the input method's own entries in the input-source registry, by
// their localized names. Registration (kqinput with any argument) registers
// the program's bundle and enables the method, then its Pinyin mode.
#pragma once

#include <string>

class KQTools {
 public:
  static constexpr const char *kMethodName = "砚舟输入法";
  static constexpr const char *kModeName = "砚舟拼音";

  // Registers this program's bundle; YES when both sources exist and were
  // enabled, the method first.
  static bool registerInputSource();
  // Disables both, the mode first.
  static bool unregisterInputSource();
  static bool enableInputSource(const std::string &localizedName);
  static bool disableInputSource(const std::string &localizedName);
  static bool existInputSource(const std::string &localizedName);
  static bool inputSourceEnabled(const std::string &localizedName);
};
