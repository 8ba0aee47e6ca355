// The demo editor's report for tests that type into it from outside: on
// standard output, one line each, after every change, the editor's window
// ("window XID RATIO"), its caret in device pixels from that window's
// top-left corner ("caret X Y W H"), the text ("text JSON") and the marked
// text ("preedit JSON"). Quits when standard input ends.
#pragma once

#include <QMainWindow>
#include <QObject>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QString>

class KQEditReport : public QObject {
 public:
  KQEditReport(QMainWindow &window, QPlainTextEdit &editor);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void report();
  void say(const QString &line);

  QMainWindow &window_;
  QPlainTextEdit &editor_;
  QSocketNotifier input_;
  QString windowLine_, caret_, text_, preedit_;
};
