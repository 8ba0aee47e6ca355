#include "platform/ims/ibus/Registration.h"

#include <dirent.h>
#include <ibus.h>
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

bool holdsOurComponent(const std::string &folder) {
  DIR *dir = ::opendir(folder.c_str());
  if (!dir) return false;
  bool found = false;
  size_t scanned = 0;
  while (dirent *e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".xml") != 0) continue;
    if (++scanned > kMaxScannedFiles) break;
    IBusComponent *c = ibus_component_new_from_file((folder + "/" + name).c_str());
    if (!c) continue;
    found = std::string(ibus_component_get_name(c) ? ibus_component_get_name(c) : "") == ids::kInputMethodBundle;
    g_object_unref(c);
    if (found) break;
  }
  ::closedir(dir);
  return found;
}

// The daemon reads its registry cache before the folders; a fresh one saves
// it a rescan. The system cache only for the system folder, so that a
// private daemon's folder never reaches it.
void refreshRegistryCache(bool systemFolder) {
  IBusRegistry *registry = ibus_registry_new();
  ibus_registry_load(registry);
  ibus_registry_save_cache(registry, !(systemFolder && ::geteuid() == 0));
  g_object_unref(registry);
}

void componentStep(const Bundle &bundle, std::ostream &out) {
  const std::vector<std::string> folders = componentFolders();
  for (const std::string &f : folders) {
    if (holdsOurComponent(f)) {
      out << "IBus: the component is in " << f << "\n";
      return;
    }
  }
  const std::string &first = folders.front();
  const std::string path = first + "/" + kComponentFile;
  if (makeDirs(first) && ::access(first.c_str(), W_OK) == 0 && writeAtomic(path, componentXml(bundle))) {
    refreshRegistryCache(first == kSystemFolder);
    out << "IBus: wrote " << path << "\n";
    return;
  }
  out << "IBus: " << first << " cannot be written; start ibus-daemon with IBUS_COMPONENT_PATH=" << kSystemFolder
      << ":" << bundle.root << "/share/ibus/component\n";
}

void preloadStep(std::ostream &out) {
  GSettingsSchemaSource *source = g_settings_schema_source_get_default();
  GSettingsSchema *schema = source ? g_settings_schema_source_lookup(source, kGeneralSchema, TRUE) : nullptr;
  if (!schema) {
    out << "IBus: no " << kGeneralSchema << " schema; preload-engines left alone\n";
    return;
  }
  const bool hasKey = g_settings_schema_has_key(schema, "preload-engines");
  g_settings_schema_unref(schema);
  if (!hasKey) {
    out << "IBus: no preload-engines setting\n";
    return;
  }
  GSettings *settings = g_settings_new(kGeneralSchema);
  gchar **engines = g_settings_get_strv(settings, "preload-engines");
  std::vector<const gchar *> list;
  bool present = false;
  for (gchar **e = engines; e && *e; ++e) {
    present = present || std::string(*e) == ids::kIBusEngine;
    list.push_back(*e);
  }
  if (present) {
    out << "IBus: " << ids::kIBusEngine << " is in preload-engines\n";
  } else {
    list.push_back(ids::kIBusEngine);
    list.push_back(nullptr);
    const bool set = g_settings_set_strv(settings, "preload-engines", list.data());
    g_settings_sync();
    out << "IBus: " << (set ? "added " : "could not add ") << ids::kIBusEngine << " to preload-engines\n";
  }
  g_strfreev(engines);
  g_object_unref(settings);
}

void daemonStep(std::ostream &out) {
  IBusBus *bus = ibus_bus_new();
  if (!ibus_bus_is_connected(bus)) {
    out << "IBus: no daemon is running; it finds the engine when it starts\n";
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
  if (listed) {
    out << "IBus: the running daemon lists " << ids::kIBusEngine << "\n";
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

void registerWithIBus(const Bundle &bundle, std::ostream &out) {
  componentStep(bundle, out);
  preloadStep(out);
  daemonStep(out);
}

}  // namespace kq::plat::ims
