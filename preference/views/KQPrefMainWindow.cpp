/*
 * Keeps the real window in step with the state held by the delegate. Tab clicks and shortcuts go
 * to the delegate, whose observer callback runs sync() to copy the selected tab, frame and pane
 * onto the widgets. Moves by the user go the other way, through moveEvent(). Pane views are made
 * when first measured or shown and are then kept. The delegate must outlive the window, since the
 * destructor still calls it.
 */
#include "KQPrefMainWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QMoveEvent>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include "AppDelegate.h"
#include "KQPrefPane.h"
#include "KQPrefPanes.h"
#include "KQPrefViews.h"
#include "platform/core/Runtime.h"

namespace {

// Theme icons where the desktop has them, the style's own otherwise.
QIcon tabIcon(std::string_view identifier, QStyle *style) {
  struct {
    std::string_view id;
    const char *theme;
    QStyle::StandardPixmap fallback;
  } icons[] = {
      {"tab_set", "preferences-system", QStyle::SP_FileDialogDetailedView},
      {"tab_key", "input-keyboard", QStyle::SP_DialogApplyButton},
      {"tab_skin", "preferences-desktop-theme", QStyle::SP_DesktopIcon},
      {"tab_dict", "accessories-dictionary", QStyle::SP_FileDialogContentsView},
  };
  // An identifier that is not in the table gets an empty icon.
  for (const auto &i : icons) {
    if (i.id != identifier) continue;
    QIcon theme = QIcon::fromTheme(i.theme);
    return theme.isNull() ? style->standardIcon(i.fallback) : theme;
  }
  return {};
}

}  // namespace

KQPrefMainWindow::KQPrefMainWindow(AppDelegate &delegate) : delegate_(delegate) {
  setObjectName("window");
  setWindowTitle("砚舟输入法 偏好设置");
  setWindowIcon(QIcon(QString::fromStdString(kq::plat::rt().bundle.resource("images/KQInput.png"))));
  // Closing hides the window but does not delete it; the object stays with whoever made it.
  setAttribute(Qt::WA_DeleteOnClose, false);

  toolbar_ = addToolBar("tabs");
  toolbar_->setObjectName("toolbar");
  toolbar_->setMovable(false);
  toolbar_->setFloatable(false);
  toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  toolbar_->setIconSize(QSize(32, 32));
  toolbar_->toggleViewAction()->setEnabled(false);
  // The selected tab is marked plainly, whatever the style draws.
  toolbar_->setStyleSheet(
      "QToolButton { border: 1px solid transparent; border-radius: 5px; padding: 2px 6px; }"
      "QToolButton:checked { background: palette(midlight); border-color: palette(mid); }");
  setContextMenuPolicy(Qt::NoContextMenu);
  tabs_ = new QActionGroup(this);
  // Exclusive, so sync() only has to check the selected action and the group unchecks the previous
  // one.
  tabs_->setExclusive(true);
  int n = 0;
  for (const KQPrefPaneRow &row : KQPrefPaneRows()) {
    const std::string id(row.identifier);
    QAction *a = toolbar_->addAction(tabIcon(row.identifier, style()), QString::fromUtf8(row.title.data(), qsizetype(row.title.size())));
    a->setObjectName(QString::fromStdString(id));
    a->setCheckable(true);
    tabs_->addAction(a);
    // triggered comes from the user's click and not from setChecked(), so sync() can mark a tab
    // without asking for another switch.
    connect(a, &QAction::triggered, this, [this, id] { delegate_.changeTabPane(id); });
    toolbar_->widgetForAction(a)->setObjectName(QString::fromStdString(id + "_button"));
    // n starts at 0, so the first row gets Ctrl+1 and the fourth gets Key_1 + 3, Ctrl+4. The digit
    // keys end at 9, which limits this scheme to nine rows.
    auto *key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + n++)), this);
    connect(key, &QShortcut::activated, this, [this, id] { delegate_.changeTabPane(id); });
  }
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), this), &QShortcut::activated, this,
          [this] { delegate_.selectNeighbourTab(-1); });
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), this), &QShortcut::activated, this,
          [this] { delegate_.selectNeighbourTab(1); });
  for (QKeySequence close : {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::Key_Q)})
    connect(new QShortcut(close, this), &QShortcut::activated, this, &QWidget::close);

  content_ = new QWidget(this);
  content_->setObjectName("content");
  auto *layout = new QVBoxLayout(content_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  setCentralWidget(content_);

  // The observer is set last, when the toolbar, tab group and content widget that sync() uses all
  // exist.
  delegate_.setWindow(this);
  delegate_.setPaneSize([this](KQPrefPane &pane) {
    QWidget *v = viewFor(pane);
    // A size the view already has wins over its hint. isEmpty() is true if either side is zero, so
    // 480 by 0 also falls back to the hint.
    const QSize s = v->size().isEmpty() ? v->sizeHint() : v->size();
    return AppDelegate::Size{double(s.width()), double(s.height())};
  });
  delegate_.observe([this] { sync(); });
}

// The delegate holds callbacks that capture this window and a pointer to it; all three are cleared
// so that it cannot call into a destroyed object.
KQPrefMainWindow::~KQPrefMainWindow() {
  delegate_.observe({});
  delegate_.setPaneSize({});
  delegate_.setWindow(nullptr);
}

// Views are cached by the pane's address, so a pane must stay at one address while the window
// lives. A new view is hidden at once, because measuring a pane also comes through here and only
// sync() may show it.
QWidget *KQPrefMainWindow::viewFor(KQPrefPane &pane) {
  auto it = views_.find(&pane);
  if (it != views_.end()) return it->second;
  QWidget *v = KQPrefViews::makePane(pane, content_);
  v->hide();
  content_->layout()->addWidget(v);
  views_[&pane] = v;
  return v;
}

// Only looks up: the result is null for an unknown identifier and for a pane whose view has not
// been made yet.
QWidget *KQPrefMainWindow::paneView(const std::string &identifier) const {
  KQPrefPane *p = delegate_.pane(identifier);
  auto it = p ? views_.find(p) : views_.end();
  return it == views_.end() ? nullptr : it->second;
}

// The frame's state onto the widgets: the selected tab, the frame while it
// changes, and the pane only when the resize is done.
void KQPrefMainWindow::sync() {
  for (QAction *a : tabs_->actions()) {
    if (a->objectName().toStdString() == delegate_.selectedItemIdentifier()) a->setChecked(true);
  }
  // With no content pane, the old view is hidden and the window is left without a fixed size.
  QWidget *want = delegate_.contentPane() ? viewFor(*delegate_.contentPane()) : nullptr;
  if (shown_ && shown_ != want) shown_->hide();
  const AppDelegate::Frame f = delegate_.windowFrame();
  const QRect r(int(f.x), int(f.y), int(f.width), int(f.height));
  // Lifts the limits left by the last setFixedSize(); otherwise setGeometry() would be held to the
  // previous pane's size.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  if (geometry() != r) setGeometry(r);
  if (want) {
    want->show();
    // Focus moves only when the pane changes, so a further sync() does not take it from the field
    // in use.
    if (want != shown_) want->setFocus(Qt::OtherFocusReason);
    setFixedSize(r.size());
  }
  shown_ = want;
}

// Centres across, and leaves a third of the free height above. In a 1920 by 1000 area at the
// origin, a 600 by 400 frame lands at x 660, y 200. A frame taller than the area starts at its top
// edge.
void KQPrefMainWindow::centre() {
  QScreen *screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const AppDelegate::Frame f = delegate_.windowFrame();
  AppDelegate::Frame at = f;
  at.x = area.x() + (area.width() - f.width) / 2;
  at.y = area.y() + std::max(0.0, (area.height() - f.height) / 3);
  delegate_.setWindowFrame(at, delegate_.contentSize());
  sync();
}

void KQPrefMainWindow::start() {
  // Before the first pane: the toolbar alone.
  const int bar = toolbar_->sizeHint().height();
  delegate_.setWindowFrame({0, 0, double(toolbar_->sizeHint().width()), double(bar)}, {0, 0});
  delegate_.setWindowVisible(false);
  // The delegate sets itself up while marked invisible, and centre() runs before show(), so the
  // window first appears in its final place.
  delegate_.awakeFromNib();
  centre();
  show();
  delegate_.setWindowVisible(true);
  bringToFront();
  delegate_.applicationDidFinishLaunching();
}

void KQPrefMainWindow::bringToFront() {
  // show() and raise() keep the minimized state, so it has to be cleared first.
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

// The user moved the window: later tab switches keep its new place.
void KQPrefMainWindow::moveEvent(QMoveEvent *event) {
  QMainWindow::moveEvent(event);
  // Moves during a resize or before the window is shown come from the program, and storing them
  // would overwrite the delegate's frame with a passing one. Otherwise only x and y are taken; the
  // size remains the delegate's.
  if (delegate_.resizing() || !isVisible()) return;
  AppDelegate::Frame f = delegate_.windowFrame();
  f.x = geometry().x();
  f.y = geometry().y();
  delegate_.setWindowFrame(f, delegate_.contentSize());
}

void KQPrefMainWindow::closeEvent(QCloseEvent *event) {
  QMainWindow::closeEvent(event);
  // The base class handles the event first, and a close that was refused does not quit.
  if (event->isAccepted() && AppDelegate::applicationShouldTerminateAfterLastWindowClosed()) QApplication::quit();
}
