// KQPrefCateDictDownload: downloads one online category dictionary into a
// private temporary file, installs it as Dict/Cate/<id>.mvdic and tells the
// pane how it ended. downloadCateDict blocks, so each download runs on a
// worker of its own, holding itself and its delegate until it returns.
//
// Progress runs 0 to 90 over the transfer (0 throughout when the length is
// unknown), 90 to 99 over the installation and 100 once it has installed,
// just before success. Success and failure are handed over waiting, so that
// they reach the pane before the worker ends, but a hand-off refused at
// shutdown ends the worker instead of blocking it.
// The temporary file is removed in every case.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "KQCateDownloadDelegate.h"
#include "KQCateHandOff.h"
#include "platform/core/Http.h"

// The package install: package file -> destination, progress 0 to 1.
using KQCateInstall = std::function<KQCateFailure(const std::string &package, const std::string &destination,
                                                  const std::function<void(double)> &progress)>;

class KQPrefCateDictDownload : public std::enable_shared_from_this<KQPrefCateDictDownload>,
                               private kq::plat::Http::Delegate {
 public:
  static std::shared_ptr<KQPrefCateDictDownload> initWithDelegate(std::shared_ptr<KQCateDownloadDelegate> delegate,
                                                                  KQCateHandOff handOff, KQCateInstall install);

  // Worker: transfer, install, report; returns when all has ended.
  void downloadCateDict(const std::shared_ptr<KQCateDictItem> &item);

  // Dict/Cate/<id>.mvdic of the installed runtime.
  static std::string installPath(const std::string &guid);

  struct Token {};
  KQPrefCateDictDownload(Token, std::shared_ptr<KQCateDownloadDelegate> delegate, KQCateHandOff handOff,
                         KQCateInstall install);

 private:
  void progress(double percent);
  void finish(KQCateFailure why);

  // Http::Delegate, on this worker.
  void response(int64_t expected) override;
  void data(size_t bytes) override;
  void finished() override;
  void failed() override;

  std::shared_ptr<KQCateDownloadDelegate> _delegate;
  KQCateHandOff _handOff;
  KQCateInstall _install;
  std::shared_ptr<KQCateDictItem> _item;
  bool _transferred = false;
  int64_t _expectedLength = -1;
  int64_t _receivedLength = 0;
  int _shownPercent = -1;  // the last whole percent posted
};
