// The blocking round trip the query threads run: KQInputCloud, or a test's
// stand-in. Calls never overlap (the caller holds one lock around each).
#ifndef KQCLOUDSERVICE_H
#define KQCLOUDSERVICE_H

#include "KQCloudRequestData.h"
#include "KQCloudResponseData.h"

class KQCloudService {
 public:
  virtual ~KQCloudService() = default;
  // Fills answer, which stays failed (nError 1, the query's serial, no
  // texts) when there is none. Always true.
  virtual bool sendRequest(const KQCloudRequestData &query, KQCloudResponseData *answer) = 0;
};

#endif
