// KQInputApp: the input method program. It makes the process-wide objects
// in the order the program has always made them (the input method server,
// the options, the conversion layer, the punctuation mapping, the main menu
// with its delegate, the candidate and tips windows), loads every preference
// group, claims the program's IBus name and serves until the loop ends; then
// it releases the controllers first, each saving while the conversion layer
// is there, and the rest in the reverse order of its kind.
//
// The g_ names of the program are accessors of the one instance. Tests build
// it in process (no IBus: a context table of its own that FakeClients type
// into) over their own runtime.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "input/controller/KQInputShared.h"
#include "input/convert/KQInputConvert.h"
#include "platform/ims/Server.h"

class IKQCandWindow;
class IKQTipsWindow;
class KQAppDelegate;
class KQInputOption;
class KQInputSymbol;

namespace kq::plat::ims {
class IBusFrontEnd;
}

class KQInputApp {
 public:
  struct Setup {
    bool ibus = true;  // false: an in-process context table
    // The windows; null makes none (nothing is shown).
    std::function<std::shared_ptr<IKQCandWindow>()> makeCand;
    std::function<std::shared_ptr<IKQTipsWindow>()> makeTips;
    // The bar shows the composition of clients that draw none (our own bar
    // on X11; under Wayland the desktop's panel does).
    bool barShowsComposition = false;
    KQInputConvert::Setup convert;
    // What was made and released, in order; one of its own when null.
    std::shared_ptr<std::vector<std::string>> log;
  };
  enum class Start { Serving, NoBus, AlreadyRunning, NameRefused };

  explicit KQInputApp(Setup setup);
  // The windows of a desktop: the bar and the tip as windows of ours, or,
  // under Wayland, the desktop's IBus panel drawing the page and the tips.
  static void useDesktopWindows(Setup &setup, bool wayland);
  // The release of everything, controllers first.
  ~KQInputApp();
  KQInputApp(const KQInputApp &) = delete;
  KQInputApp &operator=(const KQInputApp &) = delete;

  // Makes everything in order and claims the name; the loop is the caller's.
  Start start();
  // Ends the loop (signals, IBus gone).
  static void endLoop();
  // Releases the controllers now, each saving (release() does it too).
  void releaseControllers();

  static KQInputApp *current() { return s_current; }

  // ---- The process-wide objects ----
  kq::plat::ims::Server &g_server();
  kq::plat::ims::IBusFrontEnd *frontEnd() { return frontEnd_.get(); }
  KQInputOption &g_option() { return *shared_->option; }
  KQInputConvert &g_convert() { return *shared_->convert; }
  KQInputSymbol &g_symbol() { return *shared_->symbol; }
  IKQCandWindow *g_cand() { return shared_->cand.get(); }
  IKQTipsWindow *g_tips() { return shared_->tips.get(); }
  uint32_t &g_prefFlags() { return shared_->prefFlags; }
  KQAppDelegate &delegate() { return *delegate_; }
  const std::shared_ptr<KQInputShared> &shared() const { return shared_; }

  const std::vector<std::string> &log() const { return *log_; }

 private:
  void release();

  static KQInputApp *s_current;
  Setup setup_;
  std::shared_ptr<KQInputShared> shared_;
  std::unique_ptr<kq::plat::ims::IBusFrontEnd> frontEnd_;
  std::unique_ptr<kq::plat::ims::Server> localServer_;
  std::unique_ptr<KQAppDelegate> delegate_;
  std::shared_ptr<std::vector<std::string>> log_;
  bool released_ = false;
};
