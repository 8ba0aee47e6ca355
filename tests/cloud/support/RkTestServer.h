/*
** The service's side of the cloud envelopes, for tests and the local cloud
** server: open a version-6 request with the service's secret key, open a
** version-11 request with a known session key, build version-6 and
** version-11 answers, with knobs for every fault an answer can carry.
**
** It is written straight over zlib, OpenSSL and libsodium and shares no
** code with rkproto, so a round trip through both sides checks one
** implementation against another; golden bytes in the tests pin the layout
** against a mistake both could share.
*/
#ifndef RKTESTSERVER_H
#define RKTESTSERVER_H

#include <stdint.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace rktest {

typedef std::vector<uint8_t> Bytes;
typedef std::array<uint8_t, 16> Key16;

/* One service key entry: a Curve25519 pair and the 24-character nonce. */
struct ServerKeys {
  uint8_t pk[32];
  uint8_t sk[32];
  uint8_t nonce[24];
};
ServerKeys MakeServerKeys(const char *zNonce24 = "0123456789abcdef01234567");

/* ---- Primitives ---- */

Bytes FromHex(const char *zHex); /* spaces allowed */
Bytes FromText(const std::string &text);
uint32_t Crc32(const Bytes &b);
Bytes ZlibFrame(const Bytes &plain);              /* u32 BE length, then zlib's compress */
Bytes ZlibInflate(const Bytes &frame, bool *pOk); /* the inverse, without an added NUL */
Bytes Pkcs7(const Bytes &b);
Bytes EcbEncryptRaw(const Key16 &key, const Bytes &blocks); /* whole blocks, no padding */
Bytes EcbDecryptRaw(const Key16 &key, const Bytes &blocks);

/* ---- Requests ---- */

struct V6Request {
  uint8_t headerLen, version, byte2, byte3, keyIndex, keyBlockUnits;
  uint32_t crc;
  uint32_t reserved;
  Key16 tempKey;
  uint8_t clientPk[32];
  Bytes frame;   /* deciphered body: the compressed frame */
  Bytes message; /* inflated */
};

/* Opens as the service does; entries[keyIndex - 1] is the entry the
** request names. Fills *pWhy on failure. */
bool OpenV6Request(const std::vector<ServerKeys> &entries, const Bytes &request, V6Request *pOut,
                   std::string *pWhy);

struct V11Request {
  uint8_t headerLen, version, byte2, algo;
  uint16_t keyId;
  uint32_t crc;
  uint16_t reserved;
  Bytes frame;
  Bytes message;
};

/* The key id, so a service can look the session key up; -1 when short. */
int PeekV11KeyId(const Bytes &request);
bool OpenV11Request(const Key16 &sessionKey, const Bytes &request, V11Request *pOut, std::string *pWhy);

/* ---- Answers ---- */

struct Answer {
  Bytes keyPart;         /* version 6: the key part (N bytes; 16 = a session key) */
  Bytes payload;         /* what follows the key part */
  uint16_t keyId = 0;    /* version 6 header */
  uint16_t lifetime = 0; /* version 6 header, minutes */
  uint8_t status = 0;    /* version 11 status nibble */
  bool compress = true;
  std::optional<uint8_t> n;          /* overrides N (version 6) */
  std::optional<uint32_t> crc;       /* overrides the checksum */
  std::optional<uint32_t> announced; /* overrides the frame's length prefix */
  std::optional<Bytes> padded;       /* replaces the padded body before enciphering */
};

Bytes BuildV6Answer(const Key16 &tempKey, const Answer &a);
Bytes BuildV11Answer(const Key16 &sessionKey, const Answer &a);

}  // namespace rktest

#endif
