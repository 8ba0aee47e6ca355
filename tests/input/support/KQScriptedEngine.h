// A scripted engine table for tests of the front end: every slot the
// conversion layer calls, answering from a script the test fills (the
// candidate list with exact totals, texts and info bits, the input state,
// the composition and its segments, the caret, refusals, creation failure)
// and logging what it was asked. It stands in where the real engine cannot
// be set up exactly: URL, "v" and "u" modes, the cloud place, a failed
// creation.
//
// The table's slots carry no context, so one scripted engine is current at a
// time: the one constructed last and still alive.
#ifndef KQSCRIPTEDENGINE_H
#define KQSCRIPTEDENGINE_H

#include <functional>
#include <string>
#include <vector>

#include "KQEngine.h"

class KQScriptedEngine {
 public:
  struct Cand {
    std::u16string display;
    u32 info = KQ_CAND_INFO_PINYIN;
    std::u16string converted;  // the commit when selecting it ends the input; empty: a partial selection
  };
  struct CloudCall {
    std::u16string text, pinyin, comp;
    u8 caret;
  };
  struct Update {
    u32 kind;
    std::vector<u32> ids;
  };

  KQScriptedEngine();
  ~KQScriptedEngine();
  KQScriptedEngine(const KQScriptedEngine &) = delete;
  KQScriptedEngine &operator=(const KQScriptedEngine &) = delete;

  const _KQ_ENGINE_INTERFACE *table() const { return &table_; }

  // A list of n candidates "c0" .. "c<n-1>", each a partial selection.
  static std::vector<Cand> Numbered(int n);

  // ---- Script ----
  bool failCreate = false;      // pfnInitialize gives no handle
  std::vector<Cand> cands;      // what the engine can hand out, in order
  u32 state = 0;                // KQ_INPUT_STATE bits
  std::u16string prefix;        // pfnCandGetPrefixPhrase
  std::u16string comp;          // every candidate's composition
  _KQ_COMP_SEGMENTS segments = {};
  u8 compCaret = 0;
  std::u16string commitText;    // pfnInputCommitCompString
  u16 caret = 0xFFFF;           // pfnInputGetCaret
  u32 filter = 0;
  bool filterOk = true;
  bool moveOk = true;
  bool deleteOk = true;
  bool selectOk = true;
  bool cloudAccept = true;      // pfnCandSetCloudItem fills the place (info bit 4)
  bool cloudRepeat = false;     // ... and marks it as repeating a listed candidate
  bool astActive = false;
  std::u16string astKeys;
  std::function<void(u16 key)> onKey;  // after the key is added to keys

  // ---- Observed ----
  std::u16string keys;          // typed so far (8 removes the last)
  u16 handed = 0;               // candidates handed out
  std::vector<u16> prepared;    // the count of every pfnCandPrepareItems
  std::vector<u16> selectedItems, deletedItems, compIndexes, commitIndexes;
  std::vector<CloudCall> cloudCalls;
  std::vector<Update> updates;  // pfnInitialize is kind 0
  std::u16string converted;
  _KQ_ENGINE_OPTION option;
  const _PY_KEYMAP_SCHEME *scheme;
  int schemeId() const;  // the id of the scheme in force
  int inputResets = 0, contextResets = 0, rollbacks = 0, astKeyCount = 0;
  bool terminated = false;

 private:
  _KQ_ENGINE_INTERFACE table_;
  KQScriptedEngine *previous_;
};

#endif
