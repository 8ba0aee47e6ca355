// The program's frame without its widgets: the four tabs, the pane of each
// (made at the tab's first selection, kept to the end, filled once), and
// the window's frame as tabs switch: the left and top edges stay, the
// width becomes the pane's, the height the window's less the old content
// plus the new pane, animated on the runtime's clock while the window
// shows an empty content. Geometry is in screen pixels, y down. The view
// (KQPrefMainWindow) measures panes, applies frames and shows the content
// pane; main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "KQPrefContext.h"
#include "platform/core/Clock.h"

class KQPrefPane;
class QWidget;

class AppDelegate {
 public:
  struct Frame {
    double x = 0, y = 0, width = 0, height = 0;  // y: the top edge
    bool operator==(const Frame &) const = default;
  };
  struct Size {
    double width = 0, height = 0;
  };
  static constexpr double kResizeSeconds = 0.2;

  explicit AppDelegate(KQPrefContext &context);
  ~AppDelegate();
  AppDelegate(const AppDelegate &) = delete;
  AppDelegate &operator=(const AppDelegate &) = delete;

  static std::vector<std::string> toolbarSelectableItemIdentifiers();

  // Announces a preference file that did not load (its defaults are used).
  void applicationDidFinishLaunching();
  static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }
  // Shows the first tab.
  void awakeFromNib();
  // The toolbar items' action; false for an identifier that is not a tab.
  bool changeTabPane(std::string_view identifier);
  // Ctrl+PageUp and Ctrl+PageDown: the tab before or after, round the ends.
  void selectNeighbourTab(int step);

  const std::string &selectedItemIdentifier() const { return selected_; }
  KQPrefPane *pane(std::string_view identifier) const;
  // The pane the window shows; none while it resizes.
  KQPrefPane *contentPane() const { return content_; }

  // The view's part: the window's frame and content size as they are, the
  // size a pane's view wants, whether the window is on screen (a hidden
  // window takes its frame at once), and a call whenever the frame, the
  // selection or the content pane changed.
  void setWindowFrame(Frame frame, Size content);
  Frame windowFrame() const { return frame_; }
  Size contentSize() const { return contentSize_; }
  void setPaneSize(std::function<Size(KQPrefPane &)> fn) { paneSize_ = std::move(fn); }
  void setWindowVisible(bool visible) { visible_ = visible; }
  void setWindow(QWidget *window) { window_ = window; }
  void observe(std::function<void()> fn) { observer_ = std::move(fn); }
  bool resizing() const { return timer_ != 0; }

 private:
  struct Resize {
    Frame from, to;
    Size content;
    KQPrefPane *pane = nullptr;
    bool created = false;
    double start = 0;
  };
  void step();
  void finish();
  void changed();

  KQPrefContext &context_;
  std::map<std::string, std::unique_ptr<KQPrefPane>, std::less<>> panes_;
  std::string selected_;
  KQPrefPane *content_ = nullptr;
  Frame frame_;
  Size contentSize_;
  std::function<Size(KQPrefPane &)> paneSize_;
  std::function<void()> observer_;
  bool visible_ = false;
  QWidget *window_ = nullptr;
  Resize resize_;
  kq::plat::TimerId timer_ = 0;
};
