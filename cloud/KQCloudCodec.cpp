#include "KQCloudCodec.h"

#include <google/protobuf/stubs/logging.h>

#include <mutex>

#include "KQCloudText.h"
#include "cloud.pb.h"

namespace {

// A refused answer is an ordinary outcome; the runtime would log each one.
void quietRuntime() {
  static std::once_flag once;
  std::call_once(once, [] { google::protobuf::SetLogHandler(nullptr); });
}

// Reads a base-128 varint of at most ten bytes at p[*i].
bool readVarint(const uint8_t *p, size_t n, size_t *i, uint64_t *v) {
  *v = 0;
  for (int shift = 0; shift < 70; shift += 7) {
    if (*i >= n) return false;
    const uint8_t b = p[(*i)++];
    *v |= uint64_t(b & 0x7F) << shift;
    if (!(b & 0x80)) return true;
  }
  return false;
}

// Walks the fields of one message; with itemsField set, the bytes of that
// field are walked as messages of their own (one level, no further).
bool wellFormed(const uint8_t *p, size_t n, uint32_t itemsField) {
  size_t i = 0;
  while (i < n) {
    uint64_t tag, v;
    if (!readVarint(p, n, &i, &tag) || (tag >> 3) == 0 || (tag >> 3) > 0x1FFFFFFF) return false;
    switch (tag & 7) {
      case 0:
        if (!readVarint(p, n, &i, &v)) return false;
        break;
      case 1:
        if (n - i < 8) return false;
        i += 8;
        break;
      case 2:
        if (!readVarint(p, n, &i, &v) || v > n - i) return false;
        if (itemsField && (tag >> 3) == itemsField && !wellFormed(p + i, (size_t)v, 0)) return false;
        i += (size_t)v;
        break;
      case 5:
        if (n - i < 4) return false;
        i += 4;
        break;
      default:  // groups (3, 4) and the undefined wire types
        return false;
    }
  }
  return true;
}

bool itemTextsAreUtf8(const cloud_proto::ResultItem &item) {
  return KQCloudText::isUtf8(item.sentence()) && KQCloudText::isUtf8(item.input()) &&
         KQCloudText::isUtf8(item.pinyin()) && KQCloudText::isUtf8(item.comp());
}

}  // namespace

std::string KQCloudCodec::encodeRequest(const KQCloudRequestData &query, const std::string &uid) {
  cloud_proto::QueryRequest m;
  m.set_input(query.pInputString.value_or(""));
  m.set_sn(query.nSN);
  m.set_version(query.nVersion);
  m.set_product(kProduct);
  m.set_uid(uid);
  m.set_app_type(kAppType);
  m.set_fuzzy_flag(query.nFuzzy);
  m.set_trad_flag(query.nTradition != 0);
  m.set_correct_flag(query.nCorrect != 0);
  m.set_request_num(kRequestNum);
  m.set_pinyin_scheme(query.nPinyinSchemeId);
  m.set_optional_caretpos(query.nCaretPos);
  std::string out;
  if (!m.SerializeToString(&out)) out.clear();
  return out;
}

bool KQCloudCodec::decodeResponse(const uint8_t *payload, size_t length, size_t maxBytes,
                                  KQCloudResponseData *answer) {
  if (!answer || (!payload && length) || length > maxBytes || length > (size_t)INT32_MAX) return false;
  static const uint8_t kEmpty = 0;
  if (!payload) payload = &kEmpty;
  if (!wellFormed(payload, length, cloud_proto::QueryResponse::kRetFieldNumber)) return false;

  quietRuntime();
  cloud_proto::QueryResponse m;
  if (!m.ParseFromArray(payload, (int)length)) return false;  // also: a required field missing
  for (const cloud_proto::ResultItem &item : m.ret())
    if (!itemTextsAreUtf8(item)) return false;

  KQCloudResponseData r = *answer;
  r.nSN = m.sn();
  r.nError = (uint32_t)m.ec();
  if (m.ec() == cloud_proto::QueryResponse::kOK) {
    // Each candidate overwrites the one before: the last one is the answer.
    for (const cloud_proto::ResultItem &item : m.ret()) {
      r.pPinyinString = item.pinyin();
      r.pResultString = item.sentence();
      r.nCaretPos = item.caretpos();
      r.pCompString = item.comp();
    }
  }
  *answer = std::move(r);
  return true;
}
