/*
** Envelope version 11: queries under a live session key.
**
** V11_BuildRequest copies slot 0's session key into the handle; the same key
** opens the answer, so one handle serves one request and its answer.
**
** Request (big-endian numbers):
**
**   0   1  12, header length
**   1   1  11, version
**   2   1  body compressed (1) | status (0) << 4
**   3   1  session key algorithm (3)
**   4   2  session key id
**   6   4  CRC-32 of the message before compression
**   10  2  0
**   12  .. compressed message, enciphered with the session key
**
** Answer:
**
**   0   1  12
**   1   1  11
**   2   1  status << 4 (0 accepted; 3 the service lost the session key;
**          any other value refuses) | body compressed (non-zero) or not
**   3   3  not read
**   6   4  CRC-32 of the plain data
**   10  2  not read
**   12  .. body enciphered with the session key
**
** The answer does not name a key: whatever deciphers and matches its
** checksum is accepted.
*/
#ifndef RKV11_H
#define RKV11_H

#include <vector>

#include "rkcoding.h"
#include "rkkeymanager.h"

namespace skyprobe {

enum { kV11HeaderBytes = 12, kV11Version = 11, kV11StatusSessionLost = 3 };

class V11 {
 public:
  V11();
  ~V11();
  V11(const V11 &) = delete;
  V11 &operator=(const V11 &) = delete;

  void SetKey(const _SYMM_KEY &key);
  const _SYMM_KEY &Key() const { return key_; }
  int EncodeRequest(const u8 *pMessage, u32 nLength, sbuffer_t &out);
  /* 1 and the payload with its added NUL, or 0; *pStatusFlag is set when
  ** the answer's status says the service lost the session key. */
  int DecodeResponse(const sbuffer_t &answer, std::vector<u8> &payload, int *pStatusFlag);

 private:
  _SYMM_KEY key_; /* zero until SetKey */
};

}  // namespace skyprobe

#endif
