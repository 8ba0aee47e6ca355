// The personal phrase editor's Qt view offscreen: the rows and their
// position pop-ups, and a key typed into a new row's cell, where only what
// the key formatter takes arrives.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTest>

#include "KQPPMgr.h"
#include "KQPrefPhraseView.h"
#include "KQPrefPhraseWindowController.h"
#include "KQPrefTestRig.h"
#include "platform/core/Files.h"

namespace {

using Sheet = KQPrefPhraseWindowController;

// Prepares the file that the view test loads and then works on through real widgets: clicks and
// keys go to the table's editors, and the results are checked both in the sheet and in the table's
// cells. The dictionary holds two values of the key kqx at positions 1 and 2, with lengths given
// in UTF-16 units. The file has to exist before the sheet loads, and the sheet is loaded before
// the view is built on it.
void writePhrases(const std::string &path) {
  kq::plat::Bytes bytes(Sheet::kFreshSize, 0);
  _KQ_BLOCK block{bytes.data(), u32(bytes.size())};
  ASSERT_EQ(KQPPMgr_BuildUserDict(&block), 1u);
  _KQ_PPMGR mgr;
  ASSERT_NE(KQPPMgr_Initialize(&mgr, &block), nullptr);
  const std::u16string key = u"kqx", first = u"砚舟", second = u"输入法";
  auto units = [](const std::u16string &s) { return reinterpret_cast<const u16 *>(s.data()); };
  ASSERT_EQ(KQPPMgr_AddItem(&mgr, units(key), 3, units(first), 2, 1, 9, 0, nullptr), 0u);
  ASSERT_EQ(KQPPMgr_AddItem(&mgr, units(key), 3, units(second), 3, 2, 9, 0, nullptr), 0u);
  KQPPMgr_Terminate(&mgr);
  bytes.resize(KQDictMgr_GetBlockSize(&block, 0x4000001u));
  ASSERT_TRUE(kq::plat::makeDirs(path.substr(0, path.rfind('/'))));
  ASSERT_TRUE(kq::plat::writeAtomic(path, bytes));
}

TEST(KQPrefPhraseView, RowsShowTheirPositionsAndAKeyCellTakesOnlyLowerCaseLetters) {
  KQPrefTestRig rig;
  kq::plat::rt().bundle = kq::plat::Bundle::at(rig.root + "/bundle");
  writePhrases(rig.root + "/KQInput/Dict/" + Sheet::kFileName);
  Sheet sheet(*rig.context);
  sheet.windowDidLoad();
  KQPrefPhraseView view(sheet, nullptr);
  view.show();
  // The click below aims at a cell's rectangle, so the window has to be shown and laid out first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  auto *table = view.findChild<QTableWidget *>("phraseTableView");
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("kqx"));
  EXPECT_EQ(table->item(1, 2)->text(), QStringLiteral("2"));
  // A click opens the row's pop-up with the other row's position disabled;
  // a choice moves the row.
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(1, 2)).center());
  QComboBox *popUp = nullptr;
  // The pop-up is created in answer to the click, so it is polled for by object name; the
  // predicate also stores the pointer it finds.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (popUp = table->findChild<QComboBox *>("phrase_position_editor")) != nullptr; }));
  EXPECT_EQ(popUp->currentText(), QStringLiteral("2"));
  auto *items = qobject_cast<QStandardItemModel *>(popUp->model());
  ASSERT_NE(items, nullptr);
  EXPECT_FALSE(items->item(0)->isEnabled()) << "the first row holds position 1";
  EXPECT_TRUE(items->item(4)->isEnabled());
  // Changing the index in code does not emit activated, which Qt sends for a user's choice, so the
  // signal is emitted by hand.
  popUp->setCurrentIndex(4);
  emit popUp->activated(4);
  // Lets the event loop run so that the choice reaches the sheet. Index 4 is kept as 4 in the row
  // and shown as 5 in the cell.
  QTest::qWait(10);
  EXPECT_EQ(sheet.row(1).position, 4);
  EXPECT_EQ(table->item(1, 2)->text(), QStringLiteral("5"));
  // Clears the selection in the sheet; changed() then makes the view refresh its delete button.
  sheet.tableViewSelectionDidChange(-1);
  sheet.changed();
  EXPECT_FALSE(view.findChild<QPushButton *>("deletePhraseBtn")->isEnabled());

  view.findChild<QPushButton *>("addPhraseBtn")->click();
  ASSERT_EQ(table->rowCount(), 3);
  // Adding a row opens its key cell for editing without a click, so the test waits for the line
  // edit to appear.
  QLineEdit *editor = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (editor = table->findChild<QLineEdit *>("phrase_key_editor")) != nullptr; }));
  // Keys arrive one at a time and are judged singly: K, 1 and the apostrophe are dropped, q and x
  // stay.
  QTest::keyClicks(editor, "Kq1'x");
  EXPECT_EQ(editor->text(), QStringLiteral("qx"));
  QTest::keyClick(editor, Qt::Key_Return);
  QTest::qWait(10);
  EXPECT_EQ(sheet.row(2).key, u"qx");
  EXPECT_EQ(table->item(2, 0)->text(), QStringLiteral("qx"));
  // The new row is the selected one, so deletion is possible again.
  EXPECT_TRUE(view.findChild<QPushButton *>("deletePhraseBtn")->isEnabled());
}

}  // namespace
