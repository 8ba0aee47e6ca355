/*
 * Judges by prefix and byte checks whether a text counts as a web address; the scheme must be in
 * lower case.
 */
#include "platform/core/Launcher.h"

namespace kq::plat {

bool isWebUrl(const std::string &url) {
  std::string_view rest;
  if (url.rfind("https://", 0) == 0)
    rest = std::string_view(url).substr(8);
  else if (url.rfind("http://", 0) == 0)
    rest = std::string_view(url).substr(7);
  else
    return false;
  if (rest.empty() || rest[0] == '/' || rest[0] == '-') return false;
  // The cast keeps UTF-8 bytes above 0x7f from comparing as negative and being refused.
  for (char c : rest)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
  return true;
}

}  // namespace kq::plat
