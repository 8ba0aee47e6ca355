// The hot-key recorder's widget: a focusable field that shows the
// recorder's combination and, once started (click, Space or Enter), hands
// the next key press to it in the input method's codes. The input method
// is off for it, so kqinput's own hot keys reach it instead of acting.
#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>

class KQPrefHotKeyRecorder;
class QKeyEvent;

class KQPrefHotKeyField : public QWidget {
 public:
  KQPrefHotKeyField(KQPrefHotKeyRecorder &recorder, QWidget *parent);

  // Shows the recorder's state again.
  void refresh();

  // The event's key by position: its scan code when it has one (xcb), else
  // its Qt key; none for a key the input method has no code for.
  static std::optional<uint16_t> keyCodeOf(const QKeyEvent &event);

  QSize sizeHint() const override;

 protected:
  bool event(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  void changeEvent(QEvent *event) override;

 private:
  KQPrefHotKeyRecorder &recorder_;
};
