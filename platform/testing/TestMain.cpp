// main() of the test programs: every process gets fresh data, config, cache
// and runtime folders and a fresh HOME before anything reads them (IBus and
// Qt keep files there too), removed again at the end. With KQTEST_QT it runs
// the tests inside a QApplication, offscreen unless the environment says
// otherwise.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/core/Files.h"

#ifdef KQTEST_QT
#include <QApplication>
#endif

namespace {

std::string makeRoot() {
  const char *tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/kqtest-XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    std::perror("kqtest: mkdtemp");
    std::exit(2);
  }
  return tmpl;
}

void setFolder(const char *var, const std::string &path, unsigned mode) {
  kq::plat::makeDirs(path, mode);
  chmod(path.c_str(), mode);
  setenv(var, path.c_str(), 1);
}

}  // namespace

int main(int argc, char **argv) {
  std::string root = makeRoot();
  setFolder("HOME", root + "/home", 0700);
  setFolder("XDG_DATA_HOME", root + "/data", 0700);
  setFolder("XDG_CONFIG_HOME", root + "/config", 0700);
  setFolder("XDG_CACHE_HOME", root + "/cache", 0700);
  setFolder("XDG_RUNTIME_DIR", root + "/run", 0700);
  setenv("KQTEST_ROOT", root.c_str(), 1);

  testing::InitGoogleTest(&argc, argv);
  int result;
#ifdef KQTEST_QT
  bool listing = false;
  for (int k = 1; k < argc; ++k) listing = listing || std::strcmp(argv[k], "--gtest_list_tests") == 0;
  if (listing) {
    result = RUN_ALL_TESTS();
  } else {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    result = RUN_ALL_TESTS();
  }
#else
  result = RUN_ALL_TESTS();
#endif
  kq::plat::removeTree(root);
  return result;
}
