// Helpers for the tests of every program: waiting on real threads while Qt
// events run, and pictures of widgets for review.
#pragma once

#include <chrono>
#include <functional>
#include <string>

class QWidget;

namespace kqtest {

// Processes Qt events until pred() holds or limit passes; pred()'s last value.
bool spinUntil(const std::function<bool()> &pred, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Writes widget->grab() to <build>/snapshots/<name>.png; the path, or "" on failure.
std::string snapshot(QWidget *widget, const std::string &name);

// The fresh data root the test main made for this process (XDG_DATA_HOME).
std::string dataRoot();

// A new empty folder under the process's fresh root.
std::string freshFolder(const std::string &tag);

// The bundle prefix the build stages.
std::string stagedPrefix();

}  // namespace kqtest
