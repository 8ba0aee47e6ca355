// The candidate window as the input controllers and the option holder drive
// it: the client and controller it serves, its skin and font, the page to
// show, showing it at the client's caret and hiding it. One per process,
// shared by every controller; main thread only.
#pragma once

#include <QStringList>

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
  // One page: its texts, the highlighted one, how many leading units of the
  // first text are the prefix, whether a previous and a next page exist,
  // labels, the cloud mark (KQCloudState) and the view state (0 ordinary, 1
  // hint for a lone "v", 2 "v" mode, 3 hint for a lone "u", 4 "u" mode).
  virtual void setCandidates(const QStringList &items, int hotItem, int prefixLen, bool pageUp, bool pageDown,
                             bool showLabel, int cloudState, int inputState) = 0;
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
