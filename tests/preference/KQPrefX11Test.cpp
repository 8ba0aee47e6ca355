// End to end on an X server of the case's own with a private IBus: a plan
// chosen in the skin pane colours the bar of a running kqinput, read off
// the root window at a probe, after the context's next activation and not
// before.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include "IBusTestKit.h"
#include "KQPrefProcess.h"
#include "common/KQPreference.h"
#include "platform/core/Environment.h"
#include "platform/core/Files.h"
#include "platform/core/Plist.h"
#include "platform/testing/TestSupport.h"

namespace {

using namespace kqtest;
using kq::plat::plist::Dict;
using kq::plat::plist::Value;
using std::chrono::seconds;

const std::string kProgram = KQ_PREFERENCE;
const std::string kComponents = stagedPrefix() + "/share/ibus/component";

QImage root() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

struct Session {
  IBusDaemon daemon{kComponents};
  std::unique_ptr<IBusTestBus> bus;
  std::unique_ptr<IBusTestContext> ctx;
  int caretY = 0;
  bool up() {
    // kqinput draws on this X server, as an X11 session's engine does.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("XDG_SESSION_TYPE", "x11", 1);
    if (!daemon.start()) return false;
    bus = std::make_unique<IBusTestBus>();
    ctx = std::make_unique<IBusTestContext>(*bus, "gtk3-im:gedit");
    ctx->focusIn();
    caretY = QGuiApplication::primaryScreen()->geometry().height() / 2;
    return ctx->setEngine("kqpinyin") && ctx->waitFor("properties", seconds(30));
  }
  // A composition at a mid-screen caret: the bar's box below the line.
  // True when the probe inside the box shows colour within limit.
  bool barShows(const QColor &colour, std::chrono::milliseconds limit, QColor *seen) {
    ctx->key(0xff1b, 1, 0);  // Escape: nothing composed
    ctx->setCursorLocation(200, caretY, 1, 20);
    ctx->type("ni");
    ctx->setCursorLocation(220, caretY, 1, 20);
    const int probeY = caretY + 20 + 14;
    return iterateUntil([&] {
      *seen = root().pixelColor(212, probeY);
      return *seen == colour;
    }, limit);
  }
};

TEST(KQPrefX11, APlanChosenInTheSkinPaneColoursTheBarAfterTheNextFocus) {
  const std::string folder = kq::plat::Environment::read().xdgDataHome + "/KQInput";
  ASSERT_TRUE(kq::plat::makeDirs(folder));
  ASSERT_TRUE(kq::plat::writeAtomic(folder + "/" + KQPreference::kFileName,
                                    kq::plat::plist::toXml(Value(Dict{{"AdjustFreq", Value(false)}}))));
  Session s;
  ASSERT_TRUE(s.up());
  const QColor white(255, 255, 255), black(0, 0, 0);
  QColor seen;
  ASSERT_TRUE(s.barShows(white, seconds(20), &seen)) << "简约白 first: " << seen.name().toStdString();

  // 简约黑 is the second plan; the program runs offscreen, off the probe.
  KQPrefProcess p({kProgram, "--ui-script",
                   KQPrefScript("wait tab_set checked 1\nclick tab_skin\nwait KQPrefSkinViewController shown\n"
                                "set skinSelectPopUpBtn 1\nquit\n"),
                   "--shots", freshFolder("shots")},
                  {"QT_QPA_PLATFORM=offscreen"});
  ASSERT_EQ(p.waitExit(seconds(60)), 0) << p.output();

  EXPECT_TRUE(s.barShows(white, seconds(3), &seen)) << "not before the next activation: " << seen.name().toStdString();
  s.ctx->key(0xff1b, 1, 0);
  s.ctx->focusOut();
  s.ctx->focusIn();
  ASSERT_TRUE(s.ctx->waitFor("properties", seconds(20)));
  EXPECT_TRUE(s.barShows(black, seconds(20), &seen)) << "简约黑 after it: " << seen.name().toStdString();
}

}  // namespace
