/*
 * Reads desktop entries into id, name, icon and program, and copies a bundle's own entries into an
 * applications folder. readDesktopEntry walks the main group line by line and leaves Exec to
 * execProgram, which splits it into words and picks the program. installDesktopEntries uses the
 * same reader as its test of what may be copied, after desktopReads has made sure the source is
 * not already among the system's data folders. The folder functions work from the environment
 * captured in Environment::process.
 */
#include "platform/core/DesktopEntry.h"

#include <dirent.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/core/Environment.h"
#include "platform/core/Files.h"

namespace kq::plat {

namespace {

constexpr size_t kMaxEntryBytes = 64 * 1024;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The value escapes of the desktop entry format that can appear in a name.
std::string unescape(std::string_view v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept; an unknown escape keeps its
    // backslash too, so \q stays as written.
    if (v[i] != '\\' || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    switch (v[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: out += '\\'; out += v[i];
    }
  }
  return out;
}

// NAME=value with a shell variable name.
bool isAssignment(std::string_view word) {
  // The name has to start with a letter or underscore: GDK_SCALE=2 is an assignment, while 2X=1
  // and /opt/a=b/run are taken as program words.
  size_t eq = word.find('=');
  if (eq == std::string_view::npos || eq == 0) return false;
  for (size_t i = 0; i < eq; ++i) {
    char c = word[i];
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

// The words of an Exec value: split at spaces, double quotes group and take
// backslash escapes.
std::vector<std::string> execWords(std::string_view exec) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < exec.size()) {
        word += exec[++i];
      } else {
        word += c;
      }
    } else if (c == ' ' || c == '\t') {
      // inWord, not the length of word, decides, so a quoted empty string still counts as a word.
      // The clear afterwards gives the moved-from string a known state.
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      inWord = true;
      if (c == '"') {
        quoted = true;
      } else {
        word += c;
      }
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

}  // namespace

// Returns the base name of the first word left after skipping. For env LANG=C /usr/bin/foo %U the
// words env and LANG=C are passed over and foo is returned. Options are skipped only once env was
// seen.
std::string execProgram(std::string_view exec) {
  bool afterEnv = false;
  for (const std::string &w : execWords(exec)) {
    const std::string base = lastPathComponent(w);
    if (isAssignment(w)) continue;
    if (base == "env") {
      afterEnv = true;
      continue;
    }
    // env's own options (-i, -u NAME is rare enough to leave out).
    if (afterEnv && !w.empty() && w[0] == '-') continue;
    return base;
  }
  return {};
}

std::optional<DesktopEntry> readDesktopEntry(const std::string &path) {
  std::string file = lastPathComponent(path);
  constexpr std::string_view kExt = ".desktop";
  // The size test also refuses a file named just .desktop, whose id would be empty.
  if (file.size() <= kExt.size() || file.compare(file.size() - kExt.size(), kExt.size(), kExt) != 0)
    return std::nullopt;
  auto bytes = readFile(path, kMaxEntryBytes);
  if (!bytes) return std::nullopt;
  std::string_view text = asText(*bytes);

  DesktopEntry e;
  e.id = file.substr(0, file.size() - kExt.size());
  bool inGroup = false, sawGroup = false, haveName = false, haveIcon = false, haveType = false, haveExec = false;
  std::string type, exec;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    std::string_view line = trim(text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at));
    at = nl == std::string_view::npos ? text.size() : nl + 1;
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // The main group comes first; the action groups after it are not ours.
      if (sawGroup) break;
      inGroup = line == "[Desktop Entry]";
      // Stays false through groups before the main one, so those are passed over, while any group
      // header after it ends the loop.
      sawGroup = inGroup;
      continue;
    }
    if (!inGroup) continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
    // The first of repeated keys counts; localised keys (Name[zh_CN]) are not Name.
    if (key == "Name" && !haveName) {
      e.name = unescape(value);
      haveName = true;
    } else if (key == "Icon" && !haveIcon) {
      e.icon = unescape(value);
      haveIcon = true;
    } else if (key == "Exec" && !haveExec) {
      // Exec is escaped twice: the format's own escapes are undone here, the quoting later in
      // execWords.
      exec = unescape(value);
      haveExec = true;
    } else if (key == "Type" && !haveType) {
      type = std::string(value);
      haveType = true;
    }
  }
  // An empty Name that comes first still blocks a later one, so such an entry is refused.
  if (!sawGroup || type != "Application" || e.name.empty()) return std::nullopt;
  e.program = haveExec ? execProgram(exec) : std::string();
  if (e.program.empty()) e.program = e.id;
  return e;
}

std::string userApplicationsFolder() {
  const Environment &env = Environment::process();
  const std::string data =
      !env.xdgDataHome.empty() && env.xdgDataHome[0] == '/' ? env.xdgDataHome : env.home + "/.local/share";
  return data + "/applications";
}

std::string systemApplicationsFolder() {
  const Environment &env = Environment::process();
  // The default /usr/local/share:/usr/share gives /usr/local/share here. With no colon find
  // returns npos and substr takes the whole value.
  const std::string first = env.xdgDataDirs.substr(0, env.xdgDataDirs.find(':'));
  return (first.empty() || first[0] != '/' ? std::string("/usr/share") : first) + "/applications";
}

namespace {

std::string realPath(const std::string &path) {
  char *r = ::realpath(path.c_str(), nullptr);
  std::string out = r ? r : "";
  std::free(r);
  return out;
}

// An installed bundle's entries lie in a folder the desktop reads already.
bool desktopReads(const std::string &source) {
  // Both sides are resolved, so a link to the same folder counts as a match. A source that does
  // not exist gives "" and is never a match.
  const std::string real = realPath(source);
  if (real.empty()) return false;
  const std::string &dirs = Environment::process().xdgDataDirs;
  for (size_t at = 0; at <= dirs.size();) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    if (end > at && realPath(dirs.substr(at, end - at) + "/applications") == real) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

bool installDesktopEntries(const Bundle &bundle, const std::string &folder, std::ostream &out) {
  constexpr std::string_view kPrefix = "kqinput-", kExt = ".desktop";
  const std::string source = bundle.root + "/share/applications";
  if (desktopReads(source)) {
    out << "menu: the desktop reads " << source << " already\n";
    return true;
  }
  std::vector<std::string> names;
  if (DIR *dir = ::opendir(source.c_str())) {
    while (dirent *e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (name.size() <= kPrefix.size() + kExt.size() || name.compare(0, kPrefix.size(), kPrefix) != 0 ||
          name.compare(name.size() - kExt.size(), kExt.size(), kExt) != 0)
        continue;
      // With the suffix gone no dot may remain: kqinput-a.b.desktop is passed over.
      if (isSafeStem(name.substr(0, name.size() - kExt.size()))) names.push_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  if (names.empty()) {
    out << "menu: no entries in " << source << "\n";
    return true;
  }
  bool ok = true;
  for (const std::string &name : names) {
    const std::string from = source + "/" + name, to = folder + "/" + name;
    auto bytes = readFile(from, kMaxEntryBytes);
    // A bad entry in the bundle is skipped without making the result false; only a failed write
    // does that.
    if (!bytes || !readDesktopEntry(from)) {
      out << "menu: " << from << " is not an application entry; skipped\n";
      continue;
    }
    // Equal bytes mean nothing to do. A missing, unreadable or oversized target reads as none,
    // differs from bytes and is written anew.
    if (readFile(to, kMaxEntryBytes) == bytes) {
      out << "menu: " << name << " is in " << folder << "\n";
      continue;
    }
    if (makeDirs(folder) && writeAtomic(to, ByteView(bytes->data(), bytes->size()))) {
      out << "menu: wrote " << to << "\n";
    } else {
      out << "menu: could not write " << to << "\n";
      ok = false;
    }
  }
  return ok;
}

}  // namespace kq::plat
