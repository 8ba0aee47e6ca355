// KQEndpoints: every address of the download and statistics hosts, built
// from the build settings (DownloadHost, StatsHost) and nowhere else. A host
// that is empty or not scheme://host[:port] (http or https; no path, query
// or user part) gives no address, and the caller reports its failure at once
// without traffic: a build with the default settings sends nothing anywhere.
// The cloud client checks its host with isHost too.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class KQEndpoints {
 public:
  using Query = std::vector<std::pair<std::string, std::string>>;

  // On the download host.
  static std::optional<std::string> updateManifest();       // /update/im_mac_update.ver
  static std::optional<std::string> categoryListVersion();  // /ciku/cate_list.ver
  static std::optional<std::string> categoryList();         // /ciku/cate_list.xml
  // /ciku/ + an item's url from the online list, which the list's content
  // must not turn into another path: see isItemPath.
  static std::optional<std::string> categoryPackage(std::string_view itemUrl);

  // On the statistics host: /day_update.htm? and the pairs in order, each
  // name and value percent-encoded.
  static std::optional<std::string> dailyReport(const Query &query);

  static bool isHost(std::string_view host);
  // A relative path of plain segments: not empty, no "." or ".." segment
  // (also percent-encoded), no "//", no scheme, no backslash, no leading
  // "/", no "?", "#" or control character.
  static bool isItemPath(std::string_view url);
  // RFC 3986: unreserved characters kept, every other byte as %XX.
  static std::string percentEncode(std::string_view text);
};
