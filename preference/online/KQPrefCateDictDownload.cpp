/*
 * Runs one download from check to report on the calling worker. During the transfer the Http
 * callbacks record length, bytes and outcome in members, which downloadCateDict reads once the
 * transfer call returns. Each way out of it passes through finish once, so the delegate is told a
 * single outcome unless the hand-off refuses it.
 */
#include "KQPrefCateDictDownload.h"

#include <cmath>

#include "common/KQNetwork.h"
#include "platform/core/Files.h"
#include "platform/core/Runtime.h"

std::shared_ptr<KQPrefCateDictDownload> KQPrefCateDictDownload::initWithDelegate(
    std::shared_ptr<KQCateDownloadDelegate> delegate, KQCateHandOff handOff, KQCateInstall install) {
  return std::make_shared<KQPrefCateDictDownload>(Token{}, std::move(delegate), std::move(handOff),
                                                  std::move(install));
}

KQPrefCateDictDownload::KQPrefCateDictDownload(Token, std::shared_ptr<KQCateDownloadDelegate> delegate,
                                               KQCateHandOff handOff, KQCateInstall install)
    : _delegate(std::move(delegate)), _handOff(std::move(handOff)), _install(std::move(install)) {}

std::string KQPrefCateDictDownload::installPath(const std::string &guid) {
  return kq::plat::rt().paths.dict() + "/Cate/" + guid + ".mvdic";
}

void KQPrefCateDictDownload::downloadCateDict(const std::shared_ptr<KQCateDictItem> &item) {
  _item = item;
  _transferred = false;
  _expectedLength = -1;
  _receivedLength = 0;
  // Below any real percent, so the first progress(0) is posted too.
  _shownPercent = -1;
  // An id that cannot name a file, or no address, fails before any traffic.
  if (!item->isDownloadable()) return finish(KQCateFailure::kUnsafe);
  const std::string url = item->pURL;
  const std::string guid = item->pGUID;

  // Never a name the server chose, in a folder only this user can enter.
  std::optional<std::string> temp = kq::plat::makeTempFile("cate");
  if (!temp) return finish(KQCateFailure::kWrite);
  KQCateFailure why = KQCateFailure::kTransfer;
  // Both the call's result and the finished callback must agree; otherwise why keeps kTransfer.
  if (KQNetwork::downlownUrl(url, *temp, *this) && _transferred) {
    const std::string destination = installPath(guid);
    if (!kq::plat::makeDirs(kq::plat::rt().paths.dict() + "/Cate")) {
      why = KQCateFailure::kWrite;
    } else {
      // With no known length the bar stayed at 0 during the transfer, and the install must not
      // make it jump to 90.
      const bool known = _expectedLength > 0;
      why = _install(*temp, destination, [this, known](double share) {
        // The share is clamped to 0..1 first; a share of 0.5 gives 94.5.
        if (known) progress(90 + 9 * std::fmin(std::fmax(share, 0.0), 1.0));
      });
      // The install's steps end at 99: the bar is full before the row turns
      // installed.
      if (why == KQCateFailure::kNone && known) progress(100);
    }
  }
  kq::plat::removeFile(*temp);
  finish(why);
}

void KQPrefCateDictDownload::progress(double percent) {
  // Fractions are dropped for the comparison, so 94.5 followed by 94.9 posts once and small chunks
  // do not flood the main thread.
  const int whole = static_cast<int>(percent);
  if (whole == _shownPercent) return;
  _shownPercent = whole;
  // Captures copies of the pointers instead of this, because post does not wait and the download
  // may be gone when the function runs.
  _handOff.post([delegate = _delegate, item = _item, percent] { delegate->downloadProgress(item, percent); });
}

void KQPrefCateDictDownload::finish(KQCateFailure why) {
  // Waits for the pane, unless the program is quitting.
  _handOff.call([delegate = _delegate, item = _item, why] {
    if (why == KQCateFailure::kNone)
      delegate->downloadSuccess(item);
    else
      delegate->downloadFail(item, why);
  });
}

void KQPrefCateDictDownload::response(int64_t expected) {
  _expectedLength = expected;
  _receivedLength = 0;
  progress(0);
}

void KQPrefCateDictDownload::data(size_t bytes) {
  _receivedLength += static_cast<int64_t>(bytes);
  // An unknown or zero length would make the division below meaningless.
  if (_expectedLength <= 0) return;
  const double share = static_cast<double>(_receivedLength) / static_cast<double>(_expectedLength);
  // 300 of 1200 bytes give 22.5; receiving more than was announced stays at 90, where the install
  // takes over.
  progress(90 * std::fmin(share, 1.0));
}

void KQPrefCateDictDownload::finished() { _transferred = true; }

void KQPrefCateDictDownload::failed() { _transferred = false; }
