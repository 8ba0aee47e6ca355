/*
 * Runs a text script against the live window, one line per timer shot. step skips blank and
 * comment lines, asks ready whether a wait is satisfied, and either polls again or moves on,
 * schedules the next step and hands the words to run. Because the timer is set before the command
 * runs, a command that blocks in a modal loop does not stop the script. Widgets are looked up
 * afresh for each command, and any failure ends the process through fail.
 */
#include "KQPrefUiScript.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGlyphRun>
#include <QLabel>
#include <QRawFont>
#include <QTableWidget>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <unistd.h>

#include "KQPrefScriptPanels.h"

namespace {

// Milliseconds: the pause before each step, the interval between checks of a pending wait, and the
// longest a wait may last.
constexpr int kPaceMs = 60;
constexpr int kPollMs = 20;
constexpr qint64 kWaitMs = 10000;

void say(const QString &line) {
  std::printf("%s\n", qPrintable(line));
  // Flushed line by line because fail leaves through _exit, which discards whatever stdio still
  // buffers.
  std::fflush(stdout);
}

// Widgets of other kinds, tables among them, give an empty text.
QString textOf(QWidget *w) {
  if (auto *b = qobject_cast<QAbstractButton *>(w)) return b->text();
  if (auto *l = qobject_cast<QLabel *>(w)) return l->text();
  if (auto *c = qobject_cast<QComboBox *>(w)) return c->currentText();
  return {};
}

// The families that draw the text's glyphs, fallbacks included.
QStringList drawnBy(const QString &text, const QFont &font) {
  QStringList families;
  if (text.isEmpty()) return families;
  QTextLayout layout(text, font);
  layout.beginLayout();
  // A layout has glyph runs only for lines that were created, so one line is made though nothing
  // is drawn.
  layout.createLine();
  layout.endLayout();
  for (const QGlyphRun &run : layout.glyphRuns()) {
    const QString family = run.rawFont().familyName();
    if (!families.contains(family)) families << family;
  }
  return families;
}

}  // namespace

KQPrefUiScript::KQPrefUiScript(QStringList lines, QString shots, KQPrefScriptPanels *panels, QWidget *window)
    : QObject(window), lines_(std::move(lines)), shots_(std::move(shots)), panels_(panels), window_(window) {}

bool KQPrefUiScript::load(const QString &file, QStringList *lines) {
  QFile f(file);
  // Files above 1 << 20 = 1048576 bytes are refused; on false, lines is left untouched.
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text) || f.size() > (1 << 20)) return false;
  *lines = QString::fromUtf8(f.readAll()).split('\n');
  return true;
}

void KQPrefUiScript::start() { QTimer::singleShot(kPaceMs, this, [this] { step(); }); }

// _exit ends the process at once, without destructors or exit handlers, even from inside a nested
// modal loop.
void KQPrefUiScript::fail(const QString &why) {
  say(QStringLiteral("ui-script: line %1: %2").arg(at_ + 1).arg(why));
  ::_exit(3);
}

QWidget *KQPrefUiScript::activeWindow() const {
  if (QWidget *modal = QApplication::activeModalWidget()) return modal;
  return window_;
}

// The active modal widget is searched first, then the main window, then other visible top-level
// widgets, so a name used in both a sheet and the main window means the sheet's. Within a root, a
// widget wins over an action of the same name.
QObject *KQPrefUiScript::find(const QString &name) const {
  QList<QWidget *> roots;
  if (QWidget *modal = QApplication::activeModalWidget()) roots << modal;
  roots << window_;
  for (QWidget *top : QApplication::topLevelWidgets()) {
    if (!roots.contains(top) && top->isVisible()) roots << top;
  }
  for (QWidget *root : roots) {
    if (root->objectName() == name) return root;
    if (auto *w = root->findChild<QWidget *>(name)) return w;
    if (auto *a = root->findChild<QAction *>(name)) return a;
  }
  return nullptr;
}

// A wait holds its line until its state comes.
bool KQPrefUiScript::ready(const QStringList &words) {
  if (words.value(0) != "wait") return true;
  QObject *o = find(words.value(1));
  auto *w = qobject_cast<QWidget *>(o);
  auto *a = qobject_cast<QAction *>(o);
  const QString state = words.value(2);
  // A missing value counts as 1, so "wait okBtn enabled" waits until the button is enabled.
  const int want = words.value(3, "1").toInt();
  if (state == "shown") return w && w->isVisible();
  // A widget that does not exist counts as hidden, so this test has to come before the one for a
  // missing object.
  if (state == "hidden") return !w || !w->isVisible();
  if (!o) return false;
  // find returns only widgets and actions, so when w is null here, a is not.
  if (state == "enabled") return (w ? w->isEnabled() : a->isEnabled()) == bool(want);
  if (state == "checked") {
    if (a) return a->isChecked() == bool(want);
    auto *b = qobject_cast<QAbstractButton *>(w);
    return b && b->isChecked() == bool(want);
  }
  if (state == "selection") {
    if (auto *c = qobject_cast<QComboBox *>(w)) return c->currentIndex() == want;
    if (auto *t = qobject_cast<QTableWidget *>(w)) {
      const auto items = t->selectedItems();
      return (items.isEmpty() ? -1 : items.front()->row()) == want;
    }
  }
  // Reached for an unknown state, or for selection on something that is neither a combo box nor a
  // table: waiting longer could not help.
  fail("cannot wait for " + state);
}

void KQPrefUiScript::step() {
  while (at_ < lines_.size()) {
    // Only the text before the first '#' counts: "click okBtn # save" runs as "click okBtn". An
    // echo therefore cannot print a '#'.
    const QString line = lines_[at_].section('#', 0, 0).trimmed();
    if (!line.isEmpty()) break;
    ++at_;
  }
  if (at_ >= lines_.size()) {
    say("ui-script: done");
    return;
  }
  const QStringList words = lines_[at_].section('#', 0, 0).trimmed().split(' ', Qt::SkipEmptyParts);
  if (!ready(words)) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // -1 means no wait is running. The first failed check stores the time, later polls measure
    // from it, and at_ stays on the line until the state holds.
    if (waitStarted_ < 0) waitStarted_ = now;
    if (now - waitStarted_ > kWaitMs) fail("timed out: " + words.join(' '));
    QTimer::singleShot(kPollMs, this, [this] { step(); });
    return;
  }
  waitStarted_ = -1;
  // A sleep only delays the next step: "sleep 500" makes it due after 60 + 500 = 560 ms.
  const int sleepMs = words.value(0) == "sleep" ? words.value(1).toInt() : 0;
  // Advanced before the command runs, since a nested event loop inside run can enter step again,
  // which must then find the following line.
  ++at_;
  // The next line is due before this one runs: a click that opens a sheet
  // returns only when the sheet has gone.
  QTimer::singleShot(kPaceMs + sleepMs, this, [this] { step(); });
  if (!run(words)) fail("cannot run: " + words.join(' '));
}

bool KQPrefUiScript::run(const QStringList &words) {
  const QString verb = words.value(0);
  if (verb == "sleep" || verb == "wait") return true;
  if (verb == "quit") {
    window_->close();
    return true;
  }
  if (verb == "answer") {
    if (words.value(1) == "alert") {
      panels_->answerAlert(words.value(2).toInt());
      return true;
    }
    if (words.value(1) == "open") {
      // The path was split at spaces and is joined again with single ones, so a run of several
      // spaces does not survive.
      const QString path = words.mid(2).join(' ');
      panels_->answerOpen(path == "cancel" ? std::nullopt : std::optional<std::string>(path.toStdString()));
      return true;
    }
    return false;
  }
  if (verb == "echo") {
    say(words.mid(1).join(' '));
    return true;
  }
  if (verb == "focus") {
    QWidget *f = QApplication::focusWidget();
    say("focus " + (f ? f->objectName() : QString()));
    return true;
  }
  if (verb == "report") {
    report(activeWindow());
    return true;
  }
  if (verb == "shot") {
    QWidget *w = activeWindow();
    const QString scale = QString::number(w->devicePixelRatioF());
    // "shot main" at scale 1.5 is saved as main-1.5x.png, so pictures at different scales do not
    // overwrite each other.
    const QString path = QDir(shots_).filePath(words.value(1) + "-" + scale + "x.png");
    QDir().mkpath(shots_);
    if (!w->grab().save(path)) return false;
    say("shot " + path);
    return true;
  }
  if (verb == "key") {
    // With no focused widget, or a NAME that is not found, the keys go to the active window.
    QWidget *target = words.size() > 2 ? qobject_cast<QWidget *>(find(words.value(2))) : QApplication::focusWidget();
    if (!target) target = activeWindow();
    const QKeySequence keys(words.value(1));
    if (keys.isEmpty()) return false;
    // A key sequence can hold several combinations, which are clicked in order; text that gives
    // none makes the step fail.
    for (int i = 0; i < keys.count(); ++i)
      QTest::keyClick(target, keys[i].key(), keys[i].keyboardModifiers());
    return true;
  }
  // The verbs from here on act on a named object, so a missing one ends the script.
  QObject *o = find(words.value(1));
  if (!o) fail("no widget " + words.value(1));
  if (verb == "click") {
    if (auto *a = qobject_cast<QAction *>(o)) {
      a->trigger();
      return true;
    }
    auto *b = qobject_cast<QAbstractButton *>(o);
    // click() on a disabled button does nothing, which would pass unnoticed; returning false makes
    // it an error.
    if (!b || !b->isEnabled()) return false;
    b->click();
    return true;
  }
  if (verb == "set") {
    const int value = words.value(2).toInt();
    if (auto *c = qobject_cast<QComboBox *>(o)) {
      if (!c->isEnabled()) return false;
      c->setCurrentIndex(value);
      // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so it is
      // emitted by hand for handlers that listen to it.
      Q_EMIT c->activated(value);
      return true;
    }
    if (auto *b = qobject_cast<QAbstractButton *>(o)) {
      // A click, unlike setChecked, also emits clicked. A button already in the wanted state is
      // left alone.
      if (b->isChecked() != bool(value)) b->click();
      return true;
    }
    if (auto *t = qobject_cast<QTableWidget *>(o)) {
      t->selectRow(value);
      return true;
    }
    if (auto *s = qobject_cast<QAbstractSlider *>(o)) {
      if (!s->isEnabled()) return false;
      s->setValue(value);
      return true;
    }
    return false;
  }
  if (verb == "check") {
    auto *t = qobject_cast<QTableWidget *>(o);
    QTableWidgetItem *item = t ? t->item(words.value(2).toInt(), 0) : nullptr;
    if (!item) return false;
    // The box is expected in column 0. Changing the item emits itemChanged, as a user's click in
    // the box would.
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    return true;
  }
  return false;
}

// One line per visible control: where it lies in the window, whether the
// window holds it, whether its size holds its text, and the fonts that
// draw the text.
void KQPrefUiScript::report(QWidget *window) {
  say(QStringLiteral("window %1 %2 %3 scale %4")
          .arg(window->objectName())
          .arg(window->width())
          .arg(window->height())
          .arg(window->devicePixelRatioF()));
  for (QWidget *w : window->findChildren<QWidget *>()) {
    // Names beginning with "qt_" belong to Qt's own inner widgets.
    if (!w->isVisibleTo(window) || w->objectName().isEmpty() || w->objectName().startsWith("qt_")) continue;
    if (!qobject_cast<QAbstractButton *>(w) && !qobject_cast<QComboBox *>(w) && !qobject_cast<QTableWidget *>(w))
      continue;
    const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    const QSize hint = w->sizeHint();
    const bool inside = window->rect().contains(r);
    const bool uncut = w->width() >= hint.width() && w->height() >= std::min(hint.height(), w->height());
    // -1 marks a control that cannot be checked, as distinct from 0 for unchecked.
    int checked = -1;
    if (auto *b = qobject_cast<QAbstractButton *>(w); b && b->isCheckable()) checked = b->isChecked();
    // Spaces in font names become underscores so that the list stays one word, and the text comes
    // last because it may contain spaces. Fonts and text are filled in by one call, so a percent
    // marker within either is not replaced.
    say(QStringLiteral("control %1 %2 %3 %4 %5 %6 inside %7 uncut %8 checked %9 enabled %10 fonts %11 text %12")
            .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()))
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height())
            .arg(int(inside))
            .arg(int(uncut))
            .arg(checked)
            .arg(int(w->isEnabled()))
            .arg(drawnBy(textOf(w), w->font()).join(',').replace(' ', '_'), textOf(w)));
  }
}
