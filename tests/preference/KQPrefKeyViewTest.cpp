// The keys pane's widgets offscreen: the recorder field records from real
// (scan code) and synthetic key events, the pane's boxes write through the
// binder and the layout pop-up carries the ids as tooltips.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QTest>

#include "KQPrefHotKeyField.h"
#include "KQPrefHotKeyRecorder.h"
#include "KQPrefKeyView.h"
#include "KQPrefKeyViewController.h"
#include "KQPrefTestRig.h"

namespace {

using kq::plat::InputSource;
using kq::plat::plist::Dict;
using kq::plat::plist::Value;

// X11 key code of the key in the US T position (evdev 20, + 8).
constexpr quint32 kXKeyCodeT = 28;
// X11 key code of Print (evdev 99, + 8).
constexpr quint32 kXKeyCodePrint = 107;

struct Field {
  Field() : field(recorder, nullptr) {
    recorder.setChanged([this](const KQPrefHotKey &c) { kept.push_back(c); });
    field.show();
  }
  void press(QKeyEvent &&e) { QApplication::sendEvent(&field, &e); }
  KQPrefHotKeyRecorder recorder{"switchJianFanTiHotKeyControl"};
  KQPrefHotKeyField field;
  std::vector<KQPrefHotKey> kept;
};

// Control+T by position: from the scan code whatever the layout's key, and
// from a synthetic event's Qt key; Caps Lock never reaches the record.
TEST(KQPrefHotKeyField, RecordsByPositionFromScanCodesAndSyntheticEvents) {
  {
    Field f;
    QTest::mouseClick(&f.field, Qt::LeftButton);
    ASSERT_TRUE(f.recorder.recording());
    // A layout that puts Z here: the position counts, not the letter.
    f.press(QKeyEvent(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, kXKeyCodeT, 0, 0));
    EXPECT_EQ(f.kept, (std::vector<KQPrefHotKey>{{17, 262144}}));
  }
  {
    Field f;
    QTest::keyClick(&f.field, Qt::Key_Space);
    ASSERT_TRUE(f.recorder.recording()) << "Space starts";
    QTest::keyClick(&f.field, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(f.kept, (std::vector<KQPrefHotKey>{{17, 262144}}));
    EXPECT_EQ(f.recorder.text(), "Ctrl+T");
  }
  {
    Field f;
    QTest::keyClick(&f.field, Qt::Key_Return);
    QTest::keyClick(&f.field, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(f.kept, (std::vector<KQPrefHotKey>{{48, 131072}})) << "Tab is recorded, not a focus move";
  }
  {
    Field f;
    f.recorder.setCombination(KQPrefHotKey{17, 262144});
    QTest::keyClick(&f.field, Qt::Key_Space);
    QTest::keyClick(&f.field, Qt::Key_Escape);
    EXPECT_FALSE(f.recorder.recording());
    EXPECT_TRUE(f.kept.empty());
    EXPECT_EQ(f.recorder.combination(), (KQPrefHotKey{17, 262144}));
  }
  // Print, the reserved key without a code of ours: refused from a scan
  // code and from a synthetic event, the old combination kept.
  for (quint32 scanCode : {kXKeyCodePrint, quint32(0)}) {
    SCOPED_TRACE(scanCode);
    Field f;
    f.recorder.setCombination(KQPrefHotKey{17, 262144});
    QTest::keyClick(&f.field, Qt::Key_Space);
    f.press(QKeyEvent(QEvent::KeyPress, Qt::Key_Print, Qt::ControlModifier, scanCode, 0, 0));
    EXPECT_FALSE(f.recorder.recording());
    EXPECT_TRUE(f.kept.empty());
    EXPECT_EQ(f.recorder.combination(), (KQPrefHotKey{17, 262144}));
    EXPECT_FALSE(f.field.toolTip().isEmpty());
  }
  Field f;
  EXPECT_FALSE(f.field.testAttribute(Qt::WA_InputMethodEnabled)) << "the input method's hot keys reach it";
  QTest::keyClick(&f.field, Qt::Key_Space);
  QTest::keyClick(&f.field, Qt::Key_A);
  EXPECT_TRUE(f.kept.empty());
  EXPECT_FALSE(f.field.toolTip().isEmpty()) << "the tooltip says why";
}

// The pane's view: a box writes through the binder, its recorder's field
// follows it, the pop-up lists the layouts with their ids.
TEST(KQPrefKeyView, BindsBoxesRecordersAndLayouts) {
  KQPrefTestRig rig;
  auto layout = [](const char *id, const char *name) {
    InputSource s;
    s.id = id;
    s.localizedName = name;
    return s;
  };
  rig.sources->sources = {layout("xkb:us", "English (US)"), layout("xkb:de", "German")};
  KQPrefKeyViewController pane(*rig.context);
  KQPrefKeyView view(pane, nullptr);
  pane.viewCreated();
  view.show();
  auto *combo = view.findChild<QComboBox *>("KeyboardLayoutPopUpBtn");
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_EQ(combo->itemData(1, Qt::ToolTipRole).toString(), "xkb:de");
  auto *field = view.findChild<KQPrefHotKeyField *>("switchCHENSymbolHotKeyControl");
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->isEnabled());
  view.findChild<QCheckBox *>("enableSwitchCHENSymbolHotKeyBtn")->click();
  EXPECT_FALSE(field->isEnabled());
  EXPECT_EQ(rig.read()->at("EnableSwitchSymbol"), Value(false));
  auto *halfFull = view.findChild<KQPrefHotKeyField *>("switchQuanBanJiaoHotKeyControl");
  EXPECT_FALSE(halfFull->isEnabled()) << "off by default";
  auto *jianFan = view.findChild<KQPrefHotKeyField *>("switchJianFanTiHotKeyControl");
  QTest::mouseClick(jianFan, Qt::LeftButton);
  QTest::keyClick(jianFan, Qt::Key_J, Qt::ControlModifier);
  EXPECT_EQ(rig.read()->at("SwitchJianfan"), Value(Dict{{"KeyCode", Value(38)}, {"KeyFlags", Value(262144)}}));
}

}  // namespace
