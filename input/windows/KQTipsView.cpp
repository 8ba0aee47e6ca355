/*
 * Paints one tip: setSkin() derives the three colours, setTips() chooses the kind, and both ask
 * for a repaint. paintEvent() lays down shadow, box and text in that order, each over the one
 * before; a kind above 7 leaves the box empty.
 */
#include "input/windows/KQTipsView.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "platform/qt/Pictures.h"

namespace {

// Channels run from 0 to 255 and are clamped before scaling: 198 gives about 0.776, 300 gives 1.
QColor colorOf(const KQSkinColor &c, double alpha) {
  return QColor::fromRgbF(float(std::clamp(c.r, 0.0, 255.0) / 255), float(std::clamp(c.g, 0.0, 255.0) / 255),
                          float(std::clamp(c.b, 0.0, 255.0) / 255), float(std::clamp(alpha, 0.0, 1.0)));
}

// The system font at a size: the application's, as fontconfig gives it.
QFont systemFont(int size) {
  QFont f = QApplication::font();
  f.setPixelSize(size);
  return f;
}

struct Kind {
  const char16_t *text;
  int size, shift;
};
// Indexed by kind. Slot 6 has no text because paintEvent() draws its two marks separately and
// returns before reading the table.
const Kind kKinds[] = {{u"中", 16, 5}, {u"EN", 12, 7}, {u"全", 16, 5},   {u"半", 16, 5},
                       {u"简", 16, 5}, {u"繁", 16, 5}, {nullptr, 16, 0}, {u",.", 16, 0}};

}  // namespace

KQTipsView::KQTipsView(QWidget *parent) : QWidget(parent) {
  resize(kSize, kSize);
  // Gives the view colours to paint with before any skin is set.
  KQSkinPlan plan;
  plan.bgColor = {0, 0, 0};
  plan.norCandColor = {198, 198, 198};
  plan.hotCandColor = {255, 255, 255};
  setSkin(plan);
}

void KQTipsView::setSkin(const KQSkinPlan &plan) {
  const double alpha = std::clamp(plan.bgAlpha, 0.0, 1.0);
  text_ = colorOf(plan.hotCandColor, 1);
  background_ = colorOf(plan.bgColor, alpha);
  border_ = colorOf(plan.bgColor, alpha * 0.7);
  update();
}

void KQTipsView::setTips(uint32_t kind) {
  kind_ = kind;
  update();
}

void KQTipsView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // The box with a tight shadow; none for the text.
  const QRectF box(1, 1, 22, 22);
  QImage shape(22, 22, QImage::Format_ARGB32_Premultiplied);
  shape.fill(Qt::transparent);
  {
    QPainter sp(&shape);
    sp.setRenderHint(QPainter::Antialiasing);
    sp.setPen(Qt::NoPen);
    sp.setBrush(Qt::black);
    sp.drawRoundedRect(QRectF(0, 0, 22, 22), 3, 3);
  }
  p.drawImage(QPointF(0, 0), kq::plat::shadowOf(shape, QColor::fromRgbF(0, 0, 0, 0.3f), 1));
  QPainterPath path;
  // Inset by half the pen's width: the outline runs at 1.5 and 22.5, so its stroke stays within
  // the box, 1 to 23.
  path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  p.fillPath(path, background_);
  p.setPen(QPen(border_, 1));
  p.drawPath(path);
  if (kind_ > 7) return;

  // Texts go in 24-point high y-up rectangles from the square's bottom
  // edge, the first line at the rectangle's top (which the shifts allow for).
  p.setPen(text_);
  auto draw = [&](const QString &text, int size, double x, double yUp) {
    const QFont font = systemFont(size);
    p.setFont(font);
    // Turns y-up into Qt's y-down: this comes to -yUp, so a yUp of -3 puts the top 3 below the
    // square's. drawText() wants the baseline, hence the ascent.
    const double top = kSize - (yUp + kSize);
    p.drawText(QPointF(x, top + QFontMetricsF(font).ascent()), text);
  };
  if (kind_ == 6) {
    const QString comma = QString::fromUtf16(u"，"), period = QString::fromUtf16(u"。");
    const QFontMetricsF m(systemFont(16));
    // The comma is centred on x 12 and the period on x 19; at 16 wide they start at 4 and 11.
    draw(comma, 16, (12 - m.horizontalAdvance(comma)) / 2 + 6, (24 - m.height()) / 2 - 1);
    draw(period, 16, (36 - m.horizontalAdvance(period)) / 2 + 1, (24 - m.height()) / 2 - 2);
    return;
  }
  const Kind &k = kKinds[kind_];
  const QString text = QString::fromUtf16(k.text);
  const QFontMetricsF m(systemFont(k.size));
  // With a font height of 20 and a shift of 5, yUp is 2 - 5 = -3.
  draw(text, k.size, (24 - m.horizontalAdvance(text)) / 2, (24 - m.height()) / 2 - k.shift);
}
