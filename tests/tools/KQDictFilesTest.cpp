// The session's dictionary files: the user's folder before the staged
// resources, what counts as absent, one message for all absent files, and
// how each file reaches the engine (a creation descriptor or one update per
// kind), over the stand-in engine with its table calls recorded.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "KQDictFiles.h"
#include "KQFakeEngine.h"

namespace {

namespace fs = std::filesystem;

class Folders {
 public:
  Folders() {
    char name[] = "/tmp/kqdictfiles-XXXXXX";
    root_ = mkdtemp(name);
    fs::create_directories(user());
    fs::create_directories(staged());
  }
  ~Folders() { fs::remove_all(root_); }
  fs::path user() const { return root_ / "Dict"; }
  fs::path staged() const { return root_ / "share"; }
  static void Write(const fs::path &p, const std::string &bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
  }

 private:
  fs::path root_;
};

const std::vector<KQDictFiles::Spec> kSpecs = {
    {"A.mvdic", 0x1000004, KQDictFiles::Attach::Creation, 0},
    {"B.mvdic", 0x4000001, KQDictFiles::Attach::Update, 2},
    {"C1.mvdic", 0x3000001, KQDictFiles::Attach::Update, 1},
    {"C2.mvdic", 0x3000001, KQDictFiles::Attach::Update, 1},
    {"D.mvdic", 0x9000001, KQDictFiles::Attach::Update, 3},
};

// What the stand-in engine was given.
struct Seen {
  std::vector<u32> created;  // dict ids of the creation descriptors
  std::vector<std::pair<u32, std::vector<std::string>>> updates;  // kind, first bytes of each block
};
Seen g_seen;
KQ_ENGINE_HANDLE (*g_initialize)(void *, u32, u32, const u32 *, u16, const _KQ_DICT_BLOCK *, u16);

KQ_ENGINE_HANDLE RecordInitialize(void *m, u32 size, u32 level, const u32 *ids, u16 n, const _KQ_DICT_BLOCK *b,
                                  u16 nb) {
  for (u16 i = 0; i < nb; i++) g_seen.created.push_back(b[i].nDictId);
  return g_initialize(m, size, level, ids, n, b, nb);
}

void RecordUpdate(KQ_ENGINE_HANDLE, u32 kind, const _KQ_DICT_BLOCK *b, u16 n) {
  std::vector<std::string> texts;
  for (u16 i = 0; i < n; i++) texts.emplace_back(reinterpret_cast<const char *>(b[i].stBlock.pAddress), b[i].stBlock.nSize);
  g_seen.updates.push_back({kind, texts});
}

TEST(KQDictFiles, TheUserFolderFirstThenTheStagedFiles) {
  Folders f;
  Folders::Write(f.user() / "A.mvdic", "user A");
  Folders::Write(f.staged() / "A.mvdic", "staged A");
  Folders::Write(f.user() / "B.mvdic", "");  // empty: absent here
  Folders::Write(f.staged() / "B.mvdic", "staged B");
  fs::create_directory(f.user() / "C1.mvdic");  // unreadable as a file
  Folders::Write(f.staged() / "C1.mvdic", "staged C1");
  Folders::Write(f.user() / "C2.mvdic", "user C2");
  KQDictFiles files(f.user().string(), f.staged().string(), kSpecs);
  files.load();
  EXPECT_EQ(files.source("A.mvdic"), (f.user() / "A.mvdic").string());
  EXPECT_EQ(files.source("B.mvdic"), (f.staged() / "B.mvdic").string());
  EXPECT_EQ(files.source("C1.mvdic"), (f.staged() / "C1.mvdic").string());
  EXPECT_EQ(files.source("C2.mvdic"), (f.user() / "C2.mvdic").string());
  EXPECT_EQ(files.source("D.mvdic"), "");
  const std::string message = files.absentMessage();
  EXPECT_NE(message.find(": D.mvdic;"), std::string::npos) << message;
  EXPECT_NE(message.find(f.user().string() + " or " + f.staged().string()), std::string::npos) << message;

  _KQ_ENGINE_INTERFACE table;
  KQFakeEngine::GetInterface(&table);
  g_initialize = table.pfnInitialize;
  table.pfnInitialize = RecordInitialize;
  table.pfnUpdateDict = RecordUpdate;
  g_seen = Seen();
  KQEngineSession engine(&table);
  ASSERT_EQ(engine.open(KQConvertSettings(), nullptr, files.creationBlocks()), KQEngineSession::Open::Ready);
  EXPECT_EQ(g_seen.created.back(), 0x1000004u);
  files.attach(&engine);
  // One update per kind with all its files; no update for a kind whose
  // files are all absent, so the engine keeps none rather than an empty one.
  ASSERT_EQ(g_seen.updates.size(), 2u);
  EXPECT_EQ(g_seen.updates[0].first, 2u);
  EXPECT_EQ(g_seen.updates[0].second, std::vector<std::string>{"staged B"});
  EXPECT_EQ(g_seen.updates[1].first, 1u);
  EXPECT_EQ(g_seen.updates[1].second, (std::vector<std::string>{"staged C1", "user C2"}));
}

TEST(KQDictFiles, NamesEveryAbsentFileInOneMessage) {
  Folders f;
  KQDictFiles none(f.user().string(), f.staged().string(), kSpecs);
  none.load();
  EXPECT_NE(none.absentMessage().find("A.mvdic, B.mvdic, C1.mvdic, C2.mvdic, D.mvdic"), std::string::npos)
      << none.absentMessage();
  EXPECT_TRUE(none.creationBlocks().empty());
  // Without a data folder only the resources are read.
  Folders::Write(f.staged() / "A.mvdic", "staged A");
  KQDictFiles staged("", f.staged().string(), {kSpecs[0]});
  staged.load();
  EXPECT_EQ(staged.absentMessage(), "");
  ASSERT_EQ(staged.creationBlocks().size(), 1u);
  EXPECT_EQ(staged.creationBlocks()[0].stBlock.nSize, 8u);
}

TEST(KQDictFiles, TheSessionAttachesThePhraseAndComponentFiles) {
  bool phrases = false, components = false, hanInfo = false, assist = false;
  for (const KQDictFiles::Spec &s : KQDictFiles::sessionFiles()) {
    if (s.dictId == 0x4000001) phrases = s.attach == KQDictFiles::Attach::Update && s.updateKind == 2;
    if (s.dictId == 0x1000004) components = s.attach == KQDictFiles::Attach::Creation;
    if (s.dictId == 0x8000001) hanInfo = s.attach == KQDictFiles::Attach::Creation;
    if (s.dictId == 0x9000001) assist = s.attach == KQDictFiles::Attach::Update && s.updateKind == 3;
  }
  EXPECT_TRUE(phrases);
  EXPECT_TRUE(components);
  EXPECT_TRUE(hanInfo);
  EXPECT_TRUE(assist);
  // The program lies in a folder of the tree whose share/ holds the files.
  const std::string r = KQDictFiles::resourceFolder();
  EXPECT_EQ(r.substr(r.size() - 14), "/share/kqinput");
}

// The stroke method's dictionary is read only for a stroke session; its
// user dictionary is made and checked here, not by the engine.
TEST(KQDictFiles, TheStrokeSessionReadsItsDictionaryAndMakesItsUserFile) {
  auto has = [](const std::vector<KQDictFiles::Spec> &specs, u32 id) {
    for (const KQDictFiles::Spec &s : specs)
      if (s.dictId == id) return true;
    return false;
  };
  EXPECT_TRUE(has(KQDictFiles::sessionFiles(KQ_METHOD_STROKE), 0xb000001));
  EXPECT_TRUE(has(KQDictFiles::sessionFiles(KQ_METHOD_STROKE), 0x4000001));
  EXPECT_FALSE(has(KQDictFiles::sessionFiles(KQ_METHOD_PINYIN), 0xb000001));
  EXPECT_TRUE(has(KQDictFiles::sessionFiles(KQ_METHOD_PINYIN), 0x4000001));
  EXPECT_STREQ(KQDictFiles::userDictName(KQ_METHOD_STROKE), "KQInputStrokeUser_v1.mvdic");
  EXPECT_STREQ(KQDictFiles::userDictName(KQ_METHOD_PINYIN), "KQInputPinyinUser_v1.mvdic");

  KQDictFiles files("", KQ_STAGED_DIR, KQDictFiles::sessionFiles(KQ_METHOD_STROKE));
  files.load();
  const std::vector<u8> &system = files.image(0xb000001);
  ASSERT_FALSE(system.empty()) << files.absentMessage();
  std::vector<u8> seeded, bare;
  ASSERT_TRUE(KQDictFiles::buildStrokeUser(&seeded, system));
  ASSERT_TRUE(KQDictFiles::buildStrokeUser(&bare, {}));
  EXPECT_EQ(seeded.size(), KQDictFiles::kStrokeUserSize);
  EXPECT_NE(seeded, bare) << "seeded from the system dictionary";
  for (std::vector<u8> *image : {&seeded, &bare}) {
    _KQ_BLOCK b = {image->data(), (u32)image->size()};
    EXPECT_EQ(KQDictFiles::isStrokeUserImage(&b), 1u);
  }
  // The system dictionary is no user dictionary; neither is a damaged one.
  std::vector<u8> copy = system;
  _KQ_BLOCK sb = {copy.data(), (u32)copy.size()};
  EXPECT_EQ(KQDictFiles::isStrokeUserImage(&sb), 0u);
  std::vector<u8> cut(seeded.begin(), seeded.end() - 8);
  _KQ_BLOCK cb = {cut.data(), (u32)cut.size()};
  EXPECT_EQ(KQDictFiles::isStrokeUserImage(&cb), 0u);
}

// A write-back file the engine changed is saved into the user's folder, the
// others never; without a folder it cannot be kept.
TEST(KQDictFiles, SavesWhatTheEngineLearnedInto) {
  Folders f;
  const std::vector<KQDictFiles::Spec> specs = {
      {"U.mvdic", 0x5000001, KQDictFiles::Attach::Creation, 0, true},
      {"E.mvdic", 0x5000002, KQDictFiles::Attach::Creation, 0, true},
      {"P.mvdic", 0x4000001, KQDictFiles::Attach::Update, 2},
  };
  Folders::Write(f.staged() / "U.mvdic", "url 0");
  Folders::Write(f.staged() / "E.mvdic", "mail 0");
  Folders::Write(f.staged() / "P.mvdic", "phrases");
  KQDictFiles files(f.user().string(), f.staged().string(), specs);
  files.load();
  std::vector<_KQ_DICT_BLOCK> blocks = files.creationBlocks();
  ASSERT_EQ(blocks.size(), 2u);
  std::string error;
  EXPECT_TRUE(files.save(&error));
  EXPECT_FALSE(fs::exists(f.user() / "U.mvdic"));
  blocks[0].stBlock.pAddress[4] = '1';  // the engine learned
  EXPECT_TRUE(files.save(&error)) << error;
  std::ifstream in(f.user() / "U.mvdic", std::ios::binary);
  std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(saved, "url 1");
  EXPECT_EQ(files.source("U.mvdic"), (f.user() / "U.mvdic").string());
  EXPECT_FALSE(fs::exists(f.user() / "E.mvdic"));
  EXPECT_FALSE(fs::exists(f.user() / "P.mvdic"));
  // Nothing new: nothing written again.
  fs::remove(f.user() / "U.mvdic");
  EXPECT_TRUE(files.save(&error));
  EXPECT_FALSE(fs::exists(f.user() / "U.mvdic"));

  KQDictFiles nowhere("", f.staged().string(), specs);
  nowhere.load();
  nowhere.creationBlocks()[1].stBlock.pAddress[5] = '1';
  EXPECT_FALSE(nowhere.save(&error));
  EXPECT_NE(error.find("E.mvdic is not kept"), std::string::npos) << error;
}

}  // namespace
