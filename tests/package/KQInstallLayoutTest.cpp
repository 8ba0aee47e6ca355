// The install rules against the staged bundle: `cmake --install` of this
// build tree into a prefix of the test's gives the same files at the same
// relative paths as the bundle staged in the build folder, the files that
// name the prefix name the install prefix (read back by IBus's and GLib's
// own parsers), and nothing installed names the build or source folder.
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <ibus.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "IBusTestKit.h"
#include "platform/core/Files.h"
#include "platform/core/ids.h"
#include "platform/testing/TestSupport.h"

using namespace kqtest;
namespace fs = std::filesystem;

namespace {

// What the staged bundle holds below the prefix; the rest of the build
// folder is the build's own.
const char *const kBundleFolders[] = {"bin", "lib/kqinput", "share"};

std::string readAll(const std::string &path) {
  auto bytes = kq::plat::readFile(path, size_t(1) << 30);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

std::string replaceAll(std::string text, const std::string &from, const std::string &to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Regular files below root (for the bundle: below its folders), by path
// relative to root.
std::set<std::string> filesBelow(const std::string &root, bool bundle) {
  std::set<std::string> out;
  std::vector<std::string> starts;
  if (bundle) {
    for (const char *f : kBundleFolders) starts.push_back(root + "/" + f);
  } else {
    starts.push_back(root);
  }
  for (const std::string &start : starts) {
    if (!fs::exists(start)) continue;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(start)) {
      if (e.is_regular_file()) out.insert(fs::relative(e.path(), root).string());
    }
  }
  return out;
}

// Installs this build tree under prefix; the installer's output on failure.
std::string install(const std::string &prefix) {
  const kqtest::Run r = runProgram({KQ_CMAKE, "--install", KQ_BUILD_DIR, "--prefix", prefix}, {"DESTDIR="},
                           std::chrono::seconds(120));
  return r.code == 0 ? std::string() : r.output.empty() ? "cmake --install failed" : r.output;
}

bool isElf(const std::string &bytes) { return bytes.compare(0, 4, "\x7f" "ELF") == 0; }

bool executable(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

TEST(InstallLayout, TheInstalledFilesAreTheStagedOnes) {
  const std::string prefix = freshFolder("prefix") + "/usr";
  ASSERT_EQ(install(prefix), "");
  const std::set<std::string> staged = filesBelow(stagedPrefix(), true);
  const std::set<std::string> installed = filesBelow(prefix, false);
  for (const std::string &f : staged) EXPECT_TRUE(installed.count(f)) << f << " is staged but not installed";
  for (const std::string &f : installed) EXPECT_TRUE(staged.count(f)) << f << " is installed but not staged";
  ASSERT_TRUE(installed.count("bin/kqinput"));
  ASSERT_TRUE(installed.count("share/ibus/component/kqinput.xml"));

  // Byte for byte, except where the staged file names the build folder as
  // its prefix: there the installed one names the install prefix instead.
  std::set<std::string> prefixed;
  for (const std::string &f : staged) {
    if (!installed.count(f)) continue;
    const std::string a = readAll(stagedPrefix() + "/" + f), b = readAll(prefix + "/" + f);
    if (a == b) continue;
    EXPECT_EQ(replaceAll(a, stagedPrefix() + "/", prefix + "/"), b) << f;
    prefixed.insert(f);
  }
  EXPECT_TRUE(prefixed.count("share/ibus/component/kqinput.xml"));
  for (const std::string &f : prefixed) EXPECT_FALSE(isElf(readAll(prefix + "/" + f))) << f << ": a program changed";
}

TEST(InstallLayout, NoInstalledFileNamesTheBuildOrSourceFolder) {
  const std::string prefix = freshFolder("prefix") + "/usr";
  ASSERT_EQ(install(prefix), "");
  // Programs of this tree carry debug information, which names both; the
  // package test looks into the stripped programs of the package.
  size_t looked = 0;
  for (const std::string &f : filesBelow(prefix, false)) {
    const std::string bytes = readAll(prefix + "/" + f);
    if (isElf(bytes)) continue;
    ++looked;
    EXPECT_FALSE(has(bytes, KQ_BUILD_DIR)) << f;
    EXPECT_FALSE(has(bytes, KQ_SOURCE_DIR)) << f;
  }
  EXPECT_GT(looked, 10u);
}

// A prefix that the component must escape for XML and a desktop entry must
// quote for its Exec line. Not with a %: GLib looks for the program before
// it turns the entry's %% into %, so it finds none under such a prefix.
const char *const kAwkwardPrefix = "/pre fix&<x>\"$`";

TEST(InstallLayout, TheComponentStartsTheInstalledProgram) {
  const std::string prefix = freshFolder("prefix") + kAwkwardPrefix;
  ASSERT_EQ(install(prefix), "");
  const std::string path = prefix + "/share/ibus/component/kqinput.xml";
  IBusComponent *c = ibus_component_new_from_file(path.c_str());
  ASSERT_NE(c, nullptr) << readAll(path);
  EXPECT_STREQ(ibus_component_get_name(c), kq::plat::ids::kInputMethodBundle);
  EXPECT_EQ(std::string(ibus_component_get_exec(c)), prefix + "/bin/kqinput") << "no arguments";
  EXPECT_TRUE(executable(ibus_component_get_exec(c)));
  GList *engines = ibus_component_get_engines(c);
  ASSERT_EQ(g_list_length(engines), 1u);
  IBusEngineDesc *engine = IBUS_ENGINE_DESC(engines->data);
  EXPECT_STREQ(ibus_engine_desc_get_name(engine), kq::plat::ids::kIBusEngine);
  const std::string icon = ibus_engine_desc_get_icon(engine);
  EXPECT_EQ(icon, prefix + "/share/kqinput/images/KQInput.png");
  EXPECT_TRUE(fs::is_regular_file(icon)) << icon;
  // The engine's settings start the installed preferences program.
  const std::string setup = ibus_engine_desc_get_setup(engine);
  EXPECT_EQ(setup, prefix + "/lib/kqinput/KQInputPreference");
  EXPECT_TRUE(executable(setup)) << setup;
  g_object_unref(c);
}

TEST(InstallLayout, DesktopEntriesStartInstalledProgramsWithInstalledIcons) {
  const std::string prefix = freshFolder("prefix") + kAwkwardPrefix;
  ASSERT_EQ(install(prefix), "");
  size_t entries = 0;
  for (const fs::directory_entry &e : fs::directory_iterator(prefix + "/share/applications")) {
    SCOPED_TRACE(e.path().string());
    ++entries;
    GDesktopAppInfo *info = g_desktop_app_info_new_from_filename(e.path().c_str());
    ASSERT_NE(info, nullptr) << readAll(e.path());
    // As GLib's launcher reads the line (its get_executable cuts at a space).
    char *exec = g_desktop_app_info_get_string(info, "Exec");
    ASSERT_NE(exec, nullptr);
    gchar **argv = nullptr;
    ASSERT_TRUE(g_shell_parse_argv(exec, nullptr, &argv, nullptr)) << exec;
    const std::string exe = argv[0];
    g_strfreev(argv);
    g_free(exec);
    EXPECT_EQ(exe.compare(0, prefix.size() + 1, prefix + "/"), 0) << exe;
    EXPECT_TRUE(executable(exe)) << exe;
    char *icon = g_desktop_app_info_get_string(info, "Icon");
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(fs::is_regular_file(prefix + "/share/icons/hicolor/48x48/apps/" + icon + ".png")) << icon;
    EXPECT_TRUE(fs::is_regular_file(prefix + "/share/icons/hicolor/scalable/apps/" + icon + ".svg")) << icon;
    g_free(icon);
    g_object_unref(info);
  }
  EXPECT_GE(entries, 1u);
}

// The installed tools find the bundle's files from where they lie: the
// prefix's address file completes www.bai, and without it nothing does
// (so no other copy, the build folder's say, was read).
TEST(InstallLayout, AnInstalledToolReadsThePrefixsFiles) {
  const std::string prefix = freshFolder("prefix") + "/usr";
  ASSERT_EQ(install(prefix), "");
  const std::string keys = freshFolder("keys") + "/keys";
  ASSERT_TRUE(kq::plat::writeAtomic(keys, kq::plat::asBytes("www.bai\n:quit\n")));
  const std::vector<std::string> session = {"/bin/sh", "-c", "exec \"$0\" --no-learn < \"$1\"",
                                            prefix + "/bin/kqsession", keys};
  kqtest::Run r = runProgram(session);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(has(r.output, "1.www.baidu.com")) << r.output;
  ASSERT_TRUE(kq::plat::removeFile(prefix + "/share/kqinput/KQInputUrl_v1.mvdic"));
  r = runProgram(session);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_FALSE(has(r.output, "www.baidu.com")) << r.output;
}
