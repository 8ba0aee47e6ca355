/*
 * Plays a text script into the editor as synthetic X key and button events, and follows progress
 * by the QInputMethodEvents that come back. play() reads the lines, typeLine() sends the keys of
 * one, and eventFilter() keeps the event count, marked text and commits that the waits test. That
 * state moves on while waitFor() runs the event loop, so a result read straight after sendKey() is
 * still the old one. The window needs the X focus before the first key.
 */
#include "input/kqedit/KQEditScript.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// After Qt's headers: Xlib's macros (Unsorted, None, ...) clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

constexpr int kFirstMarkedMs = 10000;  // no marked text by then: no engine
constexpr int kKeyMs = 5000;
constexpr int kSettleMs = 300;

// Null when Qt runs on a platform other than X11, such as Wayland; play() then ends with 1 before
// any key is sent.
Display *display() {
  auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->display() : nullptr;
}

// The keysym of an ASCII key and whether Shift makes it.
KeySym keysymOf(QChar c, bool *shift) {
  // XKeysymToKeycode() names a key but not its Shift state, so these characters are listed as a US
  // layout has them: '!' is Shift with the 1 key.
  static const char kShifted[] = "~!@#$%^&*()_+{}|:\"<>?";
  // The test for a zero char below matters: strchr() would find the string's own terminator and
  // report Shift.
  const char ch = char(c.unicode());
  *shift = (ch >= 'A' && ch <= 'Z') || (ch && std::strchr(kShifted, ch));
  if (ch == ' ') return XK_space;
  if (ch == '\n') return XK_Return;
  return KeySym(c.unicode());  // Latin-1 keysyms are their code points
}

}  // namespace

KQEditScript::KQEditScript(QMainWindow &window, QPlainTextEdit &editor, QString shots)
    : window_(window), editor_(editor), shots_(std::move(shots)) {
  editor_.installEventFilter(this);
}

// Only watches: the base class returns false, so the editor still handles the event itself.
bool KQEditScript::eventFilter(QObject *watched, QEvent *event) {
  if (watched == &editor_ && event->type() == QEvent::InputMethod) {
    auto *im = static_cast<QInputMethodEvent *>(event);
    // Counted even when the event carries no text, because typeLine() takes a changed count as the
    // answer to a key.
    ++imEvents_;
    preedit_ = im->preeditString();
    if (!preedit_.isEmpty()) sawPreedit_ = true;
    if (!im->commitString().isEmpty()) {
      // Appended, since one line may be committed in several events.
      committed_ += im->commitString();
      anyCommit_ = true;
    }
  }
  return QObject::eventFilter(watched, event);
}

// Tests before the first sleep, so a condition that already holds costs nothing, and once more at
// the deadline.
bool KQEditScript::waitFor(const std::function<bool()> &pred, int ms) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() >= ms) return pred();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

bool KQEditScript::sendKey(QChar c) {
  Display *dpy = display();
  if (!dpy) return false;
  bool shift = false;
  const KeyCode code = XKeysymToKeycode(dpy, keysymOf(c, &shift));
  // Keycode 0 means that no key of the current keymap gives this keysym.
  if (!code) return false;
  const KeyCode shiftCode = XKeysymToKeycode(dpy, XK_Shift_L);
  // Shift has to enclose the key: 'A' goes out as Shift down, a down, a up, Shift up. Left down,
  // it would change the keys that follow.
  if (shift) XTestFakeKeyEvent(dpy, shiftCode, True, CurrentTime);
  XTestFakeKeyEvent(dpy, code, True, CurrentTime);
  XTestFakeKeyEvent(dpy, code, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(dpy, shiftCode, False, CurrentTime);
  // Xlib buffers requests; without the flush the events could stay in this process while the
  // caller waits for their effect.
  XFlush(dpy);
  return true;
}

void KQEditScript::click() {
  Display *dpy = display();
  if (!dpy) return;
  const QPoint at = editor_.viewport()->mapToGlobal(QPoint(editor_.viewport()->width() / 2, 6));
  // Screen -1 is the one the pointer is on.
  XTestFakeMotionEvent(dpy, -1, at.x(), at.y(), CurrentTime);
  XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
  XFlush(dpy);
}

QRect KQEditScript::caretOnScreen() const {
  const QRect r = editor_.inputMethodQuery(Qt::ImCursorRectangle).toRect();
  return QRect(editor_.mapToGlobal(r.topLeft()), r.size());
}

// The bar is another program's window: the picture is taken once what lies
// just below the caret is no longer the editor's background.
bool KQEditScript::grabCandidates() {
  QScreen *screen = QGuiApplication::primaryScreen();
  const QRect caret = caretOnScreen();
  const QColor paper = editor_.palette().color(QPalette::Base);
  QImage shot;
  const bool bar = waitFor([&] {
    shot = screen->grabWindow(0).toImage();
    // For a caret at x 100, y 50 and 20 high, bottom() is 69 and the probe lies at (112, 81).
    const QPoint probe(caret.left() + 12, caret.bottom() + 12);
    return shot.rect().contains(probe) && shot.pixelColor(probe) != paper;
  }, kKeyMs);
  const QString path = QDir(shots_).filePath(QStringLiteral("candidates.png"));
  if (!shot.save(path)) return false;
  std::printf("candidates: %s\ncaret: %d %d %d %d\n", qPrintable(path), caret.x(), caret.y(), caret.width(),
              caret.height());
  // A missing bar is reported but is no failure: the last picture is saved and the line goes on to
  // its picking key.
  if (!bar) std::printf("candidates: no bar showed below the caret\n");
  std::fflush(stdout);
  return true;
}

bool KQEditScript::typeLine(const QString &line, bool firstLine) {
  committed_.clear();
  // "nihao1" sends five letters here and holds back the 1 until the marked text has settled and,
  // on the first line, the picture is taken.
  const bool picks = !line.isEmpty() && (line.back() == QLatin1Char(' ') || line.back().isDigit());
  const qsizetype keys = picks ? line.size() - 1 : line.size();
  for (qsizetype i = 0; i < keys; ++i) {
    // Taken before the key is sent, so that its event cannot be missed.
    const int before = imEvents_;
    if (!sendKey(line[i])) return false;
    // Until some marked text has been seen, a key without any event within 10 s ends the program.
    // Later such a key just costs its 5 s and typing goes on.
    if (!waitFor([&] { return imEvents_ != before; }, sawPreedit_ ? kKeyMs : kFirstMarkedMs) && !sawPreedit_) {
      std::fprintf(stderr, "kqedit: no marked text came within %d s: is ibus-daemon running with kqinput?\n",
                   kFirstMarkedMs / 1000);
      // Leaves from here because a false return would become exit code 1 in play().
      std::exit(2);
    }
  }
  // Settled: no new input-method event for a while.
  int seen = imEvents_;
  QElapsedTimer quiet;
  quiet.start();
  // Each new event restarts the 300 ms of quiet; a stream that never pauses is cut off after 5 s.
  waitFor([&] {
    if (imEvents_ != seen) {
      seen = imEvents_;
      quiet.restart();
    }
    return quiet.elapsed() >= kSettleMs;
  }, kKeyMs);
  if (firstLine && picks && !grabCandidates()) return false;
  if (picks) {
    if (!sendKey(line.back())) return false;
    // Running out of time is not an error here: the line is then printed with whatever was
    // committed.
    waitFor([&] { return !committed_.isEmpty() && preedit_.isEmpty(); }, kKeyMs);
  }
  std::printf("committed: %s\n", committed_.toUtf8().constData());
  std::fflush(stdout);
  return true;
}

int KQEditScript::play(const QString &scriptPath) {
  QFile file(scriptPath);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    std::fprintf(stderr, "kqedit: cannot read %s\n", qPrintable(scriptPath));
    return 1;
  }
  if (!display()) {
    std::fprintf(stderr, "kqedit: scripts need an X display (XTest)\n");
    return 1;
  }
  QDir().mkpath(shots_);
  // The editor must hold the X input focus for XTest's keys.
  waitFor([&] { return window_.isVisible() && window_.windowHandle() && window_.windowHandle()->isExposed(); },
          kKeyMs);
  window_.activateWindow();
  // XSetInputFocus() fails with BadMatch on a window that is not viewable yet, hence the wait for
  // exposure before it.
  XSetInputFocus(display(), Window(window_.winId()), RevertToParent, CurrentTime);
  XFlush(display());
  waitFor([&] { return editor_.hasFocus() && QGuiApplication::focusWindow(); }, kKeyMs);

  bool first = true;
  while (!file.atEnd()) {
    QString line = QString::fromUtf8(file.readLine());
    if (line.endsWith(QLatin1Char('\n'))) line.chop(1);
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    if (line == QLatin1String("@click")) {
      const QString before = editor_.toPlainText();
      click();
      // The click counts as done once the text has changed and no marked text is left.
      waitFor([&] { return editor_.toPlainText() != before && preedit_.isEmpty(); }, kKeyMs);
      continue;
    }
    if (!typeLine(line, first)) return 1;
    // Cleared after a typed line only, so comments and "@click" lines before it do not use up the
    // candidates picture.
    first = false;
  }
  const QString finalPath = QDir(shots_).filePath(QStringLiteral("final.png"));
  QGuiApplication::primaryScreen()->grabWindow(0).save(finalPath);
  std::printf("final: %s\ntext: %s\n", qPrintable(finalPath), editor_.toPlainText().toUtf8().constData());
  std::fflush(stdout);
  return anyCommit_ ? 0 : 1;
}
