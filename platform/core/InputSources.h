// The registry of keyboard layouts, input methods and input modes that the
// input method and the preferences program share.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kq::plat {

struct InputSource {
  enum class Kind { Layout, Method, Mode };
  std::string id;
  std::string localizedName;
  Kind kind = Kind::Layout;
  std::string modeId;  // modes only
  std::string bundle;  // the registering bundle's root
  std::string icon;
  bool enabled = false;
  bool selectable = false;
};

class InputSources {
 public:
  virtual ~InputSources() = default;
  virtual bool registerBundle(const std::string &root) = 0;
  virtual std::vector<InputSource> list(InputSource::Kind kind) = 0;
  virtual bool enable(const std::string &id) = 0;
  virtual bool disable(const std::string &id) = 0;
  virtual bool select(const std::string &id) = 0;
  virtual std::optional<InputSource> current() = 0;

  // The registry's id for a layout id as the preference file may hold it:
  // the original keyboard's US layout names ("com.apple.keylayout.US",
  // "com.apple.keylayout.ABC") become "xkb:us"; any other id is kept.
  static std::string canonical(std::string_view layoutId);
};

}  // namespace kq::plat
