// A recording wrapper over the real engine table: every slot forwards to the
// engine built into the test, and the calls a front end must get right are
// logged: creation and dictionary updates (kind and descriptors), options,
// schemes, rollbacks and cloud items.
//
// On each dictionary update it reads every byte of the images the engine
// was given before for that kind, so that an image freed before the engine
// let go of it shows as a use after free under the address sanitizer.
//
// One recording engine is current at a time: the one constructed last.
#ifndef KQRECORDINGENGINE_H
#define KQRECORDINGENGINE_H

#include <string>
#include <vector>

#include "KQEngine.h"

class KQRecordingEngine {
 public:
  struct Block {
    u32 id;
    u32 size;
    bool operator==(const Block &) const = default;
  };
  struct Update {
    u32 kind;  // 0: pfnInitialize
    std::vector<Block> blocks;
  };
  struct CloudCall {
    std::u16string text, pinyin, comp;
    u8 caret;
    u16 result;
  };

  KQRecordingEngine();
  ~KQRecordingEngine();
  KQRecordingEngine(const KQRecordingEngine &) = delete;
  KQRecordingEngine &operator=(const KQRecordingEngine &) = delete;

  const _KQ_ENGINE_INTERFACE *table() const { return &table_; }
  const _KQ_ENGINE_INTERFACE &real() const { return real_; }

  // The blocks of the updates of one kind, in order.
  std::vector<std::vector<Block>> updatesOf(u32 kind) const;

  std::vector<Update> updates;
  std::vector<_KQ_ENGINE_OPTION> options;  // every pfnSetOption
  std::vector<int> schemes;                // the scheme id of every pfnSetMethodScheme (-1: none)
  std::vector<CloudCall> cloudCalls;
  int rollbacks = 0;
  int terminates = 0;
  // Sum of the bytes read from images about to be replaced (keeps the reads).
  u64 touched = 0;

  // Images the engine holds now, by kind of update (0 for creation).
  struct Held {
    u32 kind;
    std::vector<_KQ_BLOCK> blocks;
  };
  std::vector<Held> held;

 private:
  _KQ_ENGINE_INTERFACE table_;
  _KQ_ENGINE_INTERFACE real_;
  KQRecordingEngine *previous_;
};

#endif
