// The personal phrase editor under a test runtime: the cell formatters, the
// automatic positions and the duplicate rule against the file's manager,
// deletion and clearing, import, export, what OK writes (and what it leaves
// alone), and the language switch the key and value cells ask for.
#include <gtest/gtest.h>

#include <functional>

#include "KQPrefBaseViewController.h"
#include "KQPrefPhraseKeyFormatter.h"
#include "KQPrefPhraseValueFormatter.h"
#include "KQPrefPhraseWindowController.h"
#include "KQPrefTestRig.h"
#include "common/KQNotification.h"
#include "platform/core/Files.h"
#include "platform/testing/TestSupport.h"

namespace {

using Sheet = KQPrefPhraseWindowController;
using kq::plat::plist::Dict;

// Exercises the phrase sheet and its cell formatters without a window. A dictionary is built by
// image(), written under the rig's folder, loaded by the sheet, changed through cells and named
// actions, then read back from disk by entriesOf() and compared. Editor ties these steps together
// and owns the rig, whose alerts, posts and input sources the checks inspect. Answers to alerts
// and file panels have to be given before the action that opens them. Positions in an Entry count
// from 1, while the sheet's rows keep them from 0.
struct Entry {
  std::u16string key, value;
  int position;  // 1 to 9
  bool operator==(const Entry &) const = default;
};

// Borrows the string's buffer without copying, so the string has to outlive the call; the length
// is passed separately, in UTF-16 units.
const u16 *units(const std::u16string &s) { return reinterpret_cast<const u16 *>(s.data()); }

// A phrase dictionary image holding entries.
kq::plat::Bytes image(const std::vector<Entry> &entries) {
  // The dictionary is built in place in a zeroed buffer of the full fresh size; the unused tail is
  // cut off at the end.
  kq::plat::Bytes bytes(Sheet::kFreshSize, 0);
  _KQ_BLOCK block{bytes.data(), u32(bytes.size())};
  // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
  // function that returns Bytes.
  EXPECT_EQ(KQPPMgr_BuildUserDict(&block), 1u);
  _KQ_PPMGR mgr;
  EXPECT_NE(KQPPMgr_Initialize(&mgr, &block), nullptr);
  for (const Entry &e : entries) {
    EXPECT_EQ(KQPPMgr_AddItem(&mgr, units(e.key), u32(e.key.size()), units(e.value), u32(e.value.size()),
                              u16(e.position), 9, 0, nullptr),
              0u);
  }
  KQPPMgr_Terminate(&mgr);
  // The size is taken from the block after the additions, so the image ends where the dictionary
  // does. It is computed before the vector shrinks.
  bytes.resize(KQDictMgr_GetBlockSize(&block, 0x4000001u));
  return bytes;
}

// The entries of a phrase file, in the manager's order; none when it does
// not open.
std::optional<std::vector<Entry>> entriesOf(const std::string &path) {
  auto bytes = kq::plat::readFile(path, Sheet::kMaxFile);
  if (!bytes) return std::nullopt;
  _KQ_BLOCK block{bytes->data(), u32(bytes->size())};
  // A size of 0 means the bytes are no dictionary. The check below tests it first, so the manager
  // is not initialized on such a block.
  block.nSize = KQDictMgr_GetBlockSize(&block, 0x4000001u);
  _KQ_PPMGR mgr;
  if (block.nSize == 0 || !KQPPMgr_Initialize(&mgr, &block)) return std::nullopt;
  std::vector<Entry> entries;
  for (u32 i = 0; i < KQPPMgr_GetItemTotal(&mgr); ++i) {
    // Key and phrase are copied by pointer and length into strings of their own, so the entries
    // outlive both the manager and the bytes it was opened on.
    entries.push_back({std::u16string(reinterpret_cast<const char16_t *>(KQPPMgr_GetItemKeyPtr(&mgr, i)),
                                      KQPPMgr_GetItemKeyLen(&mgr, i)),
                       std::u16string(reinterpret_cast<const char16_t *>(KQPPMgr_GetItemPhrasePtr(&mgr, i)),
                                      KQPPMgr_GetItemPhraseLen(&mgr, i)),
                       KQPPMgr_GetItemCandPos(&mgr, i)});
  }
  KQPPMgr_Terminate(&mgr);
  return entries;
}

// Encodes text as the import and export files hold it: the mark FF FE, then each unit with its low
// byte first. For example k becomes 6B 00 and 甲 (U+7532) becomes 32 75.
std::string utf16le(const std::u16string &text) {
  std::string bytes = "\xff\xfe";
  for (char16_t c : text) {
    bytes += char(c & 0xff);
    bytes += char(c >> 8);
  }
  return bytes;
}

// A sheet loaded from a prepared file. With file false nothing is written, so neither a personal
// nor a shipped dictionary exists; with no entries but file true, a valid empty dictionary is
// written.
struct Editor {
  explicit Editor(const std::vector<Entry> &entries = {}, bool file = true) {
    // The shipped copy lies in a bundle of the test's own.
    kq::plat::rt().bundle = kq::plat::Bundle::at(rig.root + "/bundle");
    // The members are already constructed here, but the sheet reads its rows in windowDidLoad, so
    // the bundle and the file have to be in place before that call.
    if (file) write(entries);
    sheet.windowDidLoad();
  }
  // Kept out of the constructor because ASSERT needs a void function. A failure leaves this helper
  // only; the test itself goes on.
  void write(const std::vector<Entry> &entries) {
    kq::plat::makeDirs(rig.root + "/KQInput/Dict");
    ASSERT_TRUE(kq::plat::writeAtomic(path(), image(entries)));
  }
  std::string path() const { return rig.root + "/KQInput/Dict/" + Sheet::kFileName; }
  // Types a whole row as the table stores its cells: key, then value.
  void type(int row, const std::u16string &key, const std::u16string &value) {
    ASSERT_TRUE(sheet.setObjectValue(Sheet::kKeyColumn, row, key));
    ASSERT_TRUE(sheet.setObjectValue(Sheet::kValueColumn, row, value));
  }
  // Relies on addPhrase appending its row at the end, and returns that row's index even when
  // typing into it failed.
  int add(const std::u16string &key, const std::u16string &value) {
    sheet.send("addPhrase");
    const int row = sheet.numberOfRowsInTableView() - 1;
    type(row, key, value);
    return row;
  }
  // Reads the result from disk, not from the sheet. A file that does not open gives an empty
  // vector too, the same as an empty dictionary.
  std::vector<Entry> onOk() {
    sheet.send("comfirm");
    return entriesOf(path()).value_or(std::vector<Entry>{});
  }

  // The rig has to be declared before the sheet, which is constructed from its context and
  // destroyed ahead of it.
  KQPrefTestRig rig;
  Sheet sheet{*rig.context};
};

// Fixes the limits at their edges: a key of 64 units passes and 65 fails, a value of 4000 passes
// and 4001 fails. An empty key is accepted, so a cell can be cleared. accepts() judges typed text,
// while display() converts stored keys that break the typing rule, such as Ni'Hao.
TEST(KQPrefPhraseKeyFormatter, TakesLowerCaseLettersOnlyAndShowsKeysLowered) {
  struct Case {
    std::u16string typed;
    bool accepted;
  };
  const Case cases[] = {{u"kqx", true},
                        {u"", true},
                        {u"Kqx", false},
                        {u"kq1", false},
                        {u"kq'x", false},
                        {u"砚", false},
                        {u"kq x", false},
                        {std::u16string(64, u'a'), true},
                        {std::u16string(65, u'a'), false}};
  for (const Case &c : cases) {
    EXPECT_EQ(KQPrefPhraseKeyFormatter::accepts(c.typed), c.accepted) << c.typed.size();
  }
  EXPECT_EQ(KQPrefPhraseKeyFormatter::display(u"Ni'Hao"), u"nihao");
  EXPECT_TRUE(KQPrefPhraseValueFormatter::accepts(std::u16string(4000, u'砚')));
  EXPECT_FALSE(KQPrefPhraseValueFormatter::accepts(std::u16string(4001, u'砚')));
}

// The row of a key and value, or -1.
int rowOf(const Sheet &s, const std::u16string &key, const std::u16string &value) {
  // Compares the stored key, not the one displayed, so a key from the file is looked up with its
  // capitals and apostrophe. Searching spares the tests from assuming a row order.
  for (int i = 0; i < s.numberOfRowsInTableView(); ++i) {
    if (s.row(i).key == key && s.row(i).value == value) return i;
  }
  return -1;
}

// Compares the position as well as key and value.
bool has(const std::vector<Entry> &entries, const Entry &e) {
  return std::find(entries.begin(), entries.end(), e) != entries.end();
}

TEST(KQPrefPhraseWindowController, RowsComeFromTheFileAndCellsRefuseWhatTheFormattersRefuse) {
  Editor e({{u"Ni'Hao", u"你好", 1}, {u"kqx", u"砚舟", 2}});
  Sheet &s = e.sheet;
  ASSERT_EQ(s.numberOfRowsInTableView(), 2);
  EXPECT_FALSE(s.deletePhraseBtn.enabled);
  const int nihao = rowOf(s, u"Ni'Hao", u"你好");
  ASSERT_GE(nihao, 0);
  EXPECT_EQ(s.objectValue(Sheet::kKeyColumn, nihao), u"nihao") << "lower-cased, no apostrophe";
  EXPECT_EQ(s.objectValue(Sheet::kPositionColumn, rowOf(s, u"kqx", u"砚舟")), u"2");

  const int kqx = rowOf(s, u"kqx", u"砚舟");
  // A refused cell returns false and leaves the row as it was. No alert appears, as the last check
  // confirms.
  for (const std::u16string key : {u"KQX", u"kq2", u"kq'x"}) {
    EXPECT_FALSE(s.setObjectValue(Sheet::kKeyColumn, kqx, key));
  }
  EXPECT_FALSE(s.setObjectValue(Sheet::kValueColumn, kqx, std::u16string(4001, u'砚')));
  EXPECT_EQ(s.row(kqx).key, u"kqx");
  EXPECT_EQ(s.row(kqx).value, u"砚舟");
  EXPECT_TRUE(e.rig.panels->alerts.empty());
}

// Position 1 is taken by 砚舟, so the new row gets 2. The pop-up list disables positions held by
// other rows of the key, but the row's own stays enabled. The cell shows a position from 1 yet is
// set by the pop-up's index from 0, so setting 4 stores position 5.
TEST(KQPrefPhraseWindowController, ASecondRowOfAKeyGetsTheNextFreePosition) {
  Editor e({{u"kqx", u"砚舟", 1}});
  Sheet &s = e.sheet;
  const int row = e.add(u"kqx", u"输入法");
  EXPECT_EQ(s.objectValue(Sheet::kPositionColumn, row), u"2");
  const std::vector<bool> items = s.positionItemsEnabled(row);
  ASSERT_EQ(items.size(), 9u);
  EXPECT_FALSE(items[0]) << "the other row's position";
  EXPECT_TRUE(items[1]);
  // A position the pop-up offers moves the entry.
  ASSERT_TRUE(s.setObjectValue(Sheet::kPositionColumn, row, u"4"));
  EXPECT_EQ(e.onOk(), (std::vector<Entry>{{u"kqx", u"砚舟", 1}, {u"kqx", u"输入法", 5}}));
  EXPECT_EQ(e.rig.posts, std::vector<int64_t>{2});
}

TEST(KQPrefPhraseWindowController, ADuplicateAlertsPutsTheCursorInItsValueAndDropsItsEntry) {
  Editor e({{u"kqx", u"砚舟", 1}, {u"kqy", u"输入法", 1}});
  Sheet &s = e.sheet;
  const int row = rowOf(s, u"kqy", u"输入法");
  // The key alone makes no duplicate yet, as kqx with 输入法 is still unique; the value typed next
  // completes the clash with the first row.
  ASSERT_TRUE(s.setObjectValue(Sheet::kKeyColumn, row, u"kqx"));
  e.rig.panels->answerAlert(kq::plat::kAlertDefault);
  // The cell still accepts the text and returns true: a duplicate is reported by the alert and
  // kept out of the file, not refused like a malformed value.
  ASSERT_TRUE(s.setObjectValue(Sheet::kValueColumn, row, u"砚舟"));
  ASSERT_FALSE(e.rig.panels->alerts.empty());
  EXPECT_EQ(e.rig.panels->alerts.back().message, "个性短语已存在，请重新输入");
  const Sheet::EditRequest edit = s.takeEditRequest();
  EXPECT_EQ(edit.row, row);
  EXPECT_EQ(edit.column, Sheet::kValueColumn);
  EXPECT_EQ(s.phraseTableView.selection, row);
  EXPECT_EQ(s.row(row).value, u"砚舟") << "the duplicate stays on screen";
  EXPECT_EQ(e.onOk(), (std::vector<Entry>{{u"kqx", u"砚舟", 1}})) << "the row's previous entry went";
}

// A row with a key but no value has nothing to write, yet it already holds a position. The row's
// position counts from 0, so 1 here is the second place, the first being taken by 砚舟.
TEST(KQPrefPhraseWindowController, DeletingAFreshRowWithoutAValueRemovesItAndKeepsTheOthers) {
  Editor e({{u"kqx", u"砚舟", 1}});
  Sheet &s = e.sheet;
  s.send("addPhrase");
  ASSERT_EQ(s.numberOfRowsInTableView(), 2);
  EXPECT_EQ(s.takeEditRequest().column, Sheet::kKeyColumn) << "the new row's key is edited";
  ASSERT_TRUE(s.setObjectValue(Sheet::kKeyColumn, 1, u"kqx"));
  EXPECT_EQ(s.row(1).position, 1) << "a free position even before the value";
  EXPECT_EQ(s.phraseTableView.selection, 1);
  EXPECT_TRUE(s.deletePhraseBtn.enabled);
  s.send("deletePhrase");
  ASSERT_EQ(s.numberOfRowsInTableView(), 1);
  EXPECT_EQ(s.phraseTableView.selection, 0) << "the new last row";
  EXPECT_EQ(e.onOk(), (std::vector<Entry>{{u"kqx", u"砚舟", 1}}));
}

TEST(KQPrefPhraseWindowController, ClearingAsksAndTheFileEmptiesOnlyOnOk) {
  Editor e({{u"kqx", u"砚舟", 1}, {u"kqy", u"输入法", 1}});
  Sheet &s = e.sheet;
  // The alternate button is the one labelled 取消, so this first round has to leave the rows
  // untouched.
  e.rig.panels->answerAlert(kq::plat::kAlertAlternate);
  s.send("clearPhrase");
  ASSERT_EQ(e.rig.panels->alerts.size(), 1u);
  EXPECT_EQ(e.rig.panels->alerts[0].message, "是否清除所有个性短语？");
  EXPECT_EQ(e.rig.panels->alerts[0].alternateButton, "取消");
  EXPECT_EQ(s.numberOfRowsInTableView(), 2) << "cancelled";
  e.rig.panels->answerAlert(kq::plat::kAlertDefault);
  s.send("clearPhrase");
  EXPECT_EQ(s.numberOfRowsInTableView(), 0);
  EXPECT_EQ(entriesOf(e.path())->size(), 2u) << "not before OK";
  EXPECT_TRUE(e.onOk().empty());
}

// The four rows are one from the file, one typed and two imported, while the alert counts the
// imported two. In the text a position may follow the key after a comma: kqb,3=乙 lands at position
// 3.
TEST(KQPrefPhraseWindowController, AnImportMergesWritesAtOnceAndReportsTheCount) {
  Editor e({{u"kqx", u"砚舟", 1}});
  Sheet &s = e.sheet;
  e.add(u"kqz", u"未存");  // an edit not yet confirmed goes in with the merge
  const std::string dir = kqtest::freshFolder("phrasesrc");
  ASSERT_TRUE(kq::plat::writeAtomic(dir + "/p.txt", utf16le(u"kqa=甲\nkqb,3=乙\n")));
  e.rig.panels->answerOpen(dir + "/p.txt");
  e.rig.panels->answerAlert(kq::plat::kAlertDefault);
  s.send("importPhrase");
  ASSERT_EQ(e.rig.panels->opened.size(), 1u);
  EXPECT_EQ(e.rig.panels->opened[0].types, (std::vector<std::string>{"txt", "ini"}));
  ASSERT_EQ(e.rig.panels->alerts.size(), 1u);
  EXPECT_EQ(e.rig.panels->alerts[0].message, "导入成功！");
  EXPECT_EQ(e.rig.panels->alerts[0].informative, "一共导入2个词条。");
  EXPECT_EQ(s.numberOfRowsInTableView(), 4);
  // Read without pressing OK, which proves that the import itself wrote the file.
  const std::vector<Entry> written = entriesOf(e.path()).value();
  EXPECT_EQ(written.size(), 4u);
  EXPECT_TRUE(has(written, {u"kqb", u"乙", 3}));
  EXPECT_TRUE(has(written, {u"kqz", u"未存", 1}));
  EXPECT_TRUE(e.rig.posts.empty()) << "the import posts nothing; OK does";

  e.rig.panels->answerOpen(dir + "/missing.txt");
  e.rig.panels->answerAlert(kq::plat::kAlertDefault);
  s.send("importPhrase");
  EXPECT_EQ(e.rig.panels->alerts.back().message, "导入失败！");
  EXPECT_EQ(e.rig.panels->alerts.back().informative, "无法读取所选文件。");
}

TEST(KQPrefPhraseWindowController, AnExportProposesItsNameAndWritesTheRows) {
  Editor e({{u"kqx", u"砚舟", 1}});
  const std::string out = kqtest::freshFolder("phraseout") + "/out.txt";
  e.rig.panels->answerSave(out);
  e.rig.panels->answerAlert(kq::plat::kAlertDefault);
  e.sheet.send("exportPhrase");
  ASSERT_EQ(e.rig.panels->saved.size(), 1u);
  EXPECT_EQ(e.rig.panels->saved[0].name, "砚舟输入法个性短语导出.txt");
  EXPECT_EQ(e.rig.panels->alerts.back().message, "导出成功！");
  EXPECT_EQ(e.rig.panels->alerts.back().informative, "一共导出1个词条。");
  const auto text = kq::plat::readFile(out, 1 << 16);
  ASSERT_TRUE(text);
  // One line per entry, in the form the import reads, with the position written out even when it
  // is 1.
  EXPECT_EQ(kq::plat::asText(*text), utf16le(u"kqx,1=砚舟\n"));

  // The parent folders do not exist, so the write fails and the failure alert has to carry a
  // reason.
  e.rig.panels->answerSave(kqtest::freshFolder("phraseout") + "/no/such/folder/out.txt");
  e.rig.panels->answerAlert(kq::plat::kAlertDefault);
  e.sheet.send("exportPhrase");
  EXPECT_EQ(e.rig.panels->alerts.back().message, "导出失败！");
  EXPECT_FALSE(e.rig.panels->alerts.back().informative.empty()) << "it names the cause";
}

TEST(KQPrefPhraseWindowController, AFileThatIsNoPhraseDictionaryStaysByteIdentical) {
  Editor e({}, false);
  // The constructor has already loaded a fresh dictionary, so the junk is put in place afterwards
  // and windowDidLoad is run a second time to meet it.
  const std::string junk = "not a phrase dictionary";
  kq::plat::makeDirs(e.rig.root + "/KQInput/Dict");
  ASSERT_TRUE(kq::plat::writeAtomic(e.path(), junk));
  e.rig.panels->answerAlert(kq::plat::kAlertDefault);
  e.sheet.windowDidLoad();
  EXPECT_FALSE(e.sheet.hasManager());
  ASSERT_EQ(e.rig.panels->alerts.size(), 1u);
  EXPECT_EQ(e.rig.panels->alerts[0].message, "个性短语文件无法读取，未作改动。");
  // Without a manager the row lives in the table alone; OK still posts its notification but leaves
  // the file's bytes as they were.
  e.add(u"kqx", u"砚舟");
  e.sheet.send("comfirm");
  EXPECT_EQ(kq::plat::asText(kq::plat::readFile(e.path(), 1 << 16).value()), junk);
  EXPECT_EQ(e.rig.posts, std::vector<int64_t>{2});
}

// A missing file is no error: the sheet starts with an empty dictionary and shows no alert, unlike
// a file it cannot read.
TEST(KQPrefPhraseWindowController, WithNoFileAnywhereAFreshDictionaryTakesTheRows) {
  Editor e({}, false);
  EXPECT_TRUE(e.sheet.hasManager());
  EXPECT_EQ(e.sheet.numberOfRowsInTableView(), 0);
  e.add(u"kqx", u"砚舟");
  EXPECT_EQ(e.onOk(), (std::vector<Entry>{{u"kqx", u"砚舟", 1}}));
  EXPECT_TRUE(e.rig.panels->alerts.empty());
}

TEST(KQPrefPhraseWindowController, ATenthValueOfAKeyIsRefusedAndStaysInTheTableOnly) {
  std::vector<Entry> nine;
  // Nine different values, the characters after 甲, fill positions 1 to 9 of one key.
  for (int p = 1; p <= 9; ++p) nine.push_back({u"kqx", std::u16string(1, char16_t(u'甲' + p)), p});
  Editor e(nine);
  Sheet &s = e.sheet;
  e.rig.panels->answerAlert(kq::plat::kAlertDefault);
  const int row = e.add(u"kqx", u"第十");
  ASSERT_FALSE(e.rig.panels->alerts.empty());
  EXPECT_EQ(e.rig.panels->alerts.back().message, "此编码的9个候选位置都已占用。");
  EXPECT_EQ(s.numberOfRowsInTableView(), 10);
  EXPECT_FALSE(s.row(row).stored);
  // Deleting it leaves the nine whole.
  s.tableViewSelectionDidChange(row);
  s.send("deletePhrase");
  EXPECT_EQ(e.onOk(), nine);
}

TEST(KQPrefPhraseWindowController, AKeyCellSwitchesToEnglishAndAValueCellToChinese) {
  Editor e({{u"kqx", u"砚舟", 1}});
  kq::plat::InputSource mode;
  mode.id = "kqinput:pinyin";
  mode.localizedName = "砚舟拼音";
  mode.kind = kq::plat::InputSource::Kind::Mode;
  e.rig.sources->sources = {mode};
  std::vector<int64_t> languages;
  // The vector's address doubles as the observer's token. A missing or non-integer language is
  // recorded as -1, which cannot match the expected values.
  e.rig.bus->observe(KQ_SWITCH_LANGUAGE_NOTIFICATION_NAME, &languages, [&languages](const Dict &info) {
    auto it = info.find(KQ_SWITCH_LANGUAGE_KEY);
    languages.push_back(it != info.end() && it->second.integer() ? *it->second.integer() : -1);
  });
  EXPECT_TRUE(e.sheet.shouldEditTableColumn(Sheet::kKeyColumn, 0));
  EXPECT_TRUE(e.sheet.shouldEditTableColumn(Sheet::kValueColumn, 0));
  // Removed before the vector goes out of scope, since the callback holds a reference to it.
  e.rig.bus->removeObserver(&languages);
  // The key cell asks for 1 and the value cell for 0. Both select the same input mode first; the
  // language travels in the notification.
  EXPECT_EQ(languages, (std::vector<int64_t>{1, 0}));
  EXPECT_EQ(e.rig.sources->log, (std::vector<std::string>{"select kqinput:pinyin", "select kqinput:pinyin"}));
}

TEST(KQPrefPhraseWindowController, TheGeneralPanesEditButtonRunsTheEditor) {
  KQPrefTestRig rig;
  KQPrefBaseViewController pane(*rig.context);
  pane.viewCreated();
  // Queued beforehand because the sheet runs inside the editPhrase call; confirming ends it with
  // code 1.
  rig.sheets.next([](KQPrefSheet &s) { s.send("comfirm"); });
  ASSERT_TRUE(pane.send("editPhrase"));
  ASSERT_EQ(rig.sheets.ran, std::vector<std::string>{"KQPrefPhraseWindowController"});
  EXPECT_EQ(rig.sheets.codes, std::vector<int>{1});
  EXPECT_EQ(rig.posts, std::vector<int64_t>{2});
}

}  // namespace
