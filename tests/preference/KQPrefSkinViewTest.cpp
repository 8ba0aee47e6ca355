// The skin pane's and the plan editor's widgets offscreen: the preview
// draws the chosen plan (a pixel probe finds its background and highlight
// colours), the pop-up follows new and delete, the editor's wells and
// slider change the record and the preview at once.
#include <gtest/gtest.h>

#include <cmath>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "KQPrefSkinPlanView.h"
#include "KQPrefSkinPlanWindowController.h"
#include "KQPrefSkinPreview.h"
#include "KQPrefSkinView.h"
#include "KQPrefSkinViewController.h"
#include "KQPrefTestRig.h"
#include "common/KQCandView.h"

namespace {

using Well = KQPrefSkinPlanWindowController::Well;
using kq::plat::plist::Array;
using kq::plat::plist::Dict;
using kq::plat::plist::Value;

// Builds one SkinPlan entry as the settings file holds it: each colour is split into three keys on
// a 0 to 255 scale, stored as doubles. With kBg the keys are BGColorR 20.0, BGColorG 40.0 and
// BGColorB 60.0. BGAlpha starts at 1.0, so probes see unmixed colours.
Value plan(int64_t guid, const char *name, QColor bg, QColor nor, QColor hot) {
  Dict d{{"GUID", Value(guid)}, {"Name", Value(name)}, {"BGAlpha", Value(1.0)}};
  auto put = [&](const char *prefix, QColor c) {
    d[std::string(prefix) + "R"] = Value(double(c.red()));
    d[std::string(prefix) + "G"] = Value(double(c.green()));
    d[std::string(prefix) + "B"] = Value(double(c.blue()));
  };
  put("BGColor", bg);
  put("NorCandColor", nor);
  put("HotCandColor", hot);
  return Value(std::move(d));
}

// Pixels of colour within a rectangle of the bar (y-up, as it lays out).
int count(const QImage &image, const KQCandView &bar, const kq::plat::geom::Rect &r, QColor colour) {
  const double scale = image.devicePixelRatio();
  // The layout counts y upwards and the image counts rows downwards, so the rectangle is flipped,
  // then scaled to device pixels. In a bar 100 high at scale 2, a rectangle at y 10 and 20 high
  // covers rows 140 up to, but not including, 180.
  const int top = int((bar.height() - r.y - r.height) * scale), bottom = int((bar.height() - r.y) * scale);
  int n = 0;
  for (int y = std::max(0, top); y < std::min(image.height(), bottom); ++y) {
    for (int x = int(r.x * scale); x < std::min(image.width(), int((r.x + r.width) * scale)); ++x) {
      // Only exact matches count. Smoothed glyph edges blend with the background and are missed,
      // so callers ask for some pixels or none, not for an amount.
      if (image.pixelColor(x, y).rgb() == colour.rgb()) ++n;
    }
  }
  return n;
}

// The three colours differ clearly, so a pixel of one can't pass for another.
const QColor kBg(20, 40, 60), kNor(200, 200, 200), kHot(255, 64, 0);

TEST(KQPrefSkinView, ThePreviewDrawsTheChosenPlan) {
  KQPrefTestRig rig;
  // Both plans are stored and SkinCurPlan picks the second, so the test fails if the preview just
  // draws the first.
  rig.writeFile({{"SkinPlan", Value(Array{plan(0, "plain", Qt::white, Qt::black, Qt::blue),
                                          plan(1, "mine", kBg, kNor, kHot)})},
                 {"SkinCurPlan", Value(1)},
                 {"CandFont", Value(Dict{{"CandFontCHName", Value("WenQuanYi Micro Hei")}, {"CandFontSize", Value(28)}})}});
  KQPrefSkinViewController pane(*rig.context);
  KQPrefSkinView view(pane, nullptr);
  pane.viewCreated();
  view.show();
  auto *preview = view.findChild<KQPrefSkinPreview *>("skinScrollView");
  ASSERT_NE(preview, nullptr);
  // The reference is kept through the whole test: the later checks read this same bar after the
  // pop-up has changed the plan.
  KQCandView &bar = *preview->bar();
  ASSERT_EQ(bar.items().size(), 5);
  EXPECT_EQ(bar.items()[2], QString::fromUtf8("燕州"));
  EXPECT_EQ(view.findChild<QLabel *>("fontLab")->text(), QString::fromUtf8("WenQuanYi Micro Hei  28pt"));
  const QImage shot = bar.grab().toImage();
  const QRect box = bar.boxRect();
  // The probe sits three logical pixels inside the left edge at mid height, clear of the border
  // and the text. Coordinates are multiplied by the ratio because the grabbed image is in device
  // pixels.
  EXPECT_EQ(shot.pixelColor(int((box.left() + 3) * shot.devicePixelRatio()), int(box.center().y() * shot.devicePixelRatio())).rgb(),
            kBg.rgb())
      << "the plan's background";
  EXPECT_GT(count(shot, bar, bar.itemRects()[0], kHot), 0) << "the first candidate in the highlight colour";
  EXPECT_EQ(count(shot, bar, bar.itemRects()[1], kHot), 0);
  EXPECT_GT(count(shot, bar, bar.itemRects()[1], kNor), 0) << "the others in the normal colour";

  // The first plan through the pop-up: the preview follows.
  auto *plans = view.findChild<QComboBox *>("skinSelectPopUpBtn");
  ASSERT_EQ(plans->count(), 2);
  EXPECT_EQ(plans->currentIndex(), 1);
  plans->setCurrentIndex(0);
  // setCurrentIndex doesn't emit activated, which Qt keeps for the user's own choice, so the test
  // emits it to reach the pane.
  Q_EMIT plans->activated(0);
  EXPECT_EQ(rig.read()->at("SkinCurPlan"), Value(0));
  EXPECT_EQ(bar.backgroundColor().rgb(), QColor(Qt::white).rgb());
  // The first plan can't be deleted while it is the chosen one.
  EXPECT_FALSE(view.findChild<QPushButton *>("deleteSkinBtn")->isEnabled());

  // Nine candidates per page: nine samples.
  auto *counts = view.findChild<QComboBox *>("candNumPopUpBtn");
  ASSERT_EQ(counts->count(), 7);
  counts->setCurrentIndex(6);
  Q_EMIT counts->activated(6);
  // The pop-up's index isn't the number of candidates: index 6, the last of seven, gives nine
  // samples where there were five.
  EXPECT_EQ(bar.items().size(), 9);
}

TEST(KQPrefSkinView, ThePopUpFollowsNewAndDelete) {
  KQPrefTestRig rig;
  KQPrefSkinViewController pane(*rig.context);
  KQPrefSkinView view(pane, nullptr);
  pane.viewCreated();
  view.show();
  auto *plans = view.findChild<QComboBox *>("skinSelectPopUpBtn");
  ASSERT_EQ(plans->count(), 5);
  // The answer is queued before the click because the sheet opens and ends within it; the very
  // next line already expects the sixth plan.
  rig.sheets.next([](KQPrefSheet &s) { s.send("comfirm"); });
  view.findChild<QPushButton *>("createSkinBtn")->click();
  ASSERT_EQ(plans->count(), 6);
  // A new plan goes to the end and becomes the chosen one. Deleting it leaves the new last plan
  // chosen, so the index goes from 5 to 4.
  EXPECT_EQ(plans->currentIndex(), 5);
  EXPECT_EQ(plans->itemText(5), QString::fromUtf8("新建皮肤"));
  view.findChild<QPushButton *>("deleteSkinBtn")->click();
  EXPECT_EQ(plans->count(), 5);
  EXPECT_EQ(plans->currentIndex(), 4);
  EXPECT_EQ(plans->itemText(4), QString::fromUtf8("清新橙"));
}

TEST(KQPrefSkinPlanView, TheWellsSliderAndNameEditTheRecordWithTheirPreview) {
  KQPrefTestRig rig;
  KQPrefSkinPlanWindowController editor(*rig.context);
  Dict record = *plan(5, "new", Qt::black, kNor, Qt::white).dict();
  // The editor works on this record through the pointer, so the test can read each change from it
  // without waiting for OK. It is set before windowDidLoad, and the view is built over the loaded
  // editor.
  editor.setSkinInfo(&record);
  editor.windowDidLoad();
  KQPrefSkinPlanView view(editor, nullptr);
  view.show();
  auto *preview = view.findChild<KQPrefSkinPreview *>("skinScrollView");
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->bar()->items()[0], QString::fromUtf8("砚舟输入法")) << "the bar's own page";
  EXPECT_EQ(preview->bar()->backgroundColor().rgb(), QColor(Qt::black).rgb());
  EXPECT_EQ(view.findChild<QLineEdit *>("skinPlanNameText")->text(), "new");

  // A well's change as the colour dialog sends it while dragging.
  editor.editColor(Well::BG, kBg.redF(), kBg.greenF(), kBg.blueF());
  editor.changed();
  // redF gave 20/255 and the record holds 20.0: the editor turns fractions back to the 0 to 255
  // scale, and the exact comparison allows no rounding residue.
  EXPECT_EQ(record.at("BGColorR"), Value(20.0));
  EXPECT_EQ(record.at("BGColorB"), Value(60.0));
  EXPECT_EQ(preview->bar()->backgroundColor().rgb(), kBg.rgb());
  const QImage swatch = view.findChild<QPushButton *>("skinBGColorWell")->icon().pixmap(36, 16).toImage();
  EXPECT_EQ(swatch.pixelColor(18, 8).rgb(), kBg.rgb()) << "the well shows its colour";

  auto *alpha = view.findChild<QSlider *>("skinAlphaSlid");
  EXPECT_EQ(alpha->value(), 100);
  // The slider counts in percent and the record in fractions, so 30 becomes 0.3. setValue emits
  // valueChanged by itself, so nothing has to be emitted by hand here.
  alpha->setValue(30);
  EXPECT_EQ(record.at("BGAlpha"), Value(0.3));
  // 0.3 * 255 is 76.5, which rounds to 77.
  EXPECT_EQ(preview->bar()->backgroundColor().alpha(), qRound(0.3 * 255));

  auto *name = view.findChild<QLineEdit *>("skinPlanNameText");
  // Selecting everything makes the typed keys replace the old name; without it "new" would stay in
  // the text.
  name->selectAll();
  QTest::keyClicks(name, "dusk");
  view.findChild<QPushButton *>("okBtn")->click();
  EXPECT_TRUE(editor.ended());
  EXPECT_EQ(editor.returnCode(), 1);
  EXPECT_EQ(record.at("Name"), Value("dusk"));
}

}  // namespace

namespace {

// Whether the picture's outermost rows and columns each hold a line: most
// of their pixels clearly darker than the window behind.
bool framed(const QImage &image, QColor window) {
  // A pixel must be more than 20 grey levels below the window to count: over a window of grey 240,
  // it has to be under 220. A faint tint is no line.
  auto darker = [&](int x, int y) { return qGray(image.pixel(x, y)) < qGray(window.rgb()) - 20; };
  auto row = [&](int y) {
    int n = 0;
    for (int x = 0; x < image.width(); ++x) n += darker(x, y);
    // Over nine tenths of the row must be dark, which leaves room for lighter corners. A row 200
    // wide needs at least 181 dark pixels.
    return n > image.width() * 9 / 10;
  };
  auto column = [&](int x) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) n += darker(x, y);
    return n > image.height() * 9 / 10;
  };
  return row(0) && row(image.height() - 1) && column(0) && column(image.width() - 1);
}

}  // namespace

// The preview's frame keeps all four lines at every scale, at even and odd
// offsets alike.
TEST(KQPrefSkinPreview, TheFrameKeepsItsFourLinesAtEveryScale) {
  KQPrefTestRig rig;
  QWidget window;
  window.resize(600, 200);
  auto *preview = new KQPrefSkinPreview("skinScrollView", &window);
  preview->show(KQSkinPlan{}, nullptr, {});
  window.show();
  const QColor behind = window.palette().color(QPalette::Window);
  // At scale 1.5 offset 10 lands on device pixel 15 exactly, while 11 lands on 16.5, between two
  // pixels, where a thin line is easily lost.
  for (int offset : {10, 11}) {
    preview->move(offset, offset);
    QCoreApplication::processEvents();
    for (double scale : {1.0, 1.5, 2.0}) {
      SCOPED_TRACE(std::to_string(scale) + " at " + std::to_string(offset));
      QImage picture(window.size() * scale, QImage::Format_ARGB32_Premultiplied);
      picture.setDevicePixelRatio(scale);
      // DrawChildren alone leaves out the window's own background, so the picture is filled with
      // that colour first; framed() compares against it.
      picture.fill(behind);
      window.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
      // The device pixels wholly inside the preview.
      const QRect at = preview->geometry();
      // Rounding inwards drops device pixels the preview covers only in part: a left edge at 16.5
      // starts the crop at 17. The outermost rows and columns of the crop must then hold the
      // frame.
      const int left = int(std::ceil(at.x() * scale)), top = int(std::ceil(at.y() * scale));
      const int right = int(std::floor((at.x() + at.width()) * scale)),
                bottom = int(std::floor((at.y() + at.height()) * scale));
      EXPECT_TRUE(framed(picture.copy(left, top, right - left, bottom - top), behind));
    }
  }
}
