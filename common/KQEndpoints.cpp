/*
 * Joins fixed paths to the configured hosts and gives an address only when the host passes a
 * strict syntax check. The builders all end in on(), which applies isHost before joining. Text
 * from outside takes one of two routes first: an item's url must pass isItemPath and is then
 * joined unchanged, while report names and values are percent-encoded.
 */
#include "common/KQEndpoints.h"

#include "platform/core/Runtime.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// One to five digits with a value from 1 to 65535, so "0" and "65536" fail. The length limit also
// keeps v from overflowing; leading zeros pass, as in "00080".
bool isPort(std::string_view p) {
  if (p.empty() || p.size() > 5) return false;
  long v = 0;
  for (char c : p) {
    if (!isDigit(c)) return false;
    v = v * 10 + (c - '0');
  }
  return v >= 1 && v <= 65535;
}

std::optional<std::string> on(const std::string &host, std::string_view path) {
  if (!KQEndpoints::isHost(host)) return std::nullopt;
  return host + std::string(path);
}

const std::string &downloadHost() { return kq::plat::rt().settings.downloadHost; }

// "." and ".." however their dots are written.
bool isDotSegment(std::string_view s) {
  // Only %2e and %2E are decoded, so ".%2E" becomes ".." while other escapes stay as written.
  std::string plain;
  for (size_t k = 0; k < s.size(); ++k) {
    if (s[k] == '%' && k + 2 < s.size() && s[k + 1] == '2' && (s[k + 2] == 'e' || s[k + 2] == 'E')) {
      plain += '.';
      k += 2;
    } else {
      plain += s[k];
    }
  }
  return plain == "." || plain == "..";
}

}  // namespace

bool KQEndpoints::isHost(std::string_view host) {
  std::string_view rest;
  if (host.substr(0, 8) == "https://")
    rest = host.substr(8);
  else if (host.substr(0, 7) == "http://")
    rest = host.substr(7);
  else
    return false;
  std::string_view name;
  if (!rest.empty() && rest[0] == '[') {
    size_t close = rest.find(']');
    if (close == std::string_view::npos || close == 1) return false;
    for (char c : rest.substr(1, close - 1))
      if (!isHex(c) && c != ':' && c != '.') return false;
    rest = rest.substr(close + 1);
  } else {
    size_t colon = rest.find(':');
    name = rest.substr(0, colon);
    if (name.empty()) return false;
    for (char c : name)
      if (!isAlpha(c) && !isDigit(c) && c != '-' && c != '.') return false;
    // The colon stays: "a:80" leaves ":80", and a bare "a:" is refused later because isPort takes
    // no empty text.
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon);
  }
  if (rest.empty()) return true;
  return rest[0] == ':' && isPort(rest.substr(1));
}

bool KQEndpoints::isItemPath(std::string_view url) {
  if (url.empty() || url[0] == '/') return false;
  for (char c : url) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || c == '\\' || c == '?' || c == '#') return false;
  }
  // A scheme: letters, digits, "+", "-" or "." up to a ":".
  size_t colon = url.find(':');
  // Only a letter can start a scheme, and a slash before the colon rules one out: "a:b" is refused
  // here, "1:2" and "a/b:c" go on.
  if (colon != std::string_view::npos && isAlpha(url[0])) {
    bool scheme = true;
    for (char c : url.substr(0, colon)) scheme = scheme && (isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.');
    if (scheme) return false;
  }
  size_t start = 0;
  for (;;) {
    size_t slash = url.find('/', start);
    std::string_view segment = url.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // A trailing slash leaves an empty last segment, so "a/" is refused like "a//b".
    if (segment.empty() || isDotSegment(segment)) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

std::string KQEndpoints::percentEncode(std::string_view text) {
  static const char *kHex = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    if (isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      // Unsigned, because a byte from 0x80 up could otherwise give a negative table index. The
      // byte 0xE7 becomes %E7.
      unsigned char u = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

std::optional<std::string> KQEndpoints::updateManifest() { return on(downloadHost(), "/update/im_mac_update.ver"); }

std::optional<std::string> KQEndpoints::categoryListVersion() { return on(downloadHost(), "/ciku/cate_list.ver"); }

std::optional<std::string> KQEndpoints::categoryList() { return on(downloadHost(), "/ciku/cate_list.xml"); }

std::optional<std::string> KQEndpoints::categoryPackage(std::string_view itemUrl) {
  if (!isItemPath(itemUrl)) return std::nullopt;
  return on(downloadHost(), "/ciku/" + std::string(itemUrl));
}

std::optional<std::string> KQEndpoints::dailyReport(const Query &query) {
  std::string path = "/day_update.htm?";
  for (size_t k = 0; k < query.size(); ++k) {
    if (k) path += '&';
    // The separators are added outside the encoding, so a "&" or "=" within a value arrives as %26
    // or %3D and cannot split a pair.
    path += percentEncode(query[k].first) + "=" + percentEncode(query[k].second);
  }
  return on(kq::plat::rt().settings.statsHost, path);
}
