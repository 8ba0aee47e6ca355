// Byte buffers passed between the file, property-list, digest and network
// helpers.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kq::plat {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline ByteView asBytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t *>(s.data()), s.size()};
}
inline std::string_view asText(ByteView b) {
  return {reinterpret_cast<const char *>(b.data()), b.size()};
}

}  // namespace kq::plat
