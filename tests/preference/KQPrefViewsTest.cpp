// The Qt views over the controllers, offscreen: each widget is bound to its
// outlet (a click writes the file and posts), the keyboard reaches every
// control and switches tabs, sheets are window-modal and close on Escape
// without writing, and the frame's geometry reaches the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <set>

#include "AppDelegate.h"
#include "KQPrefAppIcon.h"
#include "KQPrefMainWindow.h"
#include "KQPrefQtSheets.h"
#include "KQPrefTestRig.h"
#include "platform/core/Files.h"
#include "platform/testing/TestSupport.h"

namespace {

using kq::plat::plist::Dict;
using kq::plat::plist::Value;

struct Program {
  explicit Program(std::optional<Dict> file = std::nullopt)
      : context{*rig.changeStep, sheets}, delegate(context), window(delegate) {
    if (file) rig.writeFile(*file);
    window.start();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  template <class W>
  W *widget(const char *name) {
    W *w = window.findChild<W *>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Runs fn once a sheet is up, from inside its modal run.
  static void onSheet(std::function<void(QWidget *)> fn) {
    QTimer::singleShot(0, [fn] {
      ASSERT_TRUE(kqtest::spinUntil([] { return QApplication::activeModalWidget() != nullptr; }));
      fn(QApplication::activeModalWidget());
    });
  }

  KQPrefTestRig rig;
  KQPrefQtSheets sheets;
  KQPrefContext context;
  AppDelegate delegate;
  KQPrefMainWindow window;
};

TEST(KQPrefViews, AClickedControlWritesItsKeyAndPostsItsFlag) {
  Program p;
  p.widget<QCheckBox>("enableFuzzyBtn")->click();
  EXPECT_EQ(p.rig.read()->at("EnableFuzzy"), Value(true));
  EXPECT_TRUE(p.widget<QPushButton>("fuzzyEditBtn")->isEnabled());
  p.widget<QAbstractButton>("enableShuangPinBtn")->click();
  EXPECT_TRUE(p.widget<QAbstractButton>("enableShuangPinBtn")->isChecked());
  EXPECT_FALSE(p.widget<QAbstractButton>("enableQuanPinBtn")->isChecked()) << "the pair stays exclusive";
  QComboBox *scheme = p.widget<QComboBox>("shuangPinStylePopUpBtn");
  ASSERT_TRUE(scheme->isEnabled());
  scheme->setCurrentIndex(2);
  Q_EMIT scheme->activated(2);
  EXPECT_EQ(p.rig.read()->at("ShuangPinType"), Value(5));
  // A radio clicked again stays on and writes its value again.
  p.widget<QAbstractButton>("enableShuangPinBtn")->click();
  EXPECT_TRUE(p.widget<QAbstractButton>("enableShuangPinBtn")->isChecked());
  EXPECT_EQ(p.rig.posts, (std::vector<int64_t>{8, 8, 8, 8}));
}

// Tab goes through the pane in reading order, each control once; Ctrl+2
// selects the keys tab, Ctrl+PageUp goes back round.
TEST(KQPrefViews, TheKeyboardReachesEveryControlAndSwitchesTabs) {
  Program p;
  p.widget<QAbstractButton>("enableShuangPinBtn")->click();
  p.widget<QCheckBox>("enableFuzzyBtn")->click();
  QWidget *first = p.widget<QWidget>("enableQuanPinBtn");
  first->setFocus(Qt::TabFocusReason);
  std::vector<std::string> order;
  for (int i = 0; i < 40; ++i) {
    QWidget *f = QApplication::focusWidget();
    ASSERT_NE(f, nullptr);
    if (i > 0 && f == first) break;
    order.push_back(f->objectName().toStdString());
    QTest::keyClick(f, Qt::Key_Tab);
  }
  const std::vector<std::string> expected{
      "enableQuanPinBtn", "enableShuangPinBtn", "shuangPinStylePopUpBtn", "shuangPinAssistEditBtn",
      "enableInitCHBtn", "enableInitENBtn", "enableBanJiaoBtn", "enableQuanJiaoBtn", "enableJianTiBtn",
      "enableFanTiBtn", "enableUseEnSymbolUnderCHBtn", "enableUseFanTiYinHaoUnderJianTiBtn", "enableFuzzyBtn",
      "fuzzyEditBtn", "enableSpaceBetweenCHENBtn", "enableCorrentErrorBtn", "enableAdjustFreqBtn",
      "enableAutoEnModeBtn", "editAutoEnModeBtn", "enablePhraseBtn", "editPhraseBtn"};
  EXPECT_EQ(order, expected);
  EXPECT_TRUE(first->hasFocus()) << "round to the first";

  QTest::keyClick(&p.window, Qt::Key_2, Qt::ControlModifier);
  EXPECT_EQ(p.delegate.selectedItemIdentifier(), "tab_key");
  p.rig.clock->advance(1);
  QTest::keyClick(&p.window, Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(p.delegate.selectedItemIdentifier(), "tab_set");
  QTest::keyClick(&p.window, Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(p.delegate.selectedItemIdentifier(), "tab_dict");
  QTest::keyClick(&p.window, Qt::Key_4, Qt::ControlModifier);
  auto *tab = p.window.findChild<QAction *>("tab_dict");
  ASSERT_NE(tab, nullptr);
  EXPECT_TRUE(tab->isChecked());
  EXPECT_FALSE(p.window.findChild<QAction *>("tab_set")->isChecked());
}

// The window follows the frame: from the tall general pane to the short
// keys pane the top edge stays and the pane shows once the resize is done.
TEST(KQPrefViews, TheWindowFollowsTheFramesGeometry) {
  Program p;
  const QRect before = p.window.geometry();
  QWidget *general = p.window.paneView("tab_set");
  ASSERT_NE(general, nullptr);
  EXPECT_TRUE(general->isVisible());
  p.window.findChild<QAction *>("tab_key")->trigger();
  EXPECT_FALSE(general->isVisible()) << "nothing shows while it resizes";
  for (int i = 0; i < 30 && p.delegate.resizing(); ++i) {
    p.rig.clock->advance(1.0 / 60);
    EXPECT_EQ(p.window.geometry().top(), before.top());
    EXPECT_EQ(p.window.geometry().left(), before.left());
  }
  QWidget *keys = p.window.paneView("tab_key");
  ASSERT_NE(keys, nullptr);
  EXPECT_TRUE(keys->isVisible());
  EXPECT_LT(p.window.geometry().height(), before.height());
  EXPECT_EQ(p.window.geometry().height(), before.height() - general->height() + keys->height());
  EXPECT_EQ(p.window.geometry().width(), keys->width());
}

// Sheets are window-modal over the window; Escape closes one and writes
// nothing, Enter is its OK.
TEST(KQPrefViews, SheetsAreModalEscapeWritesNothingEnterConfirms) {
  Program q(Dict{{"EnableFuzzy", Value(true)}, {"FuzzyValue", Value(4097)}});
  QPushButton *edit = q.widget<QPushButton>("fuzzyEditBtn");
  ASSERT_TRUE(edit->isEnabled()) << "filled from the file";

  Program::onSheet([&](QWidget *sheet) {
    EXPECT_EQ(sheet->objectName(), "KQPrefFuzzyWindowController");
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->parentWidget(), &q.window);
    EXPECT_TRUE(sheet->findChild<QCheckBox *>("enableZToZH")->isChecked());
    EXPECT_TRUE(sheet->findChild<QCheckBox *>("enableUANToUANG")->isChecked());
    EXPECT_FALSE(sheet->findChild<QCheckBox *>("enableLToN")->isChecked());
    sheet->findChild<QCheckBox *>("enableLToN")->click();
    QTest::keyClick(sheet, Qt::Key_Escape);
  });
  edit->click();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(q.rig.read()->at("FuzzyValue"), Value(4097));
  EXPECT_TRUE(q.rig.posts.empty());

  Program::onSheet([&](QWidget *sheet) {
    sheet->findChild<QCheckBox *>("enableLToN")->click();
    QTest::keyClick(sheet, Qt::Key_Return);
  });
  edit->click();
  EXPECT_EQ(q.rig.read()->at("FuzzyValue"), Value(4097 + 16));
  EXPECT_EQ(q.rig.posts, std::vector<int64_t>{8});
}

// The silent-mode table: a click in a row's box flips that record; OK
// stores the list.
TEST(KQPrefViews, TheSilentModeTableFlipsARowsBox) {
  Program p;
  Program::onSheet([&](QWidget *sheet) {
    auto *table = sheet->findChild<QTableWidget *>("appTableView");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 7);
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("终端"));
    EXPECT_EQ(table->item(0, 0)->checkState(), Qt::Checked);
    EXPECT_FALSE(sheet->findChild<QPushButton *>("deleteAppBtn")->isEnabled());
    table->item(4, 0)->setCheckState(Qt::Checked);
    EXPECT_EQ(table->selectedItems().front()->row(), 4);
    EXPECT_TRUE(sheet->findChild<QPushButton *>("deleteAppBtn")->isEnabled());
    sheet->findChild<QPushButton *>("okBtn")->click();
  });
  p.widget<QPushButton>("editAutoEnModeBtn")->click();
  const auto file = p.rig.read();
  ASSERT_TRUE(file);
  const auto &list = *file->at("SlientModeAppList").array();
  EXPECT_EQ(list[4].dict()->at("Enabled"), Value(true));
  EXPECT_EQ(list[5].dict()->at("Enabled"), Value(false));
  EXPECT_EQ(p.rig.posts, std::vector<int64_t>{1});
}

// Icons: the bundle's image by name, then a regular image file under the
// cap, then the theme; else none.
TEST(KQPrefViews, AnIconIsTheBundlesThenAFileUnderTheCapThenTheThemes) {
  kq::plat::ScopedRuntime r({.bundle = kq::plat::Bundle::at(kqtest::stagedPrefix())});
  const std::string dir = kqtest::freshFolder("icons");
  QImage small(16, 16, QImage::Format_ARGB32);
  small.fill(Qt::red);
  ASSERT_TRUE(small.save(QString::fromStdString(dir + "/small.png")));
  ASSERT_TRUE(kq::plat::writeAtomic(dir + "/big.png", std::string(KQPrefAppIcon::kMaxFileBytes + 1, 'x')));
  struct {
    std::string icon;
    bool found;
  } cases[] = {{"KQInput", true},          {dir + "/small.png", true}, {dir + "/big.png", false},
               {dir + "/missing.png", false}, {"/dev/zero", false},      {"no-such-theme-icon", false},
               {"", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.icon);
    EXPECT_EQ(!KQPrefAppIcon::load(c.icon).isNull(), c.found);
  }
}

}  // namespace
