// The ui scripts of test hook builds (--ui-script FILE --shots DIR): one
// command a line, run on the event loop (so a sheet's modal run goes on
// while the script drives it), every widget found by its object name, the
// outlet's name:
//   click NAME            a button, box, radio or toolbar tab
//   set NAME VALUE        a pop-up's item, a box's state, a table's row, a
//                         slider's value
//   check NAME ROW        the box in a table row
//   key KEYS [NAME]       keys (Qt's text form: Tab, Ctrl+2, Escape) to the
//                         focused widget or to NAME
//   answer alert N | answer open PATH | answer open cancel
//                         the next alert's or open panel's answer
//   wait NAME STATE [V]   until shown, hidden, enabled V, checked V or
//                         selection V holds (10 s, else exit 3)
//   shot NAME             the active window's picture, DIR/NAME-<scale>x.png
//   report                a line per visible control of the active window
//   focus                 the name of the focused widget
//   echo TEXT             prints TEXT
//   sleep MS, quit        wait; close the window
// '#' starts a comment. Results are printed, one line each; a step that
// cannot run prints why and ends the program with 3.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class KQPrefScriptPanels;
class QWidget;

class KQPrefUiScript : public QObject {
 public:
  KQPrefUiScript(QStringList lines, QString shots, KQPrefScriptPanels *panels, QWidget *window);

  static bool load(const QString &file, QStringList *lines);
  void start();

 private:
  void step();
  bool run(const QStringList &words);
  bool ready(const QStringList &words);
  QWidget *activeWindow() const;
  QObject *find(const QString &name) const;
  void report(QWidget *window);
  [[noreturn]] void fail(const QString &why);

  QStringList lines_;
  QString shots_;
  KQPrefScriptPanels *panels_;
  QWidget *window_;
  int at_ = 0;
  qint64 waitStarted_ = -1;
};
