// libFuzzer target over the reading of opened answers: the payload's size
// check, the walk over its fields, the runtime's parse and the text check.
// The only check is survival, and that a refusal leaves the answer as it
// was.
#include <stdint.h>
#include <stdlib.h>

#include "KQCloudCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  KQCloudResponseData r;
  r.nSN = 77;
  if (!KQCloudCodec::decodeResponse(data, size, 1u << 16, &r) &&
      (r.nError != 1 || r.nSN != 77 || r.pResultString || r.pPinyinString || r.pCompString))
    abort();
  return 0;
}
