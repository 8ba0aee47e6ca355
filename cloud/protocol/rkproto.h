/*
** rkproto: the cloud query protocol's plain entry layer.
**
** The cloud client wraps each serialised query in an envelope and opens the
** service's answer with these calls, and with nothing else of the library:
**
**   first contact    V6_Create, V6_AddPublicKey (the service's key and nonce,
**                    both build settings), V6_BuildRequest, post it,
**                    V6_ParseResponse. The answer may leave a session key in
**                    the process-wide key manager.
**   later queries    V11_Create, V11_BuildRequest (enciphers under that
**                    session key), post it, V11_ParseResponse, V11_Destroy.
**
** Every buffer a call returns was allocated with rkp_alloc and belongs to
** the caller, who frees it with rkp_free. A call that fails returns null and
** stores a negative RKP_ERR_* code in *pOutLen (when pOutLen is not null).
**
** RKP_ERR_NO_SESSION_KEY from V11_BuildRequest and RKP_ERR_SESSION_LOST
** from V11_ParseResponse both mean that the session key is gone: the caller
** drops its version-6 handle, and its next query makes first contact again.
** After RKP_ERR_SESSION_LOST the library has already forgotten the key, so
** that first contact can start at once.
**
** Answers are untrusted. Their size, every length inside them, the
** decompressed size and the session-key lifetime are bounded by the limits
** below (defaults from the build settings); a bad answer gives a result
** code, never a crash.
**
** Threads: the key manager has its own lock; one handle must be used by one
** thread at a time.
*/
#ifndef RKPROTO_H
#define RKPROTO_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  RKP_OK = 0,
  RKP_ERR_ARGUMENT = -1,       /* a null handle, buffer or out-length */
  RKP_ERR_ENCODE = -2,         /* the request could not be built */
  RKP_ERR_DECODE = -3,         /* the answer is malformed, refused or too large */
  RKP_ERR_PAYLOAD = -4,        /* the payload was empty or could not be copied */
  RKP_ERR_NO_SESSION_KEY = -5, /* no live session key: make first contact */
  RKP_ERR_SESSION_LOST = -6    /* the service lost the session key: make first contact */
};

enum { RKP_PUBLIC_KEY_BYTES = 32, RKP_NONCE_BYTES = 24 };

typedef struct rkp_v6 rkp_v6;
typedef struct rkp_v11 rkp_v11;

/* Bounds on what a peer can make the library accept or allocate. */
typedef struct rkp_limits {
  uint32_t nMaxResponseBytes;     /* longest answer accepted */
  uint32_t nMaxInflateBytes;      /* largest decompressed body, at most 256 MiB */
  uint32_t nSessionKeyMaxMinutes; /* a longer lifetime from the peer is cut to this */
} rkp_limits;

rkp_v6 *V6_Create(void);
/* pPublicKey: 32 bytes; pNonce: 24 bytes (the CloudNonce setting's 24
** characters as they are, not decoded). 0, or RKP_ERR_ARGUMENT (also when
** the handle already holds 255 entries: the request names one in a byte). */
int V6_AddPublicKey(rkp_v6 *pHandle, int nId, const uint8_t *pPublicKey, const uint8_t *pNonce);
uint8_t *V6_BuildRequest(rkp_v6 *pHandle, const uint8_t *pMessage, uint32_t nLength, int32_t *pOutLen);
/* The payload ends in one NUL the answer did not carry; *pOutLen counts it. */
uint8_t *V6_ParseResponse(rkp_v6 *pHandle, const uint8_t *pAnswer, uint32_t nLength, int32_t *pOutLen);
void V6_Destroy(rkp_v6 *pHandle);

rkp_v11 *V11_Create(void);
uint8_t *V11_BuildRequest(rkp_v11 *pHandle, const uint8_t *pMessage, uint32_t nLength, int32_t *pOutLen);
uint8_t *V11_ParseResponse(rkp_v11 *pHandle, const uint8_t *pAnswer, uint32_t nLength, int32_t *pOutLen);
void V11_Destroy(rkp_v11 *pHandle);

void *rkp_alloc(size_t nSize);
void rkp_free(void *p);

/* Replaces the limits for the whole process: 0, or RKP_ERR_ARGUMENT for a
** null record, a zero field or an inflate bound above 256 MiB. */
int rkp_set_limits(const rkp_limits *pLimits);
void rkp_get_limits(rkp_limits *pLimits);

/* Seconds since 1970 for the session-key lifetime; null restores the system
** clock. Tests install a fake clock here. */
typedef int64_t (*rkp_time_fn)(void);
void rkp_set_time_function(rkp_time_fn pfnNow);

#ifdef __cplusplus
}
#endif

#endif
