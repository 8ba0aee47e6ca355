// What the user sees, on an X server of its own (xvfb-run) with its own
// session bus and ibus-daemon: kqinput's bar at the caret IBus reports,
// kqedit typing through Qt's IBus plugin, and the main job.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include "IBusTestKit.h"
#include "platform/core/Files.h"
#include "platform/testing/TestSupport.h"

using namespace kqtest;
using std::chrono::seconds;

namespace {

const std::string kComponents = stagedPrefix() + "/share/ibus/component";

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The default skin's background (简约白).
const QColor kBarBackground(255, 255, 255);

QImage root() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

struct Session {
  IBusDaemon daemon{kComponents};
  std::unique_ptr<IBusTestBus> bus;
  std::unique_ptr<IBusTestContext> ctx;
  bool up() {
    // kqinput draws on this X server, as an X11 session's engine does.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("XDG_SESSION_TYPE", "x11", 1);
    if (!daemon.start()) return false;
    bus = std::make_unique<IBusTestBus>();
    ctx = std::make_unique<IBusTestContext>(*bus, "gtk3-im:gedit");
    ctx->focusIn();
    return ctx->setEngine("kqpinyin") && ctx->waitFor("properties", seconds(30));
  }
};

}  // namespace

TEST(KQX11, TheBarSitsAboveACaretNearTheBottomAndBelowOneInTheMiddle) {
  Session s;
  ASSERT_TRUE(s.up());
  const int height = QGuiApplication::primaryScreen()->geometry().height();
  struct Case {
    const char *name;
    int caretY;   // device pixels from the top
    int probeY;   // inside the bar's box (its shadow takes 12 below it)
  } cases[] = {
      {"near the bottom: above the line", height - 30, height - 30 - 20},
      {"mid-screen: below the line", height / 2, height / 2 + 20 + 14},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    s.ctx->key(0xff1b, 1, 0);  // Escape: nothing composed
    s.ctx->setCursorLocation(200, c.caretY, 1, 20);
    s.ctx->type("ni");
    s.ctx->setCursorLocation(220, c.caretY, 1, 20);  // after the marked text, as clients report it
    QImage shot;
    const bool shown = iterateUntil([&] {
      shot = root();
      return shot.pixelColor(212, c.probeY) == kBarBackground;
    }, seconds(20));
    EXPECT_TRUE(shown) << "at y " << c.probeY << ": " << shot.pixelColor(212, c.probeY).name().toStdString();
    EXPECT_NE(shot.pixelColor(212, c.caretY + 10), kBarBackground) << "the caret line stays clear";
  }
}

TEST(KQX11, ClickingIntoTheTextKeepsTheMarkedTextOnce) {
  Session s;
  ASSERT_TRUE(s.up());
  const std::string folder = freshFolder("kqedit");
  ASSERT_TRUE(kq::plat::writeAtomic(folder + "/click.keys", std::string("ni\n@click\n")));
  const kqtest::Run r = runProgram({KQ_KQEDIT, "--script", folder + "/click.keys", "--shots", folder},
                           {"QT_IM_MODULE=ibus"}, seconds(120));
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(has(r.output, "\ntext: ni\n")) << r.output;
}

TEST(KQX11, TheMainJobTypesTheDemoAndTakesItsPictures) {
  const std::string shots = freshFolder("demo");
  const kqtest::Run r = runProgram({KQ_RUN_MAIN, stagedPrefix(), shots}, {"DISPLAY="}, seconds(300));
  ASSERT_EQ(r.code, 0) << r.output;
  const size_t first = r.output.find("committed: ");
  ASSERT_NE(first, std::string::npos) << r.output;
  EXPECT_EQ(r.output.substr(first, 17), "committed: 你好") << r.output;
  const QImage candidates(QString::fromStdString(shots + "/candidates.png"));
  ASSERT_FALSE(candidates.isNull());
  int x = 0, y = 0, w = 0, h = 0;
  const size_t at = r.output.find("caret: ");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(std::sscanf(r.output.c_str() + at, "caret: %d %d %d %d", &x, &y, &w, &h), 4);
  EXPECT_EQ(candidates.pixelColor(x + 12, y + h + 12), kBarBackground) << "the bar just below the caret";
  // Xvfb runs no compositing manager: the window is cut to its box, so the
  // editor shows left of it, not black. The row is inside the box above
  // its texts; left from the caret's x to the box's edge, then beyond.
  const int row = y + h + 7;
  int edge = x;
  while (edge > 0 && candidates.pixelColor(edge, row) == kBarBackground) --edge;
  int black = 0;
  for (int i = std::max(0, edge - 6); i <= edge; ++i) {
    const QColor c = candidates.pixelColor(i, row);
    black += c.red() < 24 && c.green() < 24 && c.blue() < 24;
  }
  EXPECT_EQ(black, 0) << "black beside the box at x " << edge << ", y " << row;
  EXPECT_FALSE(QImage(QString::fromStdString(shots + "/final.png")).isNull());
}
