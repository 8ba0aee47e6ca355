// Where a user sees the dictionary tab's work: the local pane, the personal
// phrase editor and the assist sheet run in this process on the session
// bus (each case's own dbus-run-session), and kqinput, started by a private
// ibus-daemon under Wayland (its page arrives as IBus's lookup table),
// offers what they made after the next focus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "IBusPageSession.h"
#include "KQDictMgrTestSupport.h"
#include "KQPrefLocalDictViewController.h"
#include "KQPrefPhraseWindowController.h"
#include "KQPrefSPAssistWindowController.h"
#include "KQPrefTestRig.h"
#include "UMDict.h"
#include "common/KQPreference.h"
#include "platform/core/Files.h"
#include "platform/core/LocalNotify.h"
#include "platform/core/Paths.h"
#include "platform/qt/DBusNotify.h"
#include "platform/testing/TestSupport.h"

namespace {

using namespace kqtest;
using kq::plat::plist::Value;
using std::chrono::milliseconds;

// Types "a" until kqinput answers as wanted (true: it takes the key, false:
// it leaves it to the client), as a notification takes a while on a loaded
// machine; the input is dropped after each try.
bool takesA(IBusTestContext &ctx, bool wanted) {
  for (int i = 0; i < 50; ++i) {
    const std::vector<bool> answer = ctx.type("a");
    ctx.key(0xff1b, 1, 0);
    ctx.take();
    if (answer == std::vector<bool>{wanted}) return true;
    iterateFor(milliseconds(100));
  }
  return false;
}

bool holds(const std::vector<std::string> &page, const std::string &text) {
  return std::find(page.begin(), page.end(), text) != page.end();
}

// The preferences program's runtime in this process: the real bus and the
// user's folders kqinput reads, the staged bundle (the shipped phrase
// file), scripted panels and the input method's Pinyin mode as the only
// input source.
struct Program {
  Program() {
    kq::plat::Runtime::Parts parts;
    parts.bundle = kq::plat::Bundle::at(stagedPrefix());
    parts.bus = kq::plat::DBusNotify::sessionOrStandIn();
    parts.local = std::make_shared<kq::plat::LocalNotify>();
    parts.panels = panels;
    parts.sources = sources;
    kq::plat::InputSource mode;
    mode.id = "kqinput:pinyin";
    mode.localizedName = KQPrefPhraseWindowController::kModeName;
    mode.kind = kq::plat::InputSource::Kind::Mode;
    sources->sources = {mode};
    runtime = std::make_unique<kq::plat::ScopedRuntime>(std::move(parts));
  }

  std::shared_ptr<kq::plat::ScriptedPanels> panels = std::make_shared<kq::plat::ScriptedPanels>();
  std::shared_ptr<kq::plat::FakeInputSources> sources = std::make_shared<kq::plat::FakeInputSources>();
  std::unique_ptr<kq::plat::ScopedRuntime> runtime;
  KQPrefChangeStep changeStep;
  KQPrefScriptedSheets sheets;
  KQPrefContext context{changeStep, sheets};
};

TEST(KQPrefDictIBus, ALocalImportIsOfferedAfterTheNextFocusAndItsDeletionTakesItAway) {
  setenv("XDG_SESSION_TYPE", "wayland", 1);
  Program program;
  const std::string phrase = "夔罍甗", keys = "kuileiyan";
  IBusPageSession s;
  ASSERT_TRUE(s.start());
  ASSERT_FALSE(holds(s.pageOf(keys), phrase)) << "no built-in dictionary holds it";

  const std::string source = freshFolder("import") + "/生僻字.txt";
  ASSERT_TRUE(kq::plat::writeAtomic(source, kqdmtest::utf16le(u"夔罍甗 kui'lei'yan 5000\n")));
  KQPrefLocalDictViewController pane(program.context);
  pane.updateView();
  program.panels->answerOpen(source);
  ASSERT_TRUE(pane.send("addCateDict"));
  ASSERT_EQ(pane.numberOfRowsInTableView(), 1);
  EXPECT_EQ(pane.objectValue(KQPrefLocalDictViewController::kNameColumn, 0), "生僻字");
  iterateFor(milliseconds(300));
  EXPECT_FALSE(holds(s.pageOf(keys), phrase)) << "not before the next activation";
  s.nextFocus();
  const std::vector<std::string> after = s.pageOf(keys);
  EXPECT_TRUE(holds(after, phrase)) << "the page holds the imported phrase";

  pane.tableViewSelectionDidChange(0);
  ASSERT_TRUE(pane.send("deleteCateDict"));
  EXPECT_EQ(pane.numberOfRowsInTableView(), 0);
  s.nextFocus();
  EXPECT_FALSE(holds(s.pageOf(keys), phrase)) << "gone with its dictionary";
  EXPECT_TRUE(program.panels->alerts.empty());
}

// A web address kqinput learned is offered until the tab's clear button;
// after "确认" and the next activation it is not, the shipped ones still are.
TEST(KQPrefDictIBus, ClearedAddressesAreNoLongerOfferedAfterTheNextFocus) {
  setenv("XDG_SESSION_TYPE", "wayland", 1);
  Program program;
  {
    std::vector<u64> words((UM_DICT_MIN_SIZE + 8192) / 8, 0);
    _KQ_BLOCK b = {reinterpret_cast<u8 *>(words.data()), u32(words.size() * 8)};
    _UM_DICT d;
    ASSERT_TRUE(UMDict_Initialize(&d, &b, 1));
    u16 scratch[UM_DICT_SLOTS];
    const std::u16string shipped = u"http://www.kqshipped.org", learned = u"http://www.kqlearned.net";
    ASSERT_EQ(UMDict_AddItem(&d, reinterpret_cast<const u16 *>(shipped.data()), u16(shipped.size()), UM_KIND_SHIPPED,
                             scratch, nullptr),
              1u);
    ASSERT_EQ(UMDict_AddItem(&d, reinterpret_cast<const u16 *>(learned.data()), u16(learned.size()), UM_KIND_LEARNED,
                             scratch, nullptr),
              1u);
    const std::string dict = kq::plat::rt().paths.dict();
    ASSERT_TRUE(kq::plat::makeDirs(dict, 0700));
    ASSERT_TRUE(kq::plat::writeAtomic(dict + "/KQInputUrl_v1.mvdic", kq::plat::ByteView(b.pAddress, b.nSize)));
  }
  IBusPageSession s;
  ASSERT_TRUE(s.start());
  ASSERT_TRUE(holds(s.pageOf("www.kql"), "www.kqlearned.net")) << "learned before";

  KQPrefLocalDictViewController pane(program.context);
  pane.updateView();
  program.panels->answerAlert(kq::plat::kAlertDefault);
  ASSERT_TRUE(pane.send("clearAddresses"));
  ASSERT_EQ(program.panels->alerts.size(), 1u) << "the question only";
  s.nextFocus();
  EXPECT_FALSE(holds(s.pageOf("www.kql"), "www.kqlearned.net"));
  EXPECT_TRUE(holds(s.pageOf("www.kqs"), "www.kqshipped.org"));
}

TEST(KQPrefDictIBus, AnEditorRowAtPositionTwoIsSecondOnThePage) {
  setenv("XDG_SESSION_TYPE", "wayland", 1);
  Program program;
  IBusPageSession s;
  ASSERT_TRUE(s.start());
  ASSERT_FALSE(holds(s.pageOf("kqx"), "砚舟"));

  KQPrefPhraseWindowController editor(program.context);
  editor.windowDidLoad();
  ASSERT_TRUE(editor.hasManager()) << "the shipped phrases";
  ASSERT_TRUE(editor.send("addPhrase"));
  const int row = editor.numberOfRowsInTableView() - 1;
  ASSERT_TRUE(editor.setObjectValue(KQPrefPhraseWindowController::kKeyColumn, row, u"kqx"));
  // The value is typed in Chinese, as its cell asks.
  ASSERT_TRUE(editor.shouldEditTableColumn(KQPrefPhraseWindowController::kValueColumn, row));
  ASSERT_TRUE(editor.setObjectValue(KQPrefPhraseWindowController::kValueColumn, row, u"砚舟"));
  ASSERT_TRUE(editor.setObjectValue(KQPrefPhraseWindowController::kPositionColumn, row, u"1"));
  ASSERT_TRUE(editor.send("comfirm"));
  s.nextFocus();
  const std::vector<std::string> page = s.pageOf("kqx");
  ASSERT_GE(page.size(), 2u);
  EXPECT_EQ(page[1], "砚舟");
  EXPECT_TRUE(program.panels->alerts.empty());
}

TEST(KQPrefDictIBus, EditingAKeyCellMakesKqinputTakeLettersAsEnglish) {
  setenv("XDG_SESSION_TYPE", "wayland", 1);
  Program program;
  IBusPageSession s;
  ASSERT_TRUE(s.start());
  EXPECT_EQ(s.ctx().type("a"), (std::vector<bool>{true})) << "Chinese: kqinput takes it";
  s.ctx().key(0xff1b, 1, 0);
  s.ctx().take();

  KQPrefPhraseWindowController editor(program.context);
  editor.windowDidLoad();
  ASSERT_TRUE(editor.send("addPhrase"));  // asks for English too
  EXPECT_TRUE(editor.shouldEditTableColumn(KQPrefPhraseWindowController::kKeyColumn, 0));
  EXPECT_EQ(program.sources->selected, "kqinput:pinyin");
  EXPECT_TRUE(takesA(s.ctx(), false)) << "English: the client types it";

  EXPECT_TRUE(editor.shouldEditTableColumn(KQPrefPhraseWindowController::kValueColumn, 0));
  EXPECT_TRUE(takesA(s.ctx(), true)) << "Chinese again for the value";
}

TEST(KQPrefDictIBus, AnImportedAssistTableChosenOnTheSheetPicksTheCharacterOfItsLetter) {
  setenv("XDG_SESSION_TYPE", "wayland", 1);
  Program program;
  {
    std::shared_ptr<KQPreference> store = KQPreference::construct();
    ASSERT_TRUE(store);
    store->setValueByKey(Value(1), KQPrefKey::PinyinType);
    store->setValueByKey(Value(7), KQPrefKey::ShuangPinType);
    store->setValueByKey(Value(true), KQPrefKey::EnableSPAssist);
    ASSERT_TRUE(store->savePreference());
  }
  // A letter the built-in table does not give 中.
  const u32 builtIn = kqdmtest::assistMask(stagedPrefix() + "/share/kqinput/KQInputSPAssist_v1.mvdic", u'中');
  ASSERT_NE(builtIn, 0xFFFFFFFFu);
  char letter = 0;
  for (char c : std::string("kqwjxfgdbmlhnprstcyz")) {
    if (!(builtIn & (1u << (c - 'a')))) {
      letter = c;
      break;
    }
  }
  ASSERT_NE(letter, 0);
  const std::string keys = kqdmtest::sp7Keys("zhong") + letter;
  ASSERT_EQ(keys.size(), 3u);
  IBusPageSession s;
  ASSERT_TRUE(s.start());
  const std::vector<std::string> before = s.pageOf(keys);
  ASSERT_FALSE(before.empty());
  EXPECT_NE(before[0], "中") << "the built-in table does not give it " << letter;

  const std::string source = freshFolder("import") + "/assist.txt";
  ASSERT_TRUE(
      kq::plat::writeAtomic(source, kqdmtest::utf16le(std::u16string(u"中 ") + char16_t(letter) + u"\n")));
  KQPrefSPAssistWindowController sheet(program.context);
  sheet.windowDidLoad();
  program.panels->answerOpen(source);
  ASSERT_TRUE(sheet.send("addSPAssistCode"));
  ASSERT_EQ(sheet.spAssistCodePopUpBtn.selection, 1) << "the imported table is chosen";
  ASSERT_TRUE(sheet.send("comfirm"));
  s.nextFocus();
  const std::vector<std::string> after = s.pageOf(keys);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after[0], "中") << "its letter " << letter << " picks it";
  EXPECT_TRUE(program.panels->alerts.empty());
}

}  // namespace
