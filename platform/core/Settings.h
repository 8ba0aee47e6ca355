// Build settings: the hosts, keys, switches and caps a build is configured
// with, read once from the bundle's KQBuildSettings.plist. Nothing secret or
// service-specific is compiled into code. A missing or broken file gives the
// defaults below; a key of the wrong type or out of range gets its default
// and one warning.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Environment.h"
#include "platform/core/Paths.h"
#include "platform/core/Plist.h"

namespace kq::plat {

struct Settings {
  using Key32 = std::array<uint8_t, 32>;

  std::string cloudURL;                 // "" : cloud off
  std::optional<Key32> cloudPublicKey;  // none: cloud off
  std::optional<std::string> cloudNonce;  // 24 characters; none: cloud off
  bool cloudEnabled = true;
  bool usageReportEnabled = true;
  std::string downloadHost;  // scheme://host[:port]; "" acts as unreachable
  std::string statsHost;
  std::string feedbackURL;   // "" : the menu item does nothing
  bool requireHTTPS = true;  // loopback exempt
  std::optional<Key32> updateSigningKey;  // Ed25519 public key
  // The program a downloaded package is handed to, by its absolute path,
  // and its arguments; the package's path is added last.
  std::vector<std::string> installerCommand{"/usr/bin/xdg-open"};
  int64_t maxResponseBytes = 4ll << 20;
  int64_t maxDownloadBytes = 256ll << 20;
  int64_t maxInflateBytes = 64ll << 20;
  int64_t sessionKeyMaxMinutes = 1440;
  int64_t notificationWaitSecs = 3600;
  int64_t learnedSaveDelaySecs = 30;  // a typing pause before what was learned is saved

  std::vector<std::string> warnings;  // what was refused while reading

  // The bundle's file, or in builds with test hooks the one KQINPUT_SETTINGS
  // names.
  static Settings load(const Bundle &bundle, const Environment &env = Environment::process());
  static Settings fromXml(std::string_view xml);
  static Settings fromDict(const plist::Dict &dict);
};

}  // namespace kq::plat
