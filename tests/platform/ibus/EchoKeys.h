// The key rule of the echo controllers (the glue tests' stand-in engine and
// the context table's tests): letters go into the marked text, Space
// commits it upper-cased; other keys are not handled.
#pragma once

#include <QString>

#include "platform/core/KeyCodes.h"
#include "platform/ims/Server.h"

namespace kqtest {

inline bool echoKey(QString &keys, const kq::plat::ims::Event &e, kq::plat::ims::Client &c) {
  using namespace kq::plat::ims;
  if (e.type != kKeyDown) return false;
  if (e.keyCode == kq::plat::keys::kSpace && !keys.isEmpty()) {
    c.insertText(keys.toUpper(), kNotFoundRange);
    keys.clear();
    c.setMarkedText(QString(), kMarkNone, Range{0, 0}, kNotFoundRange);
    return true;
  }
  if (e.characters.isEmpty() || !e.characters[0].isLetter()) return false;
  keys += e.characters;
  c.setMarkedText(keys, kMarkSelectedRaw, Range{uint64_t(keys.size()), 0}, kNotFoundRange);
  return true;
}

}  // namespace kqtest
