// A recording wrapper over the real engine table.
#include "KQRecordingEngine.h"

#include <string.h>

#include "PYPinyin.h"

namespace {

// The table's slots are plain functions with no argument for the recorder, so they find it through
// this pointer.
KQRecordingEngine *g_current = nullptr;

KQRecordingEngine &R() { return *g_current; }

// Keeps ids and sizes but no addresses, so logged updates can still be compared after the images
// are gone.
std::vector<KQRecordingEngine::Block> Blocks(const _KQ_DICT_BLOCK *blocks, u16 n) {
  std::vector<KQRecordingEngine::Block> out;
  for (u16 i = 0; i < n; i++) out.push_back({blocks[i].nDictId, blocks[i].stBlock.nSize});
  return out;
}

// Remembers the descriptors, not the bytes, of the images given for a kind. A later call for the
// same kind replaces its entry, so there is at most one entry per kind.
void Hold(u32 kind, const _KQ_DICT_BLOCK *blocks, u16 n) {
  KQRecordingEngine::Held h{kind, {}};
  for (u16 i = 0; i < n; i++) h.blocks.push_back(blocks[i].stBlock);
  for (auto &old : R().held) {
    if (old.kind == kind) {
      old = h;
      return;
    }
  }
  R().held.push_back(h);
}

KQ_ENGINE_HANDLE Initialize(void *memory, u32 size, u32 level, const u32 *ids, u16 n, const _KQ_DICT_BLOCK *blocks,
                            u16 nBlocks) {
  // Logged before forwarding, so a creation that fails is recorded too.
  R().updates.push_back({0, Blocks(blocks, nBlocks)});
  Hold(0, blocks, nBlocks);
  return R().real().pfnInitialize(memory, size, level, ids, n, blocks, nBlocks);
}

void Terminate(KQ_ENGINE_HANDLE h) {
  R().terminates++;
  R().real().pfnTerminate(h);
}

void UpdateDict(KQ_ENGINE_HANDLE h, u32 kind, const _KQ_DICT_BLOCK *blocks, u16 n) {
  // The engine may still read the images it holds for this kind until the
  // call returns; each must be alive here.
  for (const auto &old : R().held) {
    // Images given at creation are filed under kind 0, so an update of another kind doesn't read
    // them.
    if (old.kind != kind) continue;
    for (const auto &b : old.blocks) {
      // Reading through volatile and adding to touched keeps the compiler from dropping the loop.
      // A block with a null address is skipped.
      const volatile u8 *p = b.pAddress;
      for (u32 i = 0; p && i < b.nSize; i++) R().touched += p[i];
    }
  }
  R().updates.push_back({kind, Blocks(blocks, n)});
  // Must come after the loop above, which needs the old descriptors that this replaces.
  Hold(kind, blocks, n);
  R().real().pfnUpdateDict(h, kind, blocks, n);
}

u32 SetOption(KQ_ENGINE_HANDLE h, const _KQ_ENGINE_OPTION *o) {
  // A null option is forwarded but leaves no entry in the log.
  if (o) R().options.push_back(*o);
  return R().real().pfnSetOption(h, o);
}

u32 SetMethodScheme(KQ_ENGINE_HANDLE h, u32 id, const _PY_KEYMAP_SCHEME *s) {
  R().schemes.push_back(s ? s->nId : -1);
  return R().real().pfnSetMethodScheme(h, id, s);
}

void InputRollback(KQ_ENGINE_HANDLE h) {
  R().rollbacks++;
  R().real().pfnInputRollback(h);
}

u16 CandSetCloudItem(KQ_ENGINE_HANDLE h, const u16 *text, u8 textLen, const u16 *pinyin, u16 pinyinLen,
                     const u16 *comp, u8 compLen, u8 caret) {
  auto str = [](const u16 *p, size_t n) { return std::u16string(reinterpret_cast<const char16_t *>(p), n); };
  // Forwarded first because the log entry includes the engine's result.
  const u16 r = R().real().pfnCandSetCloudItem(h, text, textLen, pinyin, pinyinLen, comp, compLen, caret);
  R().cloudCalls.push_back({str(text, textLen), str(pinyin, pinyinLen), str(comp, compLen), caret, r});
  return r;
}

}  // namespace

// previous_ takes the old pointer before the body overwrites it, which lets recorders nest.
KQRecordingEngine::KQRecordingEngine() : previous_(g_current) {
  g_current = this;
  KQEngine_GetInterface(&real_);
  // Starting from a full copy leaves the slots not replaced below pointing straight at the real
  // engine, where their calls go unrecorded.
  table_ = real_;
  table_.pfnInitialize = Initialize;
  table_.pfnTerminate = Terminate;
  table_.pfnUpdateDict = UpdateDict;
  table_.pfnSetOption = SetOption;
  table_.pfnSetMethodScheme = SetMethodScheme;
  table_.pfnInputRollback = InputRollback;
  table_.pfnCandSetCloudItem = CandSetCloudItem;
}

// Nested recorders must be destroyed in reverse order of construction, or g_current ends up at the
// wrong one.
KQRecordingEngine::~KQRecordingEngine() { g_current = previous_; }

std::vector<std::vector<KQRecordingEngine::Block>> KQRecordingEngine::updatesOf(u32 kind) const {
  std::vector<std::vector<Block>> out;
  for (const auto &u : updates) {
    if (u.kind == kind) out.push_back(u.blocks);
  }
  return out;
}
