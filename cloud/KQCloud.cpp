#include "KQCloud.h"

#include <cstdio>
#include <list>
#include <mutex>
#include <unordered_map>

#include "KQCloudText.h"
#include "common/KQNotification.h"
#include "platform/core/Runtime.h"
#include "platform/core/Workers.h"
#include "platform/qt/MainThread.h"

using kq::plat::rt;

// What the client and its query threads share. Everything but the service
// is touched on the main thread only.
struct KQCloud::Core {
  // ---- Main thread ----
  // Answers by cache key, with the keys oldest first.
  std::unordered_map<std::string, std::pair<KQCloudResponseData, std::list<std::string>::iterator>> _cacheDictionary;
  std::list<std::string> _cacheOrder;
  KQCloudState _cloudState = KQCloudState::kNone;
  int32_t _nSN = 0;                  // serial of the latest query; 0 before the first
  kq::plat::TimerId _timer = 0;      // the timer scheduled last, 0 once fired or stopped
  uint32_t _timerSN = 0;             // the serial that timer carries
  bool _closed = false;              // the client is gone: answers are dropped

  // ---- Query threads, under _serviceLock ----
  std::mutex _serviceLock;
  ServiceMaker _makeService;
  std::unique_ptr<KQCloudService> _cloudService;

  void store(const std::string &key, const KQCloudResponseData &answer);
  static void sendCloudRequestTimerFired(const std::weak_ptr<Core> &weak, const KQCloudRequestData &query);
  static void sendCloudRequest(const std::shared_ptr<Core> &core, const KQCloudRequestData &query);
  void sendCloudResponse(const KQCloudResponseData &answer, const KQCloudRequestData &query);
};

void KQCloud::Core::store(const std::string &key, const KQCloudResponseData &answer) {
  auto it = _cacheDictionary.find(key);
  if (it != _cacheDictionary.end()) {
    it->second.first = answer;
    _cacheOrder.splice(_cacheOrder.end(), _cacheOrder, it->second.second);
    return;
  }
  if (_cacheDictionary.size() >= kCacheMax) {
    _cacheDictionary.erase(_cacheOrder.front());
    _cacheOrder.pop_front();
  }
  _cacheOrder.push_back(key);
  _cacheDictionary.emplace(key, std::make_pair(answer, std::prev(_cacheOrder.end())));
}

// Main thread.
void KQCloud::Core::sendCloudRequestTimerFired(const std::weak_ptr<Core> &weak, const KQCloudRequestData &query) {
  std::shared_ptr<Core> core = weak.lock();
  if (!core || core->_closed) return;
  // Only the timer scheduled last is remembered; an earlier one that fires
  // must not make the later one impossible to stop.
  if (core->_timer && core->_timerSN == query.nSN) core->_timer = 0;
  kq::plat::spawn("kqcloud-query", [core, query]() { sendCloudRequest(core, query); });
}

// Query thread.
void KQCloud::Core::sendCloudRequest(const std::shared_ptr<Core> &core, const KQCloudRequestData &query) {
  KQCloudResponseData answer;
  answer.nSN = query.nSN;
  {
    std::lock_guard<std::mutex> lock(core->_serviceLock);
    if (!core->_cloudService && core->_makeService) core->_cloudService = core->_makeService();
    if (core->_cloudService) core->_cloudService->sendRequest(query, &answer);
  }
  // False once the program's loop has ended: the answer is dropped.
  kq::plat::MainThread::call([core, answer, query]() { core->sendCloudResponse(answer, query); });
}

// Main thread. Whether the answer is for the latest query is decided by the
// query's own serial: the one the service echoes is only as good as the
// service.
void KQCloud::Core::sendCloudResponse(const KQCloudResponseData &answer, const KQCloudRequestData &query) {
  if (_closed) return;
  const bool latest = query.nSN == (uint32_t)_nSN;
  if (answer.nError != 0) {
    if (latest) _cloudState = KQCloudState::kFailed;
  } else {
    store(cacheKey(query), answer);
  }
  if (latest) KQNotification::PostNotification(KQ_CLOUD_UI_UPDATE_NOTIFICATION_NAME, {});
}

// ---- KQCloud ----

KQCloud::KQCloud(ServiceMaker makeService) : _core(std::make_shared<Core>()) {
  _core->_makeService = std::move(makeService);
}

KQCloud::~KQCloud() {
  _core->_closed = true;
  if (_core->_timer) rt().clock.cancel(_core->_timer);
  _core->_timer = 0;
}

std::string KQCloud::cacheKey(const KQCloudRequestData &query) {
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "_%d_%d_%d_%d", (int)query.nFuzzy, (int)query.nTradition,
                (int)query.nCorrect, (int)query.nPinyinSchemeId);
  return query.pInputString.value_or("") + numbers;
}

std::optional<KQCloudPlace::Answer> KQCloud::syncRequestCloud(const std::u16string &input, uint32_t caret,
                                                              uint32_t fuzzy, uint32_t correction,
                                                              uint32_t scheme) {
  Core &c = *_core;
  // A failed latest query stays failed until the next cancel.
  if (c._cloudState == KQCloudState::kFailed) return std::nullopt;

  KQCloudRequestData query;
  query.pInputString = KQCloudText::utf8Of(input);
  query.nFuzzy = fuzzy;
  query.nTradition = 0;
  query.nCorrect = correction;
  query.nCaretPos = caret;
  query.nPinyinSchemeId = scheme;

  // A cached answer is used at once.
  auto it = c._cacheDictionary.find(cacheKey(query));
  if (it != c._cacheDictionary.end()) {
    const KQCloudResponseData &r = it->second.first;
    return Answer{KQCloudText::utf16Of(r.pResultString.value_or("")),
                  KQCloudText::utf16Of(r.pPinyinString.value_or("")),
                  KQCloudText::utf16Of(r.pCompString.value_or("")), r.nCaretPos};
  }

  // The serial wraps as an unsigned count would.
  c._cloudState = KQCloudState::kPending;
  c._nSN = (int32_t)((uint32_t)c._nSN + 1);
  query.nSN = (uint32_t)c._nSN;

  // An earlier timer still pending is left to send its own query.
  std::weak_ptr<Core> weak = _core;
  c._timer = rt().clock.schedule(kWaitSecs, false, [weak, query]() { Core::sendCloudRequestTimerFired(weak, query); });
  c._timerSN = query.nSN;
  return std::nullopt;
}

bool KQCloud::cancelLastRequest() {
  _core->_cloudState = KQCloudState::kNone;
  if (_core->_timer) rt().clock.cancel(_core->_timer);
  _core->_timer = 0;
  return true;
}

void KQCloud::sendCloudResponse(const KQCloudResponseData &answer, const KQCloudRequestData &query) {
  _core->sendCloudResponse(answer, query);
}

KQCloudState KQCloud::getCloudState() { return _core->_cloudState; }

void KQCloud::setCloudState(KQCloudState state) { _core->_cloudState = state; }

int32_t KQCloud::serial() const { return _core->_nSN; }

size_t KQCloud::cacheSize() const { return _core->_cacheDictionary.size(); }
