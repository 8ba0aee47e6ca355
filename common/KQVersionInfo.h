// KQVersionInfo: the record of one version of the system, as the update
// manifest names it. The update service fills it from a check and, while and
// after a download, holds the package's full path in pFileName. Texts are
// none until the manifest gives them; values of another type than the
// manifest's strings (and data, for the signature) count as none.
#pragma once

#include <optional>
#include <string>

#include "platform/core/Bytes.h"

struct KQVersionInfo {
  std::optional<std::string> pVersion;   // dotted version of the package
  std::optional<std::string> pMessage;   // kept, never shown
  std::optional<std::string> pFileName;  // the manifest's name; the full path once downloaded
  std::optional<std::string> pURL;       // download source
  std::optional<std::string> pMD5;       // 32 hexadecimal digits
  std::optional<std::string> pCmdLine;   // kept, never run
  std::optional<kq::plat::Bytes> pSignature;  // the detached signature of the package (manifest key "signature")
  double dPercent = 0;                   // download progress, 0 to 100
};
