/*
 * Checks how the build settings are read from a property list and what happens when they cannot
 * be. A missing or unreadable file and a value of the wrong type or range leave the default in
 * place and add a warning, so loading still yields usable settings. Settings::load looks in a
 * Bundle's share folder, while Settings::fromXml takes the text itself and spares most value tests
 * a file. expectDefaults and plistOf serve several of the tests.
 */
#include <gtest/gtest.h>

#include "platform/core/Files.h"
#include "platform/core/Settings.h"
#include "platform/testing/TestSupport.h"

namespace kq::plat {
namespace {

// A default changed in Settings has to be changed here too. Warnings are left to the callers,
// because their number differs from case to case.
void expectDefaults(const Settings &s) {
  EXPECT_EQ(s.cloudURL, "");
  EXPECT_FALSE(s.cloudPublicKey);
  EXPECT_FALSE(s.cloudNonce);
  EXPECT_TRUE(s.cloudEnabled);
  EXPECT_TRUE(s.usageReportEnabled);
  EXPECT_EQ(s.downloadHost, "");
  EXPECT_EQ(s.statsHost, "");
  EXPECT_EQ(s.feedbackURL, "");
  EXPECT_TRUE(s.requireHTTPS);
  EXPECT_FALSE(s.updateSigningKey);
  EXPECT_EQ(s.installerCommand, std::vector<std::string>{"/usr/bin/xdg-open"});
  // The byte limits are written as shifts by 20, that is in MiB: 4 << 20 is 4194304.
  EXPECT_EQ(s.maxResponseBytes, 4 << 20);
  EXPECT_EQ(s.maxDownloadBytes, 256 << 20);
  EXPECT_EQ(s.maxInflateBytes, 64 << 20);
  EXPECT_EQ(s.sessionKeyMaxMinutes, 1440);
  EXPECT_EQ(s.notificationWaitSecs, 3600);
}

// body goes in unescaped, so it must already be well-formed pairs of key and value elements.
std::string plistOf(const std::string &body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + body + "</dict></plist>";
}

TEST(Settings, DefaultsWithoutAFileOrWithABrokenOne) {
  std::string root = kqtest::freshFolder("settings");
  Environment env;
  {
    SCOPED_TRACE("no file");
    Settings s = Settings::load(Bundle::at(root), env);
    expectDefaults(s);
    EXPECT_EQ(s.warnings.size(), 1u);
  }
  // Created only now, because the case above needs the same root without a settings file.
  ASSERT_TRUE(makeDirs(root + "/share/kqinput"));
  // Three ways to fail: no XML at all, XML that stops after a key, and a complete list whose root
  // is an array instead of a dictionary.
  for (const char *broken : {"not a plist", "<plist><dict><key>CloudURL</key>", "<plist><array/></plist>"}) {
    SCOPED_TRACE(broken);
    ASSERT_TRUE(writeAtomic(root + "/share/kqinput/KQBuildSettings.plist", std::string(broken)));
    Settings s = Settings::load(Bundle::at(root), env);
    expectDefaults(s);
    // A file that fails as a whole gives one warning, not one for each setting.
    EXPECT_EQ(s.warnings.size(), 1u);
  }
}

TEST(Settings, WrongTypesAndRangesGetTheirDefaultWithOneWarningEach) {
  // Some values are nearly right: the public key has 3 bytes where ReadsEveryKey passes 32,
  // DownloadHost carries a path, CloudEnabled is the string YES instead of a boolean, and
  // SessionKeyMaxMinutes is a real, which is refused even though 3 is whole. The last numbers fall
  // outside their ranges at either end.
  Settings s = Settings::fromXml(plistOf(
      "<key>CloudURL</key><integer>1</integer>"
      "<key>CloudPublicKey</key><data>AAEC</data>"
      "<key>CloudNonce</key><string>short</string>"
      "<key>CloudEnabled</key><string>YES</string>"
      "<key>DownloadHost</key><string>http://host/path</string>"
      "<key>StatsHost</key><string>ftp://host</string>"
      "<key>FeedbackURL</key><string>javascript:alert(1)</string>"
      "<key>InstallerCommand</key><array><string></string></array>"
      "<key>MaxResponseBytes</key><integer>0</integer>"
      "<key>MaxInflateBytes</key><integer>999999999999</integer>"
      "<key>SessionKeyMaxMinutes</key><real>3</real>"
      "<key>NotificationWaitSecs</key><integer>-1</integer>"));
  expectDefaults(s);
  // Twelve keys are present and wrong. The four absent ones, such as RequireHTTPS, take their
  // defaults silently.
  EXPECT_EQ(s.warnings.size(), 12u);
}

TEST(Settings, ReadsEveryKey) {
  std::string key = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";  // bytes 0..31
  // The values all differ from the defaults, so a key that is not read shows up as a failure
  // below.
  Settings s = Settings::fromXml(plistOf(
      "<key>CloudURL</key><string>https://cloud.example/pinyin_cloud</string>"
      "<key>CloudPublicKey</key><data>" + key + "</data>"
      "<key>CloudNonce</key><string>0123456789abcdef01234567</string>"
      "<key>CloudEnabled</key><false/><key>UsageReportEnabled</key><false/>"
      "<key>DownloadHost</key><string>http://127.0.0.1:8080</string>"
      "<key>StatsHost</key><string>https://stats.example</string>"
      "<key>FeedbackURL</key><string>https://example/feedback?x=1</string>"
      "<key>RequireHTTPS</key><false/>"
      "<key>UpdateSigningKey</key><data>" + key + "</data>"
      "<key>InstallerCommand</key><array><string>/usr/bin/true</string><string>--x</string></array>"
      "<key>MaxResponseBytes</key><integer>1000</integer>"
      "<key>MaxDownloadBytes</key><integer>2000</integer>"
      "<key>MaxInflateBytes</key><integer>3000</integer>"
      "<key>SessionKeyMaxMinutes</key><integer>30</integer>"
      "<key>NotificationWaitSecs</key><integer>5</integer>"));
  EXPECT_TRUE(s.warnings.empty());
  EXPECT_EQ(s.cloudURL, "https://cloud.example/pinyin_cloud");
  ASSERT_TRUE(s.cloudPublicKey);
  // The last of the 32 bytes, which shows that the key arrives at full length and in order.
  EXPECT_EQ((*s.cloudPublicKey)[31], 31);
  EXPECT_EQ(s.cloudNonce, "0123456789abcdef01234567");
  EXPECT_FALSE(s.cloudEnabled);
  EXPECT_FALSE(s.usageReportEnabled);
  EXPECT_EQ(s.downloadHost, "http://127.0.0.1:8080");
  EXPECT_EQ(s.statsHost, "https://stats.example");
  EXPECT_EQ(s.feedbackURL, "https://example/feedback?x=1");
  EXPECT_FALSE(s.requireHTTPS);
  EXPECT_TRUE(s.updateSigningKey);
  EXPECT_EQ(s.installerCommand, (std::vector<std::string>{"/usr/bin/true", "--x"}));
  EXPECT_EQ(s.maxResponseBytes, 1000);
  EXPECT_EQ(s.maxDownloadBytes, 2000);
  EXPECT_EQ(s.maxInflateBytes, 3000);
  EXPECT_EQ(s.sessionKeyMaxMinutes, 30);
  EXPECT_EQ(s.notificationWaitSecs, 5);
}

// A relative first word would be looked up on PATH, where anything the user
// (or an intruder) puts first would receive the package.
TEST(Settings, TheInstallerIsNamedByAnAbsolutePath) {
  // Only the first word has to be absolute; "x" passes as an argument. When the program is refused
  // the whole command is replaced, so "sh /x" leaves no "/x" behind the default.
  struct Case {
    const char *name;
    const char *words;
    std::vector<std::string> expected;
    size_t warnings;
  } cases[] = {
      {"absolute", "<string>/usr/bin/true</string><string>x</string>", {"/usr/bin/true", "x"}, 0},
      {"searched on PATH", "<string>xdg-open</string>", {"/usr/bin/xdg-open"}, 1},
      {"relative to the folder", "<string>./xdg-open</string>", {"/usr/bin/xdg-open"}, 1},
      {"an absolute argument after a relative program", "<string>sh</string><string>/x</string>",
       {"/usr/bin/xdg-open"}, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Settings s = Settings::fromXml(plistOf(std::string("<key>InstallerCommand</key><array>") + c.words + "</array>"));
    EXPECT_EQ(s.installerCommand, c.expected);
    EXPECT_EQ(s.warnings.size(), c.warnings);
  }
}

TEST(Settings, TheStagedFileReadsWithoutWarnings) {
  // The empty Environment names no override file, so the staged file itself is read.
  Settings s = Settings::load(Bundle::at(kqtest::stagedPrefix()), Environment{});
  EXPECT_TRUE(s.warnings.empty());
}

// KQINPUT_SETTINGS is a test hook: the test build reads it, a build without
// hooks (the release build, and the ThreadSanitizer tree) never does.
TEST(Settings, OverrideFileOnlyWithTestHooks) {
  std::string root = kqtest::freshFolder("override");
  std::string other = root + "/other.plist";
  ASSERT_TRUE(writeAtomic(other, plistOf("<key>StatsHost</key><string>http://127.0.0.1:9</string>")));
  Environment env;
  // Set on the object handed to load, so the process environment stays untouched.
  env.settingsFile = other;
  Settings s = Settings::load(Bundle::at(kqtest::stagedPrefix()), env);
#ifdef KQ_TEST_HOOKS
  // Also catches a library and a test compiled with different hook settings, since the macro is
  // seen here and the function answers for the library.
  EXPECT_TRUE(testHooksBuilt());
  EXPECT_EQ(s.statsHost, "http://127.0.0.1:9");
#else
  EXPECT_FALSE(testHooksBuilt());
  // Shows that the staged file was read instead, where the host is empty.
  EXPECT_EQ(s.statsHost, "");
#endif
}

}  // namespace
}  // namespace kq::plat
