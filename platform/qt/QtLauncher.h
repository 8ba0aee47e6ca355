// Starts programs detached, without a shell: QProcess::startDetached with an
// exact path and argument list; web pages through xdg-open.
#pragma once

#include "platform/core/Launcher.h"

namespace kq::plat {

class QtLauncher : public Launcher {
 public:
  bool launch(const std::string &exe, const std::vector<std::string> &args) override;
  bool openUrl(const std::string &url) override;
  bool openFile(const std::string &path) override;
};

}  // namespace kq::plat
