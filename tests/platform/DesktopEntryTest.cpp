#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/core/DesktopEntry.h"
#include "platform/core/Files.h"
#include "platform/testing/TestSupport.h"

namespace kq::plat {
namespace {

TEST(DesktopEntry, Fixtures) {
  std::string dir = kqtest::freshFolder("apps");
  const std::string app =
      "# comment\n[Desktop Entry]\nType=Application\nName=Text Editor\nName[zh_CN]=文本编辑器\n"
      "Icon=org.gnome.gedit\nExec=touch /tmp/never-run\n[Desktop Action new]\nName=New Window\n";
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
  ASSERT_EQ(symlink("/dev/zero", (dir + "/zero.desktop").c_str()), 0);
  EXPECT_FALSE(readDesktopEntry(dir + "/zero.desktop"));
  EXPECT_FALSE(readDesktopEntry(dir + "/missing.desktop"));
  EXPECT_FALSE(isRegularFile("/tmp/never-run"));
}

}  // namespace
}  // namespace kq::plat
