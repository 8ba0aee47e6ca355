// kqinput on a desktop of the test's own (DesktopKit.h) with real client
// programs: GTK 3 and GTK 4 text views (textview.py over python3-gi),
// kqedit through Qt's IBus module and xterm through IBus's XIM server, all
// typed with XTest. Each case checks what was committed and where the bar's
// window is, read from the X server: just below the caret the client itself
// reports (xterm's is its cursor's red cell), at scale 1 and 2, and after
// the window moved; the tip leaves the screen and lets clicks through.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "DesktopKit.h"
#include "platform/core/Files.h"
#include "platform/testing/TestSupport.h"

using namespace kqtest;
using std::chrono::seconds;

namespace {

// The caret's root-window rectangle from a client's own report.
std::optional<XRect> caretOnScreen(Desktop &d, Program &p) {
  const std::optional<std::string> window = p.last("window"), caret = p.last("caret");
  if (!window || !caret) return std::nullopt;
  const std::optional<unsigned long> xid = windowOf(*window);
  const std::optional<XRect> c = caretOf(*caret);
  const std::optional<XRect> w = xid ? d.rootRect(*xid) : std::nullopt;
  if (!c || !w) return std::nullopt;
  return XRect{w->x + c->x, w->y + c->y, c->width, c->height};
}

std::string describe(const std::optional<XRect> &r) {
  if (!r) return "none";
  std::ostringstream s;
  s << r->x << "," << r->y << " " << r->width << "x" << r->height;
  return s.str();
}

// The bar's window starts a few pixels below the caret's line and at its
// left edge (a few more where the session is scaled: the bar's own points).
// Where the client has not told the caret since its window moved, the bar
// may start at the caret after the first marked letter, the first place
// the client tells: up to a line's height to the right.
bool barBelow(const std::optional<XRect> &bar, const XRect &caret, int scale, bool afterAMove = false) {
  if (!bar) return false;
  const int below = bar->y - caret.bottom(), aside = bar->x - caret.x;
  const int right = afterAMove ? std::max(4 * scale, caret.height) : 4 * scale;
  return below >= 0 && below <= 8 * scale && aside >= -4 * scale && aside <= right;
}

// A client that reports its window, caret and text (textview.py, kqedit
// --report), shown and focused.
struct Client {
  std::unique_ptr<Program> program;
  unsigned long window = 0;

  bool up(Desktop &d) {
    if (!d.waitFor([&] { return program->last("window") && program->last("caret"); }, seconds(30))) return false;
    window = *windowOf(*program->last("window"));
    return d.focus(window) && d.waitFor([&] { return caretOnScreen(d, *program).has_value(); }) && settled(d);
  }
  // The window manager frames and places a new window a moment after it
  // maps: the caret read before that is off by the title bar.
  bool settled(Desktop &d) {
    std::optional<XRect> last;
    return d.waitFor([&] {
      const std::optional<XRect> now = d.rootRect(window);
      const bool same = now && last && now->x == last->x && now->y == last->y;
      last = now;
      if (!same) d.waitFor([] { return false; }, std::chrono::milliseconds(250));
      return same;
    });
  }
  std::string text() { return program->last("text").value_or("none"); }
};

Client textView(int gtk, int scale, const std::string &title) {
  std::vector<std::string> env;
  if (scale != 1) env.push_back("GDK_SCALE=" + std::to_string(scale));
  return Client{std::make_unique<Program>(std::vector<std::string>{KQ_SYSTEM_PYTHON, KQ_TEXTVIEW, "--gtk",
                                                                   std::to_string(gtk), "--title", title},
                                          env)};
}

Client kqedit(int scale) {
  std::vector<std::string> env;
  if (scale != 1) env.push_back("QT_SCALE_FACTOR=" + std::to_string(scale));
  return Client{std::make_unique<Program>(std::vector<std::string>{KQ_KQEDIT, "--report"}, env)};
}

// Types a composition, checks the bar under the caret, commits 你好; moves
// the window and checks the bar under the caret's new place.
void typesWithTheBarAtTheCaret(Desktop &d, Client &c, int sessionScale) {
  const std::optional<XRect> start = caretOnScreen(d, *c.program);
  ASSERT_TRUE(start);
  d.type("ni");
  EXPECT_TRUE(d.waitFor([&] { return barBelow(d.bar(), *start, sessionScale); }))
      << "caret " << describe(start) << ", bar " << describe(d.bar());
  d.type("hao ");
  EXPECT_TRUE(d.waitFor([&] { return c.text() == "\"你好\""; })) << c.text();
  EXPECT_TRUE(d.waitFor([&] { return !d.bar(); })) << "the bar goes with the commit";

  const std::optional<XRect> before = d.rootRect(c.window);
  ASSERT_TRUE(before);
  d.move(c.window, before->x + 260, before->y + 110);
  ASSERT_TRUE(d.waitFor([&] {
    const std::optional<XRect> now = d.rootRect(c.window);
    return now && now->x != before->x && now->y != before->y;
  })) << "the window did not move";
  ASSERT_TRUE(d.focus(c.window));
  d.waitFor([] { return false; }, std::chrono::milliseconds(300));  // the client settles
  const std::optional<XRect> moved = caretOnScreen(d, *c.program);
  ASSERT_TRUE(moved);
  d.type("ni");
  EXPECT_TRUE(d.waitFor([&] { return barBelow(d.bar(), *moved, sessionScale, true); }))
      << "moved: caret " << describe(moved) << ", bar " << describe(d.bar());
  d.type("{Escape}");
  EXPECT_TRUE(d.waitFor([&] { return !d.bar(); }));
  EXPECT_EQ(c.text(), "\"你好\"") << "Escape drops the composition";
}

}  // namespace

namespace {

void gtkTextViewAtScaleOneAndTwo(int gtk) {
  Desktop d;
  ASSERT_TRUE(d.start());
  for (int scale : {1, 2}) {
    SCOPED_TRACE("GTK " + std::to_string(gtk) + " at scale " + std::to_string(scale));
    Client c = textView(gtk, scale, "view");
    ASSERT_TRUE(c.up(d));
    typesWithTheBarAtTheCaret(d, c, 1);
    c.program->stop();
  }
}

}  // namespace

TEST(KQDesktop, Gtk3TextViewAtScaleOneAndTwo) { gtkTextViewAtScaleOneAndTwo(3); }
TEST(KQDesktop, Gtk4TextViewAtScaleOneAndTwo) { gtkTextViewAtScaleOneAndTwo(4); }

TEST(KQDesktop, KqeditThroughQtsModuleAtScaleOneAndScaledByItself) {
  Desktop d;
  ASSERT_TRUE(d.start());
  for (int scale : {1, 2}) {
    SCOPED_TRACE("kqedit at scale " + std::to_string(scale));
    Client c = kqedit(scale);
    ASSERT_TRUE(c.up(d));
    typesWithTheBarAtTheCaret(d, c, 1);
    c.program->stop();
  }
}

// The whole session at scale 2, kqinput too: Qt's logical pixels are then
// the bar's own, GTK's device pixels are halved.
TEST(KQDesktop, ASessionScaledByTwo) {
  Desktop d;
  ASSERT_TRUE(d.start({.daemonEnv = {"QT_SCALE_FACTOR=2"}}));
  {
    SCOPED_TRACE("kqedit");
    Client c = kqedit(2);
    ASSERT_TRUE(c.up(d));
    typesWithTheBarAtTheCaret(d, c, 2);
  }
  {
    SCOPED_TRACE("GTK 3");
    Client c = textView(3, 2, "view");
    ASSERT_TRUE(c.up(d));
    typesWithTheBarAtTheCaret(d, c, 2);
  }
}

// xterm over XIM draws no marked text: the bar shows it (a row above the
// candidates, so the bar is taller than a GTK client's) and IBus's panel
// shows no box of its own. The first composition in a new xterm starts at
// XIM's stand-in spot (the window's bottom); xterm's first real spot (its
// prompt drawn) places the bar under the cursor. Before that, a GTK view's
// composition is dropped when the focus moves to the xterm.
TEST(KQDesktop, XtermOverXimAndTheFocusMovingAway) {
  Desktop d;
  ASSERT_TRUE(d.start());
  Client view = textView(3, 1, "view");
  ASSERT_TRUE(view.up(d));
  d.type("ni");
  ASSERT_TRUE(d.waitFor([&] { return d.bar().has_value() && view.program->last("preedit") == "\"ni\""; }));
  const int oneRow = d.bar()->height;

  const std::string go = d.folder() + "/go", out = d.folder() + "/typed.txt";
  Program xterm({"xterm", "-fa", "DejaVu Sans Mono", "-fs", "14", "-geometry", "60x10+400+300", "-bg", "white", "-fg",
                 "black", "-cr", "red", "-e", "sh", "-c",
                 "while [ ! -e '" + go + "' ]; do sleep 0.05; done; printf '> '; stty -icanon; exec cat > '" + out +
                     "'"});
  std::optional<unsigned long> term;
  ASSERT_TRUE(d.waitFor([&] { return (term = d.windowOfClass("XTerm")).has_value(); }, seconds(30)));
  ASSERT_TRUE(d.focus(*term));
  // The composition left behind in the view is dropped, not committed.
  EXPECT_TRUE(d.waitFor([&] { return view.program->last("preedit") == "\"\""; })) << "the view still shows it";
  EXPECT_EQ(view.text(), "\"\"");

  d.waitFor([] { return false; }, std::chrono::milliseconds(500));
  d.type("ni");
  EXPECT_TRUE(d.waitFor([&] { return d.bar() && d.bar()->height > oneRow + 10; }))
      << "one row " << oneRow << ", bar " << describe(d.bar());
  EXPECT_FALSE(d.windowOfClass("Ibus-ui-gtk3")) << "the panel shows a preedit box";
  ASSERT_TRUE(kq::plat::writeAtomic(go, std::string("go")));
  std::optional<XRect> cursor;
  EXPECT_TRUE(d.waitFor([&] {
    cursor = d.pixelsOf(*term, 0xff0000);
    return cursor && cursor->x > 402 + 10 && barBelow(d.bar(), *cursor, 1);
  })) << "cursor " << describe(cursor) << ", bar " << describe(d.bar());
  d.type("hao ");
  EXPECT_TRUE(d.waitFor([&] {
    const std::optional<kq::plat::Bytes> typed = kq::plat::readFile(out, 1024);
    return typed && std::string(typed->begin(), typed->end()) == "你好";
  }));
  EXPECT_EQ(view.text(), "\"\"") << "nothing reached the view";
}

// A Shift tap shows the 中/EN tip under the caret: clicks go through it to
// the client while it shows, and it leaves the screen when it has faded.
// A hot key fires with Caps Lock on.
TEST(KQDesktop, TheTipLetsClicksThroughAndGoesAndHotKeysFireWithCapsLock) {
  Desktop d;
  ASSERT_TRUE(d.start());
  Client c = textView(3, 1, "view");
  ASSERT_TRUE(c.up(d));
  d.key("Shift_L");
  std::optional<XRect> tip;
  ASSERT_TRUE(d.waitFor([&] { return (tip = d.tip()).has_value(); }, seconds(10)));
  const size_t clicks = c.program->lines().size();
  d.click(tip->x + tip->width / 2, tip->y + tip->height / 2);
  EXPECT_TRUE(d.waitFor([&] {
    const std::vector<std::string> &all = c.program->lines();
    for (size_t i = clicks; i < all.size(); ++i) {
      if (all[i].rfind("click ", 0) == 0) return true;
    }
    return false;
  }, seconds(5))) << "the click stayed on the tip";
  EXPECT_TRUE(d.waitFor([&] { return !d.tip(); }, seconds(5))) << "still mapped after its fade";
  EXPECT_TRUE(d.tipExists()) << "the window stays made, only unmapped";
  d.key("Shift_L");  // back to Chinese
  ASSERT_TRUE(d.waitFor([&] { return d.tip().has_value(); }, seconds(10)));

  // Control+T with Caps Lock on: traditional output.
  d.key("Caps_Lock");
  d.key("t", 4);
  d.key("Caps_Lock");
  d.type("zhongguo ");
  EXPECT_TRUE(d.waitFor([&] { return c.text() == "\"中國\""; })) << c.text();
}
