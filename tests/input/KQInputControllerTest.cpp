// The input controller's life and its operations, on FakeClients over the
// real conversion layer and engine (scripted where the real engine cannot be
// set up exactly): activation, the marked text and the page the bar is
// given, commits, the language, the menu, saving, and release.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "KQControllerRig.h"
#include "KQInputTestSetup.h"
#include "KQScriptedEngine.h"
#include "common/KQNotification.h"

namespace {

namespace fs = std::filesystem;
using kq::plat::ims::FakeClient;
using kq::plat::ims::kMarkSelectedRaw;
using kq::plat::ims::Range;
using kq::plat::plist::Dict;
using kq::plat::plist::Value;

// QString::fromUtf16 without a length reads up to the terminating zero, so this suits literals
// without an embedded zero.
QString Q(const char16_t *s) { return QString::fromUtf16(s); }

// The path lies under the rig's own root. The tests take the existence of this file as the sign
// that learning was written to disk.
std::string UserDict(KQControllerRig &rig) { return kqtest::userDictFile(rig.root); }

// One whole composition: each letter goes through processKey and comes back as marked text for the
// client and a page for the bar, then selPageItem turns the page's first item into committed text.
TEST(KQInputController, KeysGiveMarkedTextAndAPageAndTheSelectionCommits) {
  KQControllerRig rig;
  FakeClient client(*rig.server, QStringLiteral("org.example.edit"));
  client.focusIn();
  KQInputController &c = rig.controllerOf(client);
  const std::string keys = "nihao";
  for (size_t i = 0; i < keys.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(c.processKey((char16_t)keys[i], client));
    EXPECT_EQ(client.markedStyle(), kMarkSelectedRaw);
    const Range marked = client.markedRange();
    EXPECT_EQ(client.selection(), (Range{marked.location + marked.length, 0}));  // the caret at its end
    // The count rises by exactly one per key. After "nih", with i at 2, three pages have been
    // handed over, so a key that redrew twice or not at all would fail here.
    EXPECT_EQ(rig.cand->pages.size(), i + 1);  // a page handed to the bar at every key
    EXPECT_TRUE(rig.cand->visible);
  }
  // The marked text is the split form of the keys, "nihao" shown as "ni'hao". The client's own
  // text stays empty until something is committed.
  EXPECT_EQ(client.marked(), QStringLiteral("ni'hao"));
  EXPECT_EQ(client.text(), QString());
  ASSERT_FALSE(rig.cand->page().items.empty());
  EXPECT_EQ(rig.cand->page().items[0], u"你好");
  EXPECT_TRUE(rig.cand->page().labels);
  EXPECT_EQ(rig.cand->page().view, KQCandViewState::kCandidates);
  EXPECT_EQ(rig.cand->shows.back().client, &client);
  EXPECT_TRUE(rig.cand->shows.back().exactCaret);

  // This candidate uses up all the keys, so one selection ends the composition: the text arrives,
  // the marked text goes, the bar hides and edit mode ends.
  EXPECT_TRUE(c.selPageItem(0));
  EXPECT_EQ(client.text(), Q(u"你好"));
  EXPECT_EQ(client.marked(), QString());
  EXPECT_FALSE(rig.cand->visible);
  EXPECT_FALSE(c.isEditMode());
  EXPECT_FALSE(c.selPageItem(0));  // nothing on the page now
}

// Choosing a candidate for only the first part of the keys keeps the composition open. The chosen
// word moves into the marked text and a new page is handed out for what is left.
TEST(KQInputController, APartialSelectionRedraws) {
  KQControllerRig rig;
  FakeClient client(*rig.server);
  client.focusIn();
  KQInputController &c = rig.controllerOf(client);
  KQTypeKeys(c, client, "nihaoshijie");
  const std::vector<std::u16string> items = rig.cand->page().items;
  // The short word is looked up, since a candidate covering more of the keys may stand before it.
  // The assertion below must come before the index is computed, as the end iterator names no item.
  const auto found = std::find(items.begin(), items.end(), u"你好");
  ASSERT_NE(found, items.end());
  const int at = int(found - items.begin());
  const size_t pages = rig.cand->pages.size();
  // The two indexes just outside the page, -1 and the item count, are refused, and a refusal must
  // not hand the bar another page.
  EXPECT_FALSE(c.selPageItem(-1));
  EXPECT_FALSE(c.selPageItem(int(items.size())));
  EXPECT_EQ(rig.cand->pages.size(), pages);
  EXPECT_TRUE(c.selPageItem(at));
  EXPECT_EQ(rig.cand->pages.size(), pages + 1);
  // Only the beginning is compared, because the keys not yet converted follow the chosen word.
  // Nothing is in the client's text yet, since a partial choice commits nothing.
  EXPECT_TRUE(client.marked().startsWith(Q(u"你好")));
  EXPECT_EQ(client.text(), QString());
  EXPECT_TRUE(c.isEditMode());
}

// CommitChiResult decides what becomes of an open composition on a switch to English: with true
// the typed letters "ni" are committed as they are, not as a candidate, and with false they are
// dropped. Marked text and edit mode end either way.
TEST(KQInputController, SwitchingToEnglishCommitsOrDiscardsTheKeys) {
  for (bool commit : {true, false}) {
    SCOPED_TRACE(commit);
    KQControllerRig rig({.prefs = {{KQPrefKey::CommitChiResult, Value(commit)}}});
    FakeClient client(*rig.server);
    client.focusIn();
    KQInputController &c = rig.controllerOf(client);
    KQTypeKeys(c, client, "ni");
    c.switchLang(client);
    EXPECT_EQ(client.text(), commit ? QStringLiteral("ni") : QString());
    EXPECT_EQ(client.marked(), QString());
    EXPECT_FALSE(c.isEditMode());
    EXPECT_FALSE(c.isChineseMode());
    // In this record 0 stands for English and 1 for Chinese.
    EXPECT_EQ(rig.client().inputCnLang, 0);
    c.switchLang(client);
    EXPECT_TRUE(c.isChineseMode());
    // Each switch shows one tip, in the order of the switches. The text checked next is unchanged
    // by the second switch, since no keys were left to commit again.
    EXPECT_EQ(rig.tips->kinds(), (std::vector<uint32_t>{KQTipEnglish, KQTipChinese}));
    EXPECT_EQ(client.text(), commit ? QStringLiteral("ni") : QString());
  }
}

TEST(KQInputController, SilentModeClientsHaveALanguageOfTheirOwn) {
  KQControllerRig rig;
  FakeClient a(*rig.server, QStringLiteral("org.example.edit"));
  FakeClient terminal(*rig.server, QStringLiteral("gnome-terminal-server"));
  FakeClient b(*rig.server, QStringLiteral("org.example.mail"));
  a.focusIn();
  EXPECT_TRUE(rig.controllerOf(a).isChineseMode());
  terminal.focusIn();
  KQInputController &t = rig.controllerOf(terminal);
  // The terminal starts in English although the shared record still says Chinese, so its
  // controller does not take its language from that record.
  EXPECT_FALSE(t.isChineseMode());
  EXPECT_EQ(rig.client().inputCnLang, 1);

  // Switching in the terminal leaves the shared language alone.
  t.switchLang(terminal);
  EXPECT_TRUE(t.isChineseMode());
  t.switchLang(terminal);
  EXPECT_FALSE(t.isChineseMode());
  EXPECT_EQ(rig.client().inputCnLang, 1);

  // Ordinary clients share one language and one key string.
  a.focusIn();
  // This reference is kept while the focus moves on to b, so that the later checks can read the
  // shared state through a controller that is no longer the active one.
  KQInputController &ca = rig.controllerOf(a);
  ca.switchLang(a);
  b.focusIn();
  EXPECT_FALSE(rig.controllerOf(b).isChineseMode());
  // Client b came up in English because a had switched. Switching back through b is then seen
  // through ca, which shows that neither controller holds a copy of its own.
  rig.controllerOf(b).switchLang(b);
  EXPECT_TRUE(ca.isChineseMode());
  KQTypeKeys(rig.controllerOf(b), b, "ni");
  EXPECT_TRUE(ca.isEditMode());
  EXPECT_FALSE(t.isChineseMode());
}

// Activation must leave three things in place before a key is typed: the client's keyboard layout
// override, the bar's sender and the bar's delegate. The caret kind and window level are read from
// the record of a show, so they need a key first.
TEST(KQInputController, ActivationTellsTheWindowTheLayoutAndTheCaretKind) {
  struct {
    const char *bundleId;
    bool exact, top;
  } cases[] = {// The other platform's program ids are ordinary clients here:
               // IBus gives them the caret as it gives every client.
               {"org.example.edit", true, false},
               {"gedit", true, false},
               {"com.google.Chrome", true, false},
               {"com.microsoft.Word", true, false},
               {"com.adobe.Photoshop", true, false},
               {"com.microsoft.Outlook", true, false}};
  KQControllerRig rig;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.bundleId);
    FakeClient client(*rig.server, QString::fromUtf8(c.bundleId));
    client.focusIn();
    EXPECT_EQ(client.overridden(), QStringLiteral("xkb:us"));
    EXPECT_EQ(rig.cand->sender, &client);
    EXPECT_EQ(rig.cand->delegate(), static_cast<KQCandViewDelegate *>(&rig.controllerOf(client)));
    KQTypeKeys(rig.controllerOf(client), client, "a");
    EXPECT_EQ(rig.cand->shows.back().exactCaret, c.exact);
    EXPECT_EQ(rig.cand->shows.back().maxWindowLevel, c.top);
  }
  rig.setPrefs({{KQPrefKey::KeyboardLayout, Value("xkb:de")}});
  // Changing the stored preference is not enough. The group's bit must also be set for the next
  // activation to read the keyboard layout again.
  rig.shared->prefFlags = KQInputOption::kGroupKeys;
  FakeClient client(*rig.server);
  client.focusIn();
  EXPECT_EQ(client.overridden(), QStringLiteral("xkb:de"));
}

// Scripted pages for what the real engine cannot be brought to exactly.
TEST(KQInputController, ViewStatesAndTheKeysShownAsTheOnlyItem) {
  // Here cands is how many candidates the engine offers and items is what the page should hold,
  // and the two can differ. For "xq" there are 0 candidates but the keys themselves become the one
  // item. For "www" there are 2 candidates, but the page holds only c0 and marks a further page.
  struct Case {
    const char *name;
    std::u16string keys;
    u32 state;
    int cands;
    std::vector<std::u16string> items;
    KQCandViewState viewState;
    bool labels;
    bool pageMarks;
  } cases[] = {
      // Nothing handed out is free edit, so the hints carry no labels.
      {"a lone v: the hint, no items", u"v", KQ_INPUT_STATE_V_MODE, 0, {}, KQCandViewState::kVHint, false, false},
      {"a lone u: the hint", u"u", KQ_INPUT_STATE_U_MODE, 0, {}, KQCandViewState::kUHint, false, false},
      {"v and a digit: letter labels", u"v1", KQ_INPUT_STATE_V_MODE, 3, {u"c0", u"c1", u"c2"}, KQCandViewState::kLetters, true, false},
      {"u mode candidates", u"uhs", KQ_INPUT_STATE_U_MODE, 2, {u"c0", u"c1"}, KQCandViewState::kUMode, true, false},
      {"one key converts: ordinary", u"v", KQ_INPUT_STATE_V_MODE, 1, {u"c0"}, KQCandViewState::kCandidates, true, false},
      {"no candidates: the keys themselves", u"xq", 0, 0, {u"xq"}, KQCandViewState::kCandidates, false, false},
      {"free edit hides the labels", u"www", KQ_INPUT_STATE_URL, 2, {u"c0"}, KQCandViewState::kCandidates, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    KQScriptedEngine engine;
    KQControllerRig rig({.engine = engine.table()});
    FakeClient client(*rig.server);
    client.focusIn();
    // The script is set after activation and before the first key, and it does not change from key
    // to key. With "uhs" the engine already reports the whole string at "u", so only the page
    // after the last key is judged.
    engine.cands = KQScriptedEngine::Numbered(c.cands);
    engine.comp = c.keys;
    engine.state = c.state;
    KQInputController &controller = rig.controllerOf(client);
    for (char16_t k : c.keys) controller.processKey(k, client);
    const KQRecordingCandWindow::Page &page = rig.cand->page();
    EXPECT_EQ(page.items, c.items);
    EXPECT_EQ(page.view, c.viewState);
    EXPECT_EQ(page.labels, c.labels);
    EXPECT_EQ(page.pageDown, c.pageMarks);
    EXPECT_FALSE(page.pageUp);
    // The remaining page fields are the same for all the cases: no cloud state, the first item
    // highlighted and no prefix.
    EXPECT_EQ(page.cloud, KQCloudState::kNone);
    EXPECT_EQ(page.hotItem, 0);
    EXPECT_EQ(page.prefixLen, 0);
    EXPECT_TRUE(rig.cand->visible);
    // The marked text comes from the engine's composition string, which the script set to the
    // case's keys. It is present even where the bar shows only a hint.
    EXPECT_EQ(client.marked(), QString::fromStdU16String(c.keys));
  }
}

TEST(KQInputController, FullWidthCommitsOfTypedKeysAndCandidates) {
  KQControllerRig rig({.prefs = {{KQPrefKey::InitFullWidthSymbol, Value(1)}}});
  FakeClient client(*rig.server);
  client.focusIn();
  KQInputController &c = rig.controllerOf(client);
  KQTypeKeys(c, client, "ni");
  // A commit asked for by the client gives the typed letters, not the first candidate, and they
  // are widened on the way out.
  client.commit();
  // Full-width forms of ASCII lie 0xFEE0 above the plain ones: "n" is 0x6E and becomes 0xFF4E, "i"
  // is 0x69 and becomes 0xFF49.
  EXPECT_EQ(client.text(), Q(u"\uFF4E\uFF49"));
  EXPECT_EQ(client.marked(), QString());
  EXPECT_FALSE(c.isEditMode());
  // A committed candidate too, quotation marks alternating.
  c.commitString(u"a\"1\"", client);
  // The second commit is appended to the first, so the expected text starts with the same two
  // letters. Then "a" becomes U+FF41, the first quotation mark opens, "1" becomes U+FF11 and the
  // second mark closes.
  EXPECT_EQ(client.text(), Q(u"\uFF4E\uFF49\uFF41“\uFF11”"));
}

// A run of Latin letters counts as one unit, so the last of "中abc" is "abc" and not "c". A
// character outside the basic plane takes two char16_t units, and both must be committed together,
// or half a surrogate pair would reach the client.
TEST(KQInputController, FirstAndLastCharacterOfTheHighlightedCandidate) {
  struct {
    const char *name;
    std::u16string cand;
    bool last;
    std::u16string committed;
  } cases[] = {
      {"last of Chinese then Latin", u"中abc", true, u"abc"},
      {"last of Latin then Chinese", u"abc中", true, u"中"},
      {"last of Latin alone", u"abc", true, u"abc"},
      {"first of two Chinese", u"你好", false, u"你"},
      {"first of Latin then Chinese", u"abc中", false, u"abc"},
      {"first of a pair of surrogates", u"\U00020000好", false, u"\U00020000"},
      {"last of a pair of surrogates", u"a\U00020001", true, u"\U00020001"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    KQScriptedEngine engine;
    KQControllerRig rig({.engine = engine.table()});
    FakeClient client(*rig.server);
    client.focusIn();
    engine.cands = {{c.cand, KQ_CAND_INFO_PINYIN, u""}};
    KQInputController &controller = rig.controllerOf(client);
    // One key is needed to start a composition and bring in the scripted candidate. It is the only
    // one, and so the highlighted one that the two commit calls work on.
    controller.processKey(u'x', client);
    if (c.last) {
      controller.commitLastWord();
    } else {
      controller.commitFirstWord();
    }
    EXPECT_EQ(client.text(), QString::fromStdU16String(c.committed));
    EXPECT_EQ(client.marked(), QString());
    // The engine's keys are gone as well: the part of the candidate that was not committed is
    // dropped, not left for a further choice.
    EXPECT_EQ(engine.keys, u"");
  }
}

TEST(KQInputController, PendingPreferenceBitsApplyOnceAtActivation) {
  KQControllerRig rig;
  FakeClient client(*rig.server);
  rig.setPrefs({{KQPrefKey::TurnPage, Value(16)}});
  // The bit announces that the preferences of this group have changed. Activation reads them into
  // the client record and clears the bit, as the two checks after focusIn show.
  rig.shared->prefFlags = KQInputOption::kGroupKeys;
  client.focusIn();
  EXPECT_TRUE(rig.client().pageTurnByUpDown);
  EXPECT_EQ(rig.shared->prefFlags, 0u);
  client.focusOut();
  rig.setPrefs({{KQPrefKey::TurnPage, Value(1)}});
  client.focusIn();  // nothing announced: the record stays
  // The store now holds 1 instead of 16, but with no bit set the activation does not read it, so
  // the value from the first activation is still in force.
  EXPECT_TRUE(rig.client().pageTurnByUpDown);
}

// Learning is saved when the client loses the focus, after any commit: the
// program may be killed before 200 of them come.
TEST(KQInputController, DeactivationSavesWhatWasLearned) {
  KQControllerRig rig;
  FakeClient client(*rig.server);
  client.focusIn();
  KQInputController &c = rig.controllerOf(client);
  // ASSERT_TRUE returns from the function it stands in, so it needs one that returns void. In this
  // lambda a failure ends only the lambda, and the test body goes on.
  auto commitOne = [&] {
    KQTypeKeys(c, client, "ni");
    ASSERT_TRUE(c.selPageItem(0));
  };
  client.focusOut();
  EXPECT_FALSE(fs::exists(UserDict(rig))) << "nothing learned, nothing written";
  client.focusIn();
  commitOne();
  // These keys are left uncommitted on purpose. The loss of focus then meets both a learned word,
  // which must be saved, and an open composition, which must not reach the text.
  KQTypeKeys(c, client, "hao");
  const QString before = client.text();
  client.focusOut();
  EXPECT_TRUE(fs::exists(UserDict(rig)));
  // The composition was dropped, not committed.
  EXPECT_EQ(client.marked(), QString());
  EXPECT_EQ(client.text(), before);
  EXPECT_FALSE(c.isEditMode());
  EXPECT_FALSE(rig.cand->visible);
}

// The inner block ends the client's life, and with it the controller's. The file is absent just
// before the block closes and present just after, so it is the release that writes it, and the
// count of commits is back at 0 afterwards.
TEST(KQInputController, ReleaseSavesAfterOneCountedAction) {
  KQControllerRig rig;
  {
    FakeClient client(*rig.server);
    client.focusIn();
    KQInputController &c = rig.controllerOf(client);
    KQTypeKeys(c, client, "ni");
    c.selPageItem(0);
    EXPECT_FALSE(fs::exists(UserDict(rig)));
  }
  EXPECT_TRUE(fs::exists(UserDict(rig)));
  EXPECT_EQ(rig.convert().commitTimes(), 0);
}

// The program may let go of the shared objects before the table ends: each
// controller keeps them, so its release still saves through a live layer.
TEST(KQInputController, AReleaseAfterTheProgramLetGoStillSaves) {
  KQControllerRig rig;
  FakeClient client(*rig.server);
  client.focusIn();
  KQTypeKeys(rig.controllerOf(client), client, "ni");
  rig.controllerOf(client).selPageItem(0);
  // A weak pointer watches the conversion layer without keeping it alive. When the rig's shared
  // object is reset, the layer can only survive through another owner, which is what the assertion
  // below checks.
  std::weak_ptr<KQInputConvert> convert = rig.shared->convert;
  rig.shared.reset();
  ASSERT_FALSE(convert.expired());
  client.destroy();
  // The path is built from the rig's root alone, so it can still be asked for after the shared
  // objects were let go.
  EXPECT_TRUE(fs::exists(UserDict(rig)));
}

TEST(KQInputController, SwitchLanguageNotification) {
  KQControllerRig rig;
  FakeClient client(*rig.server);
  // The cases look at the language right after posting, so they rely on the notification being
  // delivered before PostNotification returns.
  auto post = [](Dict payload) { KQNotification::PostNotification(KQ_SWITCH_LANGUAGE_NOTIFICATION_NAME, payload); };

  // Before the first activation there is nothing to switch.
  post({{KQ_SWITCH_LANGUAGE_KEY, Value(1)}});
  // The two numbers run opposite ways: 1 in the payload asks for English, while 1 in inputCnLang
  // means Chinese. The unchanged 1 therefore shows that the request was ignored.
  EXPECT_EQ(rig.client().inputCnLang, 1);
  client.focusIn();
  KQInputController &c = rig.controllerOf(client);
  // The order of the cases matters, since one controller goes through them all and each starts
  // from the language the last one left. The value 2 is tried in English, the empty payload and
  // the text in Chinese. Moving a row changes what it has to expect.
  struct {
    const char *name;
    Dict payload;
    bool chinese;
  } cases[] = {
      {"1: English", {{KQ_SWITCH_LANGUAGE_KEY, Value(1)}}, false},
      {"another value changes nothing", {{KQ_SWITCH_LANGUAGE_KEY, Value(2)}}, false},
      {"0: Chinese", {{KQ_SWITCH_LANGUAGE_KEY, Value(0)}}, true},
      {"no payload changes nothing", {}, true},
      {"a text changes nothing", {{KQ_SWITCH_LANGUAGE_KEY, Value("1")}}, true},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.name);
    post(k.payload);
    EXPECT_EQ(c.isChineseMode(), k.chinese);
  }
  // This is where the notification differs from switchLang, which shows a tip at each switch.
  EXPECT_TRUE(rig.tips->tips.empty());  // no tip, nothing committed
  EXPECT_EQ(client.text(), QString());
}

TEST(KQInputController, NothingReachesTheClientOfADestroyedContext) {
  KQControllerRig rig;
  FakeClient a(*rig.server), b(*rig.server);
  a.focusIn();
  KQTypeKeys(rig.controllerOf(a), a, "ni");
  rig.controllerOf(a).selPageItem(0);
  // The client is destroyed with one word already learned and a second composition still open, so
  // its release has something to save and something to drop.
  KQTypeKeys(rig.controllerOf(a), a, "hao");
  a.destroy();
  EXPECT_FALSE(rig.server->contains(a.id()));
  EXPECT_EQ(rig.cand->sender, nullptr);
  EXPECT_EQ(rig.cand->delegate(), nullptr);
  EXPECT_TRUE(fs::exists(UserDict(rig)));  // its release saved
  // The count is taken after the destruction, so calls made during the release itself are allowed.
  // From here on it must not move.
  const int calls = a.calls();
  const size_t shows = rig.cand->shows.size();

  KQNotification::PostNotification(KQ_SWITCH_LANGUAGE_NOTIFICATION_NAME, {{KQ_SWITCH_LANGUAGE_KEY, Value(1)}});
  b.focusIn();
  KQInputController &cb = rig.controllerOf(b);
  KQTypeKeys(cb, b, "ni");
  cb.selPageItem(0);
  // Getting exactly "你" shows two things: the notification posted while no client was active left
  // the language Chinese, and the "hao" typed into a was not carried over to b.
  EXPECT_EQ(b.text(), Q(u"你"));
  EXPECT_EQ(a.calls(), calls);
  // Without this assertion the loop below could run zero times and pass without having checked a
  // single show.
  ASSERT_GT(rig.cand->shows.size(), shows);
  for (size_t i = shows; i < rig.cand->shows.size(); i++) EXPECT_EQ(rig.cand->shows[i].client, &b);
}

TEST(KQInputController, CommitCompositionGoesToTheClientItIsGiven) {
  KQControllerRig rig;
  FakeClient a(*rig.server), b(*rig.server);
  a.focusIn();
  KQInputController &ca = rig.controllerOf(a);
  // Nothing composed: nothing happens.
  const int calls = a.calls();
  ca.commitComposition(a);
  EXPECT_EQ(a.calls(), calls);
  KQTypeKeys(ca, a, "ni");
  // Client b has never had the focus. The commit follows the client passed in, not the active one,
  // so the letters typed in a end up in b.
  rig.controllerOf(b).commitComposition(b);  // the keys are shared: b gets them
  EXPECT_EQ(b.text(), QStringLiteral("ni"));
  EXPECT_EQ(a.text(), QString());
}

// The menu is built and then each item is chosen once, with a recording launcher in place of real
// programs. The calls must come in menu order: preferences, feedback if offered, about.
TEST(KQInputController, TheMenuAndItsCommands) {
  for (const std::string url : {"", "https://example.org/feedback", "file:///etc/passwd"}) {
    SCOPED_TRACE(url);
    KQScriptedEngine engine;
    KQControllerRig rig({.engine = engine.table(), .feedbackURL = url});
    FakeClient client(*rig.server);
    // Feedback is offered only with a web address to send it to.
    const bool feedback = url.rfind("https:", 0) == 0;
    std::vector<QString> titles;
    for (const auto &item : client.menu()) titles.push_back(item.title);
    std::vector<QString> expectedTitles{Q(u"偏好设置")};
    if (feedback) expectedTitles.push_back(Q(u"意见反馈"));
    expectedTitles.push_back(Q(u"关于"));
    EXPECT_EQ(titles, expectedTitles);
    for (const auto &item : client.menu()) client.menuAction(item.tag);
    // The tag is sent whether or not the menu offered it. With the https address it opens that
    // address a second time, making four calls in all. With the others it must do nothing, leaving
    // two, so the address is checked at the action too and not only when the menu is built.
    client.menuAction(KQInputController::kMenuFeedback);  // a stale item from an older menu
    using Call = kq::plat::RecordingLauncher::Call;
    std::vector<Call> expected{{"launch", kq::plat::rt().bundle.helper("KQInputPreference"), {}}};
    if (feedback) expected.push_back({"openUrl", url, {}});
    expected.push_back({"launch", kq::plat::rt().bundle.helper("KQInputAbout"), {}});
    if (feedback) expected.push_back({"openUrl", url, {}});
    EXPECT_EQ(rig.launcher->calls, expected);
  }
}

TEST(KQInputController, RecognizedEventsAddTheMouseWhileComposing) {
  KQControllerRig rig;
  FakeClient client(*rig.server);
  client.focusIn();
  EXPECT_EQ(client.recognizedEvents(), 0x1400u);
  KQTypeKeys(rig.controllerOf(client), client, "n");
  // 0x1406 is 0x1400 with the bits 0x6 added, so composing widens the set and takes nothing out of
  // it.
  EXPECT_EQ(client.recognizedEvents(), 0x1406u);
}

// Paging, moving the highlight, deleting and moving the caret each return whether they did
// anything.
TEST(KQInputController, CandidateBarOperationsRedrawWhenTheyMove) {
  KQScriptedEngine engine;
  KQControllerRig rig({.engine = engine.table()});
  FakeClient client(*rig.server);
  client.focusIn();
  // Twelve candidates at five to a page make c0 to c4, c5 to c9, and c10 with c11. So pageUp fails
  // on the first page, and after one pageDown the first item is c5 with a page before it.
  engine.cands = KQScriptedEngine::Numbered(12);
  engine.comp = std::u16string(u"x");
  KQInputController &c = rig.controllerOf(client);
  c.processKey(u'x', client);
  EXPECT_EQ(rig.cand->page().items.size(), 5u);
  EXPECT_FALSE(c.pageUp());
  EXPECT_TRUE(c.pageDown());
  EXPECT_EQ(rig.cand->page().items[0], u"c5");
  EXPECT_TRUE(rig.cand->page().pageUp);
  EXPECT_TRUE(c.nextItem());
  EXPECT_EQ(rig.cand->page().hotItem, 1);
  EXPECT_TRUE(c.prevItem());
  EXPECT_TRUE(c.pageUp());
  // The pageUp before this brought the first page back, where an item's place on the page equals
  // its number in the engine. That is why the engine is expected to be told 2.
  EXPECT_TRUE(c.delPageItem(2));
  EXPECT_EQ(engine.deletedItems, (std::vector<u16>{2}));
  // When the engine refuses a deletion, the call returns false and no new page is handed to the
  // bar.
  engine.deleteOk = false;
  const size_t pages = rig.cand->pages.size();
  EXPECT_FALSE(c.delPageItem(1));
  EXPECT_EQ(rig.cand->pages.size(), pages);
  EXPECT_TRUE(c.moveCaretLeft());
  engine.moveOk = false;
  EXPECT_FALSE(c.moveCaretHome());
}

}  // namespace

// A client that draws no marked text (an X program over XIM) gets the
// composition on the bar, with its caret; one that draws it gets none.
TEST(KQInputController, TheBarShowsTheCompositionOfAClientThatDrawsNone) {
  for (const bool draws : {true, false}) {
    SCOPED_TRACE(draws ? "draws its own" : "draws none");
    KQScriptedEngine engine;
    KQControllerRig rig({.engine = engine.table()});
    FakeClient client(*rig.server);
    client.setShowsMarkedText(draws);
    client.focusIn();
    engine.cands = KQScriptedEngine::Numbered(3);
    // The engine reports the whole composition after the single key typed below, so the strings
    // compared come from this script and not from the keys.
    engine.comp = u"ni hao";
    KQInputController &c = rig.controllerOf(client);
    c.processKey(u'n', client);
    EXPECT_EQ(rig.cand->composition, draws ? QString() : QStringLiteral("ni hao"));
    EXPECT_EQ(client.marked(), QStringLiteral("ni hao")) << "the client is told all the same";
    ASSERT_FALSE(rig.cand->shows.empty());
  }
}
