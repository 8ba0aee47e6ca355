// The context table and the fake client that drives it: routing, focus,
// release, and what a client does with what it is given and not given.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/KeyCodes.h"
#include "platform/core/InputSources.h"
#include "platform/ims/Server.h"
#include "platform/testing/FakeClient.h"
#include "platform/testing/ManualClock.h"

namespace kq::plat::ims {
namespace {

// A controller that logs what reaches it into a log the test keeps.
struct Log {
  // One entry per call, made of the call's name and the controller's number: "key1" is a key that
  // reached the first controller.
  std::vector<std::string> lines;
  std::vector<Event> events;
  int released = 0;
};

class LoggingController : public Controller {
 public:
  LoggingController(Log &log, Client &client, int n) : log_(log), client_(client), n_(n) {}
  // Writes to the log while being destroyed, so the Log must outlive the server that owns the
  // controller. The tests declare it first for that reason.
  ~LoggingController() override {
    log_.lines.push_back(tag("release"));
    log_.released++;
  }
  void activateServer(Client &c) override { log_.lines.push_back(tag("activate", c)); }
  void deactivateServer(Client &c) override { log_.lines.push_back(tag("deactivate", c)); }
  bool handleEvent(const Event &e, Client &c) override {
    // The whole event is kept beside its line, so tests can check the flags and key codes a client
    // produced.
    log_.events.push_back(e);
    log_.lines.push_back(tag("key", c));
    // Consumes 'x' and marks it; every other key goes to the client.
    if (e.characters == QStringLiteral("x")) {
      c.setMarkedText(QStringLiteral("xx"), kMarkSelectedRaw, {2, 0}, kNotFoundRange);
      return true;
    }
    return false;
  }
  void commitComposition(Client &c) override {
    log_.lines.push_back(tag("commit", c));
    // Leaves a visible "X" in the document, so a test can tell that a commit ran and where the
    // caret was at that moment.
    c.insertText(QStringLiteral("X"), kNotFoundRange);
  }
  void reset(Client &c) override { log_.lines.push_back(tag("reset", c)); }
  std::vector<MenuItem> menu() override { return {{7, QStringLiteral("seven")}}; }
  // The parameter hides the method of the same name, hence this->tag. Item 7 on the second
  // controller is logged as "menu72".
  void menuAction(int tag) override { log_.lines.push_back(this->tag("menu" + std::to_string(tag))); }

 private:
  std::string tag(const std::string &what) const { return what + std::to_string(n_); }
  // Calls that carry a client are logged through here, which checks by address that it is the
  // client the controller was created for. A mismatch fails the test but does not stop it.
  std::string tag(const std::string &what, Client &c) const {
    EXPECT_EQ(&c, &client_) << "a call with another context's client";
    return tag(what);
  }
  Log &log_;
  Client &client_;
  int n_;
};

Server::Factory factoryFor(Log &log) {
  // The counter is shared, so copies of the factory go on with the same numbering. Controllers are
  // numbered from 1 in the order they are created.
  auto n = std::make_shared<int>(0);
  return [&log, n](Client &client) { return std::make_unique<LoggingController>(log, client, ++*n); };
}

TEST(ImsServer, RoutesEachContextToItsOwnControllerAndReleasesItAtDestroy) {
  Log log;
  {
    Server server(factoryFor(log));
    // Constructing a FakeClient is enough to create its context, so the table holds two before
    // either has the focus.
    FakeClient a(server), b(server);
    EXPECT_EQ(server.size(), 2u);
    a.focusIn();
    a.press(7, 0, QStringLiteral("x"));
    b.focusIn();  // takes the focus from a
    b.reset();
    b.commit();
    b.menuAction(7);
    // LoggingController does not log menu(), so this call leaves no line in the list below.
    EXPECT_EQ(b.menu().size(), 1u);
    b.destroy();  // deactivated first, then released
    b.press(7, 0, QStringLiteral("x"));  // gone: the key reaches the document only
    EXPECT_EQ(server.size(), 1u);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"activate1", "key1", "deactivate1", "activate2", "reset2",
                                                   "commit2", "menu72", "deactivate2", "release2"}));
    // The "X" came from the commit and the "x" from the key typed after the context was destroyed.
    // A live controller would have consumed that key and marked "xx" instead.
    EXPECT_EQ(b.document(), QStringLiteral("Xx"));
    EXPECT_EQ(b.recognizedEvents(), 0u);
    EXPECT_EQ(a.recognizedEvents(), kKeyDownMask | kFlagsChangedMask);
    log.lines.clear();
  }
  // The client's end destroyed its context; the table's end found none left.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"release1"}));
  // The counter was not cleared with the lines, so it includes the release of b from inside the
  // block.
  EXPECT_EQ(log.released, 2);
}

// A client with nothing in it, for contexts the test makes by hand.
class NullClient : public Client {
 public:
  QString bundleIdentifier() override { return QString(); }
  int64_t windowLevel() override { return 0; }
  void insertText(const QString &, Range) override {}
  void setMarkedText(const QString &, int, Range, Range) override {}
  Range selectedRange() override { return kNotFoundRange; }
  Range markedRange() override { return kNotFoundRange; }
  geom::Rect lineRect(uint64_t) override { return {}; }
  void overrideKeyboard(const QString &) override {}
};

TEST(ImsServer, TheTablesEndDeactivatesTheFocusedContextAndReleasesAll) {
  Log log;
  // The clients are declared outside the block because the server still passes them to their
  // controllers while it is being destroyed.
  NullClient a, b;
  {
    Server server(factoryFor(log));
    server.create("a", a);
    server.create("b", b);
    server.focusIn("a");
    EXPECT_EQ(server.focused(), "a");
    // A key for an unknown id is reported as not handled and reaches no controller; the log below
    // has no "key" line.
    EXPECT_FALSE(server.key("nowhere", Event{}));
  }
  // Only the focused context is deactivated, and this happens before any release. The unfocused
  // one is released without a deactivate.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"activate1", "deactivate1", "release1", "release2"}));
}

TEST(ImsServer, ABoundedTableReleasesTheContextFocusedLongestAgo) {
  Log log;
  Server server(factoryFor(log), 2);
  auto a = std::make_unique<FakeClient>(server);
  auto b = std::make_unique<FakeClient>(server);
  // The order b, a, b tells the last focus from the first: b was the first to be focused, but a's
  // latest focus is the older one, so a has to go.
  b->focusIn();
  a->focusIn();
  b->focusIn();
  // The table is full with two contexts, so creating a third causes the release at once, before c
  // has been given the focus.
  FakeClient c(server);  // a was focused longest ago
  EXPECT_FALSE(server.contains(a->id()));
  EXPECT_TRUE(server.contains(b->id()));
  EXPECT_TRUE(server.contains(c.id()));
  EXPECT_EQ(log.released, 1);
  EXPECT_EQ(log.lines.back(), "release1");
}

TEST(ImsServer, ASecondCreateOfAnIdAndAFactoryWithoutControllerAddNothing) {
  Log log;
  Server server(factoryFor(log));
  FakeClient a(server);
  EXPECT_FALSE(server.create(a.id(), a));
  EXPECT_EQ(server.size(), 1u);
  // The factory returns no controller, so no context is added. The orphan client still works as a
  // plain editor: its key is not handled and "a" goes into its text.
  Server none([](Client &) { return std::unique_ptr<Controller>(); });
  FakeClient orphan(none);
  EXPECT_EQ(none.size(), 0u);
  EXPECT_FALSE(orphan.press(0, 0, QStringLiteral("a")));
  EXPECT_EQ(orphan.text(), QStringLiteral("a"));
}

TEST(FakeClient, TypesUsKeysWithShiftAroundTheShiftedOnes) {
  Log log;
  Server server(factoryFor(log));
  FakeClient c(server);
  c.focusIn();
  // False because no key was consumed by the controller, so both characters were typed by the
  // client itself.
  EXPECT_FALSE(c.type(QStringLiteral("a:")));
  // Two characters make four events: the "a", Shift going down, the ":" with Shift held, and Shift
  // coming up with the flags back at 0. No key-up events are sent for the characters.
  ASSERT_EQ(log.events.size(), 4u);
  EXPECT_EQ(log.events[0].type, kKeyDown);
  EXPECT_EQ(log.events[0].keyCode, 0);
  EXPECT_EQ(log.events[0].characters, QStringLiteral("a"));
  EXPECT_EQ(log.events[1].type, kFlagsChanged);
  EXPECT_EQ(log.events[1].flags, keys::kShift);
  EXPECT_EQ(log.events[1].keyCode, keys::kShiftKey);
  EXPECT_EQ(log.events[2].keyCode, 41);
  EXPECT_EQ(log.events[2].flags, keys::kShift);
  EXPECT_EQ(log.events[2].characters, QStringLiteral(":"));
  // Shift still counts here: the field holds the shifted ":" and not the character of the bare
  // key.
  EXPECT_EQ(log.events[2].charactersIgnoringModifiers, QStringLiteral(":"));
  EXPECT_EQ(log.events[3].flags, 0u);
  EXPECT_EQ(c.text(), QStringLiteral("a:"));
}

TEST(FakeClient, KeysLetThroughActAsInAnEditor) {
  Log log;
  Server server(factoryFor(log));
  FakeClient c(server);
  c.type(QStringLiteral("abc\b"));
  EXPECT_EQ(c.text(), QStringLiteral("ab"));
  // The range is a location and a length, so {1, 3} selects "ell". Delete removes the selection as
  // a whole and leaves "ho" with the caret at 1, which is where the newline goes later.
  c.setDocument(QStringLiteral("hello"), {1, 3});
  c.press(keys::kDelete, 0, QString(QChar(0x7f)));
  EXPECT_EQ(c.text(), QStringLiteral("ho"));
  c.press(9, keys::kCommand, QStringLiteral("v"));  // a shortcut types nothing
  c.press(keys::kLeft);                              // no characters: nothing
  EXPECT_EQ(c.text(), QStringLiteral("ho"));
  c.type(QStringLiteral("\n"));
  EXPECT_EQ(c.text(), QStringLiteral("h\no"));
  EXPECT_EQ(c.selection(), (Range{2, 0}));
  EXPECT_EQ(c.calls(), 0);  // none of it was the controller's doing
}

TEST(FakeClient, MarkedTextInsertionAndTheCaretModel) {
  Log log;
  Server server(factoryFor(log));
  FakeClient c(server, QStringLiteral("org.example.edit"));
  c.setDocument(QStringLiteral("ab"), {2, 0});
  // A simple grid: the text starts at x 10, y 300, and each position is 8 wide and 16 high.
  c.setCaretModel({10, 300}, 8, 16);
  c.press(7, 0, QStringLiteral("x"));
  EXPECT_EQ(c.marked(), QStringLiteral("xx"));
  EXPECT_EQ(c.markedStyle(), kMarkSelectedRaw);
  // Marking starts at the old caret, 2, and covers the two characters of "xx". The controller
  // asked for the caret at 2 within them, which is 4 in the document. text() leaves the marked
  // part out, document() includes it.
  EXPECT_EQ(c.markedRange(), (Range{2, 2}));
  EXPECT_EQ(c.selection(), (Range{4, 0}));
  EXPECT_EQ(c.text(), QStringLiteral("ab"));
  EXPECT_EQ(c.document(), QStringLiteral("abxx"));
  // The index counts from the start of the marked text: 2 + 1 is document position 3, so x is 10 +
  // 3 * 8 = 34.
  EXPECT_EQ(c.lineRect(1), (geom::Rect{10 + 3 * 8, 300, 8, 16}));
  c.zeroRects();
  EXPECT_EQ(c.lineRect(0), geom::Rect{});

  c.insertText(QStringLiteral("你"), kNotFoundRange);  // replaces the marked text
  EXPECT_EQ(c.text(), QStringLiteral("ab你"));
  EXPECT_EQ(c.marked(), QString());
  EXPECT_EQ(c.markedStyle(), kMarkNone);
  // An explicit range replaces that part of the text: two characters from position 1 of "ab你" are
  // "b你", leaving "a//" with the caret after the insertion, at 3.
  c.insertText(QStringLiteral("//"), {1, 2});
  EXPECT_EQ(c.text(), QStringLiteral("a//"));
  EXPECT_EQ(c.selection(), (Range{3, 0}));

  // Clearing marked text that is not there keeps a selection's text.
  c.setDocument(QStringLiteral("keep"), {0, 4});
  c.setMarkedText(QString(), kMarkNone, {0, 0}, kNotFoundRange);
  EXPECT_EQ(c.text(), QStringLiteral("keep"));
  // Makes the client answer as one that cannot tell its selection, the case a controller has to
  // recognise by kNotFound.
  c.setSelectionUnknown(true);
  EXPECT_EQ(c.selectedRange().location, kNotFound);
  c.overrideKeyboard(QStringLiteral("xkb:us"));
  EXPECT_EQ(c.overridden(), QStringLiteral("xkb:us"));
  EXPECT_EQ(c.bundleIdentifier(), QStringLiteral("org.example.edit"));
}

TEST(FakeClient, ClickFinishesTheCompositionThenMovesTheCaret) {
  Log log;
  Server server(factoryFor(log));
  FakeClient c(server);
  c.setDocument(QStringLiteral("abc"), {3, 0});
  // The commit must come before the move: its "X" lands at the old caret, 3, giving "abcX", and
  // only then does the caret go to 1. The other way round the text would be "aXbc".
  c.click(1);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"commit1"}));
  EXPECT_EQ(c.text(), QStringLiteral("abcX"));
  EXPECT_EQ(c.selection(), (Range{1, 0}));
}

TEST(FakeClient, TapsHoldTheirModifierForVirtualTimeAndCarryCapsLock) {
  Log log;
  Server server(factoryFor(log));
  ManualClock clock(100);
  FakeClient c(server, QString(), &clock);
  c.setCapsLock(true);
  // The tap advances the manual clock by 0.3 s without really waiting. It sends two events,
  // modifier down and modifier up; switching Caps Lock on before it sent none, but its flag is in
  // both.
  c.tap(keys::kControl, 0.3);
  EXPECT_DOUBLE_EQ(clock.now(), 100.3);
  ASSERT_EQ(log.events.size(), 2u);
  EXPECT_EQ(log.events[0].flags, keys::kControl | keys::kCapsLock);
  EXPECT_EQ(log.events[0].keyCode, keys::kControlKey);
  EXPECT_EQ(log.events[1].flags, keys::kCapsLock);
  c.down(keys::kShift);
  c.press(0, 0, QStringLiteral("A"));
  c.up(keys::kShift);
  // Entry 2 is Shift going down and entry 3 the key. The press itself was given no flags, so Shift
  // and Caps Lock come from the state the client holds.
  EXPECT_EQ(log.events[3].flags, keys::kShift | keys::kCapsLock);
}

TEST(InputSources, CanonicalLayoutIds) {
  // Two keylayout ids map to the same canonical id, so the mapping cannot be reversed. An id
  // already in xkb form comes back unchanged.
  EXPECT_EQ(InputSources::canonical("com.apple.keylayout.US"), "xkb:us");
  EXPECT_EQ(InputSources::canonical("com.apple.keylayout.ABC"), "xkb:us");
  EXPECT_EQ(InputSources::canonical("xkb:de"), "xkb:de");
  EXPECT_EQ(InputSources::canonical(""), "");
}

}  // namespace
}  // namespace kq::plat::ims
