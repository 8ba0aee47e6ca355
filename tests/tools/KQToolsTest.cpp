// The tools' own logic over a stand-in engine: the session's keys, pages,
// picks and messages, kqconvert's line loop, and the user dictionary file
// (refused files kept, saves through a temporary file, learning carried
// from one session to the next).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "EnDict.h"
#include "KQConvertSession.h"
#include "KQDictFiles.h"
#include "KQConvertTool.h"
#include "KQEngineSession.h"
#include "KQFakeEngine.h"
#include "KQUserDictFile.h"

namespace {

namespace fs = std::filesystem;

// A FILE over a string for input, and one that collects output.
struct Capture {
  // open_memstream keeps the addresses of data and size and updates both on a flush or a close.
  // They have to stand above f: members are initialised in the order they are declared, so below
  // it their initialisers would run after the stream was opened and wipe what it had stored.
  char *data = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&data, &size);
  // The close comes first because it may still write to the buffer and move it. After that the
  // buffer belongs to the caller, and free gives it back.
  ~Capture() {
    if (f) fclose(f);
    free(data);
  }
  // Without the flush data and size may lag behind what was written. The result is a copy of
  // everything written so far, so a test can ask for it more than once.
  std::string text() {
    fflush(f);
    return std::string(data, size);
  }
};

// The stream reads straight out of bytes, so the string must live, unmoved, as long as f does.
// That is also why bytes is declared first.
struct Input {
  std::string bytes;
  FILE *f;
  // The length leaves out the string's terminating null, so the reader meets end of file right
  // after the last input byte. This is what lets a case end without a newline.
  explicit Input(std::string s) : bytes(std::move(s)), f(fmemopen(bytes.data(), bytes.size(), "r")) {}
  ~Input() {
    if (f) fclose(f);
  }
};

class TempDir {
 public:
  // mkdtemp writes the unique name over the six X characters, so it needs a writable array and not
  // a string literal. Each test gets a folder of its own.
  TempDir() {
    char name[] = "/tmp/kqtools-XXXXXX";
    path_ = mkdtemp(name);
  }
  // Takes the folder with everything in it. Tests declare the TempDir ahead of the sessions that
  // use it, so it is destroyed after them.
  ~TempDir() { fs::remove_all(path_); }
  const fs::path &path() const { return path_; }

 private:
  fs::path path_;
};

// A file that cannot be opened reads as an empty vector, with no error, so a comparison with
// non-empty bytes also proves that the file is there.
std::vector<u8> ReadFile(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates the file or replaces its content; the parent folder must exist already. The stream
// closes on return, so the bytes can be read back at once.
void WriteFile(const fs::path &p, const std::vector<u8> &bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

// Gives bare names, folders included. They are sorted because directory iteration has no fixed
// order. Tests compare the whole list, so a temporary file left behind shows up as an extra name.
std::vector<std::string> FolderEntries(const fs::path &dir) {
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// An open fake engine over a user file.
struct FakeSession {
  // The order of these members matters. user must exist before loaded, whose value comes from
  // user.load(), and table must come before engine, whose initialiser fills the table and passes
  // on its address.
  _KQ_ENGINE_INTERFACE table;
  KQUserDictFile user;
  KQUserDictFile::Load loaded;
  KQEngineSession engine{[this] {
    KQFakeEngine::GetInterface(&table);
    return &table;
  }()};
  explicit FakeSession(const std::string &path)
      : user(path, KQFakeEngine::IsValidUserBlock), loaded(user.load()) {
    // The engine is given the address of the user file's own image, so what it learns lands in the
    // bytes that user.save() writes. The check is an EXPECT because an ASSERT returns from the
    // function, which googletest does not support in a constructor.
    EXPECT_EQ(engine.open(KQConvertSettings(), &user.image()), KQEngineSession::Open::Ready);
  }
};

struct SessionRun {
  std::string out, err, committed;
  int code;
};

// Feeds the whole input to one session with five candidates to a page and collects both streams,
// the return code and the committed text. The streams are declared before the session, so they
// outlive it. The run also saves the user dictionary, as the persistence tests below rely on.
SessionRun RunSession(FakeSession &s, const std::string &input) {
  Capture out, err;
  Input in(input);
  KQConvertSession session(&s.engine, &s.user, 5, out.f, err.f);
  SessionRun r;
  r.code = session.run(in.f);
  r.out = out.text();
  r.err = err.text();
  r.committed = session.committed();
  return r;
}

// A digit counts within the page shown, not within the whole list: in "shi=3" the '=' turns to
// page 2, where 3 picks 世, the eighth candidate at five a page. In "shi===" the first two '='
// reach page 3 and the third gives the message. In "v20145<" the '<' takes back the 5, so the e on
// the next line picks 2,014.
TEST(KQConvertSession, KeysPagesPicksAndBadInput) {
  // out and err are looked for as substrings, so an empty out matches any output, while an empty
  // err demands that there be no message at all. committed must match exactly.
  const struct {
    const char *name;
    std::string input;
    const char *out;        // must appear in the output
    const char *err;        // must appear in the messages ("" : none at all)
    const char *committed;  // the session's committed text
  } cases[] = {
      {"first candidate by digit", "nihao\n1\n", "committed: 你好", "", "你好"},
      {"space picks the first of the page", "nihao \n", "committed: 你好", "", "你好"},
      {"keys and pick on one line", "nihao2\n", "committed: 拟好", "", "拟好"},
      {"page shows five", "shi\n", "1.是 2.十 3.时 4.事 5.市  [page 1, = more]", "", ""},
      {"next page", "shi=\n", "1.使 2.式 3.世 4.室 5.示  [page 2, - back, = more]", "", ""},
      {"pick on the second page", "shi=3\n", "committed: 世", "", "世"},
      {"back again", "shi=-1\n", "committed: 是", "", "是"},
      {"past the last page", "shi===\n", "1.视  [page 3, - back]", "this is the last page", ""},
      {"backspace", "nihaox<\n1\n", "committed: 你好", "", "你好"},
      {"two commits", "zgr1\nnihao1\n", "> 中国人你好", "", "中国人你好"},
      {"not a key", "ni%hao\n", "> ", "column 3: '%' is neither a key nor a command", ""},
      {"'@' while composing is a key", "ni@hao\n", "ni@hao|", "", ""},
      {"not ASCII", "nihao\xE4\xBD\xA0\n", "> ", "column 6: \\xE4 is neither", ""},
      {"a faulty line uses none of it", "nihao1#\n", "> \n", "column 7: '#'", ""},
      {"no such candidate", "zgr7\n", "中国人", "no candidate 7 on this page", ""},
      {"nothing to pick", "3\n", "> ", "nothing to pick", ""},
      {"too many keys", std::string(70, 'a') + "\n", "", "at most 64 keys; \"aaaaaa\" was not typed", ""},
      {"line too long", std::string(5000, 'a') + "\nnihao1\n", "committed: 你好",
       "line 1 is longer than 4096 bytes", "你好"},
      {"unknown command", ":frobnicate\n", "", "unknown command \":frobnicate\"", ""},
      {"a command with escapes", ":\x1b[2J\n", "", "unknown command \":\\x1B[2J\"", ""},
      {"quit stops reading", "nihao\n:quit\nzgr1\n", "nihao|", "", ""},
      {"reset drops the keys", "nihao\n:reset\nzgr1\n", "committed: 中国人", "", "中国人"},
      {"no newline at the end", "zgr1", "committed: 中国人", "", "中国人"},
      {"v input: a letter picks", "v2014c\n", "committed: 二〇一四", "", "二〇一四"},
      {"v candidates are shown with letters", "v2014\n", "a.二千零一十四 b.贰仟零壹拾肆", "", ""},
      {"v input over lines", "v\n2014\nb\n", "committed: 贰仟零壹拾肆", "", "贰仟零壹拾肆"},
      {"space picks the first v candidate", "v2014 \n", "committed: 二千零一十四", "", "二千零一十四"},
      {"delete in v input", "v20145<\ne\n", "committed: 2,014", "", "2,014"},
      {"a letter with nothing to pick is typed", "v1a\n", "v1a|", "", ""},
      {"a v line with another letter is refused whole", "v20x4\n", "> ",
       "column 4: 'x' is neither a key nor a command", ""},
      {"digits after v are keys, not picks", "v2014\n1\n", "v20141|", "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder and session for each case, because a pick is learned: after "nihao2" 拟好 would
    // come first, and a later case expecting 你好 under 1 would fail.
    TempDir dir;
    FakeSession s((dir.path() / "user.dict").string());
    SessionRun r = RunSession(s, c.input);
    // Faulty input gives messages but does not change the return code, so this holds for the bad
    // lines in the table as well.
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    if (*c.err) {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(r.committed, c.committed);
  }
}

TEST(KQConvertSession, LearningPersistsAcrossTwoSessions) {
  TempDir dir;
  // The Dict folder does not exist yet, so the save at the end of the first session has to create
  // it.
  const fs::path file = dir.path() / "Dict" / "user.dict";
  {
    FakeSession s(file.string());
    EXPECT_EQ(s.loaded, KQUserDictFile::Load::New);
    // The second candidate is picked on purpose. Picking the first would leave the order as it
    // was, and the next session could not show that anything had been learned.
    SessionRun r = RunSession(s, "nihao\n2\n");
    EXPECT_EQ(r.committed, "拟好");
  }
  // Written whole, through a temporary file that is gone again.
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), KQUserDictFile::kNewSize);
  EXPECT_EQ(FolderEntries(file.parent_path()), std::vector<std::string>{"user.dict"});
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: the owner may read and write,
  // nobody else has access.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  FakeSession again(file.string());
  EXPECT_EQ(again.loaded, KQUserDictFile::Load::Loaded);
  SessionRun r = RunSession(again, "nihao\n");
  // A new dictionary lists 你好 first and 拟好 second. The swapped order can come only from the pick
  // that was saved and loaded again.
  EXPECT_NE(r.out.find("1.拟好 2.你好"), std::string::npos) << r.out;
}

TEST(KQConvertSession, NothingLearnedWritesNothing) {
  TempDir dir;
  const fs::path file = dir.path() / "user.dict";
  FakeSession s(file.string());
  RunSession(s, "nihao\n");
  // A new dictionary is an image, so it is saved, but only once and whole.
  const auto first = ReadFile(file);
  ASSERT_EQ(first.size(), KQUserDictFile::kNewSize);
  // A second save would put a newly written file in place and so give it a newer time. An equal
  // time therefore means the file was not written again, even with the same bytes.
  const auto before = fs::last_write_time(file);
  FakeSession again(file.string());
  // The keys are typed and then dropped, so nothing is committed and the image stays as it was
  // loaded.
  RunSession(again, "nihao\n:reset\n");
  EXPECT_EQ(fs::last_write_time(file), before);
}

TEST(KQUserDictFile, RefusedFilesAreKeptAndNeverWritten) {
  // Junk of exactly the size of a new dictionary, so the size cannot be the reason it is refused.
  std::vector<u8> junk(KQUserDictFile::kNewSize, 0x5A);
  std::vector<u8> valid(KQUserDictFile::kNewSize, 0);
  // Eight bytes are copied from seven letters: the terminating null is part of the mark. The zeros
  // after it make up an image the fake engine accepts.
  memcpy(valid.data(), "KQFAKEU", 8);
  // This keeps the right first bytes and loses the rest, so the refusal must come from the length
  // and not from the mark.
  std::vector<u8> shortValid(valid.begin(), valid.begin() + 4096);
  const struct {
    const char *name;
    std::vector<u8> bytes;
    KQUserDictFile::Load result;
  } cases[] = {
      {"not an image", junk, KQUserDictFile::Load::Invalid},
      {"a valid image cut short", shortValid, KQUserDictFile::Load::Invalid},
      {"a few bytes", {1, 2, 3}, KQUserDictFile::Load::Invalid},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir.path() / "user.dict";
    WriteFile(file, c.bytes);
    FakeSession s(file.string());
    EXPECT_EQ(s.loaded, c.result);
    EXPECT_FALSE(s.user.writable());
    EXPECT_NE(s.user.describe(s.loaded).find("is not a valid dictionary image"), std::string::npos);
    // The session still runs, on a new dictionary, and learns in memory.
    SessionRun r = RunSession(s, "nihao2\n:save\nnihao\n");
    EXPECT_EQ(r.committed, "拟好");
    EXPECT_NE(r.out.find("1.拟好"), std::string::npos);
    EXPECT_NE(r.err.find("learning is not kept in this session"), std::string::npos);
    std::string error;
    // Calling save directly is refused too, so the protection lies in the user file and does not
    // depend on the session. The checks below confirm that the bytes are the same and that no
    // temporary file was left.
    EXPECT_FALSE(s.user.save(&error));
    EXPECT_NE(error.find("is kept as it is"), std::string::npos);
    EXPECT_EQ(ReadFile(file), c.bytes);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"user.dict"});
  }
}

// The English user file: a new block is built here (the engine does not
// build one), anything EnDict's check refuses is kept, and a new block is
// given in its place.
TEST(KQUserDictFile, TheEnglishFormatBuildsItsBlockAndKeepsWhatItRefuses) {
  const KQUserDictFile::Format &english = KQUserDictFile::englishFormat();
  const u32 size = EnDict_User_GetSize();
  std::vector<u8> built(size);
  _KQ_BLOCK bb = {built.data(), size};
  // The block only describes the vector's memory, so the builder fills built in place. A result of
  // 1 means success. It is an ASSERT because the cases below are made from these bytes.
  ASSERT_EQ(EnDict_User_BuildDict(&bb), 1u);
  std::vector<u8> badHeader = built;
  // Flipping all bits of the first byte is sure to change it, whatever its value is. The rest of
  // the block stays as built.
  badHeader[0] ^= 0xFF;
  const struct {
    const char *name;
    std::vector<u8> bytes;  // empty: no file
    KQUserDictFile::Load result;
  } cases[] = {
      {"no file", {}, KQUserDictFile::Load::New},
      {"a built block", built, KQUserDictFile::Load::Loaded},
      {"a bad magic", badHeader, KQUserDictFile::Load::Invalid},
      {"junk of the size", std::vector<u8>(size, 0x5A), KQUserDictFile::Load::Invalid},
      {"a byte short", std::vector<u8>(built.begin(), built.end() - 1), KQUserDictFile::Load::Invalid},
      {"a Pinyin-sized zero block", std::vector<u8>(KQUserDictFile::kNewSize, 0), KQUserDictFile::Load::Invalid},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir.path() / "en.dict";
    if (!c.bytes.empty()) WriteFile(file, c.bytes);
    KQUserDictFile user(file.string(), english);
    EXPECT_EQ(user.load(), c.result);
    // Whatever was on disk, the engine gets a block it can learn into.
    EXPECT_TRUE(user.imageValid());
    // A loaded file keeps its own length; a missing or refused one is replaced in memory by a new
    // block of the engine's size.
    EXPECT_EQ(user.image().size(), c.result == KQUserDictFile::Load::Loaded ? c.bytes.size() : size);
    if (c.result == KQUserDictFile::Load::Invalid) {
      EXPECT_FALSE(user.writable());
      std::string error;
      EXPECT_FALSE(user.save(&error));
      EXPECT_EQ(ReadFile(file), c.bytes);
      EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"en.dict"});
    } else {
      EXPECT_TRUE(user.writable());
      std::string error;
      // Saving works here though nothing has been learned. For the case without a file this is
      // what creates it.
      ASSERT_TRUE(user.save(&error)) << error;
      EXPECT_EQ(ReadFile(file), user.image());
    }
  }
}

// Each method's files and user file come from one table; the English
// session reads its own rows alone, the others never load them.
TEST(KQDictFiles, EachMethodHasItsRowsAndItsUserFile) {
  // Looks a dictionary up by id in a method's rows, so the checks on which method loads what do
  // not depend on the order of the rows.
  const auto has = [](const std::vector<KQDictFiles::Spec> &rows, u32 id) {
    for (const KQDictFiles::Spec &s : rows)
      if (s.dictId == id) return true;
    return false;
  };
  const std::vector<KQDictFiles::Spec> english = KQDictFiles::sessionFiles(KQ_METHOD_ENGLISH);
  // The count is an ASSERT because the next lines index both rows. Their order is part of what is
  // checked: system dictionary first, then bigrams.
  ASSERT_EQ(english.size(), 2u);
  EXPECT_STREQ(english[0].name, "KQInputEnglish_v1.mvdic");
  EXPECT_EQ(english[0].dictId, (u32)KQ_DICT_ID_EN_SYSTEM);
  EXPECT_STREQ(english[1].name, "KQInputEnglishBigram_v1.mvdic");
  EXPECT_EQ(english[1].dictId, (u32)KQ_DICT_ID_EN_BIGRAM);
  for (const KQDictFiles::Spec &s : english) {
    EXPECT_EQ(s.attach, KQDictFiles::Attach::Creation);
    EXPECT_FALSE(s.writeBack);
    EXPECT_EQ(s.method, (u32)KQ_METHOD_ENGLISH);
  }
  // The casts give both values the same type, which a braced list in a range for needs.
  for (u32 method : {(u32)KQ_METHOD_PINYIN, (u32)KQ_METHOD_STROKE}) {
    EXPECT_FALSE(has(KQDictFiles::sessionFiles(method), KQ_DICT_ID_EN_SYSTEM)) << method;
    EXPECT_FALSE(has(KQDictFiles::sessionFiles(method), KQ_DICT_ID_EN_BIGRAM)) << method;
  }
  EXPECT_FALSE(has(KQDictFiles::sessionFiles(KQ_METHOD_ENGLISH), KQ_DICT_ID_URL));
  ASSERT_NE(KQDictFiles::fileOf(KQ_DICT_ID_EN_SYSTEM), nullptr);
  EXPECT_EQ(KQDictFiles::fileOf(KQ_DICT_ID_EN_SYSTEM)->method, (u32)KQ_METHOD_ENGLISH);
  EXPECT_STREQ(KQDictFiles::userDictName(KQ_METHOD_ENGLISH), "KQInputEnglishUser_v1.mvdic");

  const KQDictFiles::UserFile *pinyin = KQDictFiles::userFileOf(KQ_METHOD_PINYIN);
  const KQDictFiles::UserFile *en = KQDictFiles::userFileOf(KQ_METHOD_ENGLISH);
  ASSERT_TRUE(pinyin && en);
  EXPECT_STREQ(pinyin->name, "KQInputPinyinUser_v1.mvdic");
  // Addresses are compared, not contents: format() must return a reference to the one shared
  // format object, and a copy would fail here.
  EXPECT_EQ(&pinyin->format(), &KQUserDictFile::pinyinFormat());
  EXPECT_STREQ(en->name, "KQInputEnglishUser_v1.mvdic");
  EXPECT_EQ(en->dictId, (u32)KQ_DICT_ID_EN_USER);
  EXPECT_EQ(&en->format(), &KQUserDictFile::englishFormat());
  // An id that is no method gives null, so a caller has to check the pointer before using it.
  EXPECT_EQ(KQDictFiles::userFileOf(99), nullptr);
}

// English keys under either keyboard, and its key limit, on the real engine
// without dictionaries.
TEST(KQEngineSession, EnglishKeysFollowTheScheme) {
  const u32 english = KQ_METHOD_ENGLISH;
  // An instance that includes English needs more memory than one with no method. If the size does
  // not grow, the engine was built without English and the test is skipped.
  if (KQEngine_GetInstanceSize(0, &english, 1) <= KQEngine_GetInstanceSize(0, nullptr, 0))
    GTEST_SKIP() << "no English method in this engine";
  const struct {
    u8 scheme;
    const char *keys;
    const char *notKeys;
  } cases[] = {
      {kKQSchemeFullPinyin, "azAZ'-.@", "09;= "},
      {kKQSchemeNineKey, "0129", "a'-@;"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.scheme);
    // The block is built anew for each scheme, so neither session starts from what the other may
    // have left in it.
    std::vector<u8> user(EnDict_User_GetSize());
    _KQ_BLOCK ub = {user.data(), (u32)user.size()};
    ASSERT_EQ(EnDict_User_BuildDict(&ub), 1u);
    KQEngineSession s;
    KQConvertSettings settings;
    settings.nMethod = KQ_METHOD_ENGLISH;
    settings.nScheme = c.scheme;
    ASSERT_EQ(s.open(settings, &user), KQEngineSession::Open::Ready);
    EXPECT_EQ(s.activeMethod(), (u32)KQ_METHOD_ENGLISH);
    EXPECT_EQ(s.schemeId(), c.scheme);
    for (const char *k = c.keys; *k; k++) EXPECT_TRUE(s.isKey((u8)*k)) << *k;
    for (const char *k = c.notKeys; *k; k++) EXPECT_FALSE(s.isKey((u8)*k)) << *k;
    // The key has to be valid in the scheme under test: nine-key takes digits and refuses 'a', and
    // the full keyboard is the reverse.
    const char key = c.scheme == kKQSchemeNineKey ? '4' : 'a';
    // English takes 63 keys, one fewer than the 64 of the Pinyin test at the end. The 64th is
    // refused and the count stays at 63.
    for (int i = 0; i < 63; i++) EXPECT_TRUE(s.addKey(key));
    EXPECT_FALSE(s.addKey(key));
    EXPECT_EQ(s.keyCount(), 63);
    // The first candidate is the text as typed.
    EXPECT_GE(s.prepare(1), 1);
    EXPECT_EQ(s.phrase(0), std::u16string(63, (char16_t)key));
  }
  // Shuangpin is Pinyin's alone.
  KQEngineSession s;
  KQConvertSettings settings;
  settings.nMethod = KQ_METHOD_ENGLISH;
  // The same scheme number opens under the default settings in KeysFollowTheScheme below; it is
  // the English method that makes it a bad scheme here.
  settings.nScheme = 4;
  EXPECT_EQ(s.open(settings, nullptr), KQEngineSession::Open::BadScheme);
}

TEST(KQUserDictFile, UnreadablePathsAreKept) {
  TempDir dir;
  // A folder stands where the dictionary file should be. The file inside it would be lost if a
  // save cleared the path to make room, so its bytes are checked at the end.
  const fs::path folder = dir.path() / "user.dict";
  fs::create_directory(folder);
  WriteFile(folder / "inside", {1});
  KQUserDictFile user(folder.string(), KQFakeEngine::IsValidUserBlock);
  EXPECT_EQ(user.load(), KQUserDictFile::Load::Unreadable);
  EXPECT_NE(user.describe(KQUserDictFile::Load::Unreadable).find("not a regular file"), std::string::npos);
  std::string error;
  EXPECT_FALSE(user.save(&error));
  EXPECT_EQ(ReadFile(folder / "inside"), std::vector<u8>{1});
}

TEST(KQUserDictFile, AFailedSaveLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  // The file's place is taken by a folder after the load: the rename fails.
  const fs::path file = dir.path() / "user.dict";
  KQUserDictFile user(file.string(), KQFakeEngine::IsValidUserBlock);
  // The path is free at this point, so the object counts as new and may save. Only then is the
  // folder put there, which takes the save as far as its rename, and a file cannot be renamed over
  // a folder.
  ASSERT_EQ(user.load(), KQUserDictFile::Load::New);
  fs::create_directory(file);
  WriteFile(file / "inside", {7});
  std::string error;
  EXPECT_FALSE(user.save(&error));
  EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"user.dict"});
  EXPECT_EQ(ReadFile(file / "inside"), std::vector<u8>{7});

  // A parent that is a file.
  WriteFile(dir.path() / "plain", {9});
  // Here the parent is a plain file already when loading. That is reported as unreadable and not
  // as new, since no dictionary could ever be created below it.
  KQUserDictFile below((dir.path() / "plain" / "user.dict").string(), KQFakeEngine::IsValidUserBlock);
  ASSERT_EQ(below.load(), KQUserDictFile::Load::Unreadable);
  // Here nothing exists when loading, so the result is New. The plain file put at plain2
  // afterwards stops the save from creating the folders it needs, and that file must survive.
  KQUserDictFile fresh((dir.path() / "plain2" / "x" / "user.dict").string(), KQFakeEngine::IsValidUserBlock);
  ASSERT_EQ(fresh.load(), KQUserDictFile::Load::New);
  WriteFile(dir.path() / "plain2", {9});
  EXPECT_FALSE(fresh.save(&error));
  EXPECT_NE(error.find("is not a folder"), std::string::npos) << error;
  EXPECT_EQ(ReadFile(dir.path() / "plain2"), std::vector<u8>{9});
}

TEST(KQUserDictFile, SaveReplacesAnOlderImageWhole) {
  TempDir dir;
  const fs::path file = dir.path() / "user.dict";
  // Larger than a new dictionary by 4096 bytes, to show that a valid image of another size is
  // loaded and written back at its own length.
  std::vector<u8> old(KQUserDictFile::kNewSize + 4096, 0);
  memcpy(old.data(), "KQFAKEU", 8);
  WriteFile(file, old);
  KQUserDictFile user(file.string(), KQFakeEngine::IsValidUserBlock);
  ASSERT_EQ(user.load(), KQUserDictFile::Load::Loaded);
  EXPECT_FALSE(user.changed());
  // Byte 100 lies past the eight-byte mark, so the image stays valid. The write goes straight into
  // the vector, and changed() still has to notice it.
  user.image()[100] = 1;
  EXPECT_TRUE(user.changed());
  std::string error;
  ASSERT_TRUE(user.save(&error)) << error;
  EXPECT_EQ(ReadFile(file), user.image());
  EXPECT_FALSE(user.changed());
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"user.dict"});
}

TEST(KQUserDictFile, DataFolderFollowsTheEnvironment) {
  // setenv and unsetenv may invalidate the pointers getenv returned, so the values are copied at
  // once. After that the pointers serve only to tell a variable that was set from one that was
  // not, which an empty copy could not show.
  const char *oldXdg = getenv("XDG_DATA_HOME");
  const char *oldHome = getenv("HOME");
  const std::string keepXdg = oldXdg ? oldXdg : "", keepHome = oldHome ? oldHome : "";
  const struct {
    const char *name;
    const char *xdg;
    const char *home;
    const char *folder;
  } cases[] = {
      {"XDG_DATA_HOME first", "/data", "/home/u", "/data/KQInput"},
      {"HOME when XDG_DATA_HOME is unset", nullptr, "/home/u", "/home/u/.local/share/KQInput"},
      {"a relative XDG_DATA_HOME is ignored", "rel", "/home/u", "/home/u/.local/share/KQInput"},
      {"neither", nullptr, nullptr, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    c.xdg ? setenv("XDG_DATA_HOME", c.xdg, 1) : unsetenv("XDG_DATA_HOME");
    c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    EXPECT_EQ(KQUserDictFile::dataFolder(), c.folder);
  }
  // The environment belongs to the whole process, so later tests would see the changed values. The
  // loop above uses only EXPECT, which does not return early, so a failed case still reaches this
  // restore.
  oldXdg ? setenv("XDG_DATA_HOME", keepXdg.c_str(), 1) : unsetenv("XDG_DATA_HOME");
  oldHome ? setenv("HOME", keepHome.c_str(), 1) : unsetenv("HOME");
}

// Without candidates each input line gives exactly one output line, empty when it fails, so line n
// of the output answers line n of the input. "ni1hao" gives an empty line and a message for column
// 3, counted from 1, and the next line still converts. Digits are no picks here, unlike in the
// session.
TEST(KQConvertTool, OneAnswerPerLineAndAMessagePerFault) {
  // out must match exactly, while err is searched for as a substring. allConverted is what run
  // returns: one failed line makes it false, though the lines after it are still converted.
  const struct {
    const char *name;
    std::string input;
    u16 candidates;
    std::string out;
    const char *err;
    bool allConverted;
  } cases[] = {
      {"best sentences", "nihao\nzgr\n", 0, "你好\n中国人\n", "", true},
      {"an empty line answers empty", "\nzgr\n", 0, "\n中国人\n", "", true},
      {"not a key", "ni1hao\nzgr\n", 0, "\n中国人\n", "line 1, column 3: '1' is not a key of scheme full",
       false},
      {"a space is no key", "ni hao\n", 0, "\n", "column 3: ' ' is not a key", false},
      {"not ASCII", "\xFFnihao\n", 0, "\n", "line 1, column 1: \\xFF is not a key", false},
      // More keys than the engine holds convert in parts, cut after a
      // syllable (the process tests convert such a line); this engine shows
      // no syllables, so there is no cut. With candidates they are refused.
      {"65 keys that do not convert", std::string(65, 'a') + "\nzgr\n", 0, "\n中国人\n",
       "line 1: \"aaaaa", false},
      {"65 keys with candidates", std::string(65, 'a') + "\n", 2, "# (refused)\n\n",
       "line 1: 65 keys; candidates and commits take at most 64", false},
      {"64 keys are taken", std::string(64, 'a') + "\n", 0, "\n", "does not convert", false},
      {"line too long", std::string(5000, 'a') + "\nzgr\n", 0, "\n中国人\n", "line 1: longer than 4096 bytes",
       false},
      {"no conversion", "xyz\n", 0, "\n", "line 1: \"xyz\" does not convert", false},
      {"candidates with info", "zgr\n", 2,
       "# "
       "zgr\n1\t中国人\t0x02000301\tkernel,full,sentence,base\n2\t中国\t0x02000301\tkernel,full,sentence,"
       "base\n\n",
       "", true},
      {"refused line in candidate form", "z!\n", 2, "# (refused)\n\n", "'!'", false},
      {"carriage return before the newline", "zgr\r\n", 0, "中国人\n", "", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    FakeSession s((dir.path() / "u").string());
    Capture out, err;
    Input in(c.input);
    KQConvertTool::Options o;
    // Zero asks for the best sentence alone. Any other count in the table switches the form: a
    // line with '#' and the keys, numbered rows separated by tabs, then an empty line.
    o.nCandidates = c.candidates;
    KQConvertTool tool(&s.engine, o, out.f, err.f);
    EXPECT_EQ(tool.run(in.f), c.allConverted);
    EXPECT_EQ(out.text(), c.out);
    if (*c.err) {
      EXPECT_NE(err.text().find(c.err), std::string::npos) << err.text();
    } else {
      EXPECT_EQ(err.text(), "");
    }
  }
}

TEST(KQConvertTool, CommitLearns) {
  TempDir dir;
  FakeSession s((dir.path() / "u").string());
  Capture out, err;
  Input in("nihao\nnihao\n");
  KQConvertTool::Options o;
  o.bCommit = true;
  KQConvertTool tool(&s.engine, o, out.f, err.f);
  EXPECT_TRUE(tool.run(in.f));
  EXPECT_EQ(out.text(), "你好\n你好\n");
  // The tool is given the engine but not the user file, so the learned word is looked for in the
  // image in memory and not on disk.
  _KQ_BLOCK block = {s.user.image().data(), (u32)s.user.image().size()};
  EXPECT_TRUE(KQFakeEngine::UserBlockHas(&block, "nihao", "你好"));
}

// Tables the tools refuse before they call anything.
TEST(KQEngineSession, RefusesIncompleteTablesAndEnginesWithoutTheMethod) {
  _KQ_ENGINE_INTERFACE table;
  KQFakeEngine::GetInterface(&table);
  // One missing function is enough. The table is checked when the session opens, so the gap is
  // reported there and not met later as a call through a null pointer.
  table.pfnCandSelItem = nullptr;
  KQEngineSession missing(&table);
  EXPECT_EQ(missing.open(KQConvertSettings(), nullptr), KQEngineSession::Open::BadTable);

  // Fills the table again, which brings back the function removed above. Otherwise the next open
  // would stop at BadTable and never reach the check for the method.
  KQFakeEngine::GetInterface(&table);
  // Answers the same size whatever methods are asked for, so asking for Pinyin adds nothing, and
  // the session takes that to mean the engine lacks it.
  table.pfnGetInstanceSize = [](u32, const u32 *, u16) -> u32 { return 64; };
  KQEngineSession frameOnly(&table);
  EXPECT_EQ(frameOnly.open(KQConvertSettings(), nullptr), KQEngineSession::Open::NoMethod);
  EXPECT_NE(KQEngineSession::describe(KQEngineSession::Open::NoMethod).find("no Pinyin method"),
            std::string::npos);
  // Nothing is typed into an engine that is not there.
  EXPECT_FALSE(frameOnly.addKey('a'));
  EXPECT_EQ(frameOnly.prepare(5), 0);
}

// Each option by name reaches its own field of the engine's record and is
// read back from it; the others stay as they were.
TEST(KQEngineSession, EachOptionReachesItsOwnRecordField) {
  _KQ_ENGINE_INTERFACE table;
  KQFakeEngine::GetInterface(&table);
  // set changes the option on the tools' side and expect changes the matching field of the
  // engine's record. The two values differ, so whatever the field held before, at least one round
  // has to change it. "associate" is the case that drives two record fields.
  const struct {
    const char *name;
    void (*set)(KQEngineOptions &, u32);
    void (*expect)(_KQ_ENGINE_OPTION &, u32);
    u32 values[2];
  } cases[] = {
      {"fuzzy", [](KQEngineOptions &o, u32 v) { o.fuzzy = v; }, [](_KQ_ENGINE_OPTION &r, u32 v) { r.nFuzzy = v; },
       {0x15, 0}},
      {"correction", [](KQEngineOptions &o, u32 v) { o.correction = v != 0; },
       [](_KQ_ENGINE_OPTION &r, u32 v) { r.nCorrection = v; }, {0, 1}},
      {"learn", [](KQEngineOptions &o, u32 v) { o.learn = v != 0; }, [](_KQ_ENGINE_OPTION &r, u32 v) { r.nLearn = v; },
       {0, 1}},
      {"learnMultiSegment", [](KQEngineOptions &o, u32 v) { o.learnMultiSegment = v != 0; },
       [](_KQ_ENGINE_OPTION &r, u32 v) { r.nLearnMultiSegment = v; }, {1, 0}},
      {"superJianpin", [](KQEngineOptions &o, u32 v) { o.superJianpin = v != 0; },
       [](_KQ_ENGINE_OPTION &r, u32 v) { r.nSuperJianpin = v; }, {1, 0}},
      {"spAssist", [](KQEngineOptions &o, u32 v) { o.spAssist = v != 0; },
       [](_KQ_ENGINE_OPTION &r, u32 v) { r.nSPAssist = v; }, {1, 0}},
      {"assistMatch", [](KQEngineOptions &o, u32 v) { o.assistMatch = (u16)v; },
       [](_KQ_ENGINE_OPTION &r, u32 v) { r.nAssistMatch = (u16)v; }, {2, 1}},
      {"cloudPlace", [](KQEngineOptions &o, u32 v) { o.cloudPlace = v != 0; },
       [](_KQ_ENGINE_OPTION &r, u32 v) { r.nCloudItem = v; }, {1, 0}},
      {"cloudMaxLength", [](KQEngineOptions &o, u32 v) { o.cloudMaxLength = (u16)v; },
       [](_KQ_ENGINE_OPTION &r, u32 v) { r.nCloudMaxLen = (u16)v; }, {20, 31}},
      {"personalPhrase", [](KQEngineOptions &o, u32 v) { o.personalPhrase = v != 0; },
       [](_KQ_ENGINE_OPTION &r, u32 v) { r.nPersonalPhrase = v; }, {0, 1}},
      {"pageSize", [](KQEngineOptions &o, u32 v) { o.pageSize = (u16)v; },
       [](_KQ_ENGINE_OPTION &r, u32 v) { r.nPageSize = (u16)v; }, {9, 3}},
      {"associate", [](KQEngineOptions &o, u32 v) { o.associate = v != 0; },
       [](_KQ_ENGINE_OPTION &r, u32 v) { r.nAsnAfterCommit = r.nEnAsnAfterCommit = v; }, {1, 0}},
      {"traditional", [](KQEngineOptions &o, u32 v) { o.traditional = v != 0; },
       [](_KQ_ENGINE_OPTION &r, u32 v) { r.nTraditional = v; }, {1, 0}},
  };
  KQEngineSession s(&table);
  ASSERT_EQ(s.open(KQConvertSettings(), nullptr), KQEngineSession::Open::Ready);
  // Reads the record through the table and not through the session, so a mistake in the session's
  // own translation cannot hide itself.
  const auto record = [&table] {
    _KQ_ENGINE_OPTION r{};
    table.pfnGetOption(nullptr, &r);
    return r;
  };
  for (const auto &c : cases) {
    for (u32 v : c.values) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(v));
      // The expectation starts from the record as the earlier rounds left it and changes only this
      // option. It must be read before setOptions, or it would already hold the result.
      _KQ_ENGINE_OPTION want = record();
      c.expect(want, v);
      KQEngineOptions wantRead = s.options();
      c.set(wantRead, v);
      // Holds this one option and leaves the others ungiven, unlike wantRead, which starts from
      // all the current values. The session must apply what is given and leave the rest alone.
      KQEngineOptions one;
      c.set(one, v);
      ASSERT_TRUE(s.setOptions(one));
      const _KQ_ENGINE_OPTION got = record();
      // The whole record is compared, so a value that also reached a neighbouring field fails the
      // test.
      EXPECT_EQ(memcmp(&got, &want, sizeof got), 0);
      EXPECT_TRUE(s.options() == wantRead);
    }
  }
  // Nothing given, nothing changed.
  const _KQ_ENGINE_OPTION before = record();
  ASSERT_TRUE(s.setOptions(KQEngineOptions{}));
  const _KQ_ENGINE_OPTION after = record();
  EXPECT_EQ(memcmp(&before, &after, sizeof before), 0);
}

TEST(KQEngineSession, KeysFollowTheScheme) {
  _KQ_ENGINE_INTERFACE table;
  KQFakeEngine::GetInterface(&table);
  const struct {
    u8 scheme;
    const char *keys;
    const char *notKeys;
  } cases[] = {
      {kKQSchemeFullPinyin, "az'", "1;-= @"},
      {kKQSchemeNineKey, "29'", "a;-"},
      {4, "az;'", "1-="},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.scheme);
    // A new session for each scheme, since the set of keys follows from the settings it was opened
    // with. ';' shows the difference: scheme 4 takes it as a key, the other two refuse it.
    KQEngineSession s(&table);
    KQConvertSettings settings;
    settings.nScheme = c.scheme;
    ASSERT_EQ(s.open(settings, nullptr), KQEngineSession::Open::Ready);
    for (const char *k = c.keys; *k; k++) EXPECT_TRUE(s.isKey((u8)*k)) << *k;
    for (const char *k = c.notKeys; *k; k++) EXPECT_FALSE(s.isKey((u8)*k)) << *k;
  }
  KQEngineSession s(&table);
  ASSERT_EQ(s.open(KQConvertSettings(), nullptr), KQEngineSession::Open::Ready);
  // The limit is exact: 64 keys are taken, the 65th is refused, and the refusal leaves the count
  // at 64.
  for (int i = 0; i < 64; i++) EXPECT_TRUE(s.addKey('a'));
  EXPECT_FALSE(s.addKey('a'));
  EXPECT_EQ(s.keyCount(), 64);
}

}  // namespace
