// main() of a benchmark that draws offscreen with Qt: the application (on
// the offscreen platform unless another is set), the platform's chatter
// kept out of the table, and the rig the cases share, made after the
// application and released before it.
#ifndef KQBENCHQTMAIN_H
#define KQBENCHQTMAIN_H

#include <stdio.h>
#include <stdlib.h>

#include <QApplication>

#include "KQBenchReport.h"

template <class Rig>
int KQBenchQtMain(int argc, char **argv, Rig *&shared) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The offscreen platform warns at every raise; the table is what counts.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
    if (type != QtWarningMsg && type != QtInfoMsg && type != QtDebugMsg) fprintf(stderr, "%s\n", qPrintable(msg));
  });
  QApplication app(argc, argv);
  shared = new Rig;
  const int rc = KQBenchMain(argc, argv);
  delete shared;
  shared = nullptr;
  return rc;
}

#endif
