/*
 * Gives the option object raw pointers to the shared objects, so it must be called again when one
 * of them is replaced.
 */
#include "KQInputShared.h"

#include "KQInputOption.h"

void KQInputShared::connectOption() {
  if (option) option->setTargets({convert.get(), symbol.get(), cand.get(), tips.get()});
}
