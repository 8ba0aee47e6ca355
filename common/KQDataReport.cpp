/*
 * Builds the report address from six named values and sends it with one blocking GET, dropping the
 * reply; both entry points return fixed results.
 */
#include "common/KQDataReport.h"

#include "common/KQEndpoints.h"
#include "common/KQNetwork.h"
#include "common/KQUtil.h"
#include "platform/core/Runtime.h"
#include "platform/core/ids.h"

bool KQDataReport::reportDaily() {
  // Switched off counts as done, and no machine id is read.
  if (!kq::plat::rt().settings.usageReportEnabled) return true;
  // The order of the six is the one the statistics host reads.
  auto url = KQEndpoints::dailyReport({
      {"mid", KQUtil::GetGUID().value_or("")},
      {"pid", "Morvel_Mac"},
      {"ver", kq::plat::ids::kVersion},
      {"ch", "default"},
      {"os", KQUtil::GetSysVersion()},
      {"ost", "1"},
  });
  if (url) KQNetwork::syncRequestUrl(*url, "GET", nullptr);
  return true;
}

bool KQDataReport::reportCrash() { return false; }
