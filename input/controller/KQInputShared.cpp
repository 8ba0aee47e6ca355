/*
 * Lends the option holder unowned pointers, copied at the call, so fill the members first.
 */
#include "input/controller/KQInputShared.h"

#include "input/controller/KQInputOption.h"

void KQInputShared::connectOption() {
  if (option) option->setTargets({convert.get(), symbol.get(), cand.get(), tips.get()});
}
