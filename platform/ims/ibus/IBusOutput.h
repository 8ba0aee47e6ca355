// What the engine sends IBus for the context that holds it. The real one is
// the libibus engine object of the moment (IBus replaces it at engine
// switches); tests record the calls.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "platform/ims/Controller.h"

namespace kq::plat::ims {

class IBusOutput {
 public:
  virtual ~IBusOutput() = default;
  virtual void commitText(const QString &text) = 0;
  // Relative to the cursor, in characters (code points).
  virtual void deleteSurrounding(int offset, unsigned count) = 0;
  // Underlined, the cursor in characters; hidden when not visible.
  virtual void updatePreedit(const QString &text, unsigned cursor, bool visible) = 0;
  virtual void registerProperties(const std::vector<MenuItem> &items) = 0;
  // For a desktop panel that draws them (Wayland).
  virtual void updateLookupTable(const QStringList &texts, const QStringList &labels, unsigned highlight, bool visible) = 0;
  virtual void updateAuxiliaryText(const QString &text, bool visible) = 0;
};

// The property key of a menu item's tag, and back.
QString propertyKey(int tag);
bool tagOfProperty(const QString &key, int *tag);

}  // namespace kq::plat::ims
