// File panels (Qt's own dialogs, not the desktop's, so they behave the same
// everywhere and under test) and alerts as message boxes.
#pragma once

#include "platform/core/Panels.h"

namespace kq::plat {

class QtPanels : public Panels {
 public:
  std::optional<std::string> openFile(const FilePanel &panel) override;
  std::optional<std::string> saveFile(const FilePanel &panel) override;
  int alert(const Alert &alert) override;
};

}  // namespace kq::plat
