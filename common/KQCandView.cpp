/*
 * Draws a candidate page and turns clicks on it into delegate calls. Colours and a font have to be
 * set before a page is laid out, since layout measures with the fonts and margins that rebuild
 * derives from them. setCandidates stores the page and setComposition the row above it; both lead
 * to layout, which fills the rectangles and resizes the widget. Painting and clicks then read
 * those same rectangles, so what is drawn and what is hit stay in step. Rectangles count y upwards
 * from the bottom edge, and the paint and mouse handlers convert to and from Qt's downward y.
 */
#include "common/KQCandView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "platform/core/Runtime.h"

using kq::plat::Bundle;
using kq::plat::TextMetrics;
using kq::plat::geom::Point;
using kq::plat::geom::Rect;
using kq::plat::geom::Size;

namespace {

const char16_t kVHint1[] = u"·数字（如：v123）";
const char16_t kVHint2[] = u"·日期（如：v2014）";
const char16_t kUHint[] = u"·笔画、拆字输入，如：u'hspn（木），u'mg（杆）";
const char16_t kWo[] = u"我";

QColor colorOf(const KQSkinColor &c, double alpha) {
  return QColor::fromRgbF(float(std::clamp(c.r, 0.0, 255.0) / 255), float(std::clamp(c.g, 0.0, 255.0) / 255),
                          float(std::clamp(c.b, 0.0, 255.0) / 255), float(std::clamp(alpha, 0.0, 1.0)));
}

QString hintOf(KQCandViewState state) {
  // The tab splits the hint into two columns. measureHint and paintEvent each look for it and must
  // place the second column by the same rule.
  if (state == KQCandViewState::kVHint) return QString::fromUtf16(kVHint1) + QLatin1Char('\t') + QString::fromUtf16(kVHint2);
  return QString::fromUtf16(kUHint);
}

bool isHint(KQCandViewState state) { return state == KQCandViewState::kVHint || state == KQCandViewState::kUHint; }

}  // namespace

// The masks are read and decoded once: their names and the bundle never
// change, so a skin change only tints them again, and only when the
// colours they take have changed.
struct KQCandView::Marks {
  // This turns true even when a picture is missing, so a null image is not looked up again.
  // tintNormal and tintFocus remember the colours the tinted copies were made from.
  bool read = false;
  QImage same, diff, request, failMask;
  bool tinted = false;
  QColor tintNormal, tintFocus;
  QImage sameNormal, sameFocus, diffNormal, diffFocus, requestNormal, requestFocus, fail;
};

// The bundle is copied, but a metrics object passed in is only pointed to and has to outlive the
// view. Skin and font are set before the sample page because layout needs them.
KQCandView::KQCandView(QWidget *parent, TextMetrics *metrics, const Bundle *bundle)
    : QWidget(parent), metrics_(metrics), bundle_(bundle ? *bundle : kq::plat::rt().bundle),
      marks_(std::make_unique<Marks>()) {
  if (!metrics_) {
    ownMetrics_ = std::make_unique<kq::plat::QtMetrics>();
    metrics_ = ownMetrics_.get();
  }
  resize(200, 48);
  KQSkinPlan skin;
  skin.bgColor = {0, 0, 0};
  skin.norCandColor = {198, 198, 198};
  skin.hotCandColor = {255, 255, 255};
  KQCandFont font;
  font.name = "Lucida Grande";
  setSkinAndFont(skin, font);
  setCandidates({.items = {u"砚舟输入法", u"砚舟", u"燕州", u"眼", u"燕"}, .pageDown = true});
}

KQCandView::~KQCandView() = default;

// The colours go first, without a rebuild: rebuild does nothing until colours exist, and the font
// call then runs it once for both.
void KQCandView::setSkinAndFont(const KQSkinPlan &plan, const KQCandFont &font) {
  setSkin(plan, false);
  setFont(font, true);
}

void KQCandView::setSkin(const KQSkinPlan &plan, bool update) {
  const double alpha = std::clamp(plan.bgAlpha, 0.0, 1.0);
  normal_ = colorOf(plan.norCandColor, 1);
  focus_ = colorOf(plan.hotCandColor, 1);
  prefix_ = colorOf(plan.hotCandColor, 0.6);
  indexNormal_ = normal_;
  indexFocus_ = focus_;
  pageEnabled_ = normal_;
  pageDisabled_ = colorOf(plan.norCandColor, 0.6);
  background_ = colorOf(plan.bgColor, alpha);
  border_ = colorOf(plan.bgColor, alpha * 0.6);
  hasColors_ = true;
  loadMarks();
  if (update) rebuild();
  this->update();
}

void KQCandView::loadMarks() {
  Marks &m = *marks_;
  if (!m.read) {
    auto read = [&](const char *name) { return kq::plat::bundleImage(bundle_, name).value_or(QImage()); };
    m.same = read("CloudSame");
    m.diff = read("CloudDiff");
    m.request = read("CloudRequest");
    m.failMask = read("CloudFail");
    m.read = true;
  }
  // With the same two colours as last time the tinted copies still fit. Both are compared, as the
  // highlight can change alone.
  if (m.tinted && m.tintNormal == normal_ && m.tintFocus == focus_) return;
  auto tint = [](const QImage &mask, const QColor &c) { return mask.isNull() ? QImage() : kq::plat::fillMask(mask, c); };
  QColor normal = normal_, hot = focus_, faint = normal_;
  normal.setAlphaF(0.8f);
  hot.setAlphaF(0.8f);
  faint.setAlphaF(0.3f);
  m.sameNormal = tint(m.same, normal);
  m.sameFocus = tint(m.same, hot);
  m.diffNormal = tint(m.diff, normal);
  m.diffFocus = tint(m.diff, hot);
  m.requestNormal = tint(m.request, normal);
  m.requestFocus = tint(m.request, hot);
  m.fail = tint(m.failMask, faint);
  m.tintNormal = normal_;
  m.tintFocus = focus_;
  m.tinted = true;
}

void KQCandView::setFont(const KQCandFont &font, bool update) {
  fontSize_ = int(std::clamp<int64_t>(font.size, 12, 72));
  if (font.name && !font.name->empty()) fontName_ = QString::fromStdString(*font.name);
  if (update) rebuild();
}

// Only fonts and margins are renewed here; the rectangles keep their old measures until
// setCandidates, or a setComposition that changes something, runs layout. A size of 16 gives a
// label font of 12. The margins are a third of the width of "我" but at least 8, so a width of 30
// gives 10.
void KQCandView::rebuild() {
  if (!hasColors_ || fontName_.isEmpty()) return;
  labelFont_ = kq::plat::fontFor("Lucida Grande", fontSize_ * 3 / 4);
  candFont_ = kq::plat::fontFor(fontName_.toStdString(), fontSize_);
  const Size wo = measure(QString::fromUtf16(kWo), candFont_);
  marginLeft_ = marginRight_ = std::max(8, int(wo.width / 3));
  widthPageMark_ = int(wo.height / 2);
}

Size KQCandView::measure(const QString &text, const QFont &font) { return metrics_->size(text, font); }

// The "v" hint's tab goes to the next stop; stops are two widths of "我"
// apart from the hint's start.
Size KQCandView::measureHint(const QString &hint) {
  const qsizetype tab = hint.indexOf(QLatin1Char('\t'));
  if (tab < 0) return measure(hint, candFont_);
  const Size first = measure(hint.left(tab), candFont_), second = measure(hint.mid(tab + 1), candFont_);
  const double stop = 2 * measure(QString::fromUtf16(kWo), candFont_).width;
  // With "我" 16 wide the stops are 32 apart, so a first part 100 wide puts the second at (3 + 1) *
  // 32 = 128. A first part that ends exactly on a stop, at 96, still moves on to 128.
  const double at = stop > 0 ? (std::floor(first.width / stop) + 1) * stop : first.width;
  return Size{at + second.width, std::max(first.height, second.height)};
}

QString KQCandView::labelOf(int i) const {
  if (inputState_ == KQCandViewState::kLetters) return QString(QChar(char16_t('a' + i))) + QLatin1Char('.');
  return QString::number(i + 1) + QLatin1Char('.');
}

// A lone unlabelled text with no next page gets no page marks. layout and paintEvent both ask
// here, so the room kept and the marks drawn agree.
bool KQCandView::singleTextCase() const { return texts_.size() == 1 && !labels_ && !pageDown_; }

void KQCandView::setCandidates(const KQCandPage &page) {
  pageTexts_.clear();
  // The texts are kept apart from texts_, which a hint replaces, so that setComposition can lay
  // the page out again without being given it.
  for (const std::u16string &item : page.items) pageTexts_ << QString::fromStdU16String(item);
  hotItem_ = page.hotItem;
  prefixLen_ = page.prefixLen;
  pageUp_ = page.pageUp;
  pageDown_ = page.pageDown;
  labels_ = page.labels;
  cloudState_ = page.cloud;
  inputState_ = page.view;
  layout();
}

void KQCandView::setComposition(const QString &text, int caret) {
  if (text == composition_ && caret == compositionCaret_) return;
  composition_ = text;
  // A caret of 5 in a text of 2 units is kept as 2, so paintEvent draws it at the end of the text.
  compositionCaret_ = int(std::clamp<qsizetype>(caret, 0, text.size()));
  layout();
}

// The composition goes above the candidate row, which keeps its place at
// the bottom of the box; the box grows by the row and is wide enough for it.
void KQCandView::addCompositionRow(int rowHeight) {
  // This is set before the empty check because the page marks need it without a composition too. A
  // row 20 high gives 12 + 6 + 20 = 38, so the composition starts at 42 and the box grows by 4
  // plus its height.
  rowTop_ = kShadowTop + kMarginTop + rowHeight;
  compRect_ = Rect{};
  if (composition_.isEmpty()) return;
  const Size s = measure(composition_, candFont_);
  compRect_ = Rect{double(marginLeft_ + kShadowLeft), double(rowTop_ + kCompositionGap), std::trunc(s.width),
                   std::trunc(s.height)};
  height_ += kCompositionGap + int(s.height);
  width_ = std::max(width_, int(compRect_.x + s.width) + marginRight_ + kShadowRight);
}

void KQCandView::layout() {
  texts_.clear();
  rects_.clear();
  // A width of 0 tells clickAt that there is no page mark; a hint and a lone text leave it so.
  pageUpRect_ = pageDownRect_ = Rect{};

  if (isHint(inputState_)) {
    const QString hint = hintOf(inputState_);
    const Size s = measureHint(hint);
    texts_ << hint;
    rects_.push_back(Rect{double(marginLeft_ + kShadowLeft), double(kShadowTop + kMarginTop), std::trunc(s.width),
                          std::trunc(s.height)});
    width_ = int(s.width + kShadowLeft + kShadowRight + marginLeft_ + marginRight_);
    height_ = int(s.height + kShadowTop + kShadowBottom + kMarginTop + kMarginBottom);
    addCompositionRow(int(s.height));
    resize(width_, height_);
    update();
    return;
  }

  texts_ = pageTexts_;
  int x = marginLeft_ + kShadowLeft, rowHeight = 0;
  for (qsizetype i = 0; i < texts_.size(); ++i) {
    const double label = labels_ ? measure(labelOf(int(i)), labelFont_).width : 0;
    Size s = measure(texts_[i], candFont_);
    // The second slot is sized for its mark. kDiffer keeps the text and adds three spaces of room
    // for the picture; the other marks stand in place of the text, so the slot is four spaces
    // wide.
    if (i == 1 && cloudState_ != KQCloudState::kNone) {
      s = cloudState_ == KQCloudState::kDiffer ? measure(texts_[i] + QStringLiteral("   "), candFont_)
                                               : measure(QStringLiteral("    "), candFont_);
    }
    const int w = int(label + s.width), h = int(s.height);
    rects_.push_back(Rect{double(x), double(kShadowTop + kMarginTop), double(w), double(h)});
    x += w + kWidthWordSpace + kWidthIndexSpace;
    rowHeight = std::max(rowHeight, h);
  }
  height_ = kMarginTop + rowHeight + kMarginBottom + kShadowTop + kShadowBottom;
  width_ = x + marginRight_ + kShadowRight;
  if (!singleTextCase()) {
    const int p = widthPageMark_, half = rowHeight / 2;
    // As y counts upwards, page-up takes the upper half of the row. With a row 21 high half is 10:
    // page-down covers 18 to 28 and page-up 28 to 38.
    pageUpRect_ = Rect{double(x), double(kShadowTop + kMarginTop + half), double(p), double(half)};
    pageDownRect_ = Rect{double(x), double(kShadowTop + kMarginTop), double(p), double(half)};
    width_ += p;
  }
  addCompositionRow(rowHeight);
  resize(width_, height_);
  update();
}

void KQCandView::clickAt(Point p) {
  if (!delegate_) return;
  if (pageUpRect_.width > 0 && pageUpRect_.contains(p)) {
    delegate_->pageUp();
    return;
  }
  if (pageDownRect_.width > 0 && pageDownRect_.contains(p)) {
    delegate_->pageDown();
    return;
  }
  // A hint has a rectangle as well but is no candidate, so a click on it must not select item 0.
  if (isHint(inputState_)) return;
  for (size_t i = 0; i < rects_.size(); ++i) {
    if (rects_[i].contains(p)) {
      delegate_->selPageItem(int(i));
      return;
    }
  }
}

void KQCandView::mousePressEvent(QMouseEvent *e) {
  const QPointF at = e->position();
  clickAt(Point{at.x(), height_ - at.y()});
}

void KQCandView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const double H = height_;
  // y-up rectangle to y-down top edge
  auto top = [&](double y, double h) { return H - (y + h); };

  // The box with its shadow, four points down.
  const QRectF box(boxRect());
  if (box.width() > 0 && box.height() > 0) {
    // Blurred once per process; each page only stretches it.
    static const kq::plat::BoxShadow shadow(5, QColor::fromRgbF(0, 0, 0, 0.4f), 8);
    // The shadow starts 8 outside the box and is then moved down by 4; the view leaves 12 free
    // below the box and 2 above it.
    shadow.draw(p, QPoint(int(box.x()) - 8, int(box.y()) - 8 + 4), box.size().toSize());
    QPainterPath path;
    path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    p.fillPath(path, background_);
    p.setPen(QPen(border_, 1));
    p.drawPath(path);
  }

  auto drawText = [&](double x, double yTop, const QString &text, const QFont &font, const QColor &color) {
    p.setFont(font);
    p.setPen(color);
    // Qt places text by its baseline while the callers give the top of the line, so the ascent is
    // added.
    p.drawText(QPointF(x, yTop + metrics_->ascent(font)), text);
  };

  // The composition, with its caret.
  if (!composition_.isEmpty()) {
    const double y = top(compRect_.y, compRect_.height);
    drawText(compRect_.x, y, composition_, candFont_, normal_);
    const double at = compRect_.x + measure(composition_.left(compositionCaret_), candFont_).width;
    p.setPen(QPen(normal_, 1));
    p.drawLine(QPointF(at + 0.5, y), QPointF(at + 0.5, y + compRect_.height));
  }

  // A hint alone.
  if (isHint(inputState_)) {
    if (rects_.empty()) return;
    const Rect &r = rects_[0];
    const QString hint = texts_.value(0);
    const qsizetype tab = hint.indexOf(QLatin1Char('\t'));
    const double y = top(r.y, r.height);
    if (tab < 0) {
      drawText(r.x, y, hint, candFont_, normal_);
    } else {
      // This repeats measureHint's stop rule. If only one of them changed, the second part would
      // no longer match the width measured for it.
      const double stop = 2 * measure(QString::fromUtf16(kWo), candFont_).width;
      const double first = measure(hint.left(tab), candFont_).width;
      drawText(r.x, y, hint.left(tab), candFont_, normal_);
      drawText(r.x + (stop > 0 ? (std::floor(first / stop) + 1) * stop : first), y, hint.mid(tab + 1), candFont_,
               normal_);
    }
    return;
  }

  // The page marks.
  if (!singleTextCase()) {
    const double P = widthPageMark_;
    const double c = width_ - kShadowRight - marginRight_ - P / 2;
    // Each mark is a triangle 2P/3 high, set 14P/54 in from its end of the row. With the row and
    // "我" both 54 high P is 27: page-down spans 25 to 43 and page-up 47 to 65, which leaves 4
    // between them.
    const double b = kMarginTop + kShadowTop + 14 * P / 54;
    const double t = rowTop_ - 14 * P / 54;
    p.setPen(Qt::NoPen);
    p.setBrush(pageDown_ ? pageEnabled_ : pageDisabled_);
    p.drawPolygon(QPolygonF({QPointF(c, H - b), QPointF(c - P / 2, H - (b + 2 * P / 3)), QPointF(c + P / 2, H - (b + 2 * P / 3))}));
    p.setBrush(pageUp_ ? pageEnabled_ : pageDisabled_);
    p.drawPolygon(QPolygonF({QPointF(c, H - t), QPointF(c - P / 2, H - (t - 2 * P / 3)), QPointF(c + P / 2, H - (t - 2 * P / 3))}));
    p.setBrush(Qt::NoBrush);
  }

  // The candidates.
  for (size_t i = 0; i < rects_.size() && qsizetype(i) < texts_.size(); ++i) {
    const Rect &r = rects_[i];
    const bool hot = int(i) == hotItem_;
    double x = r.x;
    if (labels_) {
      const QString label = labelOf(int(i));
      const Size ls = measure(label, labelFont_);
      drawText(x, top(r.y + (r.height - ls.height) / 2, ls.height), label, labelFont_, hot ? indexFocus_ : indexNormal_);
      x += ls.width + kWidthIndexSpace;
    }
    const QString &text = texts_[qsizetype(i)];
    const QColor &color = hot ? focus_ : normal_;
    const double lineTop = top(r.y, r.height);
    if (i == 0 && prefixLen_ > 0) {
      const QString head = text.left(prefixLen_);
      drawText(x, lineTop, head, candFont_, prefix_);
      drawText(x + measure(head, candFont_).width, lineTop, text.mid(prefixLen_), candFont_, color);
      continue;
    }
    if (i == 1 && cloudState_ != KQCloudState::kNone) {
      const QImage *mark = nullptr;
      switch (cloudState_) {
        case KQCloudState::kPending: mark = hot ? &marks_->requestFocus : &marks_->requestNormal; break;
        case KQCloudState::kSame: mark = hot ? &marks_->sameFocus : &marks_->sameNormal; break;
        case KQCloudState::kFailed: mark = &marks_->fail; break;
        case KQCloudState::kDiffer: {
          drawText(x, lineTop, text, candFont_, color);
          const QImage &diff = hot ? marks_->diffFocus : marks_->diffNormal;
          if (!diff.isNull()) p.drawImage(QPointF(x + measure(text, candFont_).width + 2, lineTop), diff);
          continue;
        }
        default: break;
      }
      if (mark && !mark->isNull()) {
        const double textHeight = measure(text, candFont_).height;
        // The mark is centred in the line's height: a text 21 high and a mark 12 high give an
        // offset of 4. The text is measured but not drawn, and the slot still answers clicks as
        // item 1.
        const double offset = std::trunc((textHeight - mark->height()) / 2);
        p.drawImage(QPointF(x, top(r.y + offset, mark->height())), *mark);
      }
      continue;
    }
    drawText(x, lineTop, text, candFont_, color);
  }
}
