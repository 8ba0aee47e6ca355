// The IBus half of the context table in process: contexts by path, the
// first plain focus, the bound on contexts, caret locations over FakeScreens,
// surrounding text and client names, with a recording controller and a
// recording output in place of IBus.
#include "platform/ims/ibus/IBusContexts.h"

#include <gtest/gtest.h>

#include <array>
#include <ibus.h>

#include "EchoKeys.h"
#include "platform/core/KeyCodes.h"
#include "platform/testing/Fakes.h"

using namespace kq::plat;
using namespace kq::plat::ims;

namespace {

struct Log {
  std::vector<std::string> lines;
};

class RecordingOutput : public IBusOutput {
 public:
  void commitText(const QString &t) override { lines.push_back("commit " + t.toStdString()); }
  void deleteSurrounding(int offset, unsigned count) override {
    lines.push_back("delete " + std::to_string(offset) + " " + std::to_string(count));
  }
  void updatePreedit(const QString &t, unsigned cursor, bool visible) override {
    lines.push_back("preedit '" + t.toStdString() + "' " + std::to_string(cursor) + (visible ? "" : " hidden"));
  }
  void registerProperties(const std::vector<MenuItem> &items) override {
    std::string line = "properties";
    for (const MenuItem &m : items) line += " " + propertyKey(m.tag).toStdString() + "=" + m.title.toStdString();
    lines.push_back(line);
  }
  void updateLookupTable(const QStringList &, const QStringList &, unsigned, bool) override {}
  void updateAuxiliaryText(const QString &, bool) override {}
  std::vector<std::string> lines;
};

// Types a key string into the marked text; Space commits it; the release
// of a controller is logged.
class EchoController : public Controller {
 public:
  EchoController(Log &log, int n) : log_(log), n_(n) {}
  ~EchoController() override { log_.lines.push_back("release " + std::to_string(n_)); }
  void activateServer(Client &c) override {
    log_.lines.push_back("activate " + std::to_string(n_) + " " + c.bundleIdentifier().toStdString());
  }
  void deactivateServer(Client &c) override {
    log_.lines.push_back("deactivate " + std::to_string(n_));
    if (!keys_.isEmpty()) c.setMarkedText(QString(), kMarkNone, Range{0, 0}, kNotFoundRange);
    keys_.clear();
  }
  bool handleEvent(const Event &e, Client &c) override {
    return kqtest::echoKey(keys_, e, c);
  }
  void reset(Client &c) override {
    keys_.clear();
    c.setMarkedText(QString(), kMarkNone, Range{0, 0}, kNotFoundRange);
  }
  std::vector<MenuItem> menu() override { return {{1, "偏好设置"}, {2, "意见反馈"}, {3, "关于"}}; }
  void menuAction(int tag) override { log_.lines.push_back("menu " + std::to_string(tag)); }

 private:
  Log &log_;
  int n_;
  QString keys_;
};

struct Table {
  Log log;
  int made = 0;
  FakeScreens screens{{{{0, 0, 1440, 900}, {0, 0, 1440, 877}, 1}}};
  RecordingOutput out;
  IBusContexts contexts{[this](Client &) { return std::make_unique<EchoController>(log, ++made); }, screens};
  Table() { contexts.setOutput(&out); }

  void type(const char *letters) {
    for (const char *p = letters; *p; ++p) {
      if (*p == ' ') {
        contexts.processKey(IBUS_KEY_space, 57, 0);
      } else {
        const auto key = keys::usKeyFor(char32_t(*p));
        // evdev codes of the letters, by position: the table's inverse.
        uint32_t evdev = 0;
        for (uint32_t e = 0; e < 256 && !evdev; ++e) {
          if (keys::macKeyFromEvdev(e) == key->code) evdev = e;
        }
        contexts.processKey(uint32_t(*p), evdev, 0);
      }
    }
  }
};

}  // namespace

TEST(IBusContexts, ContextsByPathEachWithItsController) {
  Table t;
  t.contexts.focusIn("/ic/1", "gtk3-im:gedit");
  EXPECT_EQ(t.log.lines, (std::vector<std::string>{"activate 1 gedit"}));
  EXPECT_EQ(t.out.lines.back(), "properties kq.menu.1=偏好设置 kq.menu.2=意见反馈 kq.menu.3=关于");
  t.type("ni");
  EXPECT_EQ(t.out.lines.back(), "preedit 'ni' 2");
  // Focusing B deactivates A first; A's preedit is cleared, nothing committed.
  t.out.lines.clear();
  t.contexts.focusOut("/ic/1");
  t.contexts.focusIn("/ic/2", "QIBusInputContext");
  EXPECT_EQ(t.out.lines.front(), "preedit '' 0 hidden");
  t.type("hao ");
  EXPECT_EQ(t.out.lines[t.out.lines.size() - 2], "commit HAO");
  t.contexts.focusIn("/ic/1", "gtk3-im:gedit");
  EXPECT_EQ(t.made, 2) << "a context keeps its controller";
  t.contexts.propertyActivate("kq.menu.3");
  t.contexts.propertyActivate("other.prop");
  EXPECT_EQ(t.log.lines.back(), "menu 3");
}

TEST(IBusContexts, TheFirstPlainFocusTakesTheNextFocusOutsPath) {
  Table t;
  t.contexts.focusIn("", "");
  t.type("a");
  t.contexts.focusOut("/ic/7");
  t.contexts.focusIn("/ic/8", "");
  t.contexts.focusIn("/ic/7", "");
  EXPECT_EQ(t.made, 2) << "the first context was /ic/7 all along";
  EXPECT_EQ(t.contexts.size(), 2u);
}

TEST(IBusContexts, AThirtyThirdContextReleasesTheOneFocusedLongestAgo) {
  Table t;
  for (int i = 1; i <= 32; ++i) t.contexts.focusIn("/ic/" + std::to_string(i), "");
  t.contexts.focusIn("/ic/1", "");  // now /ic/2 is the oldest
  EXPECT_EQ(t.contexts.size(), 32u);
  t.log.lines.clear();
  t.contexts.focusIn("/ic/33", "");
  EXPECT_EQ(t.contexts.size(), 32u);
  EXPECT_NE(std::find(t.log.lines.begin(), t.log.lines.end(), "release 2"), t.log.lines.end());
  EXPECT_EQ(t.contexts.clientOf("/ic/2"), nullptr);
  EXPECT_NE(t.contexts.clientOf("/ic/1"), nullptr);
  t.contexts.focusIn("/ic/2", "");
  EXPECT_EQ(t.made, 34) << "a released context comes back new";
}

TEST(IBusContexts, ReleasingAllRunsEveryControllersEndAndLeavesNoContext) {
  Table t;
  t.contexts.focusIn("/ic/1", "");
  t.contexts.focusIn("/ic/2", "");
  t.contexts.releaseAll();
  EXPECT_EQ(t.contexts.size(), 0u);
  EXPECT_EQ(t.log.lines.back().rfind("release", 0), 0u);
  EXPECT_FALSE(t.contexts.processKey(IBUS_KEY_a, 30, 0));
}

TEST(IBusContexts, LocationsAreYUpPointsAndOnlyTheComposingCaretMovesTheBar) {
  // Main screen 1440x900 at ratio 1; a second one right of it, 1280x800
  // points at ratio 2 (2560x1600 device pixels), top-aligned.
  Table t;
  t.screens.screens.push_back({{1440, 100, 1280, 800}, {1440, 100, 1280, 800}, 2});
  int relocated = 0;
  t.contexts.onLocation = [&](IBusClient &) { ++relocated; };
  t.contexts.focusIn("/ic/1", "");
  IBusClient *c = t.contexts.focusedClient();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->lineRect(0), geom::Rect{}) << "no location yet";
  t.contexts.setCursorLocation(100, 200, 2, 20);
  EXPECT_EQ(c->lineRect(0), (geom::Rect{100, 680, 2, 20}));
  t.contexts.setCursorLocation(1440 + 200, 40, 4, 40);
  EXPECT_EQ(c->lineRect(0), (geom::Rect{1540, 860, 2, 20}));
  EXPECT_EQ(relocated, 0) << "nothing composed";

  t.contexts.setCursorLocation(100, 200, 2, 20);
  t.type("n");
  t.contexts.setCursorLocation(110, 200, 2, 20);  // the client reports the preedit's cursor
  t.type("i");
  t.contexts.setCursorLocation(120, 200, 2, 20);
  EXPECT_EQ(c->lineRect(0), (geom::Rect{100, 680, 2, 20})) << "the composition's start";
  EXPECT_EQ(c->lineRect(1), (geom::Rect{120, 680, 2, 20})) << "the latest caret";
  EXPECT_EQ(relocated, 2);
}

TEST(IBusClient, SurroundingTextClientNamesAndCaps) {
  IBusClient c(QStringLiteral("gtk3-im:gedit"), [] { return nullptr; });
  EXPECT_EQ(c.bundleIdentifier(), "gedit");
  EXPECT_EQ(IBusClient::bundleIdOfClientName("QIBusInputContext"), "");
  EXPECT_EQ(IBusClient::bundleIdOfClientName("xim"), "");
  EXPECT_EQ(c.selectedRange().location, kNotFound) << "no surrounding text offered";
  c.setSurroundingText(QString::fromUtf8("a😀b"), 2, 2);
  EXPECT_EQ(c.selectedRange(), (Range{3, 0}));
  c.setSurroundingText(QString::fromUtf8("a😀bc"), 3, 1);
  EXPECT_EQ(c.selectedRange(), (Range{1, 3}));
  c.setSurroundingText(QString(IBusClient::kMaxTextUnits + 1, QLatin1Char('x')), 1, 1);
  EXPECT_EQ(c.selectedRange().location, kNotFound) << "an oversized text is not used";
  IBusClient longName(QString(20000, QLatin1Char(':')), [] { return nullptr; });
  EXPECT_EQ(longName.clientName().size(), IBusClient::kMaxTextUnits);
}

TEST(IBusClient, ReplacementRangesBecomeDeletionsAroundTheCursor) {
  RecordingOutput out;
  IBusClient c(QString(), [&] { return &out; });
  c.setSurroundingText(QString::fromUtf8("x😀/"), 3, 3);  // cursor after "/", units 0..4
  c.insertText(QString::fromUtf8("、"), Range{3, 1});
  EXPECT_EQ(out.lines, (std::vector<std::string>{"delete -1 1", "commit 、"}));
  out.lines.clear();
  c.setMarkedText(QString::fromUtf8("a😀"), kMarkSelectedRaw, Range{3, 0}, kNotFoundRange);
  EXPECT_EQ(out.lines, (std::vector<std::string>{"preedit 'a😀' 2"})) << "the cursor counts characters";
  EXPECT_EQ(c.markedRange(), (Range{0, 3}));
  c.insertText(QStringLiteral("A"), kNotFoundRange);
  EXPECT_EQ(c.markedRange().location, kNotFound);
}

TEST(IBusContexts, IBussFakeContextGetsNone) {
  Table t;
  t.contexts.focusIn("/ic/1", "gtk3-im:gedit");
  t.contexts.focusIn("/org/freedesktop/IBus/InputContext_1", "fake");
  EXPECT_EQ(t.contexts.size(), 1u);
  EXPECT_EQ(t.log.lines.back(), "deactivate 1");
  EXPECT_FALSE(t.contexts.processKey(IBUS_KEY_a, 30, 0));
}

// What the clients' IBus modules report, mended: each case gives the
// client's name, the focused window the X server tells (frame, program's
// window) and the report, and expects the caret in y-up points of a
// 1440x900 screen at ratio 1, or at ratio 2 for a session scaled by 2.
TEST(IBusContexts, CaretReportsOfEachModuleBecomeTheCaretOnScreen) {
  struct Case {
    const char *name;
    const char *client;
    double ratio;  // the session's (this program's screen)
    std::optional<FocusedWindow> focused;
    int x, y, w, h;
    geom::Rect caret;  // y-up points
  } cases[] = {
      {"GTK 3: device pixels", "gtk3-im:gedit", 1, std::nullopt, 320, 247, 0, 24, {320, 629, 0, 24}},
      {"GTK 3 at scale 2 in a session at 2", "gtk3-im:gedit", 2, std::nullopt, 100, 200, 0, 48, {50, 326, 0, 24}},
      {"Qt at the session's scale", "QIBusInputContext", 1, FocusedWindow{{40, 40, 762, 381}, {41, 60, 760, 360}},
       45, 64, 1, 24, {45, 812, 1, 24}},
      {"Qt scaling itself by 2", "QIBusInputContext", 1,
       FocusedWindow{{80, 80, 1522, 741}, {81, 100, 1520, 720}}, 45, 54, 1, 24, {90, 744, 2, 48}},
      {"Qt in a session scaled by 2: its logical pixels are ours", "QIBusInputContext", 2,
       FocusedWindow{{80, 80, 1522, 741}, {81, 100, 1520, 720}}, 45, 54, 1, 24, {45, 372, 1, 24}},
      {"Qt without a focused window: the session's scale", "QIBusInputContext", 1, std::nullopt, 45, 54, 1, 24,
       {45, 822, 1, 24}},
      {"GTK 4 framed by the window manager", "gtk4-im:editor", 1,
       FocusedWindow{{319, 227, 642, 341}, {320, 247, 640, 320}}, 319 + 13, 227 + 46 + 32, 50, 320,
       {333, 900 - 247 - 46 - 24, 2, 24}},
      {"GTK 4 at scale 2", "gtk4-im:editor", 1, FocusedWindow{{339, 187, 602, 421}, {340, 207, 600, 400}},
       (339 + 13) * 2, (187 + 10 + 32) * 2, 100, 400, {340 + 26, 900 - 207 - 20 - 48, 4, 48}},
      {"GTK 4 drawing its own title bar: the 32 stands for it", "gtk4-im:editor", 1,
       FocusedWindow{{300, 200, 640, 320}, {300, 200, 640, 320}}, 300, 200 + 32, 50, 320, {300, 900 - 232 - 24, 2, 24}},
      {"GTK 4 without a focused window: the box's top and a line", "gtk4-im:editor", 1, std::nullopt, 332, 305, 50,
       320, {332, 900 - 305 - 24, 2, 24}},
      {"a tall box from any client: its top and a line", "gtk3-im:other", 1, std::nullopt, 10, 100, 40, 500,
       {10, 900 - 100 - 24, 2, 24}},
      {"XIM's spot: half a line above it and half below", "xim", 1, std::nullopt, 499, 333, 0, 0,
       {499, 900 - 333 - 12, 0, 24}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Table t;
    t.screens.screens[0].frame = {0, 0, 1440 / c.ratio, 900 / c.ratio};
    t.screens.screens[0].visible = t.screens.screens[0].frame;
    t.screens.screens[0].ratio = c.ratio;
    t.screens.focused = c.focused;
    t.contexts.focusIn("/ic/1", c.client);
    t.contexts.setCursorLocation(c.x, c.y, c.w, c.h);
    EXPECT_EQ(t.contexts.focusedClient()->lineRect(0), c.caret);
  }
}

// A GTK 4 box takes the height of the last line any client reported.
TEST(IBusContexts, ABoxTakesTheLastLineAClientReported) {
  Table t;
  t.contexts.focusIn("/ic/1", "gtk3-im:gedit");
  t.contexts.setCursorLocation(100, 100, 0, 30);
  t.contexts.focusOut("/ic/1");
  t.contexts.focusIn("/ic/2", "gtk4-im:editor");
  t.contexts.setCursorLocation(332, 305, 50, 320);
  EXPECT_EQ(t.contexts.focusedClient()->lineRect(0), (geom::Rect{332, 900 - 305 - 30, 2, 30}));
}

// Where the caret jumps further than the marked text could move it (the
// window moved; an X client's first real spot after the stand-in at its
// window's bottom), the composition starts over from there.
TEST(IBusContexts, ACaretThatJumpsStartsTheCompositionOverThere) {
  struct Case {
    const char *name;
    int x, y, h;
    bool jumps;
  } cases[] = {
      {"along the marked text", 124, 200, 20, false},
      {"a window moved right", 100 + 340, 200, 20, true},
      {"a window moved down", 120, 200 + 60, 20, true},
      {"left of the start", 60, 200, 20, true},
      {"an X client's first real spot", 150, 40, 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Table t;
    t.contexts.focusIn("/ic/1", "gtk3-im:gedit");
    t.contexts.setCursorLocation(100, 200, 2, 20);
    t.type("ni");
    t.contexts.setCursorLocation(c.x, c.y, 2, c.h);
    IBusClient *client = t.contexts.focusedClient();
    EXPECT_EQ(client->lineRect(0) == client->lineRect(1), c.jumps);
    if (!c.jumps) {
      EXPECT_EQ(client->lineRect(0), (geom::Rect{100, 680, 2, 20}));
    }
  }
}

// IBus hands a context its capabilities and location just before its
// focus-in (Qt's, seen); a client that draws no marked text (XIM's caps 8)
// gets its preedit sent hidden where the bar shows the composition.
TEST(IBusContexts, CapabilitiesBeforeTheFocusBelongToTheContextThatComes) {
  struct Case {
    const char *name;
    std::optional<uint32_t> caps;
    bool barShows;
    bool drawsItsOwn;
    const char *preedit;
  } cases[] = {
      {"Qt's 41 before its focus-in", 41u, true, true, "preedit 'n' 1"},
      {"XIM's 8: the bar shows it, IBus's panel not", 8u, true, false, "preedit 'n' 1 hidden"},
      {"XIM's 8 under a panel that shows it", 8u, false, false, "preedit 'n' 1"},
      {"none told: drawn by the client", std::nullopt, true, true, "preedit 'n' 1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Table t;
    t.contexts.setBarShowsComposition(c.barShows);
    if (c.caps) t.contexts.setCapabilities(*c.caps);
    t.contexts.setCursorLocation(100, 200, 2, 20);
    t.contexts.focusIn("/ic/1", "client");
    IBusClient *client = t.contexts.focusedClient();
    EXPECT_EQ(client->showsMarkedText(), c.drawsItsOwn);
    EXPECT_EQ(client->lineRect(0), (geom::Rect{100, 680, 2, 20})) << "the location handed before the focus";
    t.out.lines.clear();
    t.type("n");
    ASSERT_FALSE(t.out.lines.empty());
    EXPECT_EQ(t.out.lines.back(), c.preedit);
  }
}

// Clients tell the caret relative to their window and only once it moves
// there, or tell the old one again after the move (Qt): a composition that
// starts after the window moved starts where the window took the caret. A
// client that tells the caret's new place is taken at its word.
TEST(IBusContexts, ACompositionAfterTheWindowMovedStartsWhereTheWindowTookTheCaret) {
  const FocusedWindow before{{300, 180, 642, 341}, {301, 200, 640, 320}};
  const FocusedWindow after{{560, 290, 642, 341}, {561, 310, 640, 320}};  // moved by (260, 110)
  struct Case {
    const char *name;
    std::vector<std::array<int, 2>> afterTheMove;  // what the client tells then
  } cases[] = {
      {"nothing told after the move", {}},
      {"the old caret told again", {{321 + 40, 377}, {321, 377}}},
      {"the new caret told", {{581, 487}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Table t;
    t.screens.focused = before;
    t.contexts.focusIn("/ic/1", "QIBusInputContext");
    t.contexts.setCursorLocation(321 + 40, 377, 1, 24);
    t.contexts.setCursorLocation(321, 377, 1, 24);
    t.screens.focused = after;
    for (const auto &at : c.afterTheMove) t.contexts.setCursorLocation(at[0], at[1], 1, 24);
    t.type("n");
    // Told late, after the composition began: not a jump back.
    t.contexts.setCursorLocation(321, 377, 1, 24);
    t.contexts.setCursorLocation(581 + 13, 487, 1, 24);  // after the marked "n"
    EXPECT_EQ(t.contexts.focusedClient()->lineRect(0), (geom::Rect{581, 900 - 487 - 24, 1, 24}));
  }
}
