// Where a conversion layer under test keeps its files.
#include "KQInputTestSetup.h"

namespace kqtest {

std::string freshDataRoot() { return freshFolder("convert"); }

KQInputConvert::Setup convertSetup(const _KQ_ENGINE_INTERFACE *engine, KQCloudPlaceFactory *cloud,
                                   const std::string &dataRoot, const std::string &bundleRoot) {
  KQInputConvert::Setup setup;
  setup.engine = engine;
  setup.cloud = cloud;
  setup.paths = kq::plat::Paths::underRoot(dataRoot);
  setup.bundle = kq::plat::Bundle::at(bundleRoot);
  return setup;
}

}  // namespace kqtest
