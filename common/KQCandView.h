// KQCandView: the candidate bar. One row of labelled candidates in a skin
// plan's colours, the highlighted one in the highlight colour, a prefix in
// a paler one, the cloud mark on the second candidate and two page marks at
// the right end, on a rounded, shadowed box; above them, for a client that
// draws no marked text itself, the composition with its caret. It sizes
// itself from what it shows, and turns clicks into requests to its
// delegate. The candidate window holds one; the skin pane shows one as its
// preview.
//
// Geometry is y-up from the view's bottom edge, as the layout rules are
// written; painting converts once. Main thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "common/KQCandPage.h"
#include "common/KQCandViewDelegate.h"
#include "common/KQSkinPlan.h"
#include "platform/core/Geom.h"
#include "platform/core/Paths.h"
#include "platform/qt/Pictures.h"

class KQCandView : public QWidget {
 public:
  // metrics and bundle null: the screen's metrics and the runtime's bundle.
  explicit KQCandView(QWidget *parent = nullptr, kq::plat::TextMetrics *metrics = nullptr,
                      const kq::plat::Bundle *bundle = nullptr);
  ~KQCandView() override;

  void setSkinAndFont(const KQSkinPlan &plan, const KQCandFont &font);
  void setSkin(const KQSkinPlan &plan, bool update = true);
  // The size clamped to 12..72; the name kept when the record has none.
  void setFont(const KQCandFont &font, bool update = true);

  // The page: stores it, lays it out and takes the size it needs.
  void setCandidates(const KQCandPage &page);
  // The composition row above the candidates, the caret in UTF-16 units;
  // an empty text takes the row away.
  void setComposition(const QString &text, int caret);
  const QString &composition() const { return composition_; }
  kq::plat::geom::Rect compositionRect() const { return compRect_; }
  kq::plat::geom::Size getBoundSize() const { return {double(width_), double(height_)}; }
  void setDelegate(KQCandViewDelegate *delegate) { delegate_ = delegate; }
  KQCandViewDelegate *delegate() const { return delegate_; }

  // A click at a point of the view, y-up.
  void clickAt(kq::plat::geom::Point p);

  // ---- For tests and the window ----
  const std::vector<kq::plat::geom::Rect> &itemRects() const { return rects_; }
  const QStringList &items() const { return texts_; }
  kq::plat::geom::Rect pageUpRect() const { return pageUpRect_; }
  kq::plat::geom::Rect pageDownRect() const { return pageDownRect_; }
  int candFontSize() const { return fontSize_; }
  // The box without its shadow, y-down in the view.
  QRect boxRect() const {
    return QRect(kShadowLeft, kShadowBottom, width_ - kShadowLeft - kShadowRight, height_ - kShadowTop - kShadowBottom);
  }
  int marginLeft() const { return marginLeft_; }
  int widthPageMark() const { return widthPageMark_; }
  KQCloudState cloudState() const { return cloudState_; }
  QColor borderColor() const { return border_; }
  QColor backgroundColor() const { return background_; }
  QString labelOf(int i) const;

  static constexpr int kShadowTop = 12, kShadowBottom = 2, kShadowLeft = 8, kShadowRight = 8;
  static constexpr int kMarginTop = 6, kMarginBottom = 6, kWidthIndexSpace = 1, kWidthWordSpace = 9;
  static constexpr int kCompositionGap = 4;  // between the composition and the candidates

 protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *) override;

 private:
  struct Marks;
  void layout();
  void addCompositionRow(int rowHeight);
  void rebuild();
  kq::plat::geom::Size measure(const QString &text, const QFont &font);
  kq::plat::geom::Size measureHint(const QString &hint);
  bool singleTextCase() const;
  void loadMarks();

  kq::plat::TextMetrics *metrics_;
  std::unique_ptr<kq::plat::TextMetrics> ownMetrics_;
  kq::plat::Bundle bundle_;
  KQCandViewDelegate *delegate_ = nullptr;

  // font and colours
  QString fontName_ = QStringLiteral("Lucida Grande");
  int fontSize_ = 16;
  QFont candFont_, labelFont_;
  bool hasColors_ = false;
  QColor normal_, focus_, prefix_, indexNormal_, indexFocus_, pageEnabled_, pageDisabled_, background_, border_;
  std::unique_ptr<Marks> marks_;

  // spacing
  int marginLeft_ = 8, marginRight_ = 8, widthPageMark_ = 0;

  // the page
  QStringList texts_;
  std::vector<kq::plat::geom::Rect> rects_;
  kq::plat::geom::Rect pageUpRect_, pageDownRect_;
  bool pageUp_ = false, pageDown_ = false, labels_ = true;
  KQCloudState cloudState_ = KQCloudState::kNone;
  KQCandViewState inputState_ = KQCandViewState::kCandidates;
  int hotItem_ = 0, prefixLen_ = 0;
  QStringList pageTexts_;  // as given, for a new layout when the composition changes
  int width_ = 200, height_ = 48;
  int rowTop_ = 0;  // the candidate row's top edge, y-up

  // the composition row
  QString composition_;
  int compositionCaret_ = 0;
  kq::plat::geom::Rect compRect_;
};
