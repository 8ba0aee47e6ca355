/*
 * Starts outside programs and logs a failed start. openUrl and openFile only check their input and
 * build an argument list, then go through launch.
 */
#include "platform/qt/QtLauncher.h"

#include <QProcess>
#include <QStringList>

#include "platform/core/Log.h"
#include "platform/core/Runtime.h"

namespace kq::plat {

bool QtLauncher::launch(const std::string &exe, const std::vector<std::string> &args) {
  QStringList list;
  for (const std::string &a : args) list << QString::fromStdString(a);
  // True means the program started; its exit status is not awaited.
  bool ok = QProcess::startDetached(QString::fromStdString(exe), list);
  if (!ok) warn("could not start " + exe);
  return ok;
}

bool QtLauncher::openUrl(const std::string &url) {
  if (!isWebUrl(url)) {
    warn("refused to open an address that is not http or https");
    return false;
  }
  return launch("xdg-open", {url});
}

bool QtLauncher::openFile(const std::string &path) {
  // The first element is the program, the rest its leading arguments: {"a", "b"} with path "-x"
  // runs a with b and ./-x.
  const std::vector<std::string> &command = rt().settings.installerCommand;
  if (command.empty() || path.empty()) return false;
  std::vector<std::string> args(command.begin() + 1, command.end());
  // A path that starts with '-' would read as an option.
  args.push_back(path[0] == '-' ? "./" + path : path);
  return launch(command.front(), args);
}

}  // namespace kq::plat
