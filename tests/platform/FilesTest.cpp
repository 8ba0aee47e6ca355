/*
 * Exercises the file helpers on a real file system: atomic replacement, capped reads, removal,
 * temporaries, copies kept aside and locks. A test typically sets up a fresh folder, calls a
 * helper, then reads the file back with text() and counts the folder with entries(), so that both
 * wrong contents and a leftover temporary show. Failures are real ones, brought about by missing
 * folders, a size limit, FIFOs and links. Tests of the support folder set up a ScopedRuntime
 * first, because the place of its temporaries follows from those paths.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <cerrno>
#include <string>

#include "platform/core/Files.h"
#include "platform/core/Runtime.h"
#include "platform/testing/TestSupport.h"

namespace kq::plat {
namespace {

std::string text(const std::optional<Bytes> &b) { return b ? std::string(asText(*b)) : std::string("<none>"); }

// Hidden names count, since a temporary beside its file is hidden; "." and ".." do not. The folder
// must exist, as the result of opendir is used directly.
int entries(const std::string &dir) {
  int n = 0;
  DIR *d = opendir(dir.c_str());
  while (dirent *e = readdir(d)) n += e->d_name[0] != '.' || (e->d_name[1] && e->d_name[1] != '.');
  closedir(d);
  return n;
}

TEST(Files, WriteAtomicReplacesAndLeavesNoTemporary) {
  std::string dir = kqtest::freshFolder("atomic");
  std::string path = dir + "/prefs.plist";
  ASSERT_TRUE(writeAtomic(path, "first"));
  ASSERT_TRUE(writeAtomic(path, "second, longer"));
  EXPECT_EQ(text(readFile(path, 100)), "second, longer");
  EXPECT_EQ(entries(dir), 1);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // With no mode named, a new file is readable and writable by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A replaced file keeps its mode.
  chmod(path.c_str(), 0644);
  ASSERT_TRUE(writeAtomic(path, "third"));
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(Files, WriteAtomicGivesANamedModeToNewAndReplacedFiles) {
  const std::string dir = kqtest::freshFolder("moded");
  struct Case {
    const char *name;
    int before;  // the old file's mode, 0 none
  } cases[] = {{"new", 0}, {"replacing a private file", 0600}, {"replacing one open to all", 0666}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/shared.xml";
    // Clears the result of the case before, so that "new" really starts without a file and the
    // others start from the mode they set.
    removeFile(path);
    if (c.before) {
      ASSERT_TRUE(writeAtomic(path, "old"));
      ASSERT_EQ(chmod(path.c_str(), mode_t(c.before)), 0);
    }
    // Under 077 a file created with 0644 would come out as 0600, so the mode has to be set apart
    // from creation.
    const mode_t mask = umask(077);  // a named mode does not depend on the umask
    const bool written = writeAtomic(path, "<component/>", 0644);
    // The mask belongs to the whole process, so it is put back before an assertion can leave the
    // test.
    umask(mask);
    ASSERT_TRUE(written);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(text(readFile(path, 100)), "<component/>");
  }
}

TEST(Files, FailedWriteLeavesTheOldFileWhole) {
  std::string dir = kqtest::freshFolder("failed");
  std::string path = dir + "/user.dict";
  ASSERT_TRUE(writeAtomic(path, std::string(100, 'o')));
  // A file-size limit makes the write of the new contents fail half way.
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  // Only the soft limit is lowered; the hard one stays, so the old value can be set again below.
  small.rlim_cur = 1000;
  // By default SIGXFSZ ends the process. Ignored, it lets the write past 1000 bytes return an
  // error that writeAtomic can report.
  auto previous = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool ok = writeAtomic(path, std::string(5000, 'n'));
  // Limit and signal handler are restored before anything is checked, since they would also affect
  // later writes by this process.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);
  EXPECT_FALSE(ok);
  EXPECT_EQ(text(readFile(path, 10000)), std::string(100, 'o'));
  EXPECT_EQ(entries(dir), 1);
  // A folder that does not exist fails without creating anything.
  EXPECT_FALSE(writeAtomic(dir + "/missing/x", "x"));
}

TEST(Files, AReplacingFileTakesEffectOnlyWhenCommitted) {
  std::string dir = kqtest::freshFolder("replacing");
  std::string path = dir + "/cate.mvdic";
  ASSERT_TRUE(writeAtomic(path, "old"));
  {
    ReplacingFile f(path);
    ASSERT_TRUE(f.ok());
    EXPECT_TRUE(f.write(asBytes("new, in ")));
    EXPECT_TRUE(f.write(asBytes("pieces")));
    EXPECT_EQ(text(readFile(path, 100)), "old");
    // The two are the old file and the temporary beside it that receives the pieces.
    EXPECT_EQ(entries(dir), 2);
  }
  // Dropped without commit: the old file stands and the temporary is gone.
  EXPECT_EQ(text(readFile(path, 100)), "old");
  EXPECT_EQ(entries(dir), 1);
  ReplacingFile f(path);
  ASSERT_TRUE(f.write(asBytes("new")));
  ASSERT_TRUE(f.commit());
  // The first commit used up the temporary, so a second one has nothing to put in place and must
  // leave the new file as it is.
  EXPECT_FALSE(f.commit());
  EXPECT_EQ(text(readFile(path, 100)), "new");
  EXPECT_EQ(entries(dir), 1);
  EXPECT_FALSE(ReplacingFile(dir + "/missing/x").ok());
}

TEST(Files, RemoveTreeNeverFollowsLinks) {
  std::string root = kqtest::freshFolder("tree");
  std::string outside = root + "/outside", tree = root + "/tree";
  ASSERT_TRUE(makeDirs(outside + "/keep"));
  ASSERT_TRUE(writeAtomic(outside + "/keep/file", "mine"));
  ASSERT_TRUE(makeDirs(tree + "/a/b"));
  ASSERT_TRUE(writeAtomic(tree + "/a/b/f", "x"));
  // One link to a folder and one to a file, both leading out of the tree: removal must take the
  // links and not descend through them.
  ASSERT_EQ(symlink(outside.c_str(), (tree + "/a/link").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/keep/file").c_str(), (tree + "/filelink").c_str()), 0);
  EXPECT_TRUE(removeTree(tree));
  EXPECT_FALSE(isDirectory(tree));
  EXPECT_EQ(text(readFile(outside + "/keep/file", 100)), "mine");
  // A link given as the tree itself goes, its target stays.
  std::string link = root + "/top";
  ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
  EXPECT_TRUE(removeTree(link));
  EXPECT_TRUE(isDirectory(outside + "/keep"));
  // A tree that is not there counts as removed.
  EXPECT_TRUE(removeTree(root + "/never-was"));
}

TEST(Files, ReadFileTakesRegularFilesUnderTheCap) {
  std::string dir = kqtest::freshFolder("read");
  ASSERT_TRUE(writeAtomic(dir + "/ten", "0123456789"));
  // An ordinary open of a FIFO for reading waits for a writer, and none comes here, so readFile
  // must refuse it without blocking.
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink((dir + "/ten").c_str(), (dir + "/link").c_str()), 0);
  EXPECT_EQ(text(readFile(dir + "/ten", 10)), "0123456789");
  EXPECT_EQ(text(readFile(dir + "/link", 10)), "0123456789");
  // The cap is inclusive, and a longer file is refused, not cut: ten bytes pass with a cap of 10
  // and give nothing with 9.
  EXPECT_FALSE(readFile(dir + "/ten", 9));
  EXPECT_FALSE(readFile(dir + "/fifo", 100));
  EXPECT_FALSE(readFile(dir, 100));
  EXPECT_FALSE(readFile(dir + "/missing", 100));
  EXPECT_FALSE(readFile("/dev/zero", 100));
  ASSERT_TRUE(writeAtomic(dir + "/empty", ""));
  // An empty file is a successful read even with a cap of 0.
  EXPECT_EQ(text(readFile(dir + "/empty", 0)), "");
}

TEST(Files, SafeStems) {
  // Stems of 1 to 64 characters pass when made of ASCII letters, digits, "-" or "_", as the cases
  // show; a dot is refused anywhere. The case with a zero byte gives its length of 3, because
  // otherwise the string would end at "a", which is a good stem.
  struct {
    std::string stem;
    bool safe;
  } cases[] = {
      {"", false},
      {std::string(64, 'a'), true},
      {std::string(65, 'a'), false},
      {"..", false},
      {".", false},
      {"a/b", false},
      {"x.mvdic", false},
      {"A1B2C3D4E5F60718293A4B5C6D7E8F90", true},
      {"user_dict-2", true},
      {"a b", false},
      {std::string("a\0b", 3), false},
      {"拼音", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.stem);
    EXPECT_EQ(isSafeStem(c.stem), c.safe);
  }
}

TEST(Files, TemporaryFilesLiveInThePrivateSupportFolder) {
  std::string root = kqtest::freshFolder("temp");
  ScopedRuntime r({.paths = Paths::underRoot(root), .settings = Settings{}});
  auto path = makeTempFile("manifest");
  ASSERT_TRUE(path);
  // rfind with position 0 matches only at the start, so this tests the prefix; what follows the
  // last dot differs from call to call.
  EXPECT_EQ(path->rfind(root + "/KQInput/tmp/manifest.", 0), 0u) << *path;
  struct stat st;
  // lstat does not follow links, so the mode checked is that of the folder itself.
  ASSERT_EQ(lstat((root + "/KQInput/tmp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(makeTempFile("a/b"));
  EXPECT_FALSE(makeTempFile(".hidden"));
  // A folder opened to others is closed again; a link in its place is refused.
  chmod((root + "/KQInput/tmp").c_str(), 0777);
  EXPECT_TRUE(makeTempFile("again"));
  ASSERT_EQ(lstat((root + "/KQInput/tmp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The folder has to go first, as symlink fails when the name is taken.
  ASSERT_TRUE(removeTree(root + "/KQInput/tmp"));
  ASSERT_EQ(symlink("/tmp", (root + "/KQInput/tmp").c_str()), 0);
  EXPECT_FALSE(makeTempFile("linked"));
}

// Inside the support folder the temporary goes to its tmp/: a kill half
// way leaves nothing among the user's files, and a sweep under the file's
// lock removes what it left.
TEST(Files, TemporariesOfSupportFilesGoToItsTmpFolder) {
  std::string root = kqtest::freshFolder("support");
  ScopedRuntime r({.paths = Paths::underRoot(root), .settings = Settings{}});
  const std::string dict = root + "/KQInput/Dict";
  ASSERT_TRUE(makeDirs(dict));
  const std::string path = dict + "/user.mvdic";
  EXPECT_EQ(temporaryFolderFor(path), root + "/KQInput/tmp");
  {
    ReplacingFile f(path);
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(f.temporary().rfind(root + "/KQInput/tmp/user.mvdic.", 0), 0u) << f.temporary();
    // The target does not exist yet and its temporary is in tmp/, so the folder of the user's
    // files stays empty during the write.
    EXPECT_EQ(entries(dict), 0);
  }
  ASSERT_TRUE(writeAtomic(path, "learned"));
  EXPECT_EQ(entries(dict), 1);
  EXPECT_EQ(entries(root + "/KQInput/tmp"), 0);
  // Outside the support folder, or with the folder given as the file's
  // own: beside it, hidden.
  const std::string other = kqtest::freshFolder("elsewhere") + "/x";
  EXPECT_EQ(temporaryFolderFor(other), other.substr(0, other.rfind('/')));

  // Leftovers to be swept: the file's name, a dot and six letters or digits, in tmp/ or beside the
  // file, with or without a leading dot.
  for (const char *name : {"/KQInput/tmp/user.mvdic.a1B2c3", "/KQInput/Dict/.user.mvdic.Zz9Zz9",
                           "/KQInput/Dict/user.mvdic.000000"})
    ASSERT_TRUE(writeAtomic(root + name, "left by a kill"));
  // Near misses that must survive: endings of four, seven and three characters, and a
  // six-character ending on another file's name.
  for (const char *name : {"/KQInput/tmp/user.mvdic.lock", "/KQInput/tmp/user.mvdic.a1B2c3d", "/KQInput/Dict/user.mvdic.bad",
                           "/KQInput/tmp/other.a1B2c3"})
    ASSERT_TRUE(writeAtomic(root + name, "not a temporary of it"));
  EXPECT_EQ(removeStaleTemporaries(path), 3);
  // What stays here is user.mvdic itself and the .bad copy; in tmp/ it is the other three near
  // misses.
  EXPECT_EQ(entries(dict), 2);
  EXPECT_EQ(entries(root + "/KQInput/tmp"), 3);
  EXPECT_EQ(text(readFile(path, 100)), "learned");
}

// A failed write says which step failed and why.
TEST(Files, AFailedWriteSaysWhy) {
  std::string dir = kqtest::freshFolder("why");
  WriteFailure why;
  EXPECT_FALSE(writeAtomic(dir + "/missing/x", asBytes("x"), &why));
  EXPECT_EQ(why.error, ENOENT);
  EXPECT_NE(why.describe().find("cannot create a temporary file"), std::string::npos) << why.describe();
  // A folder in the target's place lets the temporary be created and written, so that the failure
  // comes at the last step, the rename.
  ASSERT_TRUE(makeDirs(dir + "/taken"));
  EXPECT_FALSE(writeAtomic(dir + "/taken", asBytes("x"), &why));
  EXPECT_EQ(why.error, EISDIR);
  EXPECT_NE(why.describe().find("cannot replace " + dir + "/taken"), std::string::npos) << why.describe();
  // Only the folder "taken" is left: the temporary was removed although the replacement failed.
  EXPECT_EQ(entries(dir), 1);
}

// Kept aside as .bad, then .bad.2 ... .bad.9: never over an earlier copy.
TEST(Files, KeepingAsideNeverReplacesAnEarlierCopy) {
  std::string dir = kqtest::freshFolder("aside");
  const std::string path = dir + "/prefs.plist";
  for (int n = 1; n <= 9; n++) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(writeAtomic(path, "bad " + std::to_string(n)));
    const KeptAside a = keepAside(path);
    ASSERT_EQ(a.result, KeptAside::Result::Kept);
    EXPECT_EQ(a.name, path + ".bad" + (n == 1 ? std::string() : "." + std::to_string(n)));
    EXPECT_EQ(text(readFile(a.name, 100)), "bad " + std::to_string(n));
  }
  // Keeping aside moves the file, so after the ninth round nothing is left at path, and that is
  // told apart from a failure.
  EXPECT_EQ(keepAside(path).result, KeptAside::Result::Gone);
  ASSERT_TRUE(writeAtomic(path, "tenth"));
  // All nine names are taken now. The file must then stay where it is, and the oldest copy must be
  // untouched.
  EXPECT_EQ(keepAside(path).result, KeptAside::Result::Failed);
  EXPECT_EQ(text(readFile(path, 100)), "tenth");
  EXPECT_EQ(text(readFile(path + ".bad", 100)), "bad 1");
}

// One holder at a time, on a lock file or a folder; a FIFO in a lock
// file's place is refused at once instead of hanging the program.
TEST(Files, FileLocksExcludeEachOtherAndRefuseStrangeFiles) {
  std::string dir = kqtest::freshFolder("lock");
  for (bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "folder" : "lock file");
    const std::string path = folder ? dir : dir + "/x.lock";
    FileLock held(path, -1, folder);
    ASSERT_TRUE(held.held());
    // Both locks are in this one process, so the exclusion must hold between two FileLock objects
    // and not just between processes.
    FileLock other(path, 50, folder);
    EXPECT_FALSE(other.held());
    EXPECT_EQ(other.error(), EWOULDBLOCK);
  }
  // The locks of the loop ended with their round, so this one must succeed without waiting.
  FileLock again(dir + "/x.lock", 0);
  EXPECT_TRUE(again.held()) << "released with its holder";
  ASSERT_EQ(::mkfifo((dir + "/fifo.lock").c_str(), 0600), 0);
  FileLock fifo(dir + "/fifo.lock", -1);
  EXPECT_FALSE(fifo.held());
  EXPECT_FALSE(FileLock(dir + "/missing", 0, true).held());
  EXPECT_FALSE(isRegularFile(dir + "/missing")) << "a folder lock creates nothing";
}

TEST(Files, MakeDirsAndRemoveFile) {
  std::string root = kqtest::freshFolder("dirs");
  EXPECT_TRUE(makeDirs(root + "/a/b/c"));
  // Folders that exist already are a success, so callers can repeat the call.
  EXPECT_TRUE(makeDirs(root + "/a/b/c"));
  ASSERT_TRUE(writeAtomic(root + "/a/f", "x"));
  // A regular file in the middle of the path cannot become a folder.
  EXPECT_FALSE(makeDirs(root + "/a/f/g"));
  EXPECT_TRUE(removeFile(root + "/a/f"));
  // The file is already gone, which counts as removed; a folder, below, is refused.
  EXPECT_TRUE(removeFile(root + "/a/f"));
  EXPECT_FALSE(removeFile(root + "/a/b"));
  EXPECT_EQ(lastPathComponent("/x/y/z.pkg"), "z.pkg");
  // A trailing slash is dropped before the last component is taken.
  EXPECT_EQ(lastPathComponent("z/"), "z");
}

}  // namespace
}  // namespace kq::plat
