// The conversion layer's dictionary files over the recording engine: the
// user dictionary as found on disk, the images handed over at creation and
// at each update, the names a preference value may give, and the bundle.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "KQInputTestSetup.h"
#include "KQRecordingEngine.h"
#include "PYDictInt.h"
#include "input/convert/KQInputConvert.h"
#include "platform/core/Runtime.h"

namespace {

namespace fs = std::filesystem;
using Block = KQRecordingEngine::Block;
using Load = KQUserDictFile::Load;

// A file of that many bytes that takes no room on disk.
void WriteSparse(const std::string &path, off_t size) {
  fs::create_directories(fs::path(path).parent_path());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

std::string DictDir(const std::string &root) { return root + "/KQInput/Dict/"; }

// Commits the second candidate of the keys; the text.
std::u16string LearnSecond(KQInputConvert &c, const std::string &keys) {
  kqtest::typeKeys(c, keys);
  const std::vector<std::u16string> page = c.getPageItems();
  if (page.size() < 2) return std::u16string();
  const std::u16string text = page[1];
  return c.selPageItem(1) == text ? text : std::u16string();
}

// A user dictionary image the engine made and saved, 4 MiB exactly.
const std::string &ValidUserImage() {
  static const std::string image = [] {
    const std::string root = kqtest::freshDataRoot();
    KQInputConvert c(kqtest::convertSetup(nullptr, nullptr, root));
    LearnSecond(c, "shijian");
    c.save(true);
    return kqtest::readWholeFile(kqtest::userDictFile(root));
  }();
  return image;
}

std::vector<Block> Created(const KQRecordingEngine &engine) {
  const auto created = engine.updatesOf(0);
  return created.empty() ? std::vector<Block>() : created[0];
}

u32 SizeOf(const std::vector<Block> &blocks, u32 id) {
  for (const auto &b : blocks) {
    if (b.id == id) return b.size;
  }
  return 0;
}

}  // namespace

TEST(KQInputConvertDict, TheUserDictionaryAsFound) {
  const std::string &valid = ValidUserImage();
  ASSERT_EQ(valid.size(), KQUserDictFile::kNewSize);
  std::string deepFault = valid;
  // More phrases in use than room for them: the header looks right, the
  // deep check refuses it.
  const u32 capacity = *(const u32 *)(deepFault.data() + PY_HEAD_CAPACITY);
  *(u32 *)(deepFault.data() + PY_HEAD_USED) = capacity + 1;

  const struct {
    const char *name;
    std::string bytes;   // the file's content; "dir": a folder; "huge": over the cap
    Load load;
    u32 blockSize;       // the user block handed to the engine
    bool keptAside;      // renamed to .bad by the first save
    bool written;        // a new file after the save
  } cases[] = {
      {"none", "", Load::New, KQUserDictFile::kNewSize, false, true},
      {"empty", "empty", Load::New, KQUserDictFile::kNewSize, false, true},
      {"a byte short of 4 MiB", valid.substr(0, valid.size() - 1), Load::Invalid, KQUserDictFile::kNewSize, true,
       true},
      {"4 MiB and valid", valid, Load::Loaded, (u32)valid.size(), false, true},
      {"fails the deep check", deepFault, Load::Invalid, KQUserDictFile::kNewSize, true, true},
      {"over 256 MiB", "huge", Load::TooLarge, KQUserDictFile::kNewSize, true, true},
      {"a folder", "dir", Load::Unreadable, KQUserDictFile::kNewSize, false, false},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.name);
    const std::string root = kqtest::freshDataRoot();
    const std::string file = kqtest::userDictFile(root);
    if (t.bytes == "dir") {
      fs::create_directories(file);
    } else if (t.bytes == "huge") {
      WriteSparse(file, (off_t)KQUserDictFile::kMaxSize + 1);
    } else if (t.bytes == "empty") {
      kqtest::writeWholeFile(file, "");
    } else if (!t.bytes.empty()) {
      kqtest::writeWholeFile(file, t.bytes);
    }
    kq::plat::ScopedRuntime runtime;
    KQRecordingEngine engine;
    KQInputConvert c(kqtest::convertSetup(engine.table(), nullptr, root));
    ASSERT_TRUE(c.hasEngine());
    EXPECT_EQ(c.userDictState(), t.load);
    EXPECT_EQ(SizeOf(Created(engine), KQ_DICT_ID_PY_USER), t.blockSize);
    const size_t warned = runtime->warnings().size();
    EXPECT_EQ(warned, t.load == Load::Loaded || t.load == Load::New ? 0u : 1u);

    ASSERT_FALSE(LearnSecond(c, "shiyan").empty());
    c.save(true);
    c.save(true);  // nothing counted: the first save's outcome stays
    EXPECT_EQ(fs::exists(file + ".bad"), t.keptAside);
    if (t.keptAside && t.bytes != "huge") {
      EXPECT_TRUE(kqtest::readWholeFile(file + ".bad") == t.bytes);
    }
    if (t.bytes == "huge") {
      EXPECT_EQ(fs::file_size(file + ".bad"), KQUserDictFile::kMaxSize + 1);
    }
    if (t.written) {
      ASSERT_TRUE(fs::is_regular_file(file));
      std::string saved = kqtest::readWholeFile(file);
      _KQ_BLOCK block = {reinterpret_cast<u8 *>(saved.data()), (u32)saved.size()};
      EXPECT_TRUE(KQUserDictFile::isUsableImage(&block));
    } else {
      EXPECT_TRUE(fs::is_directory(file));
      EXPECT_EQ(c.commitTimes(), 0);
    }
    // One warning for setting the file aside, none for saving over it again.
    EXPECT_EQ(runtime->warnings().size(), warned + (t.keptAside ? 1u : 0u));
  }
}

TEST(KQInputConvertDict, LearningGoesOnPastARefusedFile) {
  std::string deepFault = ValidUserImage();
  *(u32 *)(deepFault.data() + PY_HEAD_USED) = *(const u32 *)(deepFault.data() + PY_HEAD_CAPACITY) + 1;
  const std::string root = kqtest::freshDataRoot();
  kqtest::writeWholeFile(kqtest::userDictFile(root), deepFault);
  std::u16string learned;
  {
    KQInputConvert c(kqtest::convertSetup(nullptr, nullptr, root));
    ASSERT_EQ(c.userDictState(), Load::Invalid);
    learned = LearnSecond(c, "shiyan");
    ASSERT_FALSE(learned.empty());
    for (int i = 0; i < 2; i++) {
      kqtest::typeKeys(c, "shiyan");
      const std::vector<std::u16string> page = c.getPageItems();
      const auto at = std::find(page.begin(), page.end(), learned);
      ASSERT_NE(at, page.end());
      ASSERT_EQ(c.selPageItem((int)(at - page.begin())), learned);
    }
    c.save(true);
  }
  KQInputConvert again(kqtest::convertSetup(nullptr, nullptr, root));
  EXPECT_EQ(again.userDictState(), Load::Loaded);
  kqtest::typeKeys(again, "shiyan");
  EXPECT_EQ(again.getPageItems()[0], learned);
  EXPECT_TRUE(kqtest::readWholeFile(kqtest::userDictFile(root) + ".bad") == deepFault);
}

TEST(KQInputConvertDict, AnEarlierSetAsideFileIsNotReplaced) {
  const std::string root = kqtest::freshDataRoot();
  const std::string file = kqtest::userDictFile(root);
  kqtest::writeWholeFile(file, "first refused file");
  kqtest::writeWholeFile(file + ".bad", "kept from before");
  KQInputConvert c(kqtest::convertSetup(nullptr, nullptr, root));
  ASSERT_FALSE(LearnSecond(c, "shijian").empty());
  c.save(true);
  EXPECT_EQ(kqtest::readWholeFile(file + ".bad"), "kept from before");
  EXPECT_EQ(kqtest::readWholeFile(file + ".bad.2"), "first refused file");
  EXPECT_TRUE(fs::is_regular_file(file));
}

TEST(KQInputConvertDict, CategoriesPersonalPhrasesAndTheAssistTable) {
  const std::string root = kqtest::freshDataRoot();
  const std::string dict = DictDir(root);
  std::vector<std::string> names;
  for (int i = 0; i < 51; i++) {
    const std::string stem = "cate" + std::to_string(i);
    kqtest::writeWholeFile(dict + "Cate/" + stem + ".mvdic", std::string(100 + i, 'c'));
    names.push_back("Cate//" + stem + ".mvdic");
  }
  kqtest::writeWholeFile(dict + KQDictFiles::kSpecPhraseDictName, std::string(40, 'p'));
  kqtest::writeWholeFile(dict + "SPAssist/abc.mvdic", std::string(30, 'a'));

  // A bundle without dictionaries, so that a file removed from Dict/ is gone.
  KQRecordingEngine engine;
  KQInputConvert c(kqtest::convertSetup(engine.table(), nullptr, root, kqtest::freshFolder("bundle")));
  EXPECT_TRUE(c.updateCateDicts(names, "SPAssist//abc.mvdic"));
  ASSERT_EQ(engine.updatesOf(1).size(), 1u);
  const std::vector<Block> cates = engine.updatesOf(1)[0];
  ASSERT_EQ(cates.size(), 50u);
  for (size_t i = 0; i < cates.size(); i++) {
    EXPECT_EQ(cates[i].id, KQ_DICT_ID_CATEGORY);
    EXPECT_EQ(cates[i].size, 100 + i) << i;
  }
  EXPECT_EQ(engine.updatesOf(2), (std::vector<std::vector<Block>>{{{KQ_DICT_ID_PERSONAL, 40}}}));
  EXPECT_EQ(engine.updatesOf(3), (std::vector<std::vector<Block>>{{{KQ_DICT_ID_SP_ASSIST, 30}}}));

  // The personal phrases and the assist table gone, no categories: each
  // kind is dropped, and only then are the old images freed (the recording
  // engine reads them at each update).
  fs::remove(dict + KQDictFiles::kSpecPhraseDictName);
  fs::remove(dict + "SPAssist/abc.mvdic");
  EXPECT_TRUE(c.updateCateDicts({}, "SPAssist//abc.mvdic"));
  EXPECT_EQ(engine.updatesOf(1).back(), std::vector<Block>());
  EXPECT_EQ(engine.updatesOf(2).back(), std::vector<Block>());
  EXPECT_EQ(engine.updatesOf(3).back(), std::vector<Block>());
  EXPECT_GT(engine.touched, 0u);

  // The fixed assist name.
  kqtest::writeWholeFile(dict + KQDictFiles::kSPAssistDictName, std::string(20, 's'));
  // A name whose file is missing is left out; the next one moves up.
  EXPECT_TRUE(c.updateCateDicts({"Cate//cate7.mvdic", "Cate//missing.mvdic", "Cate//cate9.mvdic"},
                                KQDictFiles::kSPAssistDictName));
  EXPECT_EQ(engine.updatesOf(1).back(),
            (std::vector<Block>{{KQ_DICT_ID_CATEGORY, 107}, {KQ_DICT_ID_CATEGORY, 109}}));
  EXPECT_EQ(engine.updatesOf(3).back(), (std::vector<Block>{{KQ_DICT_ID_SP_ASSIST, 20}}));
}

TEST(KQInputConvertDict, NoPreferenceValueNamesAFileElsewhere) {
  const std::string root = kqtest::freshDataRoot();
  const std::string dict = DictDir(root);
  // Files an unsafe name would reach.
  kqtest::writeWholeFile(dict + "x.mvdic", "outside Cate");
  kqtest::writeWholeFile(root + "/KQInput/x.mvdic", "outside Dict");
  kqtest::writeWholeFile(dict + "Cate/a/b.mvdic", "below Cate");
  kqtest::writeWholeFile(dict + "Cate/.mvdic", "no stem");
  kqtest::writeWholeFile(dict + "Cate/ok.mvdic", "fine");
  const std::vector<std::string> unsafe = {
      "Cate//../x.mvdic", "Cate//../../x.mvdic", "Cate//a/b.mvdic", "Cate//.mvdic", "Cate//ok",
      "Cate/ok.mvdic",    "/etc/passwd",          "../x.mvdic",      "",             "Cate//ok.mvdic/",
      "x.mvdic",          "Cate//" + std::string(65, 'a') + ".mvdic", "SPAssist//../x.mvdic",
      std::string("Cate//ok") + '\0' + ".mvdic",
  };
  KQRecordingEngine engine;
  KQInputConvert c(kqtest::convertSetup(engine.table(), nullptr, root));
  for (const auto &name : unsafe) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(c.updateCateDicts({name}, name));
    EXPECT_EQ(engine.updatesOf(1).back(), std::vector<Block>());
    EXPECT_EQ(engine.updatesOf(3).back(), std::vector<Block>());
    std::vector<u8> image;
    EXPECT_FALSE(c.loadPhraseDict(name, &image));
  }
  // The control: a safe stem loads.
  EXPECT_TRUE(c.updateCateDicts({"Cate//ok.mvdic"}, ""));
  EXPECT_EQ(engine.updatesOf(1).back(), (std::vector<Block>{{KQ_DICT_ID_CATEGORY, 4}}));
  // Only the three written images may be saved, and only into Dict/.
  EXPECT_FALSE(c.savePhraseDict("../x.mvdic", {1, 2, 3}));
  EXPECT_FALSE(c.savePhraseDict(KQDictFiles::kSpecPhraseDictName, {1, 2, 3}));
  EXPECT_EQ(kqtest::readWholeFile(root + "/KQInput/x.mvdic"), "outside Dict");
}

TEST(KQInputConvertDict, BundledFilesStandInForMissingOnes) {
  const std::string bundle = kqtest::freshFolder("bundle");
  const std::string share = bundle + "/share/kqinput/";
  kqtest::writeWholeFile(share + KQDictFiles::kUrlDictName, std::string(10, 'u'));
  kqtest::writeWholeFile(share + KQDictFiles::kEmailDictName, std::string(11, 'e'));
  WriteSparse(share + KQDictFiles::kHanInfoDictName, (off_t)KQInputConvert::kFileMax + 1);
  kqtest::writeWholeFile(share + KQDictFiles::kChaiZiDictName, "");
  kqtest::writeWholeFile(share + KQDictFiles::kSpecPhraseDictName, std::string(12, 'p'));
  kqtest::writeWholeFile(share + "Cate/b1.mvdic", std::string(13, 'c'));
  kqtest::writeWholeFile(share + KQDictFiles::kUserDictName, ValidUserImage());  // never read from the bundle

  const std::string root = kqtest::freshDataRoot();
  kqtest::writeWholeFile(DictDir(root) + KQDictFiles::kEmailDictName,
                         std::string(21, 'E'));  // the user's wins
  KQRecordingEngine engine;
  KQInputConvert c(kqtest::convertSetup(engine.table(), nullptr, root, bundle));
  EXPECT_EQ(c.userDictState(), Load::New);
  const std::vector<Block> created = Created(engine);
  EXPECT_EQ(SizeOf(created, KQ_DICT_ID_URL), 10u);
  EXPECT_EQ(SizeOf(created, KQ_DICT_ID_EMAIL), 21u);
  EXPECT_EQ(SizeOf(created, KQ_DICT_ID_HANINFO), 0u);  // over the cap: left out
  EXPECT_EQ(SizeOf(created, KQ_DICT_ID_PY_CHAIZI), 0u);  // empty: left out
  c.updateCateDicts({"Cate//b1.mvdic"}, "");
  EXPECT_EQ(engine.updatesOf(1).back(), (std::vector<Block>{{KQ_DICT_ID_CATEGORY, 13}}));
  EXPECT_EQ(engine.updatesOf(2).back(), (std::vector<Block>{{KQ_DICT_ID_PERSONAL, 12}}));

  // A bundled URL image is written into Dict/ with the learning.
  LearnSecond(c, "shijian");
  c.save(true);
  EXPECT_EQ(kqtest::readWholeFile(DictDir(root) + KQDictFiles::kUrlDictName), std::string(10, 'u'));
}

TEST(KQInputConvertDict, TheStagedBundleGivesTheComponentImage) {
  KQRecordingEngine engine;
  {
    KQInputConvert c(kqtest::convertSetup(engine.table()));
    const std::vector<Block> created = Created(engine);
    EXPECT_EQ(SizeOf(created, KQ_DICT_ID_PY_CHAIZI),
              fs::file_size(kqtest::stagedPrefix() + "/share/kqinput/" + KQDictFiles::kChaiZiDictName));
    std::vector<u32> ids;
    for (const auto &b : created) ids.push_back(b.id);
    ASSERT_GE(ids.size(), 5u);
    EXPECT_EQ(std::vector<u32>(ids.begin(), ids.begin() + 4),
              (std::vector<u32>{KQ_DICT_ID_PY_BASE, KQ_DICT_ID_PY_BIGRAM, KQ_DICT_ID_PY_CORE, KQ_DICT_ID_PY_USER}));
  }
  EXPECT_EQ(engine.terminates, 1);
}
