// Recording stand-ins for the candidate and tips windows: what the
// controllers and the option holder asked them to show, in order. Like the
// real windows they ask the client for its caret when showing, so a call on a
// client that is gone shows up under the address sanitizer.
#ifndef KQRECORDINGWINDOWS_H
#define KQRECORDINGWINDOWS_H

#include <vector>

#include "input/controller/IKQCandWindow.h"
#include "input/controller/IKQTipsWindow.h"

class KQRecordingCandWindow : public IKQCandWindow {
 public:
  using Page = KQCandPage;
  struct Show {
    bool exactCaret;
    bool maxWindowLevel;
    kq::plat::ims::Client *client;
    kq::plat::geom::Rect caret;  // the client's answer for unit 0
  };
  struct Skin {
    KQSkinPlan plan;
    KQCandFont font;
  };

  void setSender(kq::plat::ims::Client *client, KQCandViewDelegate *controller) override;
  KQCandViewDelegate *delegate() const override { return controller; }
  void setSkin(const KQSkinPlan &plan, const KQCandFont &font) override { skins.push_back({plan, font}); }
  void setCandidates(const KQCandPage &page) override { pages.push_back(page); }
  bool showWindow(bool exactCaret, bool maxWindowLevel, kq::plat::ims::Client *client) override;
  void hideWindow() override;
  void setComposition(const QString &text, int caret) override {
    composition = text;
    compositionCaret = caret;
  }

  // The page last given; an empty one when none was.
  const Page &page() const;

  kq::plat::ims::Client *sender = nullptr;
  KQCandViewDelegate *controller = nullptr;
  std::vector<Skin> skins;
  std::vector<Page> pages;
  std::vector<Show> shows;
  int hides = 0;
  bool visible = false;
  QString composition;  // the last composition row given
  int compositionCaret = 0;
};

class KQRecordingTipsWindow : public IKQTipsWindow {
 public:
  struct Tip {
    uint32_t kind;
    kq::plat::ims::Client *client;
  };
  void setSkin(const KQSkinPlan &plan) override { skins.push_back(plan); }
  void showTips(uint32_t kind, kq::plat::ims::Client *client) override;
  void hideTips() override { hides++; }

  // The kinds shown so far, in order.
  std::vector<uint32_t> kinds() const;

  std::vector<KQSkinPlan> skins;
  std::vector<Tip> tips;
  int hides = 0;
};

#endif
