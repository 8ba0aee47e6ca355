// The conversion layer over the real engine: the main road from keys to a
// learned phrase that survives a new layer and the session tool, saving, and
// the cloud place left out without a configured client.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "KQInputTestSetup.h"
#include "KQRecordingEngine.h"
#include "KQScriptedCloud.h"
#include "KQToolText.h"
#include "PYDict.h"
#include "input/convert/KQInputConvert.h"

namespace {

namespace fs = std::filesystem;

// The page index of a text on the current page, or -1.
int PageIndexOf(KQInputConvert &c, const std::u16string &text) {
  const std::vector<std::u16string> &page = c.getPageItems();
  for (size_t i = 0; i < page.size(); i++) {
    if (page[i] == text) return (int)i;
  }
  return -1;
}

// Types the keys from an empty input and selects the text from the first
// page; what the selection committed.
std::u16string Pick(KQInputConvert &c, const std::string &keys, const std::u16string &text) {
  kqtest::typeKeys(c, keys);
  const int at = PageIndexOf(c, text);
  EXPECT_GE(at, 0) << keys;
  return at < 0 ? u"?" : c.selPageItem(at);
}

ino_t Inode(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::string Utf8(const std::u16string &s) { return KQToolText::toUtf8(s); }

TEST(KQInputConvertEngine, TheMainRoad) {
  const std::string root = kqtest::freshDataRoot();
  KQInputConvert c(kqtest::convertSetup(nullptr, nullptr, root));
  ASSERT_TRUE(c.hasEngine());
  EXPECT_EQ(c.userDictState(), KQUserDictFile::Load::New);

  kqtest::typeKeys(c, "nihao");
  EXPECT_EQ(c.getKeyString(), u"nihao");
  ASSERT_FALSE(c.getPageItems().empty());
  EXPECT_EQ(c.getPageItems()[0], u"你好");
  EXPECT_EQ(c.getCompString(), u"ni'hao");

  EXPECT_EQ(c.selPageItem(0), u"你好");
  EXPECT_EQ(c.commitTimes(), 1);

  // A partial selection: the input goes on and nothing is counted.
  EXPECT_EQ(Pick(c, "nihaoshijie", u"你好"), u"");
  EXPECT_EQ(c.commitTimes(), 1);
  EXPECT_EQ(c.getCompString().substr(0, 2), u"你好");
  EXPECT_EQ(c.getKeyString(), u"nihaoshijie");

  // Nothing is written before a save asks for it.
  EXPECT_FALSE(fs::exists(kqtest::userDictFile(root)));
  c.save(true);
  EXPECT_TRUE(fs::exists(kqtest::userDictFile(root)));
  EXPECT_EQ(c.commitTimes(), 0);
}

TEST(KQInputConvertEngine, WhatIsLearnedOutlivesTheLayerAndReachesTheSessionTool) {
  const std::string root = kqtest::freshDataRoot();
  std::u16string second;
  {
    KQInputConvert c(kqtest::convertSetup(nullptr, nullptr, root));
    kqtest::typeKeys(c, "shiyan");
    ASSERT_GE(c.getPageItems().size(), 2u);
    second = c.getPageItems()[1];
    ASSERT_EQ(second.size(), 2u) << Utf8(second);
    for (int i = 0; i < 3; i++) ASSERT_EQ(Pick(c, "shiyan", second), second);
    c.save(true);
  }
  {
    KQInputConvert c(kqtest::convertSetup(nullptr, nullptr, root));
    EXPECT_EQ(c.userDictState(), KQUserDictFile::Load::Loaded);
    kqtest::typeKeys(c, "shiyan");
    EXPECT_EQ(c.getPageItems()[0], second);
  }
  // The session tool reads the same file.
  const std::string out = root + "/session.out";
  const std::string cmd = "echo shiyan | env XDG_DATA_HOME='" + root + "' '" KQ_KQSESSION "' > '" + out + "' 2>&1";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
  const std::string text = kqtest::readWholeFile(out);
  EXPECT_NE(text.find(" 1." + Utf8(second) + " "), std::string::npos) << text;
  // And a fresh folder knows nothing of it.
  KQInputConvert fresh(kqtest::convertSetup(nullptr));
  kqtest::typeKeys(fresh, "shiyan");
  EXPECT_NE(fresh.getPageItems()[0], second);
}

TEST(KQInputConvertEngine, SavingWaitsForTwoHundredAndOneCountedActions) {
  const std::string root = kqtest::freshDataRoot();
  const std::string dict = root + "/KQInput/Dict/";
  // URL and e-mail images of the user's, written back with the user's.
  kqtest::writeWholeFile(dict + "KQInputUrl_v1.mvdic", std::string(64, 'u'));
  kqtest::writeWholeFile(dict + "KQInputEmail_v1.mvdic", std::string(64, 'e'));
  const ino_t url = Inode(dict + "KQInputUrl_v1.mvdic"), email = Inode(dict + "KQInputEmail_v1.mvdic");

  KQInputConvert c(kqtest::convertSetup(nullptr, nullptr, root));
  c.save(true);  // nothing counted yet
  EXPECT_FALSE(fs::exists(kqtest::userDictFile(root)));
  for (int i = 0; i < 200; i++) ASSERT_EQ(Pick(c, "nihao", u"你好"), u"你好") << i;
  c.save(false);
  EXPECT_FALSE(fs::exists(kqtest::userDictFile(root)));
  EXPECT_EQ(Inode(dict + "KQInputUrl_v1.mvdic"), url);
  EXPECT_EQ(c.commitTimes(), 200);

  c.delCandItem(0);  // the 201st
  c.save(false);
  EXPECT_EQ(c.commitTimes(), 0);
  ASSERT_TRUE(fs::exists(kqtest::userDictFile(root)));
  EXPECT_EQ(fs::file_size(kqtest::userDictFile(root)), KQUserDictFile::kNewSize);
  EXPECT_NE(Inode(dict + "KQInputUrl_v1.mvdic"), url);
  EXPECT_NE(Inode(dict + "KQInputEmail_v1.mvdic"), email);
  EXPECT_EQ(fs::file_size(dict + "KQInputUrl_v1.mvdic"), 64u);
  // Only the three files, no temporaries.
  EXPECT_EQ(std::distance(fs::directory_iterator(dict), {}), 3);
}

TEST(KQInputConvertEngine, AFailedWriteIsTriedAgain) {
  const std::string root = kqtest::freshDataRoot();
  KQInputConvert c(kqtest::convertSetup(nullptr, nullptr, root));
  ASSERT_EQ(Pick(c, "nihao", u"你好"), u"你好");
  // A folder where the file goes: the rename over it fails.
  fs::create_directories(kqtest::userDictFile(root) + "/in-the-way");
  c.save(true);
  EXPECT_EQ(c.commitTimes(), 1);
  fs::remove_all(kqtest::userDictFile(root));
  c.save(true);
  EXPECT_EQ(c.commitTimes(), 0);
  EXPECT_TRUE(fs::is_regular_file(kqtest::userDictFile(root)));
}

TEST(KQInputConvertEngine, WithoutAConfiguredCloudNoPlaceIsReserved) {
  KQScriptedCloudFactory unconfigured;
  unconfigured.isConfigured = false;
  KQScriptedCloudFactory configured;
  const struct {
    const char *name;
    KQCloudPlaceFactory *cloud;
    u32 reserved;
  } cases[] = {{"no factory", nullptr, 0}, {"not configured", &unconfigured, 0}, {"configured", &configured, 1}};
  for (const auto &t : cases) {
    SCOPED_TRACE(t.name);
    KQInputConvert c(kqtest::convertSetup(nullptr, t.cloud));
    const auto reserved = [&c] { return c.getOptions().cloudPlace.value_or(false) ? 1u : 0u; };
    EXPECT_EQ(reserved(), t.reserved);
    KQEngineOptions option;
    option.cloudPlace = true;
    option.cloudMaxLength = 20;
    EXPECT_TRUE(c.setOptions(option));
    EXPECT_EQ(reserved(), t.reserved);

    kqtest::typeKeys(c, "woaibeijing");
    const std::vector<std::u16string> page = c.getPageItems();
    ASSERT_GE(page.size(), 2u);
    // With no place, the second item is a local candidate; with one, it
    // waits for the cloud.
    EXPECT_EQ(page[1].empty(), t.reserved == 1) << Utf8(page[1]);
    EXPECT_EQ(configured.queries.empty(), t.cloud != &configured);
  }
}

// The engine lists a first page of its own before anything is handed out;
// pages of every size still take its list in order, each candidate once.
TEST(KQInputConvertEngine, PagesOfEverySizeTakeTheEnginesListInOrder) {
  KQInputConvert c(kqtest::convertSetup(nullptr));
  for (const char *keys : {"shi", "zhongguo", "xian"}) {
    // The engine's list, asked for in one go.
    kqtest::typeKeys(c, keys);
    c.prepairCands(40);
    std::vector<std::u16string> list;
    for (int i = 0; i < c.getCandTotal(); i++) list.push_back(c.getCandItem(i));
    ASSERT_GE(list.size(), 28u) << keys;

    for (int size : {3, 5, 7, 9}) {
      SCOPED_TRACE(testing::Message() << keys << ", pages of " << size);
      c.setPageItemMaxNum(size);
      kqtest::typeKeys(c, keys);
      std::vector<std::u16string> shown;
      for (int page = 0; page < 3; page++) {
        if (page > 0) {
          ASSERT_TRUE(c.pageDown());
        }
        const std::vector<std::u16string> &items = c.getPageItems();
        EXPECT_EQ(items.size(), (size_t)size) << "page " << page;
        shown.insert(shown.end(), items.begin(), items.end());
        EXPECT_TRUE(c.testPageDown());
      }
      EXPECT_EQ(shown, std::vector<std::u16string>(list.begin(), list.begin() + 3 * size));
      EXPECT_EQ(c.pageRecords(), (std::vector<KQInputConvert::PageRange>{{0, size}, {size, size}, {2 * size, size}}));
      // Pages dropped over the same list (as a refused key does) start again
      // from its first candidate.
      c.resetPage();
      EXPECT_EQ(c.getPageItems(), std::vector<std::u16string>(list.begin(), list.begin() + size));
    }
  }
}

TEST(KQInputConvertEngine, OptionsSchemesAndRollbacksReachTheEngine) {
  KQRecordingEngine engine;
  KQInputConvert c(kqtest::convertSetup(engine.table()));
  // Creation turned the cloud place off.
  ASSERT_EQ(engine.options.size(), 1u);
  EXPECT_EQ(engine.options[0].nCloudItem, 0u);

  c.setScheme(3);
  EXPECT_EQ(engine.schemes, (std::vector<int>{3}));
  kqtest::typeKeys(c, "ni");
  EXPECT_FALSE(c.getPageItems().empty());

  KQEngineOptions option;
  option.fuzzy = 1;
  option.cloudPlace = true;
  c.setOptions(option);
  ASSERT_EQ(engine.options.size(), 2u);
  EXPECT_EQ(engine.options[1].nFuzzy, 1u);
  EXPECT_EQ(engine.options[1].nCloudItem, 0u);

  c.rollbackLastCommit();
  EXPECT_EQ(engine.rollbacks, 1);
}

}  // namespace
