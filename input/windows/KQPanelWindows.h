// The candidate page and the tips for a desktop whose IBus panel draws them
// (Wayland, where no client may place windows of its own): the page goes to
// IBus as its lookup table, a tip as auxiliary text for a second. No skins,
// no marks, no placement: the panel does all of that.
#pragma once

#include <QStringList>
#include <functional>

#include "input/controller/IKQCandWindow.h"
#include "input/controller/IKQTipsWindow.h"
#include "platform/core/Clock.h"
#include "platform/ims/ibus/IBusOutput.h"

// output() gives the engine of the moment, or null.
using KQPanelOutput = std::function<kq::plat::ims::IBusOutput *()>;

class KQPanelCandWindow : public IKQCandWindow {
 public:
  explicit KQPanelCandWindow(KQPanelOutput output) : output_(std::move(output)) {}
  void setSender(kq::plat::ims::Client *, KQCandViewDelegate *controller) override { delegate_ = controller; }
  KQCandViewDelegate *delegate() const override { return delegate_; }
  void setSkin(const KQSkinPlan &, const KQCandFont &) override {}
  void setCandidates(const KQCandPage &page) override;
  bool showWindow(bool exactCaret, bool maxWindowLevel, kq::plat::ims::Client *client) override;
  void hideWindow() override;

 private:
  KQPanelOutput output_;
  KQCandViewDelegate *delegate_ = nullptr;
  QStringList items_, labels_;
  int hotItem_ = 0;
};

class KQPanelTipsWindow : public IKQTipsWindow {
 public:
  static constexpr double kShowSecs = 1.0;
  explicit KQPanelTipsWindow(KQPanelOutput output) : output_(std::move(output)) {}
  ~KQPanelTipsWindow() override;
  void setSkin(const KQSkinPlan &) override {}
  void showTips(uint32_t kind, kq::plat::ims::Client *client) override;
  void hideTips() override;

  // The text of a tip kind ("" above 7).
  static QString textOf(uint32_t kind);

 private:
  KQPanelOutput output_;
  kq::plat::TimerId timer_ = 0;
  bool shown_ = false;
};
