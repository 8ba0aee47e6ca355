/*
 * Stores the end state and code before calling the host's callback.
 */
#include "KQPrefSheet.h"

void KQPrefSheet::endSheet(int returnCode) {
  ended_ = true;
  returnCode_ = returnCode;
  if (onEnd_) onEnd_(returnCode);
}
