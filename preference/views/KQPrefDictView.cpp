/*
 * Stacks the two panes and animates the turn between them from pictures. The controller owns the
 * angle and decides which pane shows; refresh compares that with the widgets and starts, updates
 * or ends the overlay. It runs on controller changes and on each timer tick, and the overlay's
 * visibility records whether a turn is already under way.
 */
#include "KQPrefDictView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTransform>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

#include "KQPrefBinder.h"
#include "KQPrefDictViewController.h"
#include "KQPrefLocalDictView.h"
#include "KQPrefOnlineDictView.h"

namespace {

constexpr int kFrameMs = 16;
constexpr int kMinWidth = 640, kMinHeight = 400;

}  // namespace

// Paints the turn over the panes; it takes no input (the button is
// disabled while it shows).
class KQPrefDictView::Overlay : public QWidget {
 public:
  Overlay(KQPrefDictViewController &controller, QWidget *parent) : QWidget(parent), controller_(controller) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAutoFillBackground(true);
    setObjectName("flipOverlay");
  }
  QImage front, back;  // the panes shown before and after the middle

 protected:
  void paintEvent(QPaintEvent *) override {
    const double angle = controller_.flipAngle();
    const bool before = std::abs(angle) <= std::numbers::pi / 2;
    const QImage &face = before ? front : back;
    // After the middle the other side faces us, itself turned by π less.
    const double shown = before ? angle : angle - std::copysign(std::numbers::pi, angle);
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QTransform t;
    // Qt applies the last call to a point first: the centre moves to the origin, the turn happens
    // there, then it moves back. Without this the picture would swing about its left edge.
    t.translate(width() / 2.0, height() / 2.0);
    t.rotate(shown * 180 / std::numbers::pi, Qt::YAxis);  // seen from 1024 pixels away
    t.translate(-width() / 2.0, -height() / 2.0);
    p.setTransform(t);
    p.drawImage(rect(), face);
  }

 private:
  KQPrefDictViewController &controller_;
};

KQPrefDictView::KQPrefDictView(KQPrefDictViewController &controller, QWidget *parent)
    : QWidget(parent), controller_(controller) {
  setObjectName("KQPrefDictViewController");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 16, 24, 16);
  stack_ = new QStackedWidget(this);
  local_ = new KQPrefLocalDictView(controller.localPane(), stack_);
  online_ = new KQPrefOnlineDictView(controller.onlinePane(), stack_);
  stack_->addWidget(local_);
  stack_->addWidget(online_);
  layout->addWidget(stack_, 1);

  auto *bar = new QHBoxLayout;
  bar->addStretch(1);
  flip_ = new QPushButton(KQPrefDictViewController::kMoreTitle, this);
  flip_->setObjectName("moreCateDictBtn");
  bar->addWidget(flip_);
  layout->addLayout(bar);

  overlay_ = new Overlay(controller, this);
  overlay_->hide();
  frames_ = new QTimer(this);
  frames_->setInterval(kFrameMs);
  connect(frames_, &QTimer::timeout, this, [this] {
    // Polls the controller, so the change of pane and the end of the turn are noticed between its
    // notifications.
    refresh();
    overlay_->update();
  });
  // The binder calls refresh from its constructor, so the stack, button, overlay and timer have to
  // be made first.
  new KQPrefBinder(controller, this, [this] { refresh(); });
  setFixedSize(sizeHint().expandedTo(QSize(kMinWidth, kMinHeight)));
}

void KQPrefDictView::refresh() {
  // The binder copies titles to labels only, so the button's is set here.
  flip_->setText(QString::fromStdString(controller_.moreCateDictBtn.title));
  QWidget *shown = controller_.localVisible() ? local_ : online_;
  if (stack_->currentWidget() != shown) {
    stack_->setCurrentWidget(shown);
    // The pane now in front was just refreshed: show it as it is.
    if (overlay_->isVisible()) overlay_->back = shown->grab().toImage();
  }
  if (controller_.flipping() && !overlay_->isVisible()) {
    QWidget *other = shown == local_ ? online_ : local_;
    // A stacked layout sizes only its current page; the hidden one needs the same size before its
    // picture is taken.
    other->resize(shown->size());
    overlay_->front = shown->grab().toImage();
    overlay_->back = other->grab().toImage();
    overlay_->setGeometry(stack_->geometry());
    overlay_->raise();
    overlay_->show();
    frames_->start();
  } else if (!controller_.flipping() && overlay_->isVisible()) {
    frames_->stop();
    overlay_->hide();
  }
}
