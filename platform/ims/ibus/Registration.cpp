#include "platform/ims/ibus/Registration.h"

#include <dirent.h>
#include <ibus.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "KQComponentTemplate.h"  // generated from kqinput.xml.in
#include "platform/core/Files.h"
#include "platform/core/ids.h"

namespace kq::plat::ims {

namespace {

constexpr const char *kSystemFolder = "/usr/share/ibus/component";
constexpr const char *kGeneralSchema = "org.freedesktop.ibus.general";
constexpr size_t kMaxScannedFiles = 1000;
constexpr int kComponentMode = 0644;

std::string escapeXml(const std::string &s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// The path of the component file in folder that names our component, ""
// when none does.
std::string ourComponentIn(const std::string &folder) {
  DIR *dir = ::opendir(folder.c_str());
  if (!dir) return {};
  std::string found;
  size_t scanned = 0;
  while (dirent *e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".xml") != 0) continue;
    if (++scanned > kMaxScannedFiles) break;
    const std::string path = folder + "/" + name;
    IBusComponent *c = ibus_component_new_from_file(path.c_str());
    if (!c) continue;
    if (std::string(ibus_component_get_name(c) ? ibus_component_get_name(c) : "") == ids::kInputMethodBundle) found = path;
    g_object_unref(c);
    if (!found.empty()) break;
  }
  ::closedir(dir);
  return found;
}

std::string joined(const std::vector<std::string> &folders) {
  std::string all;
  for (const std::string &f : folders) all += (all.empty() ? "" : ":") + f;
  return all;
}

// The daemon reads its registry cache before the folders, and trusts it
// while the folders it lists are unchanged: a fresh one, made over the
// given folders, is what a restarted daemon finds, whatever folders its
// own environment names. The system cache only for the system folder as
// root, so that a private daemon's folder never reaches it.
bool refreshRegistryCache(const std::vector<std::string> &folders, bool system) {
  const char *had = std::getenv("IBUS_COMPONENT_PATH");
  const std::string previous = had ? had : "";
  ::setenv("IBUS_COMPONENT_PATH", joined(folders).c_str(), 1);
  IBusRegistry *registry = ibus_registry_new();
  ibus_registry_load(registry);
  const bool saved = ibus_registry_save_cache(registry, !system);
  g_object_unref(registry);
  if (had) {
    ::setenv("IBUS_COMPONENT_PATH", previous.c_str(), 1);
  } else {
    ::unsetenv("IBUS_COMPONENT_PATH");
  }
  return saved;
}

// Every user's daemon reads the component: it is written 0644, and an
// older registration's private file is opened up when it is ours.
bool writeComponent(const std::string &folder, const Bundle &bundle) {
  return makeDirs(folder) && ::access(folder.c_str(), W_OK) == 0 &&
         writeAtomic(folder + "/" + kComponentFile, componentXml(bundle), kComponentMode);
}

void openUpComponent(const std::string &path, std::ostream &out) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || (st.st_mode & 0044) == 0044 || st.st_uid != ::geteuid()) return;
  if (::chmod(path.c_str(), kComponentMode) == 0) out << "IBus: " << path << " is now readable by every user\n";
}

// Where the component went: the folders a daemon must read to find it.
struct Placement {
  bool placed = false;
  std::vector<std::string> folders;
};

Placement componentStep(const Bundle &bundle, std::ostream &out) {
  const std::vector<std::string> folders = componentFolders();
  for (const std::string &f : folders) {
    const std::string path = ourComponentIn(f);
    if (path.empty()) continue;
    out << "IBus: the component is in " << f << "\n";
    openUpComponent(path, out);
    return {true, folders};
  }
  const std::string &first = folders.front();
  if (writeComponent(first, bundle)) {
    refreshRegistryCache(folders, first == kSystemFolder && ::geteuid() == 0);
    out << "IBus: wrote " << first << "/" << kComponentFile << "\n";
    return {true, folders};
  }
  // A user who cannot write the daemon's folders: the component goes into
  // the user's own folder, which the user's registry cache then lists.
  const std::string mine = userComponentFolder();
  std::vector<std::string> withMine = folders;
  withMine.push_back(mine);
  if (mine != first && writeComponent(mine, bundle) && refreshRegistryCache(withMine, false)) {
    out << "IBus: " << first << " cannot be written; wrote " << mine << "/" << kComponentFile
        << " and the registry cache " << userRegistryCache() << " that lists it\n";
    out << "IBus: when IBus's own components change its daemon looks again and forgets it; to keep it then,"
        << " start ibus-daemon with IBUS_COMPONENT_PATH=" << joined(withMine) << "\n";
    return {true, withMine};
  }
  out << "IBus: " << first << " cannot be written; start ibus-daemon with IBUS_COMPONENT_PATH=" << joined(folders)
      << ":" << bundle.root << "/share/ibus/component\n";
  return {false, folders};
}

// A daemon started as desktops start it reads the system's registry cache
// first and keeps to it while the system's folder is unchanged: then it
// never looks at any other folder or cache.
bool systemCacheHidesUs() {
  IBusRegistry *registry = ibus_registry_new();
  bool hides = ibus_registry_load_cache(registry, FALSE) && !ibus_registry_check_modification(registry);
  if (hides) {
    GList *components = ibus_registry_get_components(registry);
    for (GList *c = components; c; c = c->next) {
      const gchar *name = ibus_component_get_name(IBUS_COMPONENT(c->data));
      hides = hides && std::string(name ? name : "") != ids::kInputMethodBundle;
    }
    g_list_free(components);
  }
  g_object_unref(registry);
  return hides;
}

// A running daemon started with --cache=none or --cache=refresh reads the
// folders afresh, and `ibus restart` starts it again with its own
// arguments; one with the default (auto) reads the caches first.
bool runningDaemonReadsCaches() {
  gchar *address = nullptr;
  gsize size = 0;
  const gchar *file = ibus_get_socket_path();  // the address file
  if (!file || !g_file_get_contents(file, &address, &size, nullptr)) return true;
  const std::string text(address, size);
  g_free(address);
  const size_t at = text.find("IBUS_DAEMON_PID=");
  const long pid = at == std::string::npos ? 0 : std::atol(text.c_str() + at + 16);
  gchar *line = nullptr;
  if (pid <= 0 || !g_file_get_contents(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), &line, &size, nullptr)) {
    return true;
  }
  std::vector<std::string> args;
  for (size_t from = 0; from < size;) {
    const size_t end = std::find(line + from, line + size, '\0') - line;
    args.emplace_back(line + from, end - from);
    from = end + 1;
  }
  g_free(line);
  std::string mode = "auto";
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i].rfind("--cache=", 0) == 0) {
      mode = args[i].substr(8);
    } else if ((args[i] == "--cache" || args[i] == "-t") && i + 1 < args.size()) {
      mode = args[++i];
    } else if (args[i].size() > 2 && args[i].rfind("-t", 0) == 0) {
      mode = args[i].substr(2);
    }
  }
  return mode != "none" && mode != "refresh";
}

// The value as the backend keeps it: a backend that cannot store (dconf
// with no dconf service on the bus) takes the write and drops it later.
bool preloadListed(GSettings *settings) {
  gchar **engines = g_settings_get_strv(settings, "preload-engines");
  bool present = false;
  for (gchar **e = engines; e && *e; ++e) present = present || std::string(*e) == ids::kIBusEngine;
  g_strfreev(engines);
  return present;
}

bool preloadStep(std::ostream &out) {
  GSettingsSchemaSource *source = g_settings_schema_source_get_default();
  GSettingsSchema *schema = source ? g_settings_schema_source_lookup(source, kGeneralSchema, TRUE) : nullptr;
  if (!schema) {
    out << "IBus: no " << kGeneralSchema << " schema; preload-engines left alone\n";
    return true;
  }
  const bool hasKey = g_settings_schema_has_key(schema, "preload-engines");
  g_settings_schema_unref(schema);
  if (!hasKey) {
    out << "IBus: no preload-engines setting\n";
    return true;
  }
  GSettings *settings = g_settings_new(kGeneralSchema);
  bool ok = true;
  if (preloadListed(settings)) {
    out << "IBus: " << ids::kIBusEngine << " is in preload-engines\n";
  } else {
    gchar **engines = g_settings_get_strv(settings, "preload-engines");
    std::vector<const gchar *> list;
    for (gchar **e = engines; e && *e; ++e) list.push_back(*e);
    list.push_back(ids::kIBusEngine);
    list.push_back(nullptr);
    const bool set = g_settings_set_strv(settings, "preload-engines", list.data());
    g_strfreev(engines);
    g_settings_sync();
    ok = set && preloadListed(settings);
    if (ok) {
      out << "IBus: added " << ids::kIBusEngine << " to preload-engines\n";
    } else {
      out << "IBus: could not add " << ids::kIBusEngine << " to preload-engines: the setting did not keep it"
          << " (is dconf reachable on this session's bus?); choose the engine in IBus's preferences instead\n";
    }
  }
  g_object_unref(settings);
  return ok;
}

// The one command left to the user, if any: a daemon that does not list
// the engine yet must start again; `ibus restart` keeps its environment and
// its caches, which does unless the system's cache hides the component.
void daemonStep(const Placement &placement, std::ostream &out) {
  bool hidden = systemCacheHidesUs();
  // IBus's own components (its settings program above all, without which
  // the daemon exits) are in the system's folder.
  std::vector<std::string> folders = placement.folders;
  if (std::find(folders.begin(), folders.end(), kSystemFolder) == folders.end()) folders.push_back(kSystemFolder);
  const std::string start =
      "IBUS_COMPONENT_PATH=" + joined(folders) + " ibus-daemon --daemonize --replace --xim --cache=refresh";
  IBusBus *bus = ibus_bus_new();
  if (!ibus_bus_is_connected(bus)) {
    if (hidden) {
      out << "IBus: no daemon is running; IBus's system registry cache lists only the system's components, so start it"
          << " with `" << start << "`\n";
    } else {
      out << "IBus: no daemon is running; it finds the engine when it starts\n";
    }
    g_object_unref(bus);
    return;
  }
  bool listed = false;
  GList *engines = ibus_bus_list_engines(bus);
  for (GList *e = engines; e; e = e->next) {
    IBusEngineDesc *desc = IBUS_ENGINE_DESC(e->data);
    listed = listed || std::string(ibus_engine_desc_get_name(desc)) == ids::kIBusEngine;
    g_object_unref(desc);
  }
  g_list_free(engines);
  hidden = hidden && runningDaemonReadsCaches();
  if (listed) {
    out << "IBus: the running daemon lists " << ids::kIBusEngine << "\n";
  } else if (hidden) {
    out << "IBus: the running daemon does not list " << ids::kIBusEngine
        << " yet, and IBus's system registry cache lists only the system's components, which a restarted daemon"
        << " reads first; run `" << start << "` to load it\n";
  } else {
    out << "IBus: the running daemon does not list " << ids::kIBusEngine
        << " yet; run `ibus restart` to load it\n";
  }
  g_object_unref(bus);
}

}  // namespace

std::string componentXml(const Bundle &bundle) {
  std::string text = kComponentTemplate;
  const std::string marker = "@KQ_PREFIX@";
  const std::string prefix = escapeXml(bundle.root);
  for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + prefix.size())) {
    text.replace(at, marker.size(), prefix);
  }
  return text;
}

std::vector<std::string> componentFolders() {
  std::vector<std::string> folders;
  const char *env = std::getenv("IBUS_COMPONENT_PATH");
  if (env && *env) {
    std::string all = env;
    size_t start = 0;
    while (start <= all.size()) {
      size_t end = all.find(':', start);
      if (end == std::string::npos) end = all.size();
      if (end > start) folders.push_back(all.substr(start, end - start));
      start = end + 1;
    }
  }
  if (folders.empty()) folders.push_back(kSystemFolder);
  return folders;
}

std::string userComponentFolder() { return std::string(g_get_user_data_dir()) + "/ibus/component"; }

std::string userRegistryCache() { return std::string(g_get_user_cache_dir()) + "/ibus/bus/registry"; }

bool registerWithIBus(const Bundle &bundle, std::ostream &out) {
  const Placement placement = componentStep(bundle, out);
  const bool preloaded = preloadStep(out);
  daemonStep(placement, out);
  return placement.placed && preloaded;
}

}  // namespace kq::plat::ims
