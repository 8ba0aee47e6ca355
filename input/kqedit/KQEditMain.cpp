// kqedit: a plain Qt text editor to try the input method in. Nothing of the
// input method's is on its road: Qt's IBus plugin (QT_IM_MODULE=ibus) shows
// the marked text as a preedit and inserts the commits.
//
//   kqedit                               an editor window
//   kqedit --script FILE --shots DIR     types FILE line by line (see
//                                        KQEditScript.h) and saves pictures
//   kqedit --report                      says its caret and text on standard
//                                        output for tests that type into it
//                                        (see KQEditReport.h)
#include <QApplication>
#include <QMainWindow>
#include <QPalette>
#include <QPlainTextEdit>
#include <QStringList>
#include <cstdio>

#include "input/kqedit/KQEditReport.h"
#include "input/kqedit/KQEditScript.h"

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QString script, shots;
  const QStringList args = app.arguments();
  for (qsizetype i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == QLatin1String("--script")) script = args[i + 1];
    if (args[i] == QLatin1String("--shots")) shots = args[i + 1];
  }
  const bool reports = args.contains(QLatin1String("--report"));
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("kqedit"));
  auto *editor = new QPlainTextEdit(&window);
  QFont font = editor->font();
  font.setPixelSize(20);
  editor->setFont(font);
  // A warm paper, so that the candidate bar's white of the default skin
  // stands out in the pictures.
  QPalette palette = editor->palette();
  palette.setColor(QPalette::Base, QColor(0xfd, 0xf6, 0xe3));
  editor->setPalette(palette);
  window.setCentralWidget(editor);
  window.resize(760, 360);
  window.move(40, 40);
  window.show();
  editor->setFocus();
  if (reports) {
    KQEditReport report(window, *editor);
    return app.exec();
  }
  if (script.isEmpty()) return app.exec();
  if (shots.isEmpty()) {
    std::fprintf(stderr, "kqedit: --script needs --shots DIR\n");
    return 1;
  }
  KQEditScript run(window, *editor, shots);
  return run.play(script);
}
