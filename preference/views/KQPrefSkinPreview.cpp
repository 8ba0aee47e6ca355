#include "KQPrefSkinPreview.h"

#include <QEvent>
#include <QPainter>

#include "common/KQCandView.h"

namespace {
constexpr int kWidth = 440, kHeight = 72;
}

KQPrefSkinPreview::KQPrefSkinPreview(const char *name, QWidget *parent)
    : QScrollArea(parent), bar_(new KQCandView) {
  setObjectName(name);
  bar_->setObjectName(QString(name) + "Bar");
  setWidget(bar_);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The style's frame lost a line at a fractional scale (rounded off at a
  // half pixel, or covered by the viewport rounded outwards); the frame is
  // drawn here as four strips a point wide, each covering a whole pixel at
  // any scale, with the viewport a point inside them.
  setFrameShape(QFrame::NoFrame);
  setViewportMargins(1, 1, 1, 1);
  installEventFilter(this);
  setFixedSize(kWidth, kHeight);
}

bool KQPrefSkinPreview::eventFilter(QObject *watched, QEvent *event) {
  if (watched == this && event->type() == QEvent::Paint) {
    QPainter p(this);
    const QColor line = palette().color(QPalette::Window).darker(130);
    const qreal w = width(), h = height();
    p.fillRect(QRectF(0, 0, w, 1), line);
    p.fillRect(QRectF(0, h - 1, w, 1), line);
    p.fillRect(QRectF(0, 0, 1, h), line);
    p.fillRect(QRectF(w - 1, 0, 1, h), line);
    return true;
  }
  return QScrollArea::eventFilter(watched, event);
}

void KQPrefSkinPreview::show(const KQSkinPlan &plan, const KQCandFont *font,
                             const std::vector<std::string> &candidates) {
  if (font) bar_->setSkinAndFont(plan, *font);
  else bar_->setSkin(plan);
  if (!candidates.empty()) {
    KQCandPage page;
    for (const std::string &c : candidates) page.items.push_back(QString::fromStdString(c).toStdU16String());
    page.pageDown = true;
    bar_->setCandidates(page);
  }
  bar_->resize(int(bar_->getBoundSize().width), int(bar_->getBoundSize().height));
  viewport()->update();
}
