// Where a conversion layer under test keeps its files.
#include "KQInputTestSetup.h"

#include <filesystem>
#include <fstream>

namespace kqtest {

std::string freshDataRoot() { return freshFolder("convert"); }

// The default data root is evaluated anew on each call, so a test that needs two layers over the
// same files must pass the root itself.
KQInputConvert::Setup convertSetup(const _KQ_ENGINE_INTERFACE *engine, KQCloudPlaceFactory *cloud,
                                   const std::string &dataRoot, const std::string &bundleRoot) {
  KQInputConvert::Setup setup;
  setup.engine = engine;
  setup.cloud = cloud;
  setup.paths = kq::plat::Paths::underRoot(dataRoot);
  setup.bundle = kq::plat::Bundle::at(bundleRoot);
  return setup;
}

void typeKeys(KQInputConvert &c, const std::string &keys) {
  c.reset();
  // Going through unsigned char keeps a high byte from being sign-extended: 0xE4 becomes key
  // 0x00E4, not 0xFFE4.
  for (char k : keys) c.processKey((u16)(unsigned char)k);
}

std::string userDictFile(const std::string &dataRoot) {
  return dataRoot + "/KQInput/Dict/" + KQDictFiles::kUserDictName;
}

std::string readWholeFile(const std::string &path) {
  // A file that can't be opened reads as empty, so the result doesn't tell a missing file from an
  // empty one.
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeWholeFile(const std::string &path, const std::string &bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The temporary stream closes at the end of the statement, so the bytes are written out before a
  // reader opens the file. Old content is replaced.
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace kqtest
