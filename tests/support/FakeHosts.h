// The outside hosts the download and statistics endpoints name, on the
// local host core. Manifests, category lists and packages are whatever
// files a test puts in the download folder.
#pragma once

#include <string>
#include <vector>

#include "LocalHost.h"

namespace kqtest {

// GET of any path serves the file at that relative path under the folder
// (404 when there is none, or when a segment is empty, ".", ".." or holds
// '%' or '\'). The log counts requests per path (count()); faults per path
// give the broken downloads.
class DownloadHost : public LocalHost {
 public:
  explicit DownloadHost(std::string folder, Options options = {});
};

// GET /day_update.htm answers 200 with an empty body, or holds the
// connection while black-holed.
class StatsHost : public LocalHost {
 public:
  static constexpr const char *kPath = "/day_update.htm";
  explicit StatsHost(Options options = {});
  void setBlackHole(bool on);
  // The parameters of each report, in order of arrival.
  std::vector<Pairs> reports() const;
};

}  // namespace kqtest
