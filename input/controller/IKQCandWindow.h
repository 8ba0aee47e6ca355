// The candidate window as the input controllers and the option holder drive
// it: the client and controller it serves, its skin and font, the page to
// show, showing it at the client's caret and hiding it. One per process,
// shared by every controller; main thread only.
#pragma once

#include "common/KQCandPage.h"
#include "common/KQSkinPlan.h"
#include "input/controller/KQCandViewDelegate.h"
#include "platform/ims/Client.h"

class IKQCandWindow {
 public:
  virtual ~IKQCandWindow() = default;

  // The client whose caret the window follows and the controller its clicks
  // go to; both null when that controller goes.
  virtual void setSender(kq::plat::ims::Client *client, KQCandViewDelegate *controller) = 0;
  virtual KQCandViewDelegate *delegate() const = 0;
  virtual void setSkin(const KQSkinPlan &plan, const KQCandFont &font) = 0;
  // One page, whole.
  virtual void setCandidates(const KQCandPage &page) = 0;
  // Places the window at the client's caret: exactCaret says the client
  // reports exact character rectangles, maxWindowLevel puts it above every
  // window of the client.
  virtual bool showWindow(bool exactCaret, bool maxWindowLevel, kq::plat::ims::Client *client) = 0;
  virtual void hideWindow() = 0;
  // The composition for a client that draws no marked text itself (empty:
  // none), the caret in UTF-16 units; set before the window is shown. A
  // window that leaves the composition to the desktop's panel ignores it.
  virtual void setComposition(const QString &, int) {}
};
