// KQCloud: the conversion layer's cloud sentence client.
//
// Lookups answer at once from a cache that lasts as long as the client. A
// miss schedules one query a second later (on the runtime's clock, so tests
// drive it in virtual time) and answers nothing; the query runs on a worker
// through the service, and its answer is handed to the main thread, cached
// when it succeeded, and, when it answers the latest query, announced with
// the local KQ_CLOUD_UI_UPDATE_NOTIFICATION_NAME so that the candidates are
// drawn again and the layer asks once more. It also keeps the mark drawn
// beside the cloud candidate.
//
// Main thread only, except the query threads, which take one lock around
// making the service and the whole round trip, so round trips never
// overlap. They share ownership of the client's state with it, and a query
// that ends after the client (or after the program's loop) hands nothing
// over and ends quietly.
#ifndef KQCLOUD_H
#define KQCLOUD_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "KQCloudRequestData.h"
#include "KQCloudResponseData.h"
#include "KQCloudService.h"
#include "input/convert/KQCloudPlace.h"

class KQCloud : public KQCloudPlace {
 public:
  // Makes the service on the first query thread that needs it.
  using ServiceMaker = std::function<std::unique_ptr<KQCloudService>()>;

  static constexpr double kWaitSecs = 1.0;         // from a miss to its query
  static constexpr size_t kCacheMax = 10000;       // answers kept; the oldest goes first

  explicit KQCloud(ServiceMaker makeService);
  ~KQCloud() override;
  KQCloud(const KQCloud &) = delete;
  KQCloud &operator=(const KQCloud &) = delete;

  // The cached answer, or none: while the latest query has failed, and on a
  // miss, which schedules a query. The caret is sent but is not part of the
  // cache key.
  std::optional<Answer> syncRequestCloud(const std::u16string &input, uint32_t caret, uint32_t fuzzy,
                                         uint32_t correction, uint32_t scheme) override;
  // Stops the query scheduled last (one already running goes on) and
  // clears the mark.
  bool cancelLastRequest() override;
  KQCloudState getCloudState() override;
  void setCloudState(KQCloudState state) override;

  // The answer to a query, on the main thread: cached when it succeeded;
  // for the latest query a failure sets the failed mark, and either way the
  // redraw is announced. Query threads hand their answers over here.
  void sendCloudResponse(const KQCloudResponseData &answer, const KQCloudRequestData &query);

  // "%s_%d_%d_%d_%d" of input, fuzzy flags, traditional flag, correction
  // flag and scheme.
  static std::string cacheKey(const KQCloudRequestData &query);

  int32_t serial() const;
  size_t cacheSize() const;

  struct Core;

 private:
  std::shared_ptr<Core> _core;
};

#endif
