// A stand-in engine for the tools' tests: the operation table the tools
// call, over a handful of key strings, with "learning" that a picked phrase
// moves to the front for its keys. What it learns lives in the user block
// the caller hands over (a magic, then "keys\tphrase\n" records), so that a
// saved and reloaded block carries it, as the real engine's does. One
// engine at a time.
#ifndef KQFAKEENGINE_H
#define KQFAKEENGINE_H

#include "KQEngine.h"

namespace KQFakeEngine {

void GetInterface(_KQ_ENGINE_INTERFACE *table);
// The image check that goes with it: the block starts with the magic.
u32 IsValidUserBlock(const _KQ_BLOCK *block);
// Whether a user block holds the learned record of phrase under keys.
bool UserBlockHas(const _KQ_BLOCK *block, const char *keys, const char *phraseUtf8);

}  // namespace KQFakeEngine

#endif
