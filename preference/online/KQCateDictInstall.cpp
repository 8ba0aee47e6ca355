/*
 * Adapts the dictionary manager's C-style import to the pane's types, turning its result code into
 * a failure cause.
 */
#include "KQCateDictInstall.h"

#include "KQDictMgr.h"

namespace {

void report(void *context, float share) { (*static_cast<const std::function<void(double)> *>(context))(share); }

}  // namespace

KQCateFailure KQCateDictInstall(const std::string &package, const std::string &destination,
                                const std::function<void(double)> &progress) {
  _KQ_DICTMGR_IMPORT_OPTIONS options;
  KQDictMgr_DefaultImportOptions(&options);
  if (progress) {
    options.pfnProgress = report;
    // The import hands this pointer back to report, which restores the const removed here; the
    // caller's function must outlive the import.
    options.pContext = const_cast<std::function<void(double)> *>(&progress);
  }
  u32 records = 0;
  switch (KQDictMgr_ImportDictByDizEx(package.c_str(), destination.c_str(), &options, &records)) {
    case KQ_DICTMGR_OK:
      return KQCateFailure::kNone;
    case KQ_DICTMGR_ERR_OUTPUT:
      return KQCateFailure::kWrite;
    // Every code other than success and an output error is blamed on the package.
    default:
      return KQCateFailure::kPackage;
  }
}
