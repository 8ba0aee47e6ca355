/*
 * Plays the cloud query service for tests: a POST is opened with the host's keys, decoded, logged,
 * matched to a script by its input text and answered in the envelope version it came in. A version
 * 6 answer can issue a session key, which version 11 requests then name by id, so a version 11
 * exchange needs such an answer first. Scripts, faults, sessions and the log share one mutex;
 * envelopes are opened and built, and the callback is run, outside it.
 */
#include "CloudHost.h"

#include <sodium.h>

#include <mutex>

namespace kqtest {

struct CloudHost::State {
  rktest::ServerKeys keys;
  mutable std::mutex mutex;
  std::map<std::string, CloudScript> scripts;
  CloudScript fallback;
  CloudFaults faults;
  std::map<uint16_t, rktest::Key16> sessions;  // key id → session key
  uint16_t nextKeyId = 0x1001;
  std::vector<CloudRequestLog> log;
  std::function<void(const CloudRequestLog &)> onDecoded;

  HostAnswer handle(const HostRequest &r);
  void note(const CloudRequestLog &entry);
  std::optional<CloudScript> accept(CloudRequestLog &entry, bool opened, const rktest::Bytes &message);
  std::string payloadFor(const CloudScript &s, const cloud_proto::QueryRequest &q) const;
};

namespace {

rktest::Bytes bytesOf(const std::string &s) { return rktest::Bytes(s.begin(), s.end()); }
std::string textOf(const rktest::Bytes &b) { return std::string(b.begin(), b.end()); }

// Decodes the request's message and the numbers of the fields it carried.
bool decodeMessage(const rktest::Bytes &message, CloudRequestLog *entry) {
  if (!entry->request.ParseFromArray(message.data(), (int)message.size())) {
    entry->why = "not a QueryRequest";
    return false;
  }
  std::vector<const google::protobuf::FieldDescriptor *> fields;
  // ListFields gives just the fields that are set, so the log shows what the client really sent
  // rather than defaults.
  entry->request.GetReflection()->ListFields(entry->request, &fields);
  for (const auto *f : fields) entry->fields.push_back(f->number());
  // A single -1 stands for fields the schema does not know, however many there were.
  if (!entry->request.GetReflection()->GetUnknownFields(entry->request).empty()) entry->fields.push_back(-1);
  return true;
}

HostAnswer refuse(const std::string &why) { return HostAnswer{400, {}, why + "\n"}; }

}  // namespace

std::string CloudHost::State::payloadFor(const CloudScript &s, const cloud_proto::QueryRequest &q) const {
  // A scripted payload is sent as it is, even if it is no valid message; ec, sn and items are then
  // ignored.
  if (s.payload) return *s.payload;
  cloud_proto::QueryResponse m;
  m.set_ec(static_cast<cloud_proto::QueryResponse::ErrorCode>(s.ec));
  // Echoes the request's number unless the script sets one, which lets a test send a mismatched
  // answer.
  m.set_sn(s.sn ? *s.sn : q.sn());
  for (const CloudItem &i : s.items) {
    cloud_proto::ResultItem *item = m.add_ret();
    item->set_sentence(i.sentence);
    item->set_pinyin(i.pinyin);
    item->set_comp(i.comp);
    item->set_caretpos(i.caretpos);
  }
  // The partial form skips the check for required fields, so an incomplete answer can still be
  // sent.
  return m.SerializePartialAsString();
}

void CloudHost::State::note(const CloudRequestLog &entry) {
  std::function<void(const CloudRequestLog &)> fn;
  {
    std::lock_guard<std::mutex> lock(mutex);
    log.push_back(entry);
    // Copied under the lock and called after its release, because the callback may use script() or
    // decoded(), which take the same non-recursive mutex.
    fn = onDecoded;
  }
  if (fn) fn(entry);
}

// Logs the request; for one that opened, the script of its input.
std::optional<CloudScript> CloudHost::State::accept(CloudRequestLog &entry, bool opened, const rktest::Bytes &message) {
  entry.opened = opened && decodeMessage(message, &entry);
  // Failed requests are logged too. This comes before the script lookup, so a script set from the
  // callback already applies to this request.
  note(entry);
  if (!entry.opened) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = scripts.find(entry.request.input());
  // Returned as a copy, so the caller can use it after the lock is gone even if a test replaces
  // the script.
  return it == scripts.end() ? fallback : it->second;
}

HostAnswer CloudHost::State::handle(const HostRequest &r) {
  if (r.method != "POST") return HostAnswer{405, {}, "POST only\n"};
  const rktest::Bytes request = bytesOf(r.body);
  CloudRequestLog entry;
  // The second byte selects the version. Values other than 6 and 11 become 0 and end in the
  // refusal at the bottom.
  if (request.size() >= 2) entry.version = request[1] == 6 || request[1] == 11 ? request[1] : 0;

  std::unique_lock<std::mutex> lock(mutex);
  // One copy serves the whole request, so a setFaults() in the meantime cannot mix two settings in
  // one answer.
  const CloudFaults f = faults;
  rktest::Answer a;
  a.compress = true;
  if (f.badCrc) a.crc = 0xDEADBEEF;
  if (f.oversizedLength) a.announced = 0xFFFFFFF0u;

  if (entry.version == 6) {
    rktest::V6Request v6{};
    // Released before accept(), which locks the mutex itself.
    lock.unlock();
    const bool opened = rktest::OpenV6Request({keys}, request, &v6, &entry.why);
    entry.keyIndex = v6.keyIndex;
    const std::optional<CloudScript> script = accept(entry, opened, v6.message);
    if (!script) return refuse(entry.why);
    const CloudScript &s = *script;
    lock.lock();
    if (s.sessionKey) {
      rktest::Key16 key;
      randombytes_buf(key.data(), key.size());
      // Without scripted ids the first key gets 0x1001 and the next 0x1002; a scripted id leaves
      // the counter alone.
      const uint16_t id = s.keyId ? *s.keyId : nextKeyId++;
      // Stored before the answer leaves, so the client's next request finds it. An id used again
      // replaces the earlier key.
      sessions[id] = key;
      a.keyPart.assign(key.begin(), key.end());
      a.keyId = id;
      a.lifetime = s.lifetime;
    }
    a.payload = bytesOf(payloadFor(s, entry.request));
    lock.unlock();
    rktest::Bytes out = rktest::BuildV6Answer(v6.tempKey, a);
    // Flipped after the envelope is built, so this byte alone differs: 0x01 would become 0xFE.
    if (f.wrongHeaderByte) out[2] ^= 0xFF;
    return HostAnswer{200, {{"Content-Type", "application/octet-stream"}}, textOf(out)};
  }

  if (entry.version == 11) {
    entry.keyId = rktest::PeekV11KeyId(request);
    auto key = sessions.find((uint16_t)entry.keyId);
    // The sign is tested separately because the cast turns -1 into 0xFFFF, an id a script could
    // have issued.
    if (entry.keyId < 0 || f.forgetSessionKeys || key == sessions.end()) {
      lock.unlock();
      entry.why = "unknown session key id";
      note(entry);
      // The service lost the key: status 3, under a key the client cannot have.
      rktest::Key16 any{};
      rktest::Answer lost;
      lost.status = 3;
      lost.payload = bytesOf("x");
      // The HTTP status stays 200; the client learns of the loss from the envelope.
      return HostAnswer{200, {}, textOf(rktest::BuildV11Answer(any, lost))};
    }
    // Copied while locked, since another request may overwrite the map's entry once the lock is
    // released.
    const rktest::Key16 session = key->second;
    lock.unlock();
    rktest::V11Request v11{};
    const bool opened = rktest::OpenV11Request(session, request, &v11, &entry.why);
    const std::optional<CloudScript> script = accept(entry, opened, v11.message);
    if (!script) return refuse(entry.why);
    a.payload = bytesOf(payloadFor(*script, entry.request));
    // The scripted status applies to version 11 answers alone; the version 6 branch does not set
    // it.
    a.status = f.v11Status;
    rktest::Bytes out = rktest::BuildV11Answer(session, a);
    if (f.wrongHeaderByte) out[1] ^= 0xFF;
    return HostAnswer{200, {{"Content-Type", "application/octet-stream"}}, textOf(out)};
  }

  lock.unlock();
  entry.why = "not an envelope";
  note(entry);
  return refuse(entry.why);
}

CloudHost::CloudHost(Options options) : LocalHost(std::move(options)), state_(std::make_shared<State>()) {
  state_->keys = rktest::MakeServerKeys();
  // An input without a script thus gets a well-formed "not found" answer instead of a refusal.
  state_->fallback.ec = cloud_proto::QueryResponse::kNotFound;
  // The handler shares ownership of the state, so its data lives as long as the route does.
  route(kPath, [state = state_](const HostRequest &r) {
    // An exception becomes a 500 answer carrying its text instead of leaving the handler.
    try {
      return state->handle(r);
    } catch (const std::exception &e) {
      return HostAnswer{500, {}, std::string(e.what()) + "\n"};
    }
  });
}

kq::plat::Settings CloudHost::settings(kq::plat::Settings base) const {
  base.cloudURL = url();
  kq::plat::Settings::Key32 key;
  std::copy(std::begin(state_->keys.pk), std::end(state_->keys.pk), key.begin());
  base.cloudPublicKey = key;
  // The length is given explicitly because the nonce is binary and may contain zero bytes.
  base.cloudNonce = std::string(reinterpret_cast<const char *>(state_->keys.nonce), 24);
  base.cloudEnabled = true;
  return base;
}

const rktest::ServerKeys &CloudHost::keys() const { return state_->keys; }

void CloudHost::script(const std::string &input, CloudScript script) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->scripts[input] = std::move(script);
}

void CloudHost::setDefault(CloudScript script) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->fallback = std::move(script);
}

void CloudHost::setFaults(CloudFaults faults) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->faults = faults;
}

std::vector<CloudRequestLog> CloudHost::decoded() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->log;
}

void CloudHost::onDecoded(std::function<void(const CloudRequestLog &)> fn) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->onDecoded = std::move(fn);
}

}  // namespace kqtest
