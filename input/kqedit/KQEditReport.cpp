/*
 * Prints the editor's state as lines on standard output for a program that drives it. Editor
 * signals and window events lead to report(), which prints the window, caret and text lines that
 * differ from the last ones printed; the preedit is taken from input method events instead. The
 * end of standard input quits the application.
 */
#include "input/kqedit/KQEditReport.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <unistd.h>

namespace {

// JSON escapes line breaks and quotes, so a text of several lines still prints as one. The array
// is only a wrapper: ["a"] loses its two brackets and leaves "a".
QString json(const QString &s) {
  const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(a.mid(1, a.size() - 2));  // the string out of its array
}

}  // namespace

KQEditReport::KQEditReport(QMainWindow &window, QPlainTextEdit &editor)
    : window_(window), editor_(editor), input_(STDIN_FILENO, QSocketNotifier::Read) {
  editor_.installEventFilter(this);
  window_.installEventFilter(this);
  QObject::connect(&editor_, &QPlainTextEdit::cursorPositionChanged, this, [this] { report(); });
  QObject::connect(&editor_, &QPlainTextEdit::textChanged, this, [this] { report(); });
  QObject::connect(&input_, &QSocketNotifier::activated, this, [] {
    char buf[256];
    // What is read is discarded; only end of input or a read error matters.
    if (::read(STDIN_FILENO, buf, sizeof buf) <= 0) QCoreApplication::quit();
  });
  QTimer::singleShot(0, this, [this] { report(); });
}

bool KQEditReport::eventFilter(QObject *watched, QEvent *event) {
  if (watched == &editor_ && event->type() == QEvent::InputMethod) {
    const QString preedit = static_cast<QInputMethodEvent *>(event)->preeditString();
    if (preedit != preedit_) {
      preedit_ = preedit;
      say(QStringLiteral("preedit ") + json(preedit));
    }
  }
  if (event->type() == QEvent::Expose || event->type() == QEvent::Move || event->type() == QEvent::Show) {
    // A filter runs before the watched object handles the event, so the report waits for the event
    // loop to come round.
    QTimer::singleShot(0, this, [this] { report(); });
  }
  return QObject::eventFilter(watched, event);
}

void KQEditReport::say(const QString &line) {
  std::printf("%s\n", line.toUtf8().constData());
  // Standard output into a pipe is block-buffered, so without the flush a reader would wait for
  // lines already printed.
  std::fflush(stdout);
}

// Device pixels of the window Qt made for the editor's top level.
void KQEditReport::report() {
  QWindow *handle = window_.windowHandle();
  if (!handle || !handle->isExposed()) return;
  const double ratio = handle->devicePixelRatio();
  const QString w = QStringLiteral("window %1 %2").arg(qulonglong(handle->winId())).arg(ratio);
  if (w != windowLine_) say(windowLine_ = w);
  const QRect r = editor_.inputMethodQuery(Qt::ImCursorRectangle).toRect();
  // The rectangle is in the editor's coordinates and is moved to the window's before scaling: at
  // ratio 2, a caret at 10,15 in the window prints as 20 30.
  const QPoint at = editor_.mapTo(&window_, r.topLeft());
  const QString caret = QStringLiteral("caret %1 %2 %3 %4")
                            .arg(qRound(at.x() * ratio))
                            .arg(qRound(at.y() * ratio))
                            .arg(qRound(r.width() * ratio))
                            .arg(qRound(r.height() * ratio));
  if (caret != caret_) say(caret_ = caret);
  const QString text = QStringLiteral("text ") + json(editor_.toPlainText());
  if (text != text_) say(text_ = text);
}
