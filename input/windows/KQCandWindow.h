// KQCandWindow: the borderless, transparent window that holds the candidate
// bar next to the client's caret. It takes the caret from the client, picks
// the screen whose visible area holds it, sits below the caret line (above
// it when there is no room), keeps its height while the caret stays on one
// line, floats just above the client's window, and asks its controller
// for the page again when a cloud answer arrives or shows it again when the
// client reports a new caret.
//
// Geometry is y-up points, converted to Qt only when the frame is set. The
// window never takes the focus (that would end the composition). One per
// process; main thread only.
#pragma once

#include <QWidget>
#include <memory>

#include "common/KQCandView.h"
#include "input/controller/IKQCandWindow.h"

class KQInputConvert;

class KQCandWindow : public QWidget, public IKQCandWindow {
 public:
  // convert: the conversion layer whose composition the caret is read by
  // (outlives this).
  explicit KQCandWindow(KQInputConvert *convert, kq::plat::TextMetrics *metrics = nullptr,
                        const kq::plat::Bundle *bundle = nullptr);
  ~KQCandWindow() override;

  // ---- IKQCandWindow ----
  void setSender(kq::plat::ims::Client *client, KQCandViewDelegate *controller) override;
  KQCandViewDelegate *delegate() const override { return view_->delegate(); }
  void setSkin(const KQSkinPlan &plan, const KQCandFont &font) override { view_->setSkinAndFont(plan, font); }
  void setCandidates(const KQCandPage &page) override;
  bool showWindow(bool exactCaret, bool maxWindowLevel, kq::plat::ims::Client *client) override;
  void hideWindow() override;
  void setComposition(const QString &text, int caret) override { view_->setComposition(text, caret); }

  // The visible area of the screen holding the caret.
  kq::plat::geom::Rect getProperScreenRect() const;
  // The frame for a caret, a window size and offset, in a screen area.
  kq::plat::geom::Rect getFrameRect(const kq::plat::geom::Rect &caret, kq::plat::geom::Size size,
                                    kq::plat::geom::Point offset, const kq::plat::geom::Rect &screen) const;
  // The page again from the conversion layer, shown with the last flags.
  void updateCloudUINotify();
  // The client reported a new caret: placed again when shown.
  void relocate(kq::plat::ims::Client *client);

  // ---- For tests ----
  kq::plat::geom::Rect frame() const { return frame_; }
  kq::plat::geom::Rect cursorRect() const { return cursorRect_; }
  bool isShown() const { return shown_; }
  KQCandView &view() { return *view_; }

 private:
  KQInputConvert *convert_;
  KQCandView *view_;  // child
  kq::plat::ims::Client *sender_ = nullptr;
  kq::plat::geom::Rect cursorRect_, frame_;
  bool shown_ = false;  // a flag, not a frame y other than 0: a bar at y 0 is shown too
  bool lastCaretPosExact_ = true, lastMaxWindowLevel_ = false;
  bool blended_ = true;  // false: cut to the box (no compositing manager)
};
