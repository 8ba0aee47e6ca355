// kqconvert and kqsession as programs: piped input, exit codes, messages and
// the user dictionary file on disk. Conversion results need the Pinyin
// method; an engine without it must say so and exit with code 3.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <ctime>

#include "EnDict.h"
#include "KQDict.h"
#include "KQEngine.h"
#include "PPDict.h"
#include "UMDict.h"
#include "PYDict.h"
#include "PYPinyin.h"
#include "platform/core/ids.h"

namespace {

namespace fs = std::filesystem;

// A method that is built in raises the instance size above that of a request with no methods, so
// comparing the two sizes tells whether Pinyin is there. The question goes to the engine linked
// into this test, so the skips and expected exit codes fit the programs only if those use the same
// engine.
bool HasPinyinMethod() {
  const u32 pinyin = KQ_METHOD_PINYIN;
  return KQEngine_GetInstanceSize(0, &pinyin, 1) > KQEngine_GetInstanceSize(0, nullptr, 0);
}

// Owns a fresh folder and removes it with all its contents at the end of the scope. Runs that
// share a TempDir share the user's files under its home; a second TempDir is a user who has
// learned nothing. Tests rely on both.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/kqtools-proc-XXXXXX";
    path_ = mkdtemp(name);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path &path() const { return path_; }

 private:
  fs::path path_;
};

std::string ReadText(const fs::path &p) {
  // A missing file reads as an empty string, so where absence matters the tests ask fs::exists as
  // well.
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path &p, const std::string &s) {
  // Makes the folders on the way, so a test can plant a file under home before a program has run
  // there.
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << s;
}

std::string Quote(const std::string &s) {
  std::string q = "'";
  // Within single quotes the shell expands nothing, and a single quote itself has to close the
  // string, stand escaped and open it again: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct ProgramRun {
  // Stays -1 when the shell did not exit normally, which matches no code the tests expect.
  int code = -1;
  std::string out, err;
};

// Runs a program with input piped in and a private data folder (no HOME of
// the user running the tests is ever touched).
ProgramRun RunProgram(const TempDir &dir, const char *program, const std::vector<std::string> &args,
                      const std::string &input) {
  // Each run overwrites stdin, stdout and stderr in the folder but leaves home alone. That is how
  // a later run on the same TempDir finds what an earlier one saved.
  WriteText(dir.path() / "stdin", input);
  std::string cmd =
      "env -u XDG_DATA_HOME HOME=" + Quote((dir.path() / "home").string()) + " " + Quote(program);
  for (const auto &a : args) cmd += " " + Quote(a);
  cmd += " < " + Quote((dir.path() / "stdin").string()) + " > " + Quote((dir.path() / "stdout").string()) +
         " 2> " + Quote((dir.path() / "stderr").string());
  ProgramRun r;
  const int status = std::system(cmd.c_str());
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadText(dir.path() / "stdout");
  r.err = ReadText(dir.path() / "stderr");
  return r;
}

// Relative to the TempDir, whose "home" folder RunProgram passes as HOME; prefix it with
// dir.path(). Its parent is the folder where tests also plant or look for the other user files.
const fs::path kSessionFile = fs::path("home") / ".local/share/KQInput/Dict/KQInputPinyinUser_v1.mvdic";

// The input is a line that would convert, so the empty stdout shows that the arguments were
// refused before any conversion. Nothing here is skipped when the Pinyin method is absent: code 2
// is expected then too. Messages are matched by a part, so their wording can grow around it.
TEST(KQToolsProcess, BadCommandLinesExitWithTwo) {
  const struct {
    const char *name;
    const char *program;
    std::vector<std::string> args;
    const char *err;
  } cases[] = {
      {"unknown scheme", KQ_KQCONVERT, {"--scheme", "sp2"}, "unknown scheme \"sp2\""},
      {"zero candidates", KQ_KQCONVERT, {"-n", "0"}, "-n wants a number from 1 to 512"},
      {"candidates not a number", KQ_KQCONVERT, {"-n", "5x"}, "-n wants a number"},
      {"too many candidates", KQ_KQCONVERT, {"-n", "513"}, "-n wants a number"},
      {"unknown fuzzy pair", KQ_KQCONVERT, {"--fuzzy", "z-zh,q-x"}, "unknown fuzzy pair \"q-x\""},
      {"flag without value", KQ_KQCONVERT, {"--user"}, "--user needs a value"},
      {"unknown flag", KQ_KQCONVERT, {"--frobnicate"}, "unknown argument \"--frobnicate\""},
      {"session without nine-key", KQ_KQSESSION, {"--scheme", "nine"}, "is not one the session takes"},
      {"session page size", KQ_KQSESSION, {"--page-size", "10"}, "--page-size wants 1 .. 9"},
      {"session unknown flag", KQ_KQSESSION, {"-x"}, "bad argument \"-x\""},
      {"unknown method", KQ_KQCONVERT, {"--method", "klingon"}, "unknown method \"klingon\"; methods: pinyin, english"},
      {"session unknown method", KQ_KQSESSION, {"-m", "Pinyin"}, "unknown method \"Pinyin\""},
      {"English without shuangpin", KQ_KQCONVERT, {"--method", "english", "--scheme", "sp3"},
       "the engine refused the keyboard scheme"},
      {"info unknown flag", KQ_KQINFO, {"--frobnicate"}, "unknown argument \"--frobnicate\""},
      {"info help and more", KQ_KQINFO, {"--help", "x"}, "unknown arguments"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ProgramRun r = RunProgram(dir, c.program, c.args, "nihao\n");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(KQToolsProcess, HelpListsTheExitCodes) {
  TempDir dir;
  ProgramRun r = RunProgram(dir, KQ_KQCONVERT, {"--help"}, "");
  EXPECT_EQ(r.code, 0);
  // The leading spaces and the number are part of the match, so a change to the layout of the help
  // text fails here as well as a missing code.
  for (const char *line : {"  0  every line converted", "  1  some lines", "  3  the engine cannot convert",
                           "  4  the user dictionary", "  5  converted, but"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  }
  r = RunProgram(dir, KQ_KQSESSION, {"--help"}, "");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("Exit codes"), std::string::npos);
}

TEST(KQToolsProcess, InfoTellsWhetherTheEngineComesUp) {
  TempDir dir;
  ProgramRun r = RunProgram(dir, KQ_KQINFO, {"--help"}, "");
  EXPECT_EQ(r.code, 0);
  // rfind with position 0 can match only at the very start, so this is a "starts with" test.
  EXPECT_EQ(r.out.rfind("usage: kqinfo [--help | --version]\n", 0), 0u) << r.out;
  EXPECT_EQ(RunProgram(dir, KQ_KQINFO, {"-h"}, "").out, r.out);
  r = RunProgram(dir, KQ_KQINFO, {"--version"}, "");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "kqinfo " + std::string(kq::plat::ids::kVersion) + "\n");

  r = RunProgram(dir, KQ_KQINFO, {}, "");
  // Nothing may go to stderr in either case; an engine without Pinyin is reported on stdout and by
  // exit code 1.
  EXPECT_EQ(r.err, "");
  if (HasPinyinMethod()) {
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("engine with the Pinyin method: ready"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  0 Pinyin   "), std::string::npos) << r.out;
    // The row is there whether or not the method is built, so finding "0 Pinyin" above is not
    // enough; this rules out the row that says otherwise.
    EXPECT_EQ(r.out.find("  0 Pinyin   not built yet"), std::string::npos) << r.out;
  } else {
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("does not come up: no Pinyin method in this engine"), std::string::npos) << r.out;
  }
  EXPECT_NE(r.out.find("  base "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("REFUSED"), std::string::npos) << r.out;
}

// The counterpart of the skips in this file: it runs just where the Pinyin conversion tests do
// not. No arguments are given, so both programs ask for their default method and must end with 3,
// not with empty output and success.
TEST(KQToolsProcess, ConverterWithoutTheMethodSaysSo) {
  if (HasPinyinMethod()) GTEST_SKIP() << "the engine has the Pinyin method";
  TempDir dir;
  for (const char *program : {KQ_KQCONVERT, KQ_KQSESSION}) {
    SCOPED_TRACE(program);
    ProgramRun r = RunProgram(dir, program, {}, "nihao\n");
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("no Pinyin method in this engine"), std::string::npos) << r.err;
  }
}

TEST(KQToolsProcess, ACorruptUserFileIsRefusedAndKept) {
  // 4 MiB of one letter. The two programs treat it differently: kqconvert was handed the file by
  // name and stops with 4 before converting, while kqsession reports it and goes on without it. In
  // both cases the bytes must stay.
  const std::string junk(4u << 20, 'Z');
  {
    TempDir dir;
    WriteText(dir.path() / "user.dict", junk);
    ProgramRun r =
        RunProgram(dir, KQ_KQCONVERT, {"--user", (dir.path() / "user.dict").string(), "--commit"}, "nihao\n");
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find("is not a valid dictionary image; it is left as it is"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both 4 MiB strings on a failure.
    EXPECT_TRUE(ReadText(dir.path() / "user.dict") == junk);
  }
  {
    TempDir dir;
    WriteText(dir.path() / kSessionFile, junk);
    // Picks a candidate and asks for a save outright, the two things that would otherwise
    // overwrite the file.
    ProgramRun r = RunProgram(dir, KQ_KQSESSION, {}, "nihao\n1\n:save\n");
    EXPECT_NE(r.err.find("is not a valid dictionary image"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("The file is kept as it is"), std::string::npos) << r.err;
    EXPECT_EQ(r.code, HasPinyinMethod() ? 0 : 3);
    EXPECT_TRUE(ReadText(dir.path() / kSessionFile) == junk);
    // A default-made directory_iterator is the end, so this counts the folder's entries. One means
    // that no temporary file or backup copy was left beside the user file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / kSessionFile.parent_path()), {}), 1);
  }
}

// The keys that spell syllables under a scheme, from its keymap.
std::string SchemeKeys(u8 scheme, const std::vector<std::string> &syllables) {
  // Full Pinyin needs no table: the letters are the keys.
  if (scheme == PY_SCHEME_FULL_PINYIN) {
    std::string keys;
    for (const auto &s : syllables) keys += s;
    return keys;
  }
  if (scheme == PY_SCHEME_NINE_KEY) {
    // Indexed by letter from 'a', so lower-case syllables only. "ni" and "hao" give 64 and 426,
    // together 64426.
    static const char kDigit[] = "22233344455566677778889999";
    std::string keys;
    for (const auto &s : syllables)
      for (char c : s) keys += kDigit[c - 'a'];
    return keys;
  }
  const _PY_KEYMAP_SCHEME *map = G_PY_KEYMAP_SCHEMES[scheme];
  std::string keys;
  for (const auto &s : syllables) {
    std::string found;
    for (u16 i = 0; i < map->nKeymapTotal && found.empty(); i++) {
      // Takes the first entry that spells the syllable with exactly two keys; entries with another
      // key length are passed over.
      if (s == map->pKeymap[i].szPinyin && strlen(map->pKeymap[i].szKey) == 2) found = map->pKeymap[i].szKey;
    }
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot stand in a function
    // that returns a string. A syllable that is not found adds nothing to the keys.
    EXPECT_FALSE(found.empty()) << s;
    keys += found;
  }
  return keys;
}

TEST(KQToolsProcess, ConvertsEveryScheme) {
  if (!HasPinyinMethod()) GTEST_SKIP() << "no Pinyin method in this engine";
  TempDir dir;
  ProgramRun r = RunProgram(dir, KQ_KQCONVERT, {}, "nihao\nzgr\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "你好\n中国人\n");
  // Walks the scheme numbers from nine-key up to the total, so a scheme added before the total is
  // tested without a change here, provided kqconvert knows it as "sp" and its number.
  for (u8 scheme = PY_SCHEME_NINE_KEY; scheme < PY_SCHEME_TOTAL; scheme++) {
    SCOPED_TRACE(scheme);
    const std::string name = scheme == PY_SCHEME_NINE_KEY      ? "nine"
                             : scheme == PY_SCHEME_FULL_PINYIN ? "full"
                                                               : "sp" + std::to_string(scheme);
    // The keys differ for each scheme but the syllables do not, so the answer must be the same
    // every time.
    r = RunProgram(dir, KQ_KQCONVERT, {"--scheme", name}, SchemeKeys(scheme, {"ni", "hao"}) + "\n");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "你好\n");
  }
}

TEST(KQToolsProcess, FuzzyPairsAndCorrectionFollowTheFlags) {
  if (!HasPinyinMethod()) GTEST_SKIP() << "no Pinyin method in this engine";
  // Most flags appear with their opposite: the same keys with and without the option, and two
  // different answers. That shows the option made the difference, not the dictionary. When a
  // dictionary change moves one of these answers, keep both halves of its pair distinct.
  const struct {
    const char *name;
    std::vector<std::string> args;
    const char *keys;
    const char *out;
  } cases[] = {
      {"z for zh with the pair", {"--fuzzy", "z-zh"}, "zongguoren", "中国人\n"},
      {"z for zh without it", {}, "zongguoren", "总国人\n"},
      {"l for n with the pair", {"--fuzzy", "l-n,s-sh"}, "lihao", "你好\n"},
      {"every pair", {"--fuzzy", "all"}, "lihao", "你好\n"},
      {"l for n without it", {}, "lihao", "利好\n"},
      {"a swap corrected", {}, "xainzai", "现在\n"},
      {"no correction", {"--no-correction"}, "xainzai", "喜爱你在\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ProgramRun r = RunProgram(dir, KQ_KQCONVERT, c.args, std::string(c.keys) + "\n");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
  TempDir dir;
  // With -n the converter lists candidates with their info, and the correction has to be named
  // there; the plain output above shows just the text.
  ProgramRun r = RunProgram(dir, KQ_KQCONVERT, {"-n", "1"}, "xainzai\n");
  EXPECT_NE(r.out.find("corrected"), std::string::npos) << r.out;
}

TEST(KQToolsProcess, ConverterKeepsItsUserDictionary) {
  if (!HasPinyinMethod()) GTEST_SKIP() << "no Pinyin method in this engine";
  TempDir dir;
  // The folder "d" does not exist yet, so the program has to make it before it can save.
  const fs::path file = dir.path() / "d" / "user.dict";
  ProgramRun r = RunProgram(dir, KQ_KQCONVERT, {"--user", file.string(), "--commit"}, "zgr\nnihao\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "中国人\n你好\n");
  std::string image = ReadText(file);
  // The block borrows the string's bytes, so `image` must stay alive and unchanged while the block
  // is in use.
  _KQ_BLOCK block = {(u8 *)image.data(), (u32)image.size()};
  EXPECT_TRUE(PYDict_IsValidBlock(&block));
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), {}), 1);
  // Loaded again, converted, and left alone when nothing changed.
  const auto written = fs::last_write_time(file);
  // No --commit this time, so nothing is learned and the file's time must not move.
  r = RunProgram(dir, KQ_KQCONVERT, {"--user", file.string()}, "zgr\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "中国人\n");
  EXPECT_EQ(fs::last_write_time(file), written);
}

TEST(KQToolsProcess, CandidatesWithInfoAndBadLines) {
  if (!HasPinyinMethod()) GTEST_SKIP() << "no Pinyin method in this engine";
  TempDir dir;
  ProgramRun r = RunProgram(dir, KQ_KQCONVERT, {"-n", "3"}, "nihao\n");
  EXPECT_EQ(r.code, 0) << r.err;
  // The listing has a "# keys" header, then number, phrase and info separated by tabs. The info
  // value is left open here after its 0x.
  EXPECT_EQ(r.out.rfind("# nihao\n1\t你好\t0x", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("kernel"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n3\t"), std::string::npos) << r.out;

  // 80 keys, more than the engine holds, convert in parts.
  std::string keys, text;
  for (int i = 0; i < 5; i++) {
    keys += "woshizhongguoren";
    text += "我是中国人";
  }
  // One bad line among three: the exit code is 1, yet the others still convert. The bad line
  // leaves an empty line, so output lines stay in step with input lines.
  r = RunProgram(dir, KQ_KQCONVERT, {}, "ni-hao\n" + keys + "\nzgr\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\n" + text + "\n中国人\n");
  EXPECT_NE(r.err.find("line 1, column 3: '-' is not a key of scheme full"), std::string::npos) << r.err;
  // The long line is split without a message; just the line with '-' may be reported.
  EXPECT_EQ(r.err.find("line 2"), std::string::npos) << r.err;
}

// The page number of a candidate in a session's output, 0 when not shown.
int PageIndex(const std::string &out, const std::string &text) {
  for (int i = 1; i <= 9; i++) {
    // The space after the text keeps "helo" from matching "helot". The space checked before the
    // number makes sure it is a label of its own and not the end of something longer.
    const std::string item = std::to_string(i) + "." + text + " ";
    const size_t at = out.find(item);
    // Just the first place where a number and the text meet is looked at. The search covers the
    // whole output, so with several pages the lowest number wins, not the earliest page.
    if (at != std::string::npos && (out[at - 1] == ' ')) return i;
  }
  return 0;
}

TEST(KQToolsProcess, SessionLearningPersistsAcrossSessions) {
  if (!HasPinyinMethod()) GTEST_SKIP() << "no Pinyin method in this engine";
  TempDir dir;
  // The second candidate of a new dictionary, picked once in each of two
  // sessions, leads in a third: the first session's learning came back
  // from the file (one commit alone does not lift it over the first).
  ProgramRun first = RunProgram(dir, KQ_KQSESSION, {}, "shiyan\n2\n");
  EXPECT_EQ(first.code, 0) << first.err;
  const size_t at = first.out.find(" 2.");
  ASSERT_NE(at, std::string::npos) << first.out;
  // The text starts after the three characters of " 2." and runs to the next space. It is read
  // from the output, not written down here, so the test holds when the dictionary ranks other
  // words second.
  const std::string second = first.out.substr(at + 3, first.out.find(' ', at + 3) - at - 3);
  EXPECT_NE(first.out.find("committed: " + second), std::string::npos) << first.out;

  const fs::path file = dir.path() / kSessionFile;
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), {}), 1);
  std::string image = ReadText(file);
  _KQ_BLOCK block = {(u8 *)image.data(), (u32)image.size()};
  EXPECT_TRUE(PYDict_IsValidBlock(&block));

  ProgramRun look = RunProgram(dir, KQ_KQSESSION, {}, "shiyan\n");
  // The first pick may already have moved the phrase, so its number is looked up again and not
  // taken to be 2 still. The looking run commits nothing.
  const int index = PageIndex(look.out, second);
  ASSERT_NE(index, 0) << look.out;
  ProgramRun pick = RunProgram(dir, KQ_KQSESSION, {}, "shiyan\n" + std::to_string(index) + "\n");
  EXPECT_NE(pick.out.find("committed: " + second), std::string::npos) << pick.out;

  ProgramRun last = RunProgram(dir, KQ_KQSESSION, {}, "shiyan\n");
  EXPECT_EQ(last.code, 0) << last.err;
  EXPECT_EQ(PageIndex(last.out, second), 1) << last.out;

  // A fresh data folder knows nothing of it.
  TempDir other;
  ProgramRun fresh = RunProgram(other, KQ_KQSESSION, {}, "shiyan\n");
  // Without this a phrase that led for some other reason would pass as learned.
  EXPECT_NE(PageIndex(fresh.out, second), 1) << fresh.out;
}

TEST(KQToolsProcess, SessionMessagesForBadInput) {
  if (!HasPinyinMethod()) GTEST_SKIP() << "no Pinyin method in this engine";
  TempDir dir;
  // Three things in one session: a bad character at column 3, a line of 70 keys where 64 fit, and
  // after :reset a normal commit. The messages must not end the session or change its exit code.
  ProgramRun r = RunProgram(dir, KQ_KQSESSION, {}, "ni#hao\n" + std::string(70, 'a') + "\n:reset\nzgr\n1\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("column 3: '#' is neither a key nor a command"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("the engine takes at most 64 keys"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("committed: 中国人"), std::string::npos) << r.out;
}

TEST(KQToolsProcess, SessionWritesNumbersOutAfterV) {
  if (!HasPinyinMethod()) GTEST_SKIP() << "no Pinyin method in this engine";
  TempDir dir;
  // After v the digits are keys, so candidates carry letters: "c" picks the third, and the "b"
  // closing the last line picks the second. In "v20x4" the x is the fourth character, and the
  // whole line is dropped, not just the x.
  ProgramRun r = RunProgram(dir, KQ_KQSESSION, {}, "v2014\nc\nv20x4\nv2012-2-29b\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("a.二千零一十四 b.贰仟零壹拾肆 c.二〇一四 d.贰零壹肆 e.2,014"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("committed: 二〇一四\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("column 4: 'x' is neither a key nor a command; the line was not used"),
            std::string::npos)
      << r.err;
  // The "> " line holds all text committed so far, here both picks joined. It also shows that the
  // refused line between them added nothing.
  EXPECT_NE(r.out.find("> 二〇一四二〇一二年二月二十九日"), std::string::npos) << r.out;
}

// The staged phrase file gives rq today's date at position 2; a phrase file
// in the user's folder comes before it.
TEST(KQToolsProcess, SessionAttachesThePhraseFileUserFolderFirst) {
  if (!HasPinyinMethod()) GTEST_SKIP() << "no Pinyin method in this engine";
  auto today = []() {
    const time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    char text[32];
    strftime(text, sizeof text, "%Y年%m月%d日", &t);
    return std::string(text);
  };
  TempDir dir;
  // The date is taken on both sides of the run, and either is accepted, so a run across midnight
  // does not fail.
  const std::string before = today();
  ProgramRun r = RunProgram(dir, KQ_KQSESSION, {}, "rq\n");
  const std::string after = today();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find("dictionary files"), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.find(" 2." + before + " ") != std::string::npos ||
              r.out.find(" 2." + after + " ") != std::string::npos)
      << r.out;

  // 65536 bytes held as u64, which gives the dictionary image eight-byte alignment; a byte vector
  // would not promise that.
  std::vector<u64> words(65536 / 8);
  _KQ_BLOCK b = {reinterpret_cast<u8 *>(words.data()), 65536};
  _PP_DICT d;
  ASSERT_NE(PPDict_Build(&d, &b, KQ_DICT_ID_PERSONAL, 32), nullptr);
  const std::u16string key = u"rq", value = u"MINE";
  // The 2 and the 4 after the texts are their lengths in UTF-16 units: "rq" and "MINE".
  ASSERT_EQ(PPDict_AddItem(&d, reinterpret_cast<const u16 *>(key.data()), 2,
                           reinterpret_cast<const u16 *>(value.data()), 4, 2, 9, 0, nullptr),
            0u);
  // A long phrase commits whole, not cut at a listed text's length.
  std::u16string longValue;
  // 300 letters, a to z over and over. They are all ASCII, which is what allows the plain
  // narrowing to std::string in the last check.
  for (int i = 0; i < 300; i++) longValue += (char16_t)(u'a' + i % 26);
  const std::u16string longKey = u"cd";
  ASSERT_EQ(PPDict_AddItem(&d, reinterpret_cast<const u16 *>(longKey.data()), 2,
                           reinterpret_cast<const u16 *>(longValue.data()), (u32)longValue.size(), 2, 9, 0, nullptr),
            0u);
  // Goes into the user's folder under the staged file's name, so it stands in for that file and
  // does not add to it.
  WriteText(dir.path() / kSessionFile.parent_path() / "KQInputSpecPhrase_v1.mvdic",
            std::string(reinterpret_cast<const char *>(b.pAddress), b.nSize));
  // "rq" is typed to see the new entry listed; :reset drops those keys before "cd" is typed and
  // its long phrase picked with 2.
  ProgramRun mine = RunProgram(dir, KQ_KQSESSION, {}, "rq\n:reset\ncd\n2\n");
  EXPECT_EQ(mine.code, 0) << mine.err;
  EXPECT_NE(mine.out.find(" 2.MINE "), std::string::npos) << mine.out;
  EXPECT_NE(mine.out.find("committed: " + std::string(longValue.begin(), longValue.end()) + "\n"), std::string::npos)
      << mine.out;
}

// An address committed in one session (Enter alone commits the keys)
// completes in the next: the address file is written into the user's
// folder with the user dictionary.
TEST(KQToolsProcess, SessionKeepsLearnedAddresses) {
  if (!HasPinyinMethod()) GTEST_SKIP() << "no Pinyin method in this engine";
  TempDir dir;
  // The first newline ends the line of keys; the empty line after it is the Enter that commits
  // them as typed.
  ProgramRun first = RunProgram(dir, KQ_KQSESSION, {}, "www.newsite.cn\n\n");
  EXPECT_EQ(first.code, 0) << first.err;
  EXPECT_NE(first.out.find("committed: www.newsite.cn"), std::string::npos) << first.out;
  const fs::path file = dir.path() / kSessionFile.parent_path() / "KQInputUrl_v1.mvdic";
  ASSERT_TRUE(fs::exists(file));
  // Only the file that learned something is written. A mail file here would mean that unchanged
  // files are copied into the user's folder, where they would come before the staged ones.
  EXPECT_FALSE(fs::exists(dir.path() / kSessionFile.parent_path() / "KQInputEmail_v1.mvdic"));
  std::string image = ReadText(file);
  _KQ_BLOCK block = {(u8 *)image.data(), (u32)image.size()};
  EXPECT_TRUE(UMDict_IsValidBlock(&block));

  ProgramRun next = RunProgram(dir, KQ_KQSESSION, {}, "www.new\n");
  EXPECT_NE(next.out.find("1.www.newsite.cn "), std::string::npos) << next.out;
  // In an address every printable character is a key (digits too, '-'
  // once it is one); space picks.
  ProgramRun mail = RunProgram(dir, KQ_KQSESSION, {}, "ab@163 \nab@x-y.cn\n\n");
  EXPECT_NE(mail.out.find("committed: ab@163.com"), std::string::npos) << mail.out;
  EXPECT_NE(mail.out.find("committed: ab@x-y.cn"), std::string::npos) << mail.out;
  TempDir other;
  // A new user must not get the address, so it came from the saved file and not from the staged
  // one.
  ProgramRun fresh = RunProgram(other, KQ_KQSESSION, {}, "www.new\n");
  EXPECT_EQ(fresh.out.find("www.newsite.cn"), std::string::npos) << fresh.out;
}

// The address prefixes take '.' and ':' as keys, as the input method reads
// them; a v followed by a letter is such a prefix, not "v" input.
TEST(KQToolsProcess, SessionTypesTheAddressPrefixes) {
  if (!HasPinyinMethod()) GTEST_SKIP() << "no Pinyin method in this engine";
  // The bar in an expected text follows the keys typed so far, so "news.|" means that the dot was
  // taken as a key and did not commit or pick anything.
  const struct {
    const char *input, *out;
  } cases[] = {
      {"http://www.bai\n", "1.http://www.baidu.com "},
      {"mail.16\n", "1.mail.163.com "},
      {"news.\n", "news.|"},
      {"tv.\n", "tv.|"},
      {"video.example.cn\n\n", "committed: video.example.cn"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.input);
    TempDir dir;
    ProgramRun r = RunProgram(dir, KQ_KQSESSION, {"--no-learn"}, c.input);
    EXPECT_EQ(r.code, 0) << r.err;
    // An empty stderr matters as much as the output: a refused '.', ':' or '/' would be reported
    // there.
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
  }
}

// With --associate a commit lists what may follow; a digit commits an item
// (a mark ends the chain); without it nothing is listed.
TEST(KQToolsProcess, SessionAssociatesAfterACommit) {
  if (!HasPinyinMethod()) GTEST_SKIP() << "no Pinyin method in this engine";
  TempDir dir;
  // The same commit without the option comes first, as proof that the list is due to --associate.
  ProgramRun plain = RunProgram(dir, KQ_KQSESSION, {"--no-learn"}, "yixie\n1\n");
  EXPECT_EQ(plain.out.find("then:"), std::string::npos) << plain.out;
  ProgramRun look = RunProgram(dir, KQ_KQSESSION, {"--associate", "--no-learn"}, "yixie\n1\n");
  EXPECT_EQ(look.code, 0) << look.err;
  const size_t list = look.out.find("then:");
  ASSERT_NE(list, std::string::npos) << look.out;
  const std::string line = look.out.substr(list, look.out.find('\n', list) - list);
  const size_t mark = line.find(".，");
  // Looks for the mark right after a label's dot; the character before that dot is then the digit
  // to press. The position is not fixed here, since it depends on the words listed before it.
  ASSERT_NE(mark, std::string::npos) << line;
  const std::string digit(1, line[mark - 1]);
  // Each run is a new process, so the commit is repeated before the digit. --no-learn keeps the
  // first run from changing the list that the digit was read from.
  ProgramRun pick = RunProgram(dir, KQ_KQSESSION, {"--associate", "--no-learn"}, "yixie\n1\n" + digit + "\n");
  const size_t at = pick.out.find("committed: ，");
  ASSERT_NE(at, std::string::npos) << pick.out;
  // Searched from the mark's commit on, because the list shown before it is expected.
  EXPECT_EQ(pick.out.find("then:", at), std::string::npos) << "a mark ends the chain\n" << pick.out;
  EXPECT_NE(pick.out.find("> 一些，"), std::string::npos) << pick.out;
}

// The session attaches the character information file at creation and the
// default assist table with kind 3: "u" and stroke letters list characters,
// and under shuangpin with --sp-assist a letter after the syllable picks.
TEST(KQToolsProcess, SessionAttachesTheCharacterAndAssistFiles) {
  if (!HasPinyinMethod()) GTEST_SKIP() << "no Pinyin method in this engine";
  TempDir dir;
  ProgramRun u = RunProgram(dir, KQ_KQSESSION, {}, "uhs\n");
  EXPECT_EQ(u.code, 0) << u.err;
  EXPECT_EQ(u.err.find("dictionary files"), std::string::npos) << u.err;
  // Any position on the page will do; the check is that the file is attached, not how it ranks.
  EXPECT_NE(u.out.find(".十 "), std::string::npos) << u.out;

  const _PY_KEYMAP_SCHEME *sp7 = G_PY_KEYMAP_SCHEMES[7];
  // The two keys for "xiang" come from the scheme's own keymap, so the test does not depend on its
  // layout. There is no break: with several two-key entries the last one counts.
  std::string xiang;
  for (u16 j = 0; j < sp7->nKeymapTotal; j++) {
    if (strcmp(sp7->pKeymap[j].szPinyin, "xiang") == 0 && strlen(sp7->pKeymap[j].szKey) == 2)
      xiang = sp7->pKeymap[j].szKey;
  }
  ASSERT_EQ(xiang.size(), 2u);
  // 想 is 相 心, both read x...; 向 comes first without the letter.
  ProgramRun plain = RunProgram(dir, KQ_KQSESSION, {"--scheme", "sp7"}, xiang + "\n");
  // The same syllable without the letter must not lead with 想; otherwise the check after it would
  // prove nothing.
  EXPECT_EQ(plain.out.find(" 1.想 "), std::string::npos) << plain.out;
  ProgramRun assisted = RunProgram(dir, KQ_KQSESSION, {"--scheme", "sp7", "--sp-assist"}, xiang + "x\n");
  EXPECT_EQ(assisted.code, 0) << assisted.err;
  EXPECT_NE(assisted.out.find(" 1.想 "), std::string::npos) << assisted.out;
}


// ---- Typing strokes ----

const fs::path kStrokeFile = fs::path("home") / ".local/share/KQInput/Dict/KQInputStrokeUser_v1.mvdic";

// The first candidate of each page the session shows.
std::vector<std::string> FirstCandidates(const std::string &out) {
  std::vector<std::string> firsts;
  // Pages are labelled with digits, or with letters where digits are strokes. Both marks are four
  // characters long, hence the at + 4 below. All digit pages are gathered before the letter pages,
  // so the order is that of the output only when one kind occurs.
  for (const char *mark : {"  1.", "  a."})
    for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) {
      const size_t end = out.find(' ', at + 4);
      firsts.push_back(out.substr(at + 4, end - at - 4));
    }
  return firsts;
}

TEST(KQToolsProcess, StrokesListTheirCharactersFirst) {
  // The letter and digit rows match: h is 1, s is 2 and z is 5, so "szhs" and "2512" both give 中.
  // The single key 7 stands for 1 and 2 together, the same strokes as "hs". None of the stroke
  // tests is skipped, so they require an engine with this method.
  const struct {
    const char *name;
    std::vector<std::string> args;
    const char *input;
    const char *first;
  } cases[] = {
      {"letters", {"--method", "stroke"}, "szhs\n", "中"},
      {"two strokes", {"--method", "stroke"}, "hs\n", "十"},
      {"personal phrases", {"--method", "stroke"}, "0\n", "，"},
      {"digits", {"--method", "stroke", "--digits"}, "2512\n", "中"},
      {"seven is one two", {"--method", "stroke", "--digits"}, "7\n", "十"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ProgramRun r = RunProgram(dir, KQ_KQSESSION, c.args, c.input);
    EXPECT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> firsts = FirstCandidates(r.out);
    ASSERT_FALSE(firsts.empty()) << r.out;
    EXPECT_EQ(firsts[0], c.first) << r.out;
  }
  TempDir dir;
  ProgramRun r = RunProgram(dir, KQ_KQSESSION, {"--method", "stroke"}, "0\n");
  EXPECT_NE(r.out.find("1.， 2.。 3.、"), std::string::npos) << r.out;
  // Digits pick unless they are the strokes.
  r = RunProgram(dir, KQ_KQSESSION, {"--method", "stroke", "--digits"}, "2512a\n");
  EXPECT_NE(r.out.find("committed: 中"), std::string::npos) << r.out;
  r = RunProgram(dir, KQ_KQSESSION, {"--method", "stroke"}, "szhs1\n");
  EXPECT_NE(r.out.find("committed: 中"), std::string::npos) << r.out;
  // --digits makes sense for strokes alone; with the default method it is a bad command line.
  r = RunProgram(dir, KQ_KQSESSION, {"--digits"}, "");
  EXPECT_EQ(r.code, 2);
}

TEST(KQToolsProcess, ConverterTypesStrokes) {
  TempDir dir;
  // The converter takes letters and digits without an option. The apostrophe separates two
  // characters, so "hs'szhs" gives the word 其中. The last line fails at its first key and leaves an
  // empty line, which also makes the exit code 1.
  ProgramRun r = RunProgram(dir, KQ_KQCONVERT, {"--method", "stroke"}, "szhs\n2512\nhs'szhs\nxyz\n");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.out, "中\n中\n其中\n\n");
  EXPECT_NE(r.err.find("line 4, column 1: 'x' is not a stroke key"), std::string::npos) << r.err;
  r = RunProgram(dir, KQ_KQCONVERT, {"--method", "stroke", "-n", "2"}, "szhs\n");
  EXPECT_EQ(r.code, 0) << r.err;
  // The inner find reaches the start of candidate 2 and the outer one the newline that ends it, so
  // the header and two candidate lines are compared exactly and whatever follows is ignored.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n', r.out.find("\n2\t") + 1)), "# szhs\n1\t中\t0x00000100\tfull\n2\t由\t0x00000100\tfull");
  r = RunProgram(dir, KQ_KQCONVERT, {"--method", "brush"}, "");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("unknown method \"brush\""), std::string::npos) << r.err;
}

// The text of candidate n (from 1) of the first page shown.
std::string Candidate(const std::string &out, int n) {
  const std::string mark = "  1.";
  const size_t line = out.find(mark);
  // Anchored at the first line with a "1." label, so numbers shown earlier are not mistaken for
  // candidates. A label that is not there gives an empty string, which the caller has to check.
  if (line == std::string::npos) return std::string();
  const std::string label = std::to_string(n) + ".";
  const size_t at = out.find(label, line);
  const size_t end = out.find(' ', at);
  return at == std::string::npos ? std::string() : out.substr(at + label.size(), end - at - label.size());
}

TEST(KQToolsProcess, StrokeLearningPersistsAcrossSessions) {
  TempDir dir;
  ProgramRun r = RunProgram(dir, KQ_KQSESSION, {"--method", "stroke"}, "hs'sz\n");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string fourth = Candidate(r.out, 4);
  ASSERT_FALSE(fourth.empty()) << r.out;
  // The fourth must differ from the first, or finding it in front later would not show learning.
  ASSERT_NE(Candidate(r.out, 1), fourth);
  // Nothing was committed yet. A new stroke dictionary is saved all the same, at its full size of
  // 1 MiB.
  ASSERT_TRUE(fs::exists(dir.path() / kStrokeFile)) << "a new user dictionary is written";
  EXPECT_EQ(fs::file_size(dir.path() / kStrokeFile), 1u << 20);
  r = RunProgram(dir, KQ_KQSESSION, {"--method", "stroke"}, "hs'sz\n4\n");
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_NE(r.out.find("committed: " + fourth), std::string::npos) << r.out;
  // One commit is enough here, while the Pinyin test above needs two.
  r = RunProgram(dir, KQ_KQSESSION, {"--method", "stroke"}, "hs'sz\n");
  EXPECT_EQ(Candidate(r.out, 1), fourth) << "what was committed comes first in the next session\n" << r.out;
  // kqconvert learns into a file it is given only when it commits.
  const fs::path file = dir.path() / "convert.mvdic";
  r = RunProgram(dir, KQ_KQCONVERT, {"--method", "stroke", "-u", file.string()}, "hs'sz\n");
  EXPECT_EQ(r.code, 0) << r.err;
  // Converting alone must not create the file, although -u names it; -c in the next run does.
  EXPECT_FALSE(fs::exists(file));
  r = RunProgram(dir, KQ_KQCONVERT, {"--method", "stroke", "-c", "-u", file.string()}, "hs'sz\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(fs::file_size(file), 1u << 20);
}

TEST(KQToolsProcess, ACorruptStrokeUserFileIsKeptAndReported) {
  TempDir dir;
  // Exactly the size of a real stroke file, so it has to be refused for its content and not for
  // its length.
  const std::string junk(1u << 20, 'x');
  WriteText(dir.path() / kStrokeFile, junk);
  ProgramRun r = RunProgram(dir, KQ_KQSESSION, {"--method", "stroke"}, "szhs\n1\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("is not a valid dictionary image"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("committed: 中"), std::string::npos) << "the session still types" << r.out;
  EXPECT_EQ(ReadText(dir.path() / kStrokeFile), junk);
  // kqconvert refuses it and leaves it.
  r = RunProgram(dir, KQ_KQCONVERT, {"--method", "stroke", "-c", "-u", (dir.path() / kStrokeFile).string()},
                 "szhs\n");
  EXPECT_EQ(r.code, 4) << r.err;
  EXPECT_EQ(ReadText(dir.path() / kStrokeFile), junk);
}

}  // namespace

namespace {

// The same comparison of instance sizes as for Pinyin, with the same condition: the programs must
// use the engine linked here.
bool HasEnglishMethod() {
  const u32 english = KQ_METHOD_ENGLISH;
  return KQEngine_GetInstanceSize(0, &english, 1) > KQEngine_GetInstanceSize(0, nullptr, 0);
}

const fs::path kEnglishFile = fs::path("home") / ".local/share/KQInput/Dict/KQInputEnglishUser_v1.mvdic";

// One run per case: the page a line of English shows.
TEST(KQToolsProcess, EnglishSessionCorrectsAndSplits) {
  if (!HasEnglishMethod()) GTEST_SKIP() << "no English method in this engine";
  const struct {
    const char *keys;
    const char *second;  // the candidate after the text as typed
  } cases[] = {
      {"recieve", "receive"},
      {"dont", "don't"},
      {"helloworld", "hello world"},
      {"li@gm", "li@gmail.com"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.keys);
    TempDir dir;
    ProgramRun r = RunProgram(dir, KQ_KQSESSION, {"--method", "english"}, std::string(c.keys) + "\n");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The text as typed keeps the first place, so a correction never replaces it unasked; the
    // correction comes right behind it.
    EXPECT_EQ(PageIndex(r.out, c.keys), 1) << r.out;
    EXPECT_EQ(PageIndex(r.out, c.second), 2) << r.out;
  }
  // helo offers hello; space picks the text as typed, an empty line commits it.
  TempDir dir;
  // The first "helo" only lists and is then reset. The second ends in a space, which commits the
  // typed text, and "wrld" is committed by the empty line. The last check sees "helowrld": the
  // session puts no space between two commits.
  ProgramRun r = RunProgram(dir, KQ_KQSESSION, {"--method", "english"}, "helo\n:reset\nhelo \nwrld\n\n");
  // Greater than 1 also fails when the word is missing, since PageIndex returns 0 then.
  EXPECT_GT(PageIndex(r.out, "hello"), 1) << r.out;
  EXPECT_NE(r.out.find("committed: helo\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("committed: wrld\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("> helowrld\n"), std::string::npos) << r.out;
}

// A word picked in one session leads, after the text, in the next.
TEST(KQToolsProcess, EnglishLearningPersistsAcrossSessions) {
  if (!HasEnglishMethod()) GTEST_SKIP() << "no English method in this engine";
  TempDir dir;
  ProgramRun look = RunProgram(dir, KQ_KQSESSION, {"--method", "english"}, "helo\n");
  const int index = PageIndex(look.out, "helot");
  // Place 2 is where a learned word goes, so the word has to start lower for its move to be
  // visible. If the dictionary ever lifts "helot" to 2, choose another word here.
  ASSERT_GT(index, 2) << look.out;
  ProgramRun pick =
      RunProgram(dir, KQ_KQSESSION, {"--method", "english"}, "helo\n" + std::to_string(index) + "\n");
  EXPECT_EQ(pick.code, 0) << pick.err;
  EXPECT_NE(pick.out.find("committed: helot"), std::string::npos) << pick.out;
  const fs::path file = dir.path() / kEnglishFile;
  ASSERT_TRUE(fs::exists(file));
  // The file has one fixed size, however little was learned.
  EXPECT_EQ(fs::file_size(file), EnDict_User_GetSize());
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), {}), 1);
  // The Pinyin user file is another method's: untouched.
  EXPECT_FALSE(fs::exists(dir.path() / kSessionFile));

  ProgramRun again = RunProgram(dir, KQ_KQSESSION, {"--method", "english"}, "helo\n");
  EXPECT_EQ(PageIndex(again.out, "helot"), 2) << again.out;
  TempDir other;
  ProgramRun fresh = RunProgram(other, KQ_KQSESSION, {"--method", "english"}, "helo\n");
  // A new user sees the word at its old number, so the move above came from the saved file.
  EXPECT_EQ(PageIndex(fresh.out, "helot"), index) << fresh.out;
}

// --no-learn holds for English as for Pinyin: a pick or a commit leaves the
// user file, and so the next session's page, as they were.
TEST(KQToolsProcess, EnglishWithoutLearningLeavesTheUserFileAlone) {
  if (!HasEnglishMethod()) GTEST_SKIP() << "no English method in this engine";
  TempDir dir;
  const std::vector<std::string> english = {"--method", "english"};
  const std::vector<std::string> noLearn = {"--method", "english", "--no-learn"};
  // A file to keep: one word learned.
  ProgramRun look = RunProgram(dir, KQ_KQSESSION, english, "helo\n");
  const int helot = PageIndex(look.out, "helot");
  ASSERT_GT(helot, 2) << look.out;
  // Learns "helot" with learning on, so there is a real file whose bytes the later runs could
  // spoil.
  ASSERT_EQ(RunProgram(dir, KQ_KQSESSION, english, "helo\n" + std::to_string(helot) + "\n").code, 0);
  const fs::path file = dir.path() / kEnglishFile;
  ASSERT_TRUE(fs::exists(file));
  const std::string kept = ReadText(file);
  ProgramRun before = RunProgram(dir, KQ_KQSESSION, english, "helo\n");
  const int hello = PageIndex(before.out, "hello");
  // "helot" holds place 2 now. "hello" must stand below it, or a pick that was wrongly learned
  // would not show as a move.
  ASSERT_GT(hello, 2) << before.out;

  // Picks "hello" and asks for a save outright; even :save must leave the file's bytes as they
  // were.
  ProgramRun pick = RunProgram(dir, KQ_KQSESSION, noLearn, "helo\n" + std::to_string(hello) + "\n:save\n");
  EXPECT_EQ(pick.code, 0) << pick.err;
  EXPECT_NE(pick.out.find("committed: hello"), std::string::npos) << pick.out;
  EXPECT_TRUE(ReadText(file) == kept);
  // Learning is on in this run but nothing is picked, so it just shows what the file holds:
  // "helot" still at 2, "hello" where it was.
  ProgramRun after = RunProgram(dir, KQ_KQSESSION, english, "helo\n");
  EXPECT_EQ(PageIndex(after.out, "hello"), hello) << after.out;
  EXPECT_EQ(PageIndex(after.out, "helot"), 2) << after.out;

  // kqconvert's commits neither.
  const std::string user = file.string();
  // The listing before and after the commits is compared as a whole, which would catch a change of
  // order as well as a change in the file.
  const std::vector<std::string> list = {"--method", "english", "--user", user, "-n", "8"};
  ProgramRun listed = RunProgram(dir, KQ_KQCONVERT, list, "recieve\nhelo\n");
  ASSERT_EQ(listed.code, 0) << listed.err;
  ProgramRun commit =
      RunProgram(dir, KQ_KQCONVERT, {"--method", "english", "--user", user, "--commit", "--no-learn"}, "recieve\nhelo\n");
  EXPECT_EQ(commit.code, 0) << commit.err;
  // "helo" becomes "helot" only because of the word learned earlier, so the converter still reads
  // the user file when --no-learn is given.
  EXPECT_EQ(commit.out, "receive\nhelot\n") << "the word learned before leads";
  EXPECT_TRUE(ReadText(file) == kept);
  EXPECT_EQ(RunProgram(dir, KQ_KQCONVERT, list, "recieve\nhelo\n").out, listed.out);
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), {}), 1);
}

TEST(KQToolsProcess, ACorruptEnglishUserFileIsKeptAndReported) {
  if (!HasEnglishMethod()) GTEST_SKIP() << "no English method in this engine";
  const struct {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"junk of the block's size", std::string(EnDict_User_GetSize(), 'Z')},
      {"a few bytes", "abc"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteText(dir.path() / kEnglishFile, c.bytes);
    // A pick, a :save and another line: the session has to go on after the refusal, and the
    // explicit save must not touch the file.
    ProgramRun r = RunProgram(dir, KQ_KQSESSION, {"--method", "english"}, "helo\n3\n:save\nhelo\n");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("is not a valid dictionary image"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("The file is kept as it is"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("learning is not kept in this session"), std::string::npos) << r.err;
    // It still types and learns in memory.
    EXPECT_NE(r.out.find("committed: "), std::string::npos) << r.out;
    EXPECT_TRUE(ReadText(dir.path() / kEnglishFile) == c.bytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / kEnglishFile.parent_path()), {}), 1);
  }
  // kqconvert refuses it and converts nothing.
  TempDir dir;
  const std::string junk(EnDict_User_GetSize(), 'Z');
  WriteText(dir.path() / "en.dict", junk);
  // No --commit here: the file is checked as soon as --user names it, so even a run that would not
  // write ends with 4.
  ProgramRun r = RunProgram(dir, KQ_KQCONVERT, {"--method", "english", "--user", (dir.path() / "en.dict").string()},
                            "helo\n");
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(ReadText(dir.path() / "en.dict") == junk);
}

TEST(KQToolsProcess, EnglishSessionListsFollowingWords) {
  if (!HasEnglishMethod()) GTEST_SKIP() << "no English method in this engine";
  TempDir dir;
  ProgramRun plain = RunProgram(dir, KQ_KQSESSION, {"--method", "english"}, "helo\n3\n");
  EXPECT_EQ(plain.out.find("then:"), std::string::npos) << plain.out;
  ProgramRun look = RunProgram(dir, KQ_KQSESSION, {"--method", "english", "--associate"}, "helo\n3\n");
  EXPECT_EQ(look.code, 0) << look.err;
  const size_t list = look.out.find("  then: 1.");
  ASSERT_NE(list, std::string::npos) << look.out;
  // "  then: 1." is ten characters long, so the first word begins at list + 10 and ends at the
  // next space.
  const size_t word = list + 10;
  const std::string first = look.out.substr(word, look.out.find(' ', word) - word);
  ASSERT_FALSE(first.empty());
  // A digit commits the word and lists what follows it; a key starts anew.
  ProgramRun pick =
      RunProgram(dir, KQ_KQSESSION, {"--method", "english", "--associate"}, "helo\n3\n1\nwrld\n");
  EXPECT_NE(pick.out.find("committed: " + first + "\n"), std::string::npos) << pick.out;
  EXPECT_NE(pick.out.find("  wrld|"), std::string::npos) << pick.out;
  // Searched from the commit of the listed word on, because the list it was picked from comes
  // earlier in the output.
  EXPECT_NE(pick.out.find("  then: ", pick.out.find("committed: " + first)), std::string::npos) << pick.out;
}

TEST(KQToolsProcess, EnglishConverterPrintsTheCorrection) {
  if (!HasEnglishMethod()) GTEST_SKIP() << "no English method in this engine";
  TempDir dir;
  ProgramRun r = RunProgram(dir, KQ_KQCONVERT, {"--method", "english"}, "recieve\ndont\nhelloworld\nHE\n");
  EXPECT_EQ(r.code, 0) << r.err;
  // Capitals carry over: HE is completed as HER, not as her.
  EXPECT_EQ(r.out, "receive\ndon't\nhello world\nHER\n");
  // The candidates with their info bits: the typed text first.
  r = RunProgram(dir, KQ_KQCONVERT, {"--method", "english", "-n", "3"}, "helo\n");
  EXPECT_EQ(r.out.find("# helo\n1\thelo\t0x00080100\tfull,raw\n"), 0u) << r.out;
  EXPECT_NE(r.out.find("\t0x00000100\tfull\n"), std::string::npos) << r.out;
  // Nine-key digits by their keypad letters (4 g h i, 3 d e f, 5 j k l, 6 m n o).
  r = RunProgram(dir, KQ_KQCONVERT, {"--method", "english", "--scheme", "nine", "-n", "20"}, "4356\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\thelm\t"), std::string::npos) << r.out;
  // Keys of neither kind, and a line longer than the method holds.
  r = RunProgram(dir, KQ_KQCONVERT, {"--method", "english"}, "hel;o\n" + std::string(64, 'a') + "\nhelo\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("column 4: ';' is not a key of english scheme full"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("64 keys; English lines take at most 63"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.substr(0, 2), "\n\n") << r.out;
  // Committing learns into the user file.
  const std::string user = (dir.path() / "en.dict").string();
  r = RunProgram(dir, KQ_KQCONVERT, {"--method", "english", "--user", user, "--commit"}, "recieve\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "receive\n");
  EXPECT_EQ(fs::file_size(user), EnDict_User_GetSize());
  std::string image = ReadText(user);
  _KQ_BLOCK block = {(u8 *)image.data(), (u32)image.size()};
  // Zero is the good answer here, the opposite sense of PYDict_IsValidBlock and
  // UMDict_IsValidBlock in the tests above.
  EXPECT_EQ(EnDict_CheckUser(&block), 0u);
}

}  // namespace
