// KQVersionUpdate: finds out whether a newer version of the system exists,
// downloads its package into the user's Install folder and remembers it in
// the preferences (newVersionInfo), so that a later check offers it again
// without downloading it twice. The about program is its only user; it runs
// checkNewVersion and downloadNewVersion on workers, one of each at a time,
// and hears every outcome on the main thread through its delegate.
//
// Everything the download host sends is untrusted. The manifest is parsed in
// memory and its version and file name must be plain; its cmdline is kept
// and never run. A package counts only when its MD5 matches the manifest
// and its detached signature verifies under the build's UpdateSigningKey:
// without a key, or without a well-formed signature, nothing is downloaded,
// and a package once downloaded is verified again before it is offered.
// The download record is read back from a file any program of the user can
// write, so its path counts only as a regular file directly inside Install/,
// reached through no link.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/KQVersionInfo.h"
#include "common/KQVersionUpdateDelegate.h"
#include "platform/core/Http.h"

class KQVersionUpdate : public std::enable_shared_from_this<KQVersionUpdate>, private kq::plat::Http::Delegate {
 public:
  // The delegate is not owned; forgetDelegate before it goes.
  static std::shared_ptr<KQVersionUpdate> initWithDelegate(KQVersionUpdateDelegate *delegate);
  ~KQVersionUpdate() override;

  // One check; blocks, so run it on a worker.
  void checkNewVersion();
  // Downloads the package the last check named; blocks until the download
  // has finished or failed. Run it on a worker after checkFindVersion.
  void downloadNewVersion();

  // 1 when a is newer, -1 when b is newer, 0 otherwise: parts at "." by
  // their leading decimal digits (saturating), over the shorter of the two.
  static int compareNewVersion(std::string_view a, std::string_view b);

  // Main thread: no delegate call reaches the delegate after this returns.
  void forgetDelegate();

  // The package of a record as the delegate received it (pFileName its full
  // path), checked again now: inside Install/, MD5 and signature as the
  // manifest gave them. For the hand-off to the installer.
  static bool verifyPackage(const KQVersionInfo &record);

  KQVersionInfo versionInfo() const;

  // The entries of the download record (newVersionInfo).
  static constexpr const char *kDownloadVersionKey = "downloadVersion";
  static constexpr const char *kDownloadFilePathKey = "downloadFilePath";

 private:
  struct Token {};

 public:
  KQVersionUpdate(Token, KQVersionUpdateDelegate *delegate);

 private:
  enum class Call { Wait, Post };
  template <class Fn>
  void tell(Call how, Fn fn);

  void noVersion(bool clear);
  void findVersion(const KQVersionInfo &info);
  void failDownload();

  // Http::Delegate: the download's callbacks, on the downloading worker.
  void response(int64_t expected) override;
  void data(size_t bytes) override;
  void finished() override;
  void failed() override;

  KQVersionUpdateDelegate *delegate_;  // main thread only
  mutable std::mutex mutex_;           // around the fields below
  KQVersionInfo versionInfo_;
  bool downloadFinished_ = true;
  int64_t expectedLength_ = 0;
  int64_t receivedLength_ = 0;
};
