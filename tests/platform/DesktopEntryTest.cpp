/*
 * Writes small .desktop files into fresh folders and checks what is read from them: which count as
 * application entries, the id, name, icon and program they give, and how a bundle's entries reach
 * a user's folder. execProgram is tried on bare Exec lines first, then through readDesktopEntry,
 * which falls back to the id when no program is found. The install test depends on its order: its
 * first three runs share one target folder, and each meets what the run before left there.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "platform/core/DesktopEntry.h"
#include "platform/core/Files.h"
#include "platform/testing/TestSupport.h"

namespace kq::plat {
namespace {

TEST(DesktopEntry, Fixtures) {
  std::string dir = kqtest::freshFolder("apps");
  // The localized name and the name in the action group must not displace the plain Name of the
  // main group. The Exec line would leave a file behind if reading an entry ever ran it, which the
  // end of the test looks for.
  const std::string app =
      "# comment\n[Desktop Entry]\nType=Application\nName=Text Editor\nName[zh_CN]=文本编辑器\n"
      "Icon=org.gnome.gedit\nExec=touch /tmp/never-run\n[Desktop Action new]\nName=New Window\n";
  // Most refused cases differ from a good entry in one respect: no Name, another Type, no group
  // header, too many bytes, or a file name without the .desktop ending. A missing Icon is no
  // reason to refuse and reads as empty. In the Plain case \s is the format's escape for a space.
  struct {
    const char *file;
    std::string contents;
    bool ok;
    const char *name, *icon;
  } cases[] = {
      {"org.gnome.gedit.desktop", app, true, "Text Editor", "org.gnome.gedit"},
      {"noname.desktop", "[Desktop Entry]\nType=Application\nIcon=x\n", false, "", ""},
      {"noicon.desktop", "[Desktop Entry]\nType=Application\nName=Plain\\sName\n", true, "Plain Name", ""},
      {"link-type.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example\n", false, "", ""},
      {"no-group.desktop", "Type=Application\nName=Loose\n", false, "", ""},
      {"other-group-first.desktop", "[Other]\nName=No\n[Desktop Entry]\nType=Application\nName=Yes\n", true, "Yes",
       ""},
      {"oversized.desktop", "[Desktop Entry]\nType=Application\nName=Big\n# " + std::string(70000, 'x') + "\n",
       false, "", ""},
      {"not-an-entry.txt", app, false, "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(writeAtomic(dir + "/" + c.file, c.contents));
    auto e = readDesktopEntry(dir + "/" + c.file);
    ASSERT_EQ(e.has_value(), c.ok);
    if (!e) continue;
    // 8 is the length of ".desktop": the 23 characters of org.gnome.gedit.desktop give the 15 of
    // the id.
    EXPECT_EQ(e->id, std::string(c.file).substr(0, std::string(c.file).size() - 8));
    EXPECT_EQ(e->name, c.name);
    EXPECT_EQ(e->icon, c.icon);
  }
  // A link to an entry reads as the entry, named by the link; a link to
  // something that is not a regular file gives none.
  ASSERT_EQ(symlink((dir + "/org.gnome.gedit.desktop").c_str(), (dir + "/editor.desktop").c_str()), 0);
  auto linked = readDesktopEntry(dir + "/editor.desktop");
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->id, "editor");
  EXPECT_EQ(linked->name, "Text Editor");
  // The name ends in .desktop and the target can be opened, so the refusal has to come from the
  // kind of file; reading it to the end would never finish.
  ASSERT_EQ(symlink("/dev/zero", (dir + "/zero.desktop").c_str()), 0);
  EXPECT_FALSE(readDesktopEntry(dir + "/zero.desktop"));
  EXPECT_FALSE(readDesktopEntry(dir + "/missing.desktop"));
  EXPECT_FALSE(isRegularFile("/tmp/never-run"));
}

// The name a program's process reports: Exec's program word, its path and
// arguments dropped, past env and its assignments; without Exec the id.
TEST(DesktopEntry, TheProgramIsExecsFirstWordThatRunsAProgram) {
  // In the second case env is passed over, then GTK_THEME=Adwaita:dark as an assignment, and
  // /usr/bin/gedit loses its path, leaving gedit. Quotes hold a path with a space together. When
  // nothing but an assignment is there, the result is empty.
  struct {
    const char *exec;
    const char *program;
  } words[] = {
      {"gedit %U", "gedit"},
      {"env GTK_THEME=Adwaita:dark /usr/bin/gedit --new-window %U", "gedit"},
      {"/usr/bin/env -i LANG=C xfce4-terminal", "xfce4-terminal"},
      {"\"/opt/My Apps/editor\" --flag", "editor"},
      {"LANG=C", ""},
      {"", ""},
      {"  tilix  ", "tilix"},
  };
  for (const auto &w : words) {
    SCOPED_TRACE(w.exec);
    EXPECT_EQ(execProgram(w.exec), w.program);
  }

  std::string dir = kqtest::freshFolder("programs");
  // The last case has an Exec, but env alone names no program, so the entry takes its id just as
  // it does without an Exec.
  struct {
    const char *file, *contents, *program;
  } entries[] = {
      {"org.gnome.gedit.desktop", "[Desktop Entry]\nType=Application\nName=Text Editor\nExec=gedit %U\n", "gedit"},
      {"dark.desktop", "[Desktop Entry]\nType=Application\nName=Dark\nExec=env A=1 /usr/bin/gedit\n", "gedit"},
      {"no-exec.desktop", "[Desktop Entry]\nType=Application\nName=Plain\n", "no-exec"},
      {"only-env.desktop", "[Desktop Entry]\nType=Application\nName=Env\nExec=env\n", "only-env"},
  };
  for (const auto &e : entries) {
    SCOPED_TRACE(e.file);
    ASSERT_TRUE(writeAtomic(dir + "/" + e.file, std::string(e.contents)));
    auto read = readDesktopEntry(dir + "/" + e.file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->program, e.program);
  }
}

}  // namespace
}  // namespace kq::plat

namespace kq::plat {
namespace {

// Registration copies the bundle's own application entries into the
// user's folder, once: a second run finds them there and writes nothing.
TEST(DesktopEntry, TheBundlesEntriesAreInstalledOnceAndNothingElse) {
  const std::string prefix = kqtest::freshFolder("prefix");
  const std::string from = prefix + "/share/applications";
  ASSERT_TRUE(makeDirs(from));
  const std::string entry = "[Desktop Entry]\nType=Application\nName=Prefs\nExec=\"" + prefix + "/lib/x\"\n";
  ASSERT_TRUE(writeAtomic(from + "/kqinput-preference.desktop", entry));
  ASSERT_TRUE(writeAtomic(from + "/kqinput-link.desktop", std::string("[Desktop Entry]\nType=Link\nName=L\n")));
  // Its contents are those of the good entry, so only the file name can keep it from being copied.
  ASSERT_TRUE(writeAtomic(from + "/kqedit.desktop", entry));
  // The applications folder itself is not made here; the first run has to create it.
  const std::string to = kqtest::freshFolder("user") + "/applications";

  std::ostringstream first, second;
  // The link entry is reported and passed over, yet the run still counts as a success.
  EXPECT_TRUE(installDesktopEntries(Bundle::at(prefix), to, first));
  EXPECT_NE(first.str().find("menu: wrote " + to + "/kqinput-preference.desktop"), std::string::npos) << first.str();
  EXPECT_NE(first.str().find("kqinput-link.desktop is not an application entry"), std::string::npos);
  struct stat before {};
  ASSERT_EQ(::stat((to + "/kqinput-preference.desktop").c_str(), &before), 0);
  EXPECT_TRUE(installDesktopEntries(Bundle::at(prefix), to, second));
  EXPECT_NE(second.str().find("menu: kqinput-preference.desktop is in " + to), std::string::npos) << second.str();
  struct stat after {};
  ASSERT_EQ(::stat((to + "/kqinput-preference.desktop").c_str(), &after), 0);
  // A file replaced through a temporary gets a new inode, so an equal number shows that the second
  // run left the file alone.
  EXPECT_EQ(before.st_ino, after.st_ino) << "not written again";
  auto copied = readFile(to + "/kqinput-preference.desktop", 1 << 16);
  ASSERT_TRUE(copied);
  EXPECT_EQ(std::string(copied->begin(), copied->end()), entry);
  EXPECT_FALSE(isRegularFile(to + "/kqedit.desktop")) << "only our own names";
  EXPECT_FALSE(isRegularFile(to + "/kqinput-link.desktop"));

  // A changed entry is replaced whole.
  ASSERT_TRUE(writeAtomic(to + "/kqinput-preference.desktop", std::string("stale")));
  std::ostringstream third;
  EXPECT_TRUE(installDesktopEntries(Bundle::at(prefix), to, third));
  // copied was asserted to hold a value, so a failed read cannot compare equal here.
  EXPECT_EQ(readFile(to + "/kqinput-preference.desktop", 1 << 16), copied);

  // An installed bundle's folder is one the desktop reads: nothing copied.
  std::string systemPrefix;
  // The first prefix that has the folder wins, /usr/local before /usr. A machine with neither
  // skips the rest of the test.
  for (const char *p : {"/usr/local", "/usr"}) {
    if (systemPrefix.empty() && isDirectory(std::string(p) + "/share/applications")) systemPrefix = p;
  }
  if (systemPrefix.empty()) GTEST_SKIP() << "no system applications folder";
  const std::string system = systemPrefix + "/share/applications";
  const std::string other = kqtest::freshFolder("other") + "/applications";
  std::ostringstream installed;
  EXPECT_TRUE(installDesktopEntries(Bundle::at(systemPrefix), other, installed));
  EXPECT_NE(installed.str().find("the desktop reads " + system + " already"), std::string::npos) << installed.str();
  // Success without a copy must not leave even an empty target folder.
  EXPECT_FALSE(isDirectory(other));
}

}  // namespace
}  // namespace kq::plat
