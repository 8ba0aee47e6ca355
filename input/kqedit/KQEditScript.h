// The demo editor's script player. Each line of the script is typed key by
// key through XTest, so the keys take the whole road: the X server, Qt's
// xcb and IBus plugins, ibus-daemon, the input method and back. A line
// ending in a space or a digit ends with the key that picks a candidate,
// and the player waits for its commit; "@click" clicks into the text. What
// the editor receives is watched in its own input-method events.
//
// Before the first line's picking key, once the marked text has settled and
// something other than the editor's background shows just below the caret
// (the candidate bar), the whole screen is saved as candidates.png; at the
// end final.png. Prints "committed: TEXT" per line and "text: ..." at the
// end. Exit 0 when text was committed, 2 when no marked text came within
// 10 s (no daemon, no engine), 1 otherwise. Every wait is bounded.
#pragma once

#include <QMainWindow>
#include <QObject>
#include <QPlainTextEdit>
#include <QString>
#include <functional>

class KQEditScript : public QObject {
 public:
  KQEditScript(QMainWindow &window, QPlainTextEdit &editor, QString shots);
  int play(const QString &scriptPath);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  bool waitFor(const std::function<bool()> &pred, int ms);
  bool sendKey(QChar c);
  void click();
  bool typeLine(const QString &line, bool firstLine);
  bool grabCandidates();
  QRect caretOnScreen() const;

  QMainWindow &window_;
  QPlainTextEdit &editor_;
  QString shots_;
  QString preedit_;
  QString committed_;  // of the current line
  int imEvents_ = 0;
  bool sawPreedit_ = false;
  bool anyCommit_ = false;
};
