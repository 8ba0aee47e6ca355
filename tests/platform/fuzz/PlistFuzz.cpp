// Property-list parsing under libFuzzer: any bytes must give a value or
// none, never a crash, a hang or a leak.
#include <cstddef>
#include <cstdint>

#include "platform/core/Plist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace kq::plat;
  auto v = plist::parse(ByteView(data, size), 1u << 20);
  if (!v) return 0;
  // Whatever was read can be written and read again.
  std::string xml = plist::toXml(*v);
  plist::parse(asBytes(xml), 64u << 20);
  return 0;
}
