// UTF-8 and UTF-16 for the cloud texts: the composition goes out as UTF-8,
// the service's texts come back as UTF-8 and reach the engine as UTF-16.
#ifndef KQCLOUDTEXT_H
#define KQCLOUDTEXT_H

#include <string>
#include <string_view>

class KQCloudText {
 public:
  // Well-formed UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
  static bool isUtf8(std::string_view text);
  // A lone surrogate becomes U+FFFD.
  static std::string utf8Of(std::u16string_view text);
  // For text that passed isUtf8; anything else gives U+FFFD per bad byte.
  static std::u16string utf16Of(std::string_view text);
};

#endif
