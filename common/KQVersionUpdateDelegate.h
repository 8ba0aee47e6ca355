// What the update service tells its owner, always on the main thread. Each
// operation does nothing unless the delegate overrides it. The service waits
// for checkFindVersion, checkFindDownloadVersion, downloadFinished and
// downloadFail to return before it goes on; the others are posted.
#pragma once

#include "common/KQVersionInfo.h"

class KQVersionUpdateDelegate {
 public:
  virtual ~KQVersionUpdateDelegate() = default;
  // A newer version that has not been downloaded: the manifest's record.
  virtual void checkFindVersion(const KQVersionInfo &) {}
  // The newer version is downloaded and verified again: pVersion and
  // pFileName (the full path) from the download record, the rest from the
  // manifest.
  virtual void checkFindDownloadVersion(const KQVersionInfo &) {}
  // Nothing newer, or the check failed.
  virtual void checkNoVersion() {}
  virtual void downloadProcess(const KQVersionInfo &) {}
  // Downloaded and verified: pVersion, pFileName the full path.
  virtual void downloadFinished(const KQVersionInfo &) {}
  virtual void downloadFail() {}
};
