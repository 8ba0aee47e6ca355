// The dictionary tab's Qt views offscreen over its controllers: the local
// table follows an import and a deletion made with its buttons, and the
// button turns the tab over with an overlay that shows only while turning.
#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "AppDelegate.h"
#include "KQPrefMainWindow.h"
#include "KQPrefQtSheets.h"
#include "KQPrefLocalDictViewController.h"
#include "KQPrefTestRig.h"
#include "platform/core/Files.h"
#include "platform/testing/TestSupport.h"

namespace {

// Writes a two-phrase import file in UTF-16, little-endian, and returns its path. The file name
// without its extension is what the table later shows as the dictionary's name.
std::string phrasesFile() {
  const std::string dir = kqtest::freshFolder("dictview");
  // The byte order mark FF FE comes first, then each unit with its low byte first: U+4F60 is
  // written as 60 4F.
  std::string bytes = "\xff\xfe";
  for (char16_t c : std::u16string(u"你好 ni'hao 9\n中国 zhong'guo 9\n")) {
    bytes += char(c & 0xff);
    bytes += char(c >> 8);
  }
  kq::plat::writeAtomic(dir + "/cities.txt", bytes);
  return dir + "/cities.txt";
}

struct DictTab {
  // Waits for the window to be active, opens the dictionary tab, then steps the manual clock until
  // the window stops resizing. The loop is bounded at 120 frames, two seconds of rig time, so a
  // resize that does not end cannot hang the test.
  DictTab() : context{*rig.changeStep, sheets}, delegate(context), window(delegate) {
    window.start();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    window.findChild<QAction *>("tab_dict")->trigger();
    for (int i = 0; i < 120 && delegate.resizing(); ++i) rig.clock->advance(1.0 / 60);
    view = window.paneView("tab_dict");
  }
  template <class W>
  W *widget(const char *name) {
    // A function that returns a value cannot use ASSERT, so a missing widget is recorded as a
    // failure and null is returned. Callers must check before they dereference.
    W *w = view ? view->findChild<W *>(name) : nullptr;
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  // The order of these members matters: context refers to the rig and the sheets, delegate is
  // built from context, and window from delegate. Destruction runs the other way, so the window
  // goes first.
  KQPrefTestRig rig;
  KQPrefQtSheets sheets;
  KQPrefContext context;
  AppDelegate delegate;
  KQPrefMainWindow window;
  QWidget *view = nullptr;
};

TEST(KQPrefDictViews, TheLocalTableFollowsItsButtons) {
  DictTab t;
  ASSERT_NE(t.view, nullptr);
  auto *table = t.widget<QTableWidget>("loaclCateDictTableView");
  auto *remove = t.widget<QPushButton>("deleteCateBtn");
  ASSERT_TRUE(table && remove);
  EXPECT_EQ(table->rowCount(), 0);
  EXPECT_FALSE(remove->isEnabled());
  // The answer must be ready before the click, because the open panel is asked for while click()
  // is still running.
  t.rig.panels->answerOpen(phrasesFile());
  // The import's progress sheet runs its own loop; the manual clock moves
  // meanwhile, so the pane's poll sees the worker end.
  QTimer ticks;
  QObject::connect(&ticks, &QTimer::timeout, [&t] { t.rig.clock->advance(0.05); });
  ticks.start(5);
  t.widget<QPushButton>("addCateDictBtn")->click();
  ticks.stop();
  ASSERT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("cities"));
  // The third column is the phrase count, two for the two lines of phrasesFile().
  EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("2"));
  EXPECT_EQ(table->selectionModel()->selectedRows().size(), 1);
  EXPECT_TRUE(remove->isEnabled());
  // The import left its new row selected, so the button has a row to delete without a click in the
  // table.
  remove->click();
  EXPECT_EQ(table->rowCount(), 0);
  EXPECT_FALSE(remove->isEnabled());
  // One post came from the import and one from the deletion, both with the value 2.
  EXPECT_EQ(t.rig.posts, (std::vector<int64_t>{2, 2}));
  // The clear button asks its question; cancelled, nothing is posted.
  t.rig.panels->answerAlert(kq::plat::kAlertAlternate);
  t.widget<QPushButton>("clearAddressBtn")->click();
  ASSERT_EQ(t.rig.panels->alerts.size(), 1u);
  EXPECT_EQ(t.rig.panels->alerts[0].message, KQPrefLocalDictViewController::kClearQuestion);
  EXPECT_EQ(t.rig.posts, (std::vector<int64_t>{2, 2}));
}

TEST(KQPrefDictViews, TheButtonTurnsTheTabOverWithAnOverlayMeanwhile) {
  DictTab t;
  ASSERT_NE(t.view, nullptr);
  auto *flip = t.widget<QPushButton>("moreCateDictBtn");
  auto *stack = t.view->findChild<QStackedWidget *>();
  auto *overlay = t.widget<QWidget>("flipOverlay");
  ASSERT_TRUE(flip && stack && overlay);
  EXPECT_EQ(stack->currentWidget()->objectName(), "KQPrefLocalDictViewController");
  EXPECT_EQ(flip->text(), QStringLiteral("更多分类词库"));
  EXPECT_FALSE(overlay->isVisible());
  flip->click();
  EXPECT_FALSE(flip->isEnabled());
  // The turn is sampled at 0.4, 0.8 and 1.6 seconds of rig time: overlay showing, page already
  // swapped, then overlay gone and button usable again.
  t.rig.clock->advance(0.4);
  EXPECT_TRUE(overlay->isVisible());
  t.rig.clock->advance(0.4);
  EXPECT_EQ(stack->currentWidget()->objectName(), "KQPrefOnlineDictViewController");
  EXPECT_EQ(flip->text(), QStringLiteral("本地分类词库"));
  t.rig.clock->advance(0.8);
  EXPECT_FALSE(overlay->isVisible());
  EXPECT_TRUE(flip->isEnabled());
  EXPECT_NE(t.widget<QTableWidget>("onlineCateDictTableView"), nullptr);
}

}  // namespace
