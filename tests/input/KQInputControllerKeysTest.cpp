// The key handling of the input controller, typed on FakeClients through
// the context table as a framework delivers events: the main road, taps,
// punctuation and pages, Delete's rollback, modifiers, English mode, hot
// keys, the engine's modes, shuangpin's ';', the "//" rule and keys without
// characters. The real conversion layer and engine unless a case needs a
// mode the real engine cannot be brought to exactly.
#include <gtest/gtest.h>

#include "KQControllerRig.h"
#include "KQRecordingEngine.h"
#include "KQScriptedEngine.h"
#include "platform/core/KeyCodes.h"

namespace {

namespace keys = kq::plat::keys;
using kq::plat::ims::Event;
using kq::plat::ims::FakeClient;
using kq::plat::ims::kMarkSelectedRaw;
using kq::plat::ims::kNotFound;
using kq::plat::ims::Range;
using kq::plat::plist::Dict;
using kq::plat::plist::Value;

QString Q(const char16_t *s) { return QString::fromUtf16(s); }

// A rig with one focused client of the given bundle id.
struct Typist {
  // The client gets the focus at once, so a test can type and ask for the controller straight
  // away.
  explicit Typist(KQControllerRig::Options options = {}, const char *bundleId = "org.example.edit")
      : rig(std::move(options)), client(*rig.server, QString::fromUtf8(bundleId)) {
    client.focusIn();
  }
  KQInputController &controller() { return rig.controllerOf(client); }
  KQInputConvert &convert() { return rig.convert(); }
  std::u16string keyString() { return convert().getKeyString(); }
  // Gives an empty string for an index off the page instead of failing. Tests that go on to use an
  // item therefore check first that it is not empty, or an empty text would match too easily.
  QString pageItem(int i) {
    const std::vector<std::u16string> &items = rig.cand->page().items;
    return i >= 0 && size_t(i) < items.size() ? QString::fromStdU16String(items[size_t(i)]) : QString();
  }

  // The rig must stay declared before the client: the client is built on the rig's server and has
  // to be destroyed before it.
  KQControllerRig rig;
  FakeClient client;
};

TEST(KQInputControllerKeys, TheMainRoad) {
  Typist t;
  const QString keys = QStringLiteral("nihao");
  for (int i = 0; i < keys.size(); i++) {
    SCOPED_TRACE(i);
    // type() returning true means the input method took the key and the client did not insert it
    // itself.
    EXPECT_TRUE(t.client.type(keys.mid(i, 1)));
    EXPECT_EQ(t.client.markedStyle(), kMarkSelectedRaw);
    const Range marked = t.client.markedRange();
    // The caret sits right behind the marked text with nothing selected: a marked range {0, 2}
    // needs the selection {2, 0}.
    EXPECT_EQ(t.client.selection(), (Range{marked.location + marked.length, 0}));
    // Each key may send exactly one page to the window, so a doubled or missing update fails at
    // the key that caused it.
    EXPECT_EQ(t.rig.cand->pages.size(), (size_t)i + 1);
  }
  EXPECT_EQ(t.pageItem(0), Q(u"你好"));
  EXPECT_TRUE(t.client.type(QStringLiteral(" ")));
  EXPECT_EQ(t.client.text(), Q(u"你好"));
  EXPECT_EQ(t.client.marked(), QString());
  EXPECT_FALSE(t.rig.cand->visible);
}

TEST(KQInputControllerKeys, OtherEventTypesAreNotHandledAndChangeNothing) {
  Typist t;
  t.client.type(QStringLiteral("ni"));
  const QString marked = t.client.marked();
  // A key up between the Shift press and release: the tap still counts.
  t.client.down(keys::kShift);
  // The events go straight to the controller, so that types a FakeClient's key methods may not
  // produce can be tried between the Shift press and its release.
  for (int type : {1, 2, 11, 13}) {
    Event e;
    e.type = type;
    e.keyCode = 0;
    e.characters = QStringLiteral("a");
    EXPECT_FALSE(t.controller().handleEvent(e, t.client)) << type;
  }
  t.client.up(keys::kShift);
  EXPECT_EQ(t.client.marked(), QString());
  // The switch to English ends the composition by committing the letters as typed, not the first
  // candidate.
  EXPECT_EQ(t.client.text(), QStringLiteral("ni"));  // the tap switched to English
  EXPECT_FALSE(t.controller().isChineseMode());
  (void)marked;
}

TEST(KQInputControllerKeys, Taps) {
  struct Case {
    const char *name;
    KQControllerRig::PrefList prefs;
    bool caps;
    std::function<void(Typist &)> act;
    bool chinese;
    std::vector<uint32_t> tips;
    QString text;
  } cases[] = {
      {"a Shift tap while idle switches; the next key reaches the client",
       {},
       false,
       [](Typist &t) {
         // 0.2 s still counts as a tap, while the next case shows that 0.3 s is too long.
         t.client.tap(keys::kShift, 0.2);
         t.client.type(QStringLiteral("a"));
       },
       false,
       {KQTipEnglish},
       QStringLiteral("a")},
      {"Shift held 0.3 s does not switch",
       {},
       false,
       [](Typist &t) { t.client.tap(keys::kShift, 0.3); },
       true,
       {},
       {}},
      {"Shift, a key, Shift up does not switch",
       {},
       false,
       [](Typist &t) {
         t.client.down(keys::kShift);
         t.client.press(0, 0, QStringLiteral("A"));
         t.client.up(keys::kShift);
         // The key in between may have started a composition. The reset drops it, so the text
         // expected afterwards is empty.
         t.controller().reset(t.client);
       },
       true,
       {},
       {}},
      {"Caps Lock on does not break a tap",
       {},
       true,
       [](Typist &t) { t.client.tap(keys::kShift, 0.1); },
       false,
       {KQTipEnglish},
       {}},
      {"a Control tap while idle does nothing without switchLangByCtrl",
       {},
       false,
       [](Typist &t) { t.client.tap(keys::kControl, 0.1); },
       true,
       {},
       {}},
      {"a Control tap switches with SwitchChiEngInput 2",
       {{KQPrefKey::SwitchChiEngInput, Value(2)}},
       false,
       [](Typist &t) { t.client.tap(keys::kControl, 0.1); },
       false,
       {KQTipEnglish},
       {}},
      {"a Shift tap twice switches back",
       {},
       false,
       [](Typist &t) {
         // The second tap follows at once and counts on its own. Each tip names the language just
         // switched to.
         t.client.tap(keys::kShift, 0.1);
         t.client.tap(keys::kShift, 0.1);
       },
       true,
       {KQTipEnglish, KQTipChinese},
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each case, so the language, the tips and the text start clean.
    Typist t({.prefs = c.prefs});
    t.client.setCapsLock(c.caps);
    c.act(t);
    EXPECT_EQ(t.controller().isChineseMode(), c.chinese);
    // The full list is compared, so a case that expects no tip also fails if one appears.
    EXPECT_EQ(t.rig.tips->kinds(), c.tips);
    EXPECT_EQ(t.client.text(), c.text);
  }
}

TEST(KQInputControllerKeys, AControlTapWhileComposingSelectsTheSecondCandidate) {
  Typist t;
  t.client.type(QStringLiteral("ni"));
  // Kept before the tap, because the commit takes the page away.
  const QString second = t.pageItem(1);
  ASSERT_FALSE(second.isEmpty());
  // Press and release are sent apart, and not with tap(), so that the result of each can be
  // checked. The 0.1 s between them keeps it a tap.
  EXPECT_TRUE(t.client.down(keys::kControl));  // swallowed while composing
  t.rig.clock->advance(0.1);
  EXPECT_TRUE(t.client.up(keys::kControl));
  EXPECT_EQ(t.client.text(), second);
  EXPECT_TRUE(t.controller().isChineseMode());
}

TEST(KQInputControllerKeys, PunctuationAndPages) {
  struct Case {
    const char *name;
    QString typed;
    // Not used by the "ni," case, whose expected text depends on the engine's first candidate and
    // is built in the loop.
    QString text;         // committed afterwards
    std::u16string keys;  // the key string afterwards
  } cases[] = {
      {"a comma on the first page commits candidate 0, then the comma", QStringLiteral("ni,"), {}, u""},
      {"www then '.' goes on as an address", QStringLiteral("www."), {}, u"www."},
      {"http then ':' goes on as an address", QStringLiteral("http:"), {}, u"http:"},
      {"https then ':' too", QStringLiteral("https:"), {}, u"https:"},
      {"idle digit then '.': a Latin period", QStringLiteral("1."), QStringLiteral("1."), u""},
      {"idle digit then Shift+';': a Latin colon", QStringLiteral("3:"), QStringLiteral("3:"), u""},
      {"after a committed letter '.' is Chinese", QStringLiteral("a\n."), Q(u"a。"), u""},
      {"the quote key alternates", QStringLiteral("\"\"\""), Q(u"“”“"), u""},
      {"half width leaves digits and the space", QStringLiteral("1 "), QStringLiteral("1 "), u""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Typist t;
    QString first;
    if (c.typed.startsWith(QStringLiteral("ni"))) {
      t.client.type(QStringLiteral("ni"));
      // The first candidate is read from the page before the comma commits it, so the case does
      // not depend on what the engine ranks first.
      first = t.pageItem(0);
      t.client.type(c.typed.mid(2));
      EXPECT_EQ(t.client.text(), first + Q(u"，"));
    } else {
      t.client.type(c.typed);
      // In the address cases nothing is committed yet: the text is empty and the punctuation has
      // joined the key string. For "1." and "3:" it is the digit just before that keeps the mark
      // Latin.
      EXPECT_EQ(t.client.text(), c.text);
    }
    EXPECT_EQ(t.keyString(), c.keys);
  }
}

TEST(KQInputControllerKeys, CommaPagesUpOnALaterPageAndAPeriodPageDownJoinsTheNextLetter) {
  Typist t;
  t.client.type(QStringLiteral("ni"));
  const QString first = t.pageItem(0);
  // With a further page to show, the period turns from page 0 to page 1 and commits nothing.
  t.client.type(QStringLiteral("."));
  EXPECT_EQ(t.convert().currentPage(), 1);
  EXPECT_TRUE(t.rig.cand->page().pageUp);
  // On page 1 the comma turns back to page 0. On the first page it would commit candidate 0
  // instead, as PunctuationAndPages shows.
  t.client.type(QStringLiteral(","));
  EXPECT_EQ(t.convert().currentPage(), 0);
  EXPECT_EQ(t.pageItem(0), first);
  EXPECT_EQ(t.client.text(), QString());

  // One period that paged down, then a letter: the period was text.
  t.client.type(QStringLiteral(".h"));
  EXPECT_EQ(t.keyString(), u"ni.h");
  // Two periods paging down: not an address.
  t.controller().reset(t.client);
  // Both periods turned pages and are dropped from the keys, which leaves "nih".
  t.client.type(QStringLiteral("ni..h"));
  EXPECT_EQ(t.keyString(), u"nih");
}

TEST(KQInputControllerKeys, DeleteRollsBackTheLastCommitWithinTwoSeconds) {
  struct Case {
    const char *name;
    std::function<void(Typist &)> between;
    int rollbacks;
  } cases[] = {
      {"at once", [](Typist &) {}, 1},
      {"after 1.9 s", [](Typist &t) { t.rig.clock->advance(1.9); }, 1},
      {"after 2 s", [](Typist &t) { t.rig.clock->advance(2.0); }, 0},
      {"after another key", [](Typist &t) { t.client.type(QStringLiteral("1")); }, 0},
      {"after a Shift tap", [](Typist &t) { t.client.tap(keys::kShift, 0.5); }, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The engine counts its rollbacks, because the client's text looks the same whether or not one
    // took place.
    KQRecordingEngine engine;
    Typist t({.engine = engine.table()});
    t.client.type(QStringLiteral("ni "));
    const QString committed = t.client.text();
    ASSERT_FALSE(committed.isEmpty());
    c.between(t);
    // Read after the step in between, since that step may add text of its own, such as the "1".
    const QString before = t.client.text();
    EXPECT_FALSE(t.client.press(keys::kDelete, 0, QString(QChar(0x7f))));  // reaches the client
    EXPECT_EQ(engine.rollbacks, c.rollbacks);
    // The controller does not take the Delete, so the client removes one character itself, even
    // when the engine rolls back.
    EXPECT_EQ(t.client.text(), before.left(before.size() - 1));
    // A second Delete never rolls back again.
    t.client.press(keys::kDelete, 0, QString(QChar(0x7f)));
    // One commit can be rolled back once at most, so the count stays as it was.
    EXPECT_EQ(engine.rollbacks, c.rollbacks);
  }
}

TEST(KQInputControllerKeys, ModifiersWhileComposing) {
  KQScriptedEngine engine;
  Typist t({.engine = engine.table()});
  // The scripted candidates have known texts, with c0 as the first, so the expected strings below
  // can be exact.
  engine.cands = KQScriptedEngine::Numbered(5);
  engine.comp = u"ni";
  t.client.type(QStringLiteral("ni"));

  // Control+Shift with the digit 3 deletes the page's third candidate.
  EXPECT_TRUE(t.client.press(20, keys::kControl | keys::kShift, QStringLiteral("3")));
  // Digits count from 1 and engine items from 0, so the digit 3 deletes item 2.
  EXPECT_EQ(engine.deletedItems, (std::vector<u16>{2}));
  EXPECT_TRUE(t.client.press(29, keys::kControl | keys::kShift, QStringLiteral("0")));
  // The digit 0 stands for no candidate. The key is still swallowed, but nothing is deleted and
  // the composition stays.
  EXPECT_EQ(engine.deletedItems.size(), 1u);
  EXPECT_EQ(engine.keys, u"ni");
  // Control alone with a digit (QuickDelPhrase 2): the keys as typed.
  EXPECT_TRUE(t.client.press(20, keys::kControl, QStringLiteral("3")));
  // The letters are committed as typed and the composition ends. The digit itself is not added to
  // the text.
  EXPECT_EQ(t.client.text(), QStringLiteral("ni"));
  EXPECT_EQ(engine.keys, u"");

  // Option+x: candidate 0, then the typed character.
  t.client.type(QStringLiteral("ni"));
  EXPECT_TRUE(t.client.press(7, keys::kOption, QStringLiteral("x")));
  // The text grows from the "ni" committed above: "ni", then candidate "c0", then the typed "x".
  EXPECT_EQ(t.client.text(), QStringLiteral("nic0x"));
  // Command+v while composing is the bare key.
  t.client.type(QStringLiteral("ni"));
  EXPECT_TRUE(t.client.press(9, keys::kCommand, QStringLiteral("v")));
  // While composing, the Command bit is ignored and the letter joins the keys, so the client does
  // not get its shortcut.
  EXPECT_EQ(engine.keys, u"niv");
  // Idle, every modifier key goes to the client.
  t.controller().reset(t.client);
  // Without a composition the same chord is refused, which leaves shortcuts to the client.
  EXPECT_FALSE(t.client.press(9, keys::kCommand, QStringLiteral("v")));
  EXPECT_FALSE(t.client.press(0, keys::kControl, QStringLiteral("a")));
}

TEST(KQInputControllerKeys, ControlDigitWithQuickDelPhraseOne) {
  KQScriptedEngine engine;
  // With the value 1 Control and a digit deletes a candidate; ModifiersWhileComposing covers the
  // case where it commits the keys.
  Typist t({.engine = engine.table(), .prefs = {{KQPrefKey::QuickDelPhrase, Value(1)}}});
  engine.cands = KQScriptedEngine::Numbered(5);
  t.client.type(QStringLiteral("ni"));
  EXPECT_TRUE(t.client.press(19, keys::kControl, QStringLiteral("2")));
  // Shift held as well is still Control with a digit.
  EXPECT_TRUE(t.client.press(20, keys::kControl | keys::kShift, QStringLiteral("3")));
  // The digits 2 and 3 give the items 1 and 2. Both deletions leave the composition open, as the
  // commit below relies on it.
  EXPECT_EQ(engine.deletedItems, (std::vector<u16>{1, 2}));
  // Control with a letter: the keys as typed.
  EXPECT_TRUE(t.client.press(0, keys::kControl, QStringLiteral("a")));
  // Just the "ni" is committed; the "a" pressed with Control does not reach the text.
  EXPECT_EQ(t.client.text(), QStringLiteral("ni"));
}

TEST(KQInputControllerKeys, EnglishModeAndTheKeypad) {
  {
    Typist t({.prefs = {{KQPrefKey::InitLanguage, Value(1)}, {KQPrefKey::InitFullWidthSymbol, Value(1)}}});
    // Full-width forms differ from what the keys carry, so the controller must take the keys and
    // insert the text itself.
    EXPECT_TRUE(t.client.type(QStringLiteral("a.")));
    EXPECT_EQ(t.client.text(), Q(u"ａ．"));
  }
  {
    Typist t({.prefs = {{KQPrefKey::InitLanguage, Value(1)}}});
    // In half width the keys need no change. The controller refuses them and the client inserts
    // them, so the result is false though the text is right.
    EXPECT_FALSE(t.client.type(QStringLiteral("a,")));
    EXPECT_EQ(t.client.text(), QStringLiteral("a,"));
    EXPECT_EQ(t.keyString(), u"");
  }
  KQScriptedEngine engine;
  Typist t({.engine = engine.table()});
  EXPECT_FALSE(t.client.press(83, 0, QStringLiteral("1")));  // keypad 1, idle
  EXPECT_EQ(t.client.text(), QStringLiteral("1"));
  t.client.type(QStringLiteral("ni"));
  // While composing, a keypad digit or sign is passed to the engine as a key, whereas a digit of
  // the main row picks a candidate.
  EXPECT_TRUE(t.client.press(83, 0, QStringLiteral("1")));
  EXPECT_TRUE(t.client.press(69, 0, QStringLiteral("+")));
  EXPECT_EQ(engine.keys, u"ni1+");
}

TEST(KQInputControllerKeys, HotKeys) {
  Typist t;
  // Control+T: traditional, then simplified; a composition is dropped.
  t.client.type(QStringLiteral("ni"));
  // The "ni" is dropped and not committed: the text at the end of this part holds nothing but the
  // later space.
  EXPECT_TRUE(t.client.press(17, keys::kControl, QStringLiteral("t")));
  EXPECT_TRUE(t.convert().isTradMode());
  EXPECT_EQ(t.client.marked(), QString());
  EXPECT_EQ(t.keyString(), u"");
  // Bits beyond the five known ones do not spoil the compare.
  EXPECT_TRUE(t.client.press(17, keys::kControl | 0x100 | 0x200000, QStringLiteral("t")));
  EXPECT_FALSE(t.convert().isTradMode());
  // Control+period: the tip names the punctuation in force before.
  EXPECT_TRUE(t.client.press(47, keys::kControl, QStringLiteral(".")));
  EXPECT_TRUE(t.rig.client().cnLangUseEnPunc);
  EXPECT_TRUE(t.client.press(47, keys::kControl, QStringLiteral(".")));
  EXPECT_FALSE(t.rig.client().cnLangUseEnPunc);
  // Shift+Space is off by default: a space reaches the client.
  EXPECT_FALSE(t.client.press(keys::kSpace, keys::kShift, QStringLiteral(" ")));
  EXPECT_EQ(t.rig.tips->kinds(),
            (std::vector<uint32_t>{KQTipTraditional, KQTipSimplified, KQTipChinesePunc, KQTipEnglishPunc}));
  EXPECT_EQ(t.client.text(), QStringLiteral(" "));
  EXPECT_GT(t.rig.tips->hides, 0);  // every key hides the tip

  Typist on({.prefs = {{KQPrefKey::EnableSwitchHalfFull, Value(true)}}});
  EXPECT_TRUE(on.client.press(keys::kSpace, keys::kShift, QStringLiteral(" ")));
  // inputHalfPunc is false in full width. Here the tip names the new state, unlike the tip for
  // Control+period.
  EXPECT_FALSE(on.rig.client().inputHalfPunc);
  EXPECT_TRUE(on.client.press(keys::kSpace, keys::kShift, QStringLiteral(" ")));
  EXPECT_TRUE(on.rig.client().inputHalfPunc);
  EXPECT_EQ(on.rig.tips->kinds(), (std::vector<uint32_t>{KQTipFullWidth, KQTipHalfWidth}));
  // Caps Lock is a state, not part of the chord: with it on the hot key
  // still switches, and a chord stored with it matches without it.
  on.client.setCapsLock(true);
  // The state was half width before this press, so the switch must end in full width again, just
  // as it did without Caps Lock.
  EXPECT_TRUE(on.client.press(keys::kSpace, keys::kShift, QStringLiteral(" ")));
  EXPECT_FALSE(on.rig.client().inputHalfPunc);
  on.client.setCapsLock(false);
  Typist stored({.prefs = {{KQPrefKey::EnableSwitchHalfFull, Value(true)},
                           {KQPrefKey::SwitchHalfFull,
                            Value(Dict{{"KeyCode", Value(int64_t(keys::kSpace))},
                                       {"KeyFlags", Value(int64_t(keys::kShift | keys::kCapsLock))}})}}});
  EXPECT_TRUE(stored.client.press(keys::kSpace, keys::kShift, QStringLiteral(" ")));
  EXPECT_FALSE(stored.rig.client().inputHalfPunc);
}

TEST(KQInputControllerKeys, EngineModes) {
  {
    SCOPED_TRACE("\"v\" mode selects by letter");
    KQScriptedEngine engine;
    Typist t({.engine = engine.table()});
    engine.cands = KQScriptedEngine::Numbered(3);
    // Just the converted text of the second candidate is changed, so a commit of this text proves
    // both the item and the field it came from.
    engine.cands[1].converted = u"二";
    // The mode is forced on the scripted engine by hand. It changes how the controller treats
    // digits and letters.
    engine.state = KQ_INPUT_STATE_V_MODE;
    t.client.type(QStringLiteral("v2"));  // digits go to the engine in "v" mode
    EXPECT_EQ(engine.keys, u"v2");
    t.client.type(QStringLiteral("b"));
    // Letters count from "a", so "b" is the second candidate, item 1.
    EXPECT_EQ(engine.selectedItems, (std::vector<u16>{1}));
    EXPECT_EQ(t.client.text(), Q(u"二"));
    // A letter beyond the page goes to the engine.
    t.client.type(QStringLiteral("v2"));
    // With three candidates the letters a to c select. "z" is past them and becomes part of the
    // keys.
    t.client.type(QStringLiteral("z"));
    EXPECT_EQ(engine.keys, u"v2z");
  }
  {
    SCOPED_TRACE("free edit in URL mode takes printable ASCII");
    KQScriptedEngine engine;
    Typist t({.engine = engine.table()});
    engine.cands = KQScriptedEngine::Numbered(2);
    t.client.type(QStringLiteral("www"));
    // Set after "www" was typed. Outside this mode the comma could commit and the 1 could select a
    // candidate; here all four characters must reach the engine.
    engine.state = KQ_INPUT_STATE_URL;
    t.client.type(QStringLiteral("/,1;"));
    EXPECT_EQ(engine.keys, u"www/,1;");
    EXPECT_EQ(t.client.text(), QString());
  }
  {
    SCOPED_TRACE("Tab enters the assist mode, Delete on its empty keys leaves it");
    KQScriptedEngine engine;
    Typist t({.engine = engine.table()});
    engine.cands = KQScriptedEngine::Numbered(2);
    t.client.type(QStringLiteral("ni"));
    EXPECT_TRUE(t.client.type(QStringLiteral("\t")));
    EXPECT_TRUE(engine.astActive);
    // If the second Tab did more than nothing, it could leave the mode or add to the assist keys,
    // and the check for "k" alone would fail.
    t.client.type(QStringLiteral("\t"));  // already in it: nothing more
    t.client.type(QStringLiteral("k"));
    EXPECT_EQ(engine.astKeys, u"k");
    // Emptied by hand to bring about the state in which Delete leaves the mode. The main keys "ni"
    // must survive that Delete.
    engine.astKeys.clear();
    EXPECT_TRUE(t.client.press(keys::kDelete, 0, QString(QChar(0x7f))));
    EXPECT_FALSE(engine.astActive);
    EXPECT_EQ(engine.keys, u"ni");
  }
  {
    SCOPED_TRACE("Escape resets, Return commits the composition text");
    KQScriptedEngine engine;
    Typist t({.engine = engine.table()});
    engine.cands = KQScriptedEngine::Numbered(2);
    // Different from the typed "ni" on purpose, so the test can tell that Return commits the
    // engine's composition text and not the raw keys.
    engine.commitText = u"ni hao";
    t.client.type(QStringLiteral("ni"));
    EXPECT_TRUE(t.client.press(keys::kEscape, 0, QString(QChar(0x1b))));
    EXPECT_EQ(engine.keys, u"");
    EXPECT_EQ(t.client.marked(), QString());
    t.client.type(QStringLiteral("ni\n"));
    EXPECT_EQ(t.client.text(), QStringLiteral("ni hao"));
    t.client.type(QStringLiteral("ni"));
    EXPECT_TRUE(t.client.press(keys::kKeypadEnter, 0, QString(QChar(0x03))));
    // The keypad's Enter acts as Return does, and the second commit is added behind the first.
    EXPECT_EQ(t.client.text(), QStringLiteral("ni haoni hao"));
  }
  {
    SCOPED_TRACE("'0' turns the word-only filter on, then pages");
    KQScriptedEngine engine;
    Typist t({.engine = engine.table()});
    engine.cands = KQScriptedEngine::Numbered(12);
    t.client.type(QStringLiteral("ni0"));
    EXPECT_EQ(engine.filter, 1u);
    // The first 0 sets the filter and stays on page 0; the same key turns the page once the filter
    // is on.
    EXPECT_EQ(t.convert().currentPage(), 0);
    t.client.type(QStringLiteral("0"));
    EXPECT_EQ(t.convert().currentPage(), 1);
    t.client.type(QStringLiteral("2"));  // the second of this page
    // Pages hold five candidates here, so the second one on page 1 is item 1 * 5 + 1 = 6.
    EXPECT_EQ(engine.selectedItems, (std::vector<u16>{6}));
  }
}

TEST(KQInputControllerKeys, SemicolonIsALetterOfShuangpinSchemesFourSixAndNine) {
  // Any type but 0 is shuangpin.
  for (auto [type, scheme] : {std::pair{1, 4}, std::pair{1, 6}, std::pair{1, 9}, std::pair{2, 4}}) {
    SCOPED_TRACE(testing::Message() << type << "/" << scheme);
    Typist t({.prefs = {{KQPrefKey::PinyinType, Value(type)},
                        {KQPrefKey::ShuangPinType, Value(scheme)},
                        {KQPrefKey::Sel23Item, Value(4)}}});
    // Sel23Item is set to 4, which elsewhere lets ';' select the second candidate. In these
    // schemes the letter has to win, so the keys become "b;".
    t.client.type(QStringLiteral("b;"));
    EXPECT_EQ(t.keyString(), u"b;");
    const QString third = t.pageItem(2);
    ASSERT_FALSE(third.isEmpty());
    t.client.type(QStringLiteral("'"));
    // The quote key still selects the third candidate. If that candidate uses up all the keys it
    // is committed; if some are left it stays at the head of the marked text. Both results are
    // accepted.
    EXPECT_TRUE(t.client.text() == third || t.client.marked().startsWith(third));
  }
  // Full Pinyin, scheme 7, and 12 (read as 7): ';' selects the second candidate.
  using Prefs = KQControllerRig::PrefList;
  // The same selection setting as above, now where ';' is not a letter, so a scheme wrongly added
  // to the list would fail here.
  for (const Prefs &prefs : {Prefs{{KQPrefKey::Sel23Item, Value(4)}},
                             Prefs{{KQPrefKey::PinyinType, Value(1)},
                                   {KQPrefKey::ShuangPinType, Value(7)},
                                   {KQPrefKey::Sel23Item, Value(4)}},
                             Prefs{{KQPrefKey::PinyinType, Value(1)},
                                   {KQPrefKey::ShuangPinType, Value(12)},
                                   {KQPrefKey::Sel23Item, Value(4)}}}) {
    Typist t({.prefs = prefs});
    t.client.type(QStringLiteral("ni"));
    const QString second = t.pageItem(1);
    t.client.type(QStringLiteral(";"));
    EXPECT_TRUE(t.client.text() == second || t.client.marked().startsWith(second));
  }
}

// No program has a punctuation rule of its own: two slashes give two "、"
// in every client, the one the other platform's code editor had included.
TEST(KQInputControllerKeys, TwoSlashesGiveTwoMarksInEveryClient) {
  for (const char *bundleId : {"org.example.edit", "gedit", "com.apple.dt.Xcode"}) {
    SCOPED_TRACE(bundleId);
    Typist t({}, bundleId);
    // Puts the caret behind a letter, so the slashes do not follow a digit, after which some marks
    // stay Latin.
    t.client.setDocument(QStringLiteral("x"), {1, 0});
    t.client.type(QStringLiteral("//"));
    // Each slash becomes its own mark, and the second one does not change the first.
    EXPECT_EQ(t.client.text(), Q(u"x、、"));
  }
}

TEST(KQInputControllerKeys, KeysWithoutCharacters) {
  Typist t;
  // An event without characters is not an error. With nothing composed it simply goes to the
  // client.
  EXPECT_FALSE(t.client.press(50));  // idle: the client's
  t.client.type(QStringLiteral("nih"));
  EXPECT_TRUE(t.client.press(50));   // composing: swallowed
  // Delete is recognised by its key code alone: one key is removed and "nih" becomes "ni".
  EXPECT_TRUE(t.client.press(keys::kDelete));
  EXPECT_EQ(t.keyString(), u"ni");
  const QString first = t.pageItem(0);
  // Space too works by its key code and commits candidate 0, though the event carries no text.
  EXPECT_TRUE(t.client.press(keys::kSpace));
  EXPECT_EQ(t.client.text(), first);
}

}  // namespace
