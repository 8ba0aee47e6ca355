/*
** The plain entry layer over the envelope classes.
**
** Handles are small structs around the classes, so the two kinds cannot be
** mixed up by a C caller. No exception leaves this file: running out of
** memory turns into the documented null or result code.
*/
#include <stdlib.h>
#include <string.h>

#include <new>

#include "rkproto.h"
#include "rkv11.h"
#include "rkv6.h"

using namespace skyprobe;

struct rkp_v6 {
  V6 impl;
};

struct rkp_v11 {
  V11 impl;
};

namespace {

uint8_t *Fail(int32_t *pOutLen, int code) {
  if (pOutLen) *pOutLen = code;
  return nullptr;
}

/* Hands an encoded request to the caller. */
uint8_t *Deliver(sbuffer_t &out, int32_t *pOutLen) {
  if (out.size() > INT32_MAX) return Fail(pOutLen, RKP_ERR_ENCODE);
  *pOutLen = (int32_t)out.size();
  return out.detach();
}

/* Copies a payload (always at least its added NUL) for the caller. */
uint8_t *DeliverPayload(const std::vector<u8> &payload, int32_t *pOutLen) {
  if (payload.empty() || payload.size() > INT32_MAX) return Fail(pOutLen, RKP_ERR_PAYLOAD);
  uint8_t *p = static_cast<uint8_t *>(rkp_alloc(payload.size()));
  if (!p) return Fail(pOutLen, RKP_ERR_PAYLOAD);
  memcpy(p, payload.data(), payload.size());
  *pOutLen = (int32_t)payload.size();
  return p;
}

}  // namespace

extern "C" {

/* ---- Version 6 ---- */

rkp_v6 *V6_Create(void) {
  try {
    return new rkp_v6();
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

int V6_AddPublicKey(rkp_v6 *pHandle, int nId, const uint8_t *pPublicKey, const uint8_t *pNonce) {
  if (!pHandle || !pPublicKey || !pNonce) return RKP_ERR_ARGUMENT;
  try {
    return pHandle->impl.AddNaclPubkey(nId, pPublicKey, pNonce) ? RKP_OK : RKP_ERR_ARGUMENT;
  } catch (const std::bad_alloc &) {
    return RKP_ERR_ARGUMENT;
  }
}

uint8_t *V6_BuildRequest(rkp_v6 *pHandle, const uint8_t *pMessage, uint32_t nLength, int32_t *pOutLen) {
  if (!pHandle || !pMessage || !pOutLen) return Fail(pOutLen, RKP_ERR_ARGUMENT);
  try {
    sbuffer_t out;
    if (pHandle->impl.EncodeRequest(pMessage, nLength, out) != 1) return Fail(pOutLen, RKP_ERR_ENCODE);
    return Deliver(out, pOutLen);
  } catch (const std::bad_alloc &) {
    return Fail(pOutLen, RKP_ERR_ENCODE);
  }
}

uint8_t *V6_ParseResponse(rkp_v6 *pHandle, const uint8_t *pAnswer, uint32_t nLength, int32_t *pOutLen) {
  if (!pHandle || !pAnswer || !pOutLen) return Fail(pOutLen, RKP_ERR_ARGUMENT);
  try {
    sbuffer_t answer;
    std::vector<u8> payload;
    answer.attach(const_cast<uint8_t *>(pAnswer), nLength, 1);
    if (pHandle->impl.DecodeResponse(answer, payload) != 1) return Fail(pOutLen, RKP_ERR_DECODE);
    return DeliverPayload(payload, pOutLen);
  } catch (const std::bad_alloc &) {
    return Fail(pOutLen, RKP_ERR_DECODE);
  }
}

void V6_Destroy(rkp_v6 *pHandle) { delete pHandle; }

/* ---- Version 11 ---- */

rkp_v11 *V11_Create(void) {
  try {
    return new rkp_v11();
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

uint8_t *V11_BuildRequest(rkp_v11 *pHandle, const uint8_t *pMessage, uint32_t nLength, int32_t *pOutLen) {
  if (!pHandle || !pMessage || !pOutLen) return Fail(pOutLen, RKP_ERR_ARGUMENT);
  try {
    /* An expired session key comes back as a temporary one. */
    _SYMM_KEY key;
    u32 temp = 1;
    gV6KeyManager.GetKey(V6KeyManager::KEYID_SKY_PROBE, &key, &temp);
    if (temp) {
      WipeSecret(&key, sizeof key);
      return Fail(pOutLen, RKP_ERR_NO_SESSION_KEY);
    }
    pHandle->impl.SetKey(key);
    WipeSecret(&key, sizeof key);
    sbuffer_t out;
    if (pHandle->impl.EncodeRequest(pMessage, nLength, out) != 1) return Fail(pOutLen, RKP_ERR_ENCODE);
    return Deliver(out, pOutLen);
  } catch (const std::bad_alloc &) {
    return Fail(pOutLen, RKP_ERR_ENCODE);
  }
}

uint8_t *V11_ParseResponse(rkp_v11 *pHandle, const uint8_t *pAnswer, uint32_t nLength, int32_t *pOutLen) {
  if (!pHandle || !pAnswer || !pOutLen) return Fail(pOutLen, RKP_ERR_ARGUMENT);
  try {
    sbuffer_t answer;
    std::vector<u8> payload;
    int lost = 0;
    answer.attach(const_cast<uint8_t *>(pAnswer), nLength, 1);
    if (pHandle->impl.DecodeResponse(answer, payload, &lost) != 1) {
      if (!lost) return Fail(pOutLen, RKP_ERR_DECODE);
      /* Forget the key the service no longer knows, so that the next
      ** version-6 handle gets a temporary key and first contact works at
      ** once instead of after the lifetime the service gave. */
      gV6KeyManager.DropKey(V6KeyManager::KEYID_SKY_PROBE, pHandle->impl.Key());
      return Fail(pOutLen, RKP_ERR_SESSION_LOST);
    }
    return DeliverPayload(payload, pOutLen);
  } catch (const std::bad_alloc &) {
    return Fail(pOutLen, RKP_ERR_DECODE);
  }
}

void V11_Destroy(rkp_v11 *pHandle) { delete pHandle; }

/* ---- Memory, limits, clock ---- */

void *rkp_alloc(size_t nSize) { return malloc(nSize ? nSize : 1); }

void rkp_free(void *p) { free(p); }

int rkp_set_limits(const rkp_limits *pLimits) {
  if (!pLimits) return RKP_ERR_ARGUMENT;
  Limits l{pLimits->nMaxResponseBytes, pLimits->nMaxInflateBytes, pLimits->nSessionKeyMaxMinutes};
  return SetLimits(l) ? RKP_OK : RKP_ERR_ARGUMENT;
}

void rkp_get_limits(rkp_limits *pLimits) {
  if (!pLimits) return;
  Limits l = CurrentLimits();
  pLimits->nMaxResponseBytes = l.nMaxResponseBytes;
  pLimits->nMaxInflateBytes = l.nMaxInflateBytes;
  pLimits->nSessionKeyMaxMinutes = l.nSessionKeyMaxMinutes;
}

void rkp_set_time_function(rkp_time_fn pfnNow) { gV6KeyManager.SetTimeFunction(pfnNow); }

}  // extern "C"
