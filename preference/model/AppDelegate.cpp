/*
 * Runs a tab switch as one recorded transition. changeTabPane() finds or makes the pane, stores
 * start, target and pane in resize_, then either calls finish() at once or starts a repeating
 * timer whose step() moves the frame until finish() settles it. content_ stays null in between.
 * The target height is worked out from frame_ and contentSize_, so setWindowFrame() has to keep
 * both current.
 */
#include "AppDelegate.h"

#include <algorithm>
#include <cmath>

#include "KQPrefChangeStep.h"
#include "KQPrefPane.h"
#include "KQPrefPanes.h"
#include "platform/core/Runtime.h"

namespace {

constexpr double kStepSeconds = 1.0 / 60;

// Smoothstep: slow at both ends, with 0, 0.5 and 1 mapped to themselves; 0.25 gives 0.15625.
double ease(double t) { return t * t * (3 - 2 * t); }

}  // namespace

AppDelegate::AppDelegate(KQPrefContext &context) : context_(context) {}

// The timer's callback captures this, so it must not outlive the object.
AppDelegate::~AppDelegate() {
  if (timer_) kq::plat::rt().clock.cancel(timer_);
}

std::vector<std::string> AppDelegate::toolbarSelectableItemIdentifiers() {
  std::vector<std::string> ids;
  for (const KQPrefPaneRow &r : KQPrefPaneRows()) ids.emplace_back(r.identifier);
  return ids;
}

void AppDelegate::applicationDidFinishLaunching() {
  IKQPreferenceProductor *store = context_.changeStep.store();
  if (!store || !store->fileDidNotLoad()) return;
  KQPrefAlert("偏好设置文件无法读取",
              kq::plat::rt().paths.support + "/" + KQPreference::kFileName +
                  " 不是有效的偏好设置文件，现使用默认设置。下一次保存设置时，原文件会保留为 " +
                  KQPreference::kFileName + ".bad。",
              window_);
}

void AppDelegate::awakeFromNib() { changeTabPane(KQPrefPaneRows().front().identifier); }

KQPrefPane *AppDelegate::pane(std::string_view identifier) const {
  auto it = panes_.find(identifier);
  return it == panes_.end() ? nullptr : it->second.get();
}

void AppDelegate::setWindowFrame(Frame frame, Size content) {
  frame_ = frame;
  contentSize_ = content;
}

void AppDelegate::changed() {
  if (observer_) observer_();
}

bool AppDelegate::changeTabPane(std::string_view identifier) {
  // A resize under way ends first, so that its pane is shown and filled.
  if (timer_) finish();
  selected_ = std::string(identifier);
  const KQPrefPaneRow *row = KQPrefPaneRowFor(identifier);
  if (!row) {
    changed();
    return false;
  }
  bool created = false;
  std::unique_ptr<KQPrefPane> &slot = panes_[std::string(identifier)];
  if (!slot) {
    slot = row->make(context_);
    created = true;
  }
  KQPrefPane &pane = *slot;
  const Size v = paneSize_ ? paneSize_(pane) : Size{};

  content_ = nullptr;
  Frame to = frame_;
  to.width = v.width;
  // Keeps the height outside the content: a 600 high window with 520 of content and a pane of 400
  // becomes 480.
  to.height = frame_.height - contentSize_.height + v.height;
  resize_ = Resize{frame_, to, v, &pane, created, kq::plat::rt().clock.now()};
  changed();
  if (!visible_ || to == frame_) {
    finish();
    return true;
  }
  timer_ = kq::plat::rt().clock.schedule(kStepSeconds, true, [this] { step(); });
  return true;
}

void AppDelegate::step() {
  // Progress comes from the clock, not from counted ticks, so late ticks do not lengthen the
  // resize.
  const double t = std::clamp((kq::plat::rt().clock.now() - resize_.start) / kResizeSeconds, 0.0, 1.0);
  if (t >= 1) {
    finish();
    return;
  }
  const double k = ease(t);
  auto mix = [k](double a, double b) { return std::round(a + (b - a) * k); };
  frame_ = Frame{resize_.from.x, resize_.from.y, mix(resize_.from.width, resize_.to.width),
                 mix(resize_.from.height, resize_.to.height)};
  changed();
}

void AppDelegate::finish() {
  if (timer_) {
    kq::plat::rt().clock.cancel(timer_);
    timer_ = 0;
  }
  frame_ = resize_.to;
  contentSize_ = resize_.content;
  content_ = resize_.pane;
  changed();
  // Runs after changed(), so the observer has already been told of the new content pane when it is
  // filled.
  if (resize_.created && content_) content_->viewCreated();
  resize_.created = false;
}

void AppDelegate::selectNeighbourTab(int step) {
  const auto rows = KQPrefPaneRows();
  const int n = int(rows.size());
  int at = 0;
  for (int i = 0; i < n; ++i) {
    if (rows[i].identifier == selected_) at = i;
  }
  // The second % brings a negative remainder back into range: with 4 tabs, from 0 by -1, -1
  // becomes 3.
  changeTabPane(rows[((at + step) % n + n) % n].identifier);
}
