// Fakes of the runtime's services for tests: nothing is started, shown or
// asked of the machine.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/InputSources.h"
#include "platform/core/Launcher.h"
#include "platform/core/Machine.h"
#include "platform/core/Panels.h"
#include "platform/core/Screens.h"
#include "platform/core/UserNotifier.h"
#include "platform/qt/Pictures.h"

namespace kq::plat {

// Records every launch and runs nothing. openUrl refuses what the real
// launcher refuses, so callers see the same answers.
class RecordingLauncher : public Launcher {
 public:
  struct Call {
    std::string kind;  // "launch", "openUrl", "openFile"
    std::string target;
    std::vector<std::string> args;
    bool operator==(const Call &) const = default;
  };
  bool launch(const std::string &exe, const std::vector<std::string> &args) override;
  bool openUrl(const std::string &url) override;
  bool openFile(const std::string &path) override;

  std::vector<Call> calls;
};

// Records every notification as delivered, each with a new id.
class RecordingNotifier : public UserNotifier {
 public:
  struct Notice {
    std::string title, body;
  };
  uint32_t deliver(const std::string &title, const std::string &body) override {
    notices.push_back({title, body});
    return static_cast<uint32_t>(notices.size());
  }
  std::vector<Notice> notices;
};

// A machine of fixed facts: the three systems the tests name, and a serial
// only when given one.
class FixedMachine : public Machine {
 public:
  static constexpr OsVersion k1095{10, 9, 5};
  static constexpr OsVersion k10100{10, 10, 0};
  static constexpr OsVersion k1100{11, 0, 0};

  explicit FixedMachine(OsVersion os = k10100, std::optional<std::string> serial = std::nullopt)
      : os_(os), serial_(std::move(serial)) {}
  std::optional<std::string> serial() override { return serial_; }
  OsVersion os() override { return os_; }

 private:
  OsVersion os_;
  std::optional<std::string> serial_;
};

// Answers panels in the order the test scripted them; any call with no
// answer of its kind left fails the test.
class ScriptedPanels : public Panels {
 public:
  void answerOpen(std::optional<std::string> path) { script_.push_back({Kind::Open, std::move(path), 0}); }
  void answerSave(std::optional<std::string> path) { script_.push_back({Kind::Save, std::move(path), 0}); }
  void answerAlert(int result) { script_.push_back({Kind::Alert, std::nullopt, result}); }

  std::optional<std::string> openFile(const FilePanel &panel) override;
  std::optional<std::string> saveFile(const FilePanel &panel) override;
  int alert(const Alert &alert) override;

  bool finished() const { return script_.empty(); }
  std::vector<FilePanel> opened, saved;
  std::vector<Alert> alerts;

 private:
  enum class Kind { Open, Save, Alert };
  struct Answer {
    Kind kind;
    std::optional<std::string> path;
    int result;
  };
  std::optional<Answer> next(Kind kind, const char *what);
  std::deque<Answer> script_;
};

// Exact metrics for layout tests: every character below U+2E80 is half the
// pixel size wide, every wider one the whole size; a tab is four half
// widths; lines are 1.25 sizes high (ascent 1, descent 0.25).
class FixedMetrics : public TextMetrics {
 public:
  geom::Size size(const QString &text, const QFont &font) override;
  double ascent(const QFont &font) override;
  double descent(const QFont &font) override;
};

// Any screen layout, in y-up points, the main screen first; the mouse where
// the test puts it.
class FakeScreens : public Screens {
 public:
  FakeScreens() = default;
  explicit FakeScreens(std::vector<ScreenInfo> layout) : screens(std::move(layout)) {}
  std::vector<ScreenInfo> list() override { return screens; }
  geom::Point mouse() override { return mousePosition; }
  std::optional<FocusedWindow> focusedWindow() override { return focused; }

  std::vector<ScreenInfo> screens;
  geom::Point mousePosition;
  std::optional<FocusedWindow> focused;
};

// The registry in memory: registerBundle reads the bundle's declared
// sources as the real one does; the framework's current source is whatever
// the test sets (none: the selected one). Every call is logged.
class FakeInputSources : public InputSources {
 public:
  bool registerBundle(const std::string &root) override;
  std::vector<InputSource> list(InputSource::Kind kind) override;
  bool enable(const std::string &id) override;
  bool disable(const std::string &id) override;
  bool select(const std::string &id) override;
  std::optional<InputSource> current() override;

  std::vector<InputSource> sources;        // methods, modes and layouts
  std::string selected;
  std::optional<InputSource> framework;    // the framework's current, when set
  std::vector<std::string> log;            // "register <root>", "enable <id>", ...
};

// A notification daemon in memory: deliveries are recorded and numbered from
// 1 (0 when the test says no daemon runs); click and dismiss stand for the
// user.
class FakeUserNotifier : public UserNotifier {
 public:
  struct Delivery {
    uint32_t id;
    std::string title, body;
    bool operator==(const Delivery &) const = default;
  };
  uint32_t deliver(const std::string &title, const std::string &body) override;
  void click(uint32_t id) { activated(id); }
  void dismiss(uint32_t id) { closed(id); }

  bool daemon = true;
  std::vector<Delivery> deliveries;
};

}  // namespace kq::plat
