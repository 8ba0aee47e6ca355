// The keyboard layout a client was asked to type with (Client::
// overrideKeyboard), applied to IBus key events: each key's hardware code
// and modifiers go through that layout's keymap (libxkbcommon, the
// machine's xkb data), giving the keysym the layout types there. Key
// codes stay by position, so hot keys match as before.
//
// "xkb:us" (the default), an empty id and ids the xkb data does not know
// leave events as they come. The id comes from the preference file: only
// a plain layout name ([A-Za-z0-9_-], at most 32) is looked up, so a name
// never picks a file outside the xkb data. Main thread only.
#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

struct xkb_context;

namespace kq::plat::ims {

class XkbLayouts {
 public:
  XkbLayouts();
  ~XkbLayouts();
  XkbLayouts(const XkbLayouts &) = delete;
  XkbLayouts &operator=(const XkbLayouts &) = delete;

  // The keysym of the key with evdev code keycode and IBus state under
  // layoutId; keyval when the layout leaves the key alone or gives no
  // symbol there.
  uint32_t keyval(const QString &layoutId, uint32_t keyval, uint32_t keycode, uint32_t state);

  // The xkb layout name of an id ("xkb:de" gives "de"); empty when the id
  // leaves events alone or is not a plain layout name.
  static std::string layoutName(const QString &layoutId);

 private:
  struct Keymap;
  // The keymap of a layout name, made at its first use; null when the xkb
  // data has no such layout (remembered, so a bad id costs one lookup).
  Keymap *keymap(const std::string &name);

  xkb_context *context_ = nullptr;
  std::map<std::string, std::unique_ptr<Keymap>> keymaps_;
};

}  // namespace kq::plat::ims
