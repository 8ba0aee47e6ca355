/*
 * Turns the build-settings property list into a Settings object that is usable whatever the file
 * holds. load() picks and reads the file, fromXml() parses it and fromDict() runs one Reader check
 * per key over a Settings that starts with its defaults. A bad value costs only its own key, which
 * keeps the default and adds a warning; an unreadable or unparsable file gives all defaults and
 * one warning. Absent keys are silent, and keys not asked for are ignored.
 */
#include "platform/core/Settings.h"

#include "platform/core/Files.h"
#include "platform/core/Log.h"

namespace kq::plat {

namespace {

// 1 MiB, well under the 16 MiB that plist::parse allows by default. It bounds both the file read
// and the parse.
constexpr size_t kMaxSettingsBytes = 1u << 20;

// Reads keys into a Settings, recording one warning per refused key.
class Reader {
 public:
  // Keeps references to both arguments, so the dictionary and the Settings must outlive the
  // Reader.
  Reader(const plist::Dict &d, Settings &s) : d_(d), s_(s) {}

  void flag(const char *key, bool &out) {
    if (const plist::Value *v = find(key)) {
      if (const bool *b = v->boolean())
        out = *b;
      else
        refuse(key, "is not a boolean");
    }
  }

  // Both bounds are inclusive. An out-of-range number is refused, not clamped: with 1 to 3600, a
  // value of 4000 leaves the default in place instead of becoming 3600.
  void count(const char *key, int64_t &out, int64_t lo, int64_t hi) {
    if (const plist::Value *v = find(key)) {
      const int64_t *i = v->integer();
      if (!i)
        refuse(key, "is not an integer");
      else if (*i < lo || *i > hi)
        refuse(key, "is out of range");
      else
        out = *i;
    }
  }

  // Empty, or http(s):// followed by something. Hosts (withPath false) are
  // scheme://host[:port] only, since callers append their own paths.
  void url(const char *key, std::string &out, bool withPath) {
    if (const plist::Value *v = find(key)) {
      const std::string *s = v->string();
      if (!s)
        refuse(key, "is not a string");
      else if (!s->empty() && !goodUrl(*s, withPath))
        refuse(key, "is not an http or https address");
      else
        out = *s;
    }
  }

  // Empty data is a valid way to say "no key" and clears the field without a warning, unlike a
  // wrong length, which leaves it as it was.
  void key32(const char *key, std::optional<Settings::Key32> &out) {
    if (const plist::Value *v = find(key)) {
      const Bytes *b = v->data();
      if (!b)
        refuse(key, "is not data");
      else if (b->empty())
        out.reset();
      else if (b->size() != 32)
        refuse(key, "is not 32 bytes");
      else {
        Settings::Key32 k;
        // The length test above is what keeps this copy within k.
        std::copy(b->begin(), b->end(), k.begin());
        out = k;
      }
    }
  }

  // Checks the length in bytes only; the characters themselves are not examined. An empty string
  // clears the field.
  void nonce(const char *key, std::optional<std::string> &out) {
    if (const plist::Value *v = find(key)) {
      const std::string *s = v->string();
      if (!s)
        refuse(key, "is not a string");
      else if (s->empty())
        out.reset();
      else if (s->size() != 24)
        refuse(key, "is not 24 characters");
      else
        out = *s;
    }
  }

  // The words are gathered aside and moved into out only when all of them pass, so a bad list
  // never leaves half a command behind.
  void command(const char *key, std::vector<std::string> &out) {
    if (const plist::Value *v = find(key)) {
      const plist::Array *a = v->array();
      std::vector<std::string> words;
      // A value that is not an array makes ok false, which also keeps the loop from touching the
      // null pointer.
      bool ok = a && !a->empty();
      for (size_t k = 0; ok && k < a->size(); ++k) {
        const std::string *s = (*a)[k].string();
        // Program arguments are passed as NUL-terminated strings, so a word with a NUL inside
        // would arrive cut short. Refusing empty words also makes the test of the first character
        // below valid.
        ok = s && !s->empty() && s->find('\0') == std::string::npos;
        if (ok) words.push_back(*s);
      }
      if (!ok)
        refuse(key, "is not a list of words");
      else if (words.front()[0] != '/')
        // Never a program searched on PATH: whatever comes first there
        // would receive the package.
        refuse(key, "does not name its program by an absolute path");
      else
        out = std::move(words);
    }
  }

 private:
  // The map's transparent comparison takes the C string directly, with no temporary std::string.
  const plist::Value *find(const char *key) const {
    auto it = d_.find(key);
    return it == d_.end() ? nullptr : &it->second;
  }

  // Does not touch the field, which is how the default survives. The line goes to the log and also
  // into the Settings, where the caller can read it.
  void refuse(const char *key, const char *why) {
    std::string line = std::string("build settings: ") + key + " " + why + "; the default is used";
    warn(line);
    s_.warnings.push_back(std::move(line));
  }

  // The scheme must be in lower case and at the very start. For a host, "name:8443" after the
  // scheme passes, but "name:8443/" fails on its slash.
  static bool goodUrl(const std::string &s, bool withPath) {
    std::string_view rest;
    if (s.rfind("https://", 0) == 0)
      rest = std::string_view(s).substr(8);
    else if (s.rfind("http://", 0) == 0)
      rest = std::string_view(s).substr(7);
    else
      return false;
    if (rest.empty() || rest[0] == '/') return false;
    for (char c : rest) {
      // Refuses spaces and control characters. Without the cast, bytes from 0x80 up would be
      // negative where char is signed and be refused too.
      if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
      if (!withPath && (c == '/' || c == '?' || c == '#' || c == '@')) return false;
    }
    return true;
  }

  const plist::Dict &d_;
  Settings &s_;
};

Settings withWarning(std::string line) {
  Settings s;
  warn(line);
  s.warnings.push_back(std::move(line));
  return s;
}

}  // namespace

// To add a setting, call the check that fits its type here; the field's initial value serves as
// its default.
Settings Settings::fromDict(const plist::Dict &d) {
  Settings s;
  Reader r(d, s);
  r.url("CloudURL", s.cloudURL, true);
  r.key32("CloudPublicKey", s.cloudPublicKey);
  r.nonce("CloudNonce", s.cloudNonce);
  r.flag("CloudEnabled", s.cloudEnabled);
  r.flag("UsageReportEnabled", s.usageReportEnabled);
  r.url("DownloadHost", s.downloadHost, false);
  r.url("StatsHost", s.statsHost, false);
  r.url("FeedbackURL", s.feedbackURL, true);
  r.flag("RequireHTTPS", s.requireHTTPS);
  r.key32("UpdateSigningKey", s.updateSigningKey);
  r.command("InstallerCommand", s.installerCommand);
  // The limit is 4 GiB, and 64 GiB for downloads on the next line; zero is refused for both.
  r.count("MaxResponseBytes", s.maxResponseBytes, 1, 1ll << 32);
  r.count("MaxDownloadBytes", s.maxDownloadBytes, 1, 1ll << 36);
  // The cloud protocol never announces more than 256 MiB.
  r.count("MaxInflateBytes", s.maxInflateBytes, 1, 256ll << 20);
  r.count("SessionKeyMaxMinutes", s.sessionKeyMaxMinutes, 1, 65535);
  // The one count that may be zero; the upper end is 604800 seconds, a week.
  r.count("NotificationWaitSecs", s.notificationWaitSecs, 0, 7 * 86400);
  r.count("LearnedSaveDelaySecs", s.learnedSaveDelaySecs, 1, 3600);
  return s;
}

// parse() recognises the binary form as well, so that is accepted here too. A well-formed list
// whose root is not a dictionary, such as an array, is treated like a broken file.
Settings Settings::fromXml(std::string_view xml) {
  auto v = plist::parse(asBytes(xml), kMaxSettingsBytes);
  if (!v || !v->dict()) return withWarning("build settings: not a property-list dictionary; the defaults are used");
  return fromDict(*v->dict());
}

Settings Settings::load(const Bundle &bundle, const Environment &env) {
  std::string path = bundle.resource("KQBuildSettings.plist");
#ifdef KQ_TEST_HOOKS
  // Only builds with KQ_TEST_HOOKS let the environment name another file; in others the bundle's
  // own resource is always read.
  if (!env.settingsFile.empty()) path = env.settingsFile;
#else
  (void)env;
#endif
  auto bytes = readFile(path, kMaxSettingsBytes);
  if (!bytes) return withWarning("build settings: cannot read " + path + "; the defaults are used");
  return fromXml(asText(*bytes));
}

}  // namespace kq::plat
