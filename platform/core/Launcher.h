// Starting other programs. Exact paths and argument lists, never a shell.
#pragma once

#include <string>
#include <vector>

namespace kq::plat {

class Launcher {
 public:
  virtual ~Launcher() = default;
  virtual bool launch(const std::string &exe, const std::vector<std::string> &args) = 0;
  virtual bool openUrl(const std::string &url) = 0;    // http and https only
  virtual bool openFile(const std::string &path) = 0;  // the InstallerCommand setting plus the path
};

// True for http:// and https:// addresses with a host.
bool isWebUrl(const std::string &url);

}  // namespace kq::plat
