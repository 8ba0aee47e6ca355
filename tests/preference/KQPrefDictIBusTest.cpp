// Where a user sees the dictionary tab's work: the local pane, the personal
// phrase editor and the assist sheet run in this process on the session
// bus (each case's own dbus-run-session), and kqinput, started by a private
// ibus-daemon under Wayland (its page arrives as IBus's lookup table),
// offers what they made after the next focus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "IBusTestKit.h"
#include "KQDictMgrTestSupport.h"
#include "KQPrefLocalDictViewController.h"
#include "KQPrefPhraseWindowController.h"
#include "KQPrefSPAssistWindowController.h"
#include "KQPrefTestRig.h"
#include "PYPinyin.h"
#include "SADict.h"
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
using std::chrono::seconds;

const std::string kComponents = stagedPrefix() + "/share/ibus/component";
// Preedit, focus, properties, surrounding text, lookup table and auxiliary text.
constexpr unsigned kPanelCaps = kDefaultCaps | (1u << 1) | (1u << 2);

std::vector<std::string> lastPage(IBusTestContext &ctx) {
  std::vector<std::string> page;
  for (const IBusSignal &s : ctx.take()) {
    if (s.kind == "lookup") page = s.candidates;
  }
  return page;
}

// The page the keys show; the input is then dropped with Escape.
std::vector<std::string> pageOf(IBusTestContext &ctx, const std::string &keys) {
  ctx.take();
  ctx.type(keys);
  const std::vector<std::string> page = lastPage(ctx);
  ctx.key(0xff1b, 1, 0);
  ctx.take();
  return page;
}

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

// kqinput on a private daemon, focused, its engine chosen.
struct Session {
  IBusDaemon daemon{kComponents};
  std::unique_ptr<IBusTestBus> bus;
  std::unique_ptr<IBusTestContext> ctx;

  bool start() {
    if (!daemon.start()) return false;
    bus = std::make_unique<IBusTestBus>();
    ctx = std::make_unique<IBusTestContext>(*bus, "gtk3-im:gedit", kPanelCaps);
    ctx->focusIn();
    if (!ctx->setEngine("kqpinyin") || !ctx->waitFor("properties", seconds(30))) return false;
    ctx->take();
    return true;
  }
  // The post reaches kqinput (which asks the bus who sent it); the next
  // activation applies it.
  void nextFocus() {
    iterateFor(milliseconds(1000));
    ctx->focusOut();
    ctx->focusIn();
    iterateFor(milliseconds(300));
    ctx->take();
  }
};

// The keys of a syllable under shuangpin scheme 7.
std::string sp7Keys(const char *syllable) {
  static _PY_PINYIN py{};
  if (!py.pData) {
    PYPinyin_Initialize(&py, PYEncode_GetPinyinData());
    PYPinyin_SetScheme(&py, G_PY_KEYMAP_SCHEMES[7]);
  }
  const _PY_KEYMAP_ITEM *it = PYPinyin_ShuangpinGetPinyinEncode(
      &py, PYEncode_GetPinyinIdByAsciiString(&py.stEncode, syllable, static_cast<u16>(strlen(syllable))));
  return it ? std::string(it->szKey) : std::string();
}

// The letters an assist table gives the first reading of a character.
u32 assistMask(const std::string &path, char16_t c) {
  const std::string b = kqdmtest::readBytes(path);
  std::vector<uint64_t> words(b.size() / 8 + 1);
  std::memcpy(words.data(), b.data(), b.size());
  _KQ_BLOCK block = {reinterpret_cast<u8 *>(words.data()), static_cast<u32>(b.size())};
  _SA_DICT sa;
  _PY_ENCODE_HANDLE enc;
  u16 first = 0, readings = 0;
  if (!SADict_Initialize(&sa, &block) || !PYEncode_Initialize(&enc, PYEncode_GetEncodeData()) ||
      !PYEncode_GetEncodeRange(&enc, c, &first, &readings))
    return 0xFFFFFFFFu;
  return SADict_GetAssistCode(&sa, first);
}

TEST(KQPrefDictIBus, ALocalImportIsOfferedAfterTheNextFocusAndItsDeletionTakesItAway) {
  setenv("XDG_SESSION_TYPE", "wayland", 1);
  Program program;
  const std::string phrase = "夔罍甗", keys = "kuileiyan";
  Session s;
  ASSERT_TRUE(s.start());
  ASSERT_FALSE(holds(pageOf(*s.ctx, keys), phrase)) << "no built-in dictionary holds it";

  const std::string source = freshFolder("import") + "/生僻字.txt";
  ASSERT_TRUE(kq::plat::writeAtomic(source, kqdmtest::utf16le(u"夔罍甗 kui'lei'yan 5000\n")));
  KQPrefLocalDictViewController pane(program.context);
  pane.updateView();
  program.panels->answerOpen(source);
  ASSERT_TRUE(pane.send("addCateDict"));
  ASSERT_EQ(pane.numberOfRowsInTableView(), 1);
  EXPECT_EQ(pane.objectValue(KQPrefLocalDictViewController::kNameColumn, 0), "生僻字");
  iterateFor(milliseconds(300));
  EXPECT_FALSE(holds(pageOf(*s.ctx, keys), phrase)) << "not before the next activation";
  s.nextFocus();
  const std::vector<std::string> after = pageOf(*s.ctx, keys);
  EXPECT_TRUE(holds(after, phrase)) << "the page holds the imported phrase";

  pane.tableViewSelectionDidChange(0);
  ASSERT_TRUE(pane.send("deleteCateDict"));
  EXPECT_EQ(pane.numberOfRowsInTableView(), 0);
  s.nextFocus();
  EXPECT_FALSE(holds(pageOf(*s.ctx, keys), phrase)) << "gone with its dictionary";
  EXPECT_TRUE(program.panels->alerts.empty());
}

TEST(KQPrefDictIBus, AnEditorRowAtPositionTwoIsSecondOnThePage) {
  setenv("XDG_SESSION_TYPE", "wayland", 1);
  Program program;
  Session s;
  ASSERT_TRUE(s.start());
  ASSERT_FALSE(holds(pageOf(*s.ctx, "kqx"), "砚舟"));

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
  const std::vector<std::string> page = pageOf(*s.ctx, "kqx");
  ASSERT_GE(page.size(), 2u);
  EXPECT_EQ(page[1], "砚舟");
  EXPECT_TRUE(program.panels->alerts.empty());
}

TEST(KQPrefDictIBus, EditingAKeyCellMakesKqinputTakeLettersAsEnglish) {
  setenv("XDG_SESSION_TYPE", "wayland", 1);
  Program program;
  Session s;
  ASSERT_TRUE(s.start());
  EXPECT_EQ(s.ctx->type("a"), (std::vector<bool>{true})) << "Chinese: kqinput takes it";
  s.ctx->key(0xff1b, 1, 0);
  s.ctx->take();

  KQPrefPhraseWindowController editor(program.context);
  editor.windowDidLoad();
  ASSERT_TRUE(editor.send("addPhrase"));  // asks for English too
  EXPECT_TRUE(editor.shouldEditTableColumn(KQPrefPhraseWindowController::kKeyColumn, 0));
  EXPECT_EQ(program.sources->selected, "kqinput:pinyin");
  EXPECT_TRUE(takesA(*s.ctx, false)) << "English: the client types it";

  EXPECT_TRUE(editor.shouldEditTableColumn(KQPrefPhraseWindowController::kValueColumn, 0));
  EXPECT_TRUE(takesA(*s.ctx, true)) << "Chinese again for the value";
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
  const u32 builtIn = assistMask(stagedPrefix() + "/share/kqinput/KQInputSPAssist_v1.mvdic", u'中');
  ASSERT_NE(builtIn, 0xFFFFFFFFu);
  char letter = 0;
  for (char c : std::string("kqwjxfgdbmlhnprstcyz")) {
    if (!(builtIn & (1u << (c - 'a')))) {
      letter = c;
      break;
    }
  }
  ASSERT_NE(letter, 0);
  const std::string keys = sp7Keys("zhong") + letter;
  ASSERT_EQ(keys.size(), 3u);
  Session s;
  ASSERT_TRUE(s.start());
  const std::vector<std::string> before = pageOf(*s.ctx, keys);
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
  const std::vector<std::string> after = pageOf(*s.ctx, keys);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after[0], "中") << "its letter " << letter << " picks it";
  EXPECT_TRUE(program.panels->alerts.empty());
}

}  // namespace
