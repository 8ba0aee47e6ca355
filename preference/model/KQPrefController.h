// The widget-free half of a pane or sheet: its outlets (one per control the
// Parts name, holding value, enabled, title, items and selection) and its
// actions by name. A view binds one widget per outlet, puts the user's
// change into the outlet, sends the outlet's action and redraws from the
// outlets when told the controller changed. Main thread only.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "KQPrefContext.h"
#include "KQPrefOutlet.h"

class QWidget;
class KQPrefSheet;

class KQPrefController {
 public:
  KQPrefController(KQPrefContext &context, std::string className);
  virtual ~KQPrefController();
  KQPrefController(const KQPrefController &) = delete;
  KQPrefController &operator=(const KQPrefController &) = delete;

  // The Parts' class name; views and ui scripts find the controller by it.
  const std::string &className() const { return className_; }
  KQPrefContext &context() { return context_; }

  KQPrefOutlet *outlet(std::string_view name);
  const std::deque<KQPrefOutlet> &outlets() const { return outlets_; }

  // Runs the action; false for a name the controller does not have. The
  // view calls changed observers afterwards through the controller.
  bool send(std::string_view action);
  bool hasAction(std::string_view action) const { return actions_.count(std::string(action)) != 0; }

  // One observer (the bound view): called after every action and whenever
  // the controller changes its outlets by itself.
  void observe(std::function<void()> fn) { observer_ = std::move(fn); }
  void changed();

  // The window the controller's alerts and sheets go on; the view sets it.
  QWidget *window() const { return window_; }
  void setWindow(QWidget *window) { window_ = window; }

 protected:
  KQPrefOutlet &addOutlet(KQPrefOutlet::Kind kind, std::string name, std::string action = {});
  void addAction(std::string name, std::function<void()> fn);
  // The modal sheet pattern: runs sheet on this controller's window until it
  // ends; its return code.
  int beginSheet(KQPrefSheet &sheet);
  // An alert on this controller's window.
  void alert(const std::string &message, const std::string &informative = {});

 private:
  KQPrefContext &context_;
  std::string className_;
  std::deque<KQPrefOutlet> outlets_;  // a deque: references stay valid
  std::map<std::string, std::function<void()>, std::less<>> actions_;
  std::function<void()> observer_;
  QWidget *window_ = nullptr;
};
