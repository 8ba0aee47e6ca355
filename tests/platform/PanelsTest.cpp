/*
 * Covers the dialogs and the launcher, each as a test double and as the real Qt version. The
 * scripted panels replay queued answers and record what they were asked. The real ones block in a
 * nested event loop, so a test has to queue its button press before it opens the dialog.
 */
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/core/Runtime.h"
#include "platform/qt/QtLauncher.h"
#include "platform/qt/QtPanels.h"
#include "platform/testing/Fakes.h"

namespace kq::plat {
namespace {

TEST(ScriptedPanels, AnswersInOrder) {
  ScriptedPanels p;
  p.answerOpen("/tmp/a.txt");
  p.answerAlert(kAlertAlternate);
  p.answerSave(std::nullopt);
  EXPECT_EQ(p.openFile({.title = "Import", .types = {"txt"}}), "/tmp/a.txt");
  EXPECT_EQ(p.alert({.message = "是否清除所有个性短语？", .defaultButton = "确认", .alternateButton = "取消"}),
            kAlertAlternate);
  EXPECT_EQ(p.saveFile({.name = "out.txt"}), std::nullopt);
  EXPECT_TRUE(p.finished());
  ASSERT_EQ(p.alerts.size(), 1u);
  EXPECT_EQ(p.alerts[0].message, "是否清除所有个性短语？");
  EXPECT_EQ(p.opened[0].types, std::vector<std::string>{"txt"});
  EXPECT_EQ(p.saved[0].name, "out.txt");
}

TEST(ScriptedPanels, AnUnexpectedCallFailsTheTest) {
  ScriptedPanels p;
  p.answerAlert(kAlertDefault);
  // The macro expects the failure that the scripted panel raises and keeps it from failing this
  // test. The queued alert answer survives the mismatched call and is used by the next line.
  EXPECT_NONFATAL_FAILURE(p.openFile({}), "unexpected open panel");
  EXPECT_EQ(p.alert({}), kAlertDefault);
  EXPECT_NONFATAL_FAILURE(p.alert({}), "unexpected alert panel");
}

// The real alert returns the old alert codes for its three buttons.
TEST(QtPanels, AlertReturnsTheButtonCodes) {
  ScopedRuntime r({.settings = Settings{}});
  QtPanels panels;
  struct {
    const char *press;
    int result;
  } cases[] = {{"确认", kAlertDefault}, {"取消", kAlertAlternate}, {"其他", kAlertOther}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.press);
    // alert() doesn't return until a button is pressed, so this zero-delay timer fires inside its
    // loop, finds the message box among the top-level windows and clicks the button by its label.
    QTimer::singleShot(0, [&] {
      for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w))
          for (QAbstractButton *b : box->buttons())
            if (b->text() == QString::fromUtf8(c.press)) b->click();
    });
    EXPECT_EQ(panels.alert({.message = "m", .defaultButton = "确认", .alternateButton = "取消", .otherButton = "其他"}),
              c.result);
  }
}

TEST(QtPanels, OpenPanelIsQtsOwnAndCancels) {
  ScopedRuntime r({.settings = Settings{}});
  QtPanels panels;
  bool sawDialog = false;
  QTimer::singleShot(0, [&] {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *d = qobject_cast<QFileDialog *>(w)) {
        // The flag is read while the dialog is open. reject() then ends the nested loop, and
        // openFile() reports the cancel as nullopt.
        sawDialog = d->testOption(QFileDialog::DontUseNativeDialog);
        d->reject();
      }
  });
  EXPECT_EQ(panels.openFile({.title = "Open", .types = {"txt"}}), std::nullopt);
  EXPECT_TRUE(sawDialog);
}

TEST(Launchers, RecordingAndRealRefuseOtherSchemes) {
  RecordingLauncher rec;
  EXPECT_TRUE(rec.launch("/p/lib/kqinput/KQInputAbout", {"service"}));
  EXPECT_TRUE(rec.openUrl("https://example.org/feedback"));
  EXPECT_FALSE(rec.openUrl("file:///etc/passwd"));
  // The refused URL is recorded as well, so there are three calls although only two succeeded.
  ASSERT_EQ(rec.calls.size(), 3u);
  EXPECT_EQ(rec.calls[0], (RecordingLauncher::Call{"launch", "/p/lib/kqinput/KQInputAbout", {"service"}}));

  ScopedRuntime r({.settings = Settings{}});
  QtLauncher real;
  for (const char *url : {"file:///etc/passwd", "javascript:x", "-h", "http://", "https://a b", ""}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(real.openUrl(url));
  }
  EXPECT_FALSE(real.launch("/nonexistent/program", {}));
}

}  // namespace
}  // namespace kq::plat
