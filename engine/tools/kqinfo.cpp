/*
** kqinfo: creates an engine session and prints what the engine holds: the
** version, the instance size of each method at level 0, and whether an
** engine with the Pinyin method comes up, and the built-in Pinyin
** dictionaries with their sizes and whether they attach. --help and
** --version print and exit; any other argument is refused with code 2.
*/
#include <stdio.h>
#include <string.h>

#include "KQDict.h"
#include "KQEngineSession.h"
#include "PYDict.h"
#include "platform/core/ids.h"

namespace {

constexpr const char *kUsage = "usage: kqinfo [--help | --version]\n";

// 0 to go on, else 1 + the exit code.
int parseArgs(int argc, char **argv) {
  if (argc == 1) return 0;
  if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    printf("%s"
           "Prints the engine's version, the size of its operation table, which input methods\n"
           "are built, the built-in Pinyin dictionaries with their sizes and phrase counts, and\n"
           "whether an engine with the Pinyin method comes up.\n"
           "  --help     this text\n"
           "  --version  the version\n",
           kUsage);
    return 1;
  }
  if (argc == 2 && strcmp(argv[1], "--version") == 0) {
    printf("kqinfo %s\n", kq::plat::ids::kVersion);
    return 1;
  }
  if (argc == 2) {
    fprintf(stderr, "kqinfo: unknown argument \"%s\"\n%s", argv[1], kUsage);
  } else {
    fprintf(stderr, "kqinfo: unknown arguments\n%s", kUsage);
  }
  return 3;
}

}  // namespace

int main(int argc, char **argv) {
  if (const int parsed = parseArgs(argc, argv)) return parsed - 1;
  KQEngineSession engine;
  printf("engine version 0x%08X\n", engine.engineVersion());
  printf("operation table %u bytes\n", engine.table().nSize);

  static const struct {
    u32 id;
    const char *name;
  } methods[] = {{0, "Pinyin"}, {2, "stroke"}, {3, "English"}};
  u32 frame = engine.sizeFor(nullptr, 0);
  printf("frame and registry: %u bytes\n", frame);
  printf("methods:\n");
  for (const auto &m : methods) {
    u32 size = engine.sizeFor(&m.id, 1);
    if (size > frame) {
      printf("  %u %-8s %u bytes\n", m.id, m.name, size - frame);
    } else {
      printf("  %u %-8s not built yet\n", m.id, m.name);
    }
  }

  _KQ_BLOCK base = {KQDict_GetPYBasePtr(), KQDict_GetPYBaseSize()};
  _KQ_BLOCK bigram = {KQDict_GetPYGramPtr(), KQDict_GetPYGramSize()};
  _KQ_BLOCK core = {KQDict_GetPYCorePtr(), KQDict_GetPYCoreSize()};
  static _PY_DICT_STATE baseState, coreState;
  bool baseOk = PYDict_Initialize(&baseState, &base) != 0;
  bool bigramOk = baseOk && PYDict_AttachBigram(&baseState, &bigram) != 0;
  bool coreOk = PYDict_Initialize(&coreState, &core) != 0;
  printf("built-in Pinyin dictionaries:\n");
  printf("  base   %9u bytes, %s, %u phrases\n", base.nSize, baseOk ? "attaches" : "REFUSED",
         baseOk ? PYDict_GetPhraseTotal(&baseState) : 0);
  printf("  bigram %9u bytes, %s\n", bigram.nSize, bigramOk ? "joins the base" : "REFUSED");
  printf("  core   %9u bytes, %s, %u phrases\n", core.nSize, coreOk ? "attaches" : "REFUSED",
         coreOk ? PYDict_GetPhraseTotal(&coreState) : 0);

  const KQEngineSession::Open opened = engine.create(nullptr);
  if (opened == KQEngineSession::Open::Ready) {
    printf("engine with the Pinyin method: ready, active method %u\n", engine.activeMethod());
    return 0;
  }
  printf("engine with the Pinyin method: does not come up: %s\n", KQEngineSession::describe(opened).c_str());
  return 1;
}
