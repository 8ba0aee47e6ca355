// The online list's parse under libFuzzer: any bytes give a tree or none,
// never a crash, a hang or a leak; a tree can be browsed and searched.
#include <cstddef>
#include <cstdint>

#include "KQCateDictBrowse.h"
#include "KQPrefCateDictTool.h"
#include "platform/core/Runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Items' addresses are made against the download host of the settings.
  static kq::plat::ScopedRuntime runtime([] {
    kq::plat::Settings s;
    s.downloadHost = "https://dl.example.invalid";
    return kq::plat::Runtime::Parts{.settings = s};
  }());
  auto root = KQPrefCateDictTool::parseList(kq::plat::ByteView(data, size));
  if (!root) return 0;
  KQCateDictBrowse::names(root.get());
  KQCateDictBrowse::secondCateItems(root.get(), 0, 0);
  KQCateDictBrowse::search(root.get(), "a?*");
  return 0;
}
