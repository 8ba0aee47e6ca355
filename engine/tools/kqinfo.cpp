/*
** kqinfo: creates an engine session and prints what the engine holds: the
** version, the instance size of each method at level 0, and whether an
** engine with the Pinyin method comes up, and the built-in Pinyin
** dictionaries with their sizes and whether they attach.
*/
#include <stdio.h>

#include "KQDict.h"
#include "KQEngineSession.h"
#include "PYDict.h"

int main() {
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

  if (engine.create(nullptr) == KQEngineSession::Open::Ready) {
    printf("engine with the Pinyin method: ready, active method %u\n", engine.activeMethod());
  } else {
    printf("engine with the Pinyin method: not available yet (no Pinyin method built)\n");
  }
  return 0;
}
