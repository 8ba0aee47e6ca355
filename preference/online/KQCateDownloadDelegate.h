// What a category dictionary download tells the online pane, on the main
// thread: progress carries its value (no worker writes an item's fields),
// and a failure its cause, which the row's "重试" button names.
#pragma once

#include <memory>

#include "KQCateDictItem.h"

enum class KQCateFailure {
  kNone,
  kTransfer,  // the download did not complete
  kPackage,   // the package is damaged or not one
  kWrite,     // the dictionary could not be written
  kFull,      // the most category dictionaries are installed
  kUnsafe,    // the list gave no usable address or id
};

class KQCateDownloadDelegate {
 public:
  virtual ~KQCateDownloadDelegate() = default;
  virtual void downloadProgress(const std::shared_ptr<KQCateDictItem> &item, double percent) = 0;
  virtual void downloadSuccess(const std::shared_ptr<KQCateDictItem> &item) = 0;
  virtual void downloadFail(const std::shared_ptr<KQCateDictItem> &item, KQCateFailure why) = 0;
};
