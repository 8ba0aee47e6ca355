/*
 * Shows a recorder's text as a line edit would and feeds it key presses. The recorder holds all
 * the state: each handler calls it and then refresh, which copies its enabled flag and tool tip
 * and repaints. A click or key begins a recording, a press is passed on while it runs, and losing
 * focus cancels it.
 */
#include "KQPrefHotKeyField.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include "KQPrefHotKeyRecorder.h"
#include "platform/core/KeyCodes.h"
#include "platform/qt/QtKeys.h"

namespace keys = kq::plat::keys;

KQPrefHotKeyField::KQPrefHotKeyField(KQPrefHotKeyRecorder &recorder, QWidget *parent)
    : QWidget(parent), recorder_(recorder) {
  setObjectName(QString::fromStdString(recorder.name()));
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  refresh();
}

// A scan code names the key's place whatever the layout types: 38 less 8 is evdev 30, the A key. A
// code of 8 or less, such as the 0 of an event without one, falls back to the Qt key.
std::optional<uint16_t> KQPrefHotKeyField::keyCodeOf(const QKeyEvent &event) {
  // X11 key codes are evdev scan codes + 8.
  if (event.nativeScanCode() > 8) return keys::macKeyFromEvdev(event.nativeScanCode() - 8);
  if (event.key() == Qt::Key_Backtab) return keys::kTab;  // Qt's name for Shift+Tab
  // The keypad flag tells a keypad digit from the same digit in the main row.
  return keys::macKeyFromQt(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
}

void KQPrefHotKeyField::refresh() {
  setEnabled(recorder_.enabled());
  setToolTip(QString::fromStdString(recorder_.toolTip()));
  update();
}

QSize KQPrefHotKeyField::sizeHint() const {
  // Measured on a long combination, so the width does not depend on what is recorded.
  return {fontMetrics().horizontalAdvance(QStringLiteral("Ctrl+Alt+Super+Shift+PgDown")) + 16,
          fontMetrics().height() + 10};
}

void KQPrefHotKeyField::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  QStyleOptionFrame frame;
  frame.initFrom(this);
  frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
  painter.drawText(rect(), Qt::AlignCenter, QString::fromStdString(recorder_.text()));
}

// While recording, Tab is a key to record, not a move to the next control.
bool KQPrefHotKeyField::event(QEvent *event) {
  if (event->type() == QEvent::KeyPress && recorder_.recording()) {
    keyPressEvent(static_cast<QKeyEvent *>(event));
    return true;
  }
  return QWidget::event(event);
}

void KQPrefHotKeyField::mousePressEvent(QMouseEvent *event) {
  // Focus comes before begin: a field that was recording loses it and cancels first, and the next
  // key arrives here.
  setFocus(Qt::MouseFocusReason);
  recorder_.begin();
  refresh();
  event->accept();
}

void KQPrefHotKeyField::keyPressEvent(QKeyEvent *event) {
  if (!recorder_.recording()) {
    const int k = event->key();
    if (event->modifiers() == Qt::NoModifier &&
        (k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter)) {
      recorder_.begin();
      refresh();
      return;
    }
    QWidget::keyPressEvent(event);  // Tab and the rest move on as usual
    return;
  }
  // The key may be none; the recorder gets it anyway and decides whether recording goes on.
  recorder_.press(keyCodeOf(*event), keys::macFlagsFromQt(event->modifiers()));
  refresh();
}

void KQPrefHotKeyField::focusOutEvent(QFocusEvent *event) {
  recorder_.cancel();
  refresh();
  QWidget::focusOutEvent(event);
}

void KQPrefHotKeyField::changeEvent(QEvent *event) {
  // The text colour depends on the enabled state, which can also change through a parent.
  if (event->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(event);
}
