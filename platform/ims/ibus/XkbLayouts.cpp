/*
 * Turns a key event's keysym into the one another layout types on the same key. An id is reduced
 * to a plain layout name, the name to a compiled keymap, and the event's modifiers are set on that
 * keymap's state before one keysym is read from it. A step that yields nothing hands back the
 * keysym that came in. Keymaps are kept per name and share one xkb context.
 */
#include "platform/ims/ibus/XkbLayouts.h"

#include <ibus.h>
#include <xkbcommon/xkbcommon.h>

namespace kq::plat::ims {

namespace {

constexpr size_t kNameMax = 32;
// The evdev code of a key is its X keycode less 8.
constexpr uint32_t kEvdevOffset = 8;

bool plainName(std::string_view s) {
  if (s.empty() || s.size() > kNameMax) return false;
  for (char c : s) {
    // Spelled-out ranges do not vary with the locale, as isalnum can. Slashes, dots and
    // parentheses fail, so "xkb:de(neo)" leaves events as they come.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

struct XkbLayouts::Keymap {
  xkb_keymap *keymap = nullptr;
  xkb_state *state = nullptr;
  // The keymap's indices of the modifiers IBus reports.
  xkb_mod_index_t shift, lock, control, mod1, mod2, mod4, mod5;

  // The state can be null here: keymap() drops a Keymap whose state could not be made.
  ~Keymap() {
    if (state) xkb_state_unref(state);
    if (keymap) xkb_keymap_unref(keymap);
  }
};

XkbLayouts::XkbLayouts() {
  // The environment's default names would put their options into every
  // keymap made here.
  context_ = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
  // An unknown layout is an expected answer, not worth a line on stderr.
  if (context_) xkb_context_set_log_level(context_, XKB_LOG_LEVEL_CRITICAL);
}

XkbLayouts::~XkbLayouts() {
  keymaps_.clear();
  if (context_) xkb_context_unref(context_);
}

std::string XkbLayouts::layoutName(const QString &layoutId) {
  const std::string id = layoutId.toStdString();
  constexpr std::string_view kPrefix = "xkb:";
  // compare clamps to the id's length, so an id shorter than the prefix is unequal and does not
  // throw.
  if (id.compare(0, kPrefix.size(), kPrefix) != 0) return {};
  const std::string name = id.substr(kPrefix.size());
  if (name == "us" || !plainName(name)) return {};
  return name;
}

XkbLayouts::Keymap *XkbLayouts::keymap(const std::string &name) {
  auto it = keymaps_.find(name);
  if (it != keymaps_.end()) return it->second.get();
  std::unique_ptr<Keymap> k;
  if (context_) {
    xkb_rule_names names{};
    names.rules = "evdev";
    names.model = "pc105";
    names.layout = name.c_str();
    names.variant = "";
    names.options = "";
    if (xkb_keymap *km = xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS)) {
      k = std::make_unique<Keymap>();
      k->keymap = km;
      k->state = xkb_state_new(km);
      k->shift = xkb_keymap_mod_get_index(km, XKB_MOD_NAME_SHIFT);
      k->lock = xkb_keymap_mod_get_index(km, XKB_MOD_NAME_CAPS);
      k->control = xkb_keymap_mod_get_index(km, XKB_MOD_NAME_CTRL);
      k->mod1 = xkb_keymap_mod_get_index(km, XKB_MOD_NAME_ALT);
      k->mod2 = xkb_keymap_mod_get_index(km, XKB_MOD_NAME_NUM);
      k->mod4 = xkb_keymap_mod_get_index(km, XKB_MOD_NAME_LOGO);
      k->mod5 = xkb_keymap_mod_get_index(km, "Mod5");
      if (!k->state) k.reset();
    }
  }
  // Taken before the move; the Keymap lives on the heap, so the pointer holds while the map grows.
  Keymap *out = k.get();
  keymaps_.emplace(name, std::move(k));
  return out;
}

uint32_t XkbLayouts::keyval(const QString &layoutId, uint32_t keyval, uint32_t keycode, uint32_t state) {
  const std::string name = layoutName(layoutId);
  if (name.empty()) return keyval;
  Keymap *k = keymap(name);
  if (!k) return keyval;
  auto bit = [](xkb_mod_index_t index, bool on) -> xkb_mod_mask_t {
    // A modifier the keymap lacks has the index XKB_MOD_INVALID and adds nothing; shifting by it
    // would be undefined. Index 2 gives the mask 4.
    return on && index != XKB_MOD_INVALID && index < 32 ? xkb_mod_mask_t{1} << index : 0;
  };
  // Held modifiers are depressed; Caps Lock and Num Lock are locks.
  const xkb_mod_mask_t depressed =
      bit(k->shift, state & IBUS_SHIFT_MASK) | bit(k->control, state & IBUS_CONTROL_MASK) |
      bit(k->mod1, state & IBUS_MOD1_MASK) | bit(k->mod4, state & IBUS_MOD4_MASK) | bit(k->mod5, state & IBUS_MOD5_MASK);
  const xkb_mod_mask_t locked = bit(k->lock, state & IBUS_LOCK_MASK) | bit(k->mod2, state & IBUS_MOD2_MASK);
  // Replaces the whole modifier state, so nothing carries over from the key before. The zeros are
  // the latched modifiers and the layout indices; the keymap has one layout.
  xkb_state_update_mask(k->state, depressed, 0, locked, 0, 0, 0);
  // Evdev code 16 becomes keycode 24, which types q under "us" and a under "fr". A key with no
  // symbol or several gives NoSymbol, and the event keeps its keysym.
  const xkb_keysym_t sym = xkb_state_key_get_one_sym(k->state, keycode + kEvdevOffset);
  return sym == XKB_KEY_NoSymbol ? keyval : uint32_t(sym);
}

}  // namespace kq::plat::ims
