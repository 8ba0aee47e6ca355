/*
** kqsession: an interactive conversion session in the terminal (what
** `make run` starts). Lines of Pinyin and commands on standard input, the
** composition, the page of candidates and the committed text on standard
** output, messages on standard error. Learning persists in
** $XDG_DATA_HOME/KQInput/Dict/KQInputPinyinUser_v1.mvdic (by default under
** ~/.local/share; KQInputEnglishUser_v1.mvdic with --method english), or in
** the file given with --user. The other dictionary
** files (addresses, personal phrases, components, character information,
** assist table) are read from that folder, else from the staged resources
** (KQDictFiles); the address files the engine learns into are written back
** into that folder.
*/
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "KQConvertSession.h"
#include "KQDictFiles.h"
#include "KQEngineSession.h"
#include "KQToolText.h"
#include "KQUserDictFile.h"

namespace {

enum : int {
  kExitOk = 0,
  kExitNotSaved = 1,  // the session ran, but the user dictionary could not be saved
  kExitUsage = 2,
  kExitNoEngine = 3,  // no such method in this engine, or no memory
};

void usage(FILE *out) {
  fprintf(out,
          "usage: kqsession [options]\n"
          "An interactive conversion session: type Pinyin, pick candidates, see the text.\n"
          "\n"
          "  -m, --method NAME  input method: %s (strokes by letter: see below)\n"
          "      --digits       stroke: the digits are strokes (1-5, 6 any, 7 = 12, 8 = 25,\n"
          "                     9 = ') and a b c ... pick\n"
          "      --traditional  traditional characters\n"
          "  -s, --scheme NAME  keyboard scheme: full (the default) or sp3 .. sp9 (shuangpin;\n"
          "                     nine-key needs the digits for its keys: use kqconvert)\n"
          "  -f, --fuzzy PAIRS  fuzzy pairs, comma-separated: %s\n"
          "      --no-correction  no typo correction\n"
          "  -p, --page-size N  candidates per page, 1..9 (5)\n"
          "  -u, --user FILE    the user dictionary file (default: the data folder, below)\n"
          "      --no-learn     learn nothing\n"
          "      --sp-assist    under shuangpin, a letter after the syllables picks by the\n"
          "                     assist table\n"
          "      --associate    after each commit, list what may follow it; a digit picks\n"
          "  -h, --help         this text\n"
          "\n"
          "User dictionary: $XDG_DATA_HOME/KQInput/Dict/%s, or\n"
          "~/.local/share/KQInput/Dict/%s (%s with --method english, %s with\n"
          "--method stroke); written through a temporary file. A file that is not a\n"
          "valid dictionary is never written over.\n"
          "The address, personal phrase, component, character information and assist\n"
          "files (the English words and word pairs with --method english) are read from\n"
          "the same folder, else from the program's share/kqinput; learned addresses are\n"
          "saved into the folder with the user dictionary.\n"
          "\n"
          "Exit codes: 0 done; 1 the user dictionary could not be saved; 2 bad command line;\n"
          "3 the engine cannot convert (no such method in this engine, or no memory).\n\n",
          KQMethodName::list().c_str(), KQFuzzyName::list().c_str(), KQDictFiles::kUserDictName,
          KQDictFiles::kUserDictName, KQDictFiles::kEnglishUserDictName, KQDictFiles::kStrokeUserDictName);
  KQConvertSession::printHelp(out);
}

// A signal ends the input; the session then saves as at the end of input.
void onSignal(int) {}

void catchSignals() {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: the blocked read returns
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  // A closed output must not end the session before it saved.
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main(int argc, char **argv) {
  KQConvertSettings settings;
  std::string userPath;
  bool digits = false;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "-h" || a == "--help") {
      usage(stdout);
      return kExitOk;
    } else if ((a == "-m" || a == "--method") && hasValue) {
      const std::string v = argv[++i];
      if (!KQMethodName::parse(v, &settings.nMethod)) {
        fprintf(stderr, "kqsession: unknown method \"%s\"; methods: %s\n", v.c_str(), KQMethodName::list().c_str());
        return kExitUsage;
      }
    } else if (a == "--digits") {
      digits = true;
    } else if (a == "--traditional") {
      settings.bTraditional = true;
    } else if ((a == "-s" || a == "--scheme") && hasValue) {
      const std::string v = argv[++i];
      if (!KQSchemeName::parse(v, &settings.nScheme) || settings.nScheme == kKQSchemeNineKey) {
        fprintf(stderr, "kqsession: scheme \"%s\" is not one the session takes (full, sp3 .. sp9)\n",
                v.c_str());
        return kExitUsage;
      }
    } else if ((a == "-f" || a == "--fuzzy") && hasValue) {
      std::string bad;
      if (!KQFuzzyName::parse(argv[++i], &settings.nFuzzy, &bad)) {
        fprintf(stderr, "kqsession: unknown fuzzy pair \"%s\"; pairs: %s\n", bad.c_str(),
                KQFuzzyName::list().c_str());
        return kExitUsage;
      }
    } else if (a == "--no-correction") {
      settings.bCorrection = false;
    } else if (a == "--sp-assist") {
      settings.bSPAssist = true;
    } else if (a == "--no-learn") {
      settings.bLearn = false;
    } else if (a == "--associate") {
      settings.bAssociate = true;
    } else if ((a == "-p" || a == "--page-size") && hasValue) {
      const std::string v = argv[++i];
      if (v.size() != 1 || v[0] < '1' || v[0] > '9') {
        fprintf(stderr, "kqsession: --page-size wants 1 .. 9, not \"%s\"\n", v.c_str());
        return kExitUsage;
      }
      settings.nPageSize = (u16)(v[0] - '0');
    } else if ((a == "-u" || a == "--user") && hasValue && argv[i + 1][0]) {
      userPath = argv[++i];
    } else {
      fprintf(stderr, "kqsession: bad argument \"%s\" (see --help)\n", a.c_str());
      return kExitUsage;
    }
  }

  if (digits && settings.nMethod != KQ_METHOD_STROKE) {
    fprintf(stderr, "kqsession: --digits is for --method stroke\n");
    return kExitUsage;
  }
  const bool stroke = settings.nMethod == KQ_METHOD_STROKE;

  // Temporaries go to the data folder's tmp/, out of the user's Dict/;
  // beside a file named on the command line.
  std::string tempFolder;
  if (userPath.empty()) {
    const std::string folder = KQUserDictFile::dataFolder();
    if (!folder.empty()) {
      userPath = folder + "/Dict/" + KQDictFiles::userDictName(settings.nMethod);
      tempFolder = folder + "/tmp";
    }
  }

  // The other dictionary files: beside the user dictionary, else staged.
  // Read first: a new stroke user dictionary is seeded from the system's.
  const size_t slash = userPath.rfind('/');
  KQDictFiles files(slash == std::string::npos ? std::string() : userPath.substr(0, slash),
                    KQDictFiles::resourceFolder(), KQDictFiles::sessionFiles(settings.nMethod));
  files.setTempFolder(tempFolder);
  files.load();
  const std::string absent = files.absentMessage();
  if (!absent.empty()) fprintf(stderr, "kqsession: %s\n", absent.c_str());

  // Pinyin's and English's user files have their formats; stroke's is made
  // from the system image read above.
  const KQDictFiles::UserFile *own = KQDictFiles::userFileOf(settings.nMethod);
  const KQUserDictFile::Format strokeFormat = {KQDictFiles::isStrokeUserImage, nullptr, KQDictFiles::kStrokeUserSize,
                                               nullptr};
  KQUserDictFile user(userPath, own ? own->format() : strokeFormat);
  if (stroke) {
    user.setNewImage(KQDictFiles::kStrokeUserSize, [&files](std::vector<u8> *image) {
      return KQDictFiles::buildStrokeUser(image, files.image(KQ_DICT_ID_BH_SYSTEM));
    });
  }
  user.setTempFolder(tempFolder);
  bool loadedNew = false;
  bool keep = !userPath.empty();
  if (!keep) {
    fprintf(stderr, "kqsession: neither HOME nor XDG_DATA_HOME is set; learning is not kept\n");
    user.load();  // no path: a new block
    user.keepAsIs("no data folder");
  } else {
    KQUserDictFile::Load loaded = user.load();
    loadedNew = loaded == KQUserDictFile::Load::New;
    if (loaded != KQUserDictFile::Load::Loaded && loaded != KQUserDictFile::Load::New) {
      fprintf(stderr,
              "kqsession: %s.\n  The file is kept as it is; this session starts with an empty user\n"
              "  dictionary and does not save its learning. Move the file away to start a new one.\n",
              user.describe(loaded).c_str());
      keep = false;
    }
  }

  KQEngineSession engine;
  KQEngineSession::Open opened = engine.open(settings, &user.image(), files.creationBlocks());
  if (opened != KQEngineSession::Open::Ready) {
    fprintf(stderr, "kqsession: %s\n", KQEngineSession::describe(opened, settings.nMethod).c_str());
    return opened == KQEngineSession::Open::BadScheme ? kExitUsage : kExitNoEngine;
  }
  if (keep && !user.imageValid()) {
    // The Pinyin engine builds a new dictionary into a zeroed block;
    // without one there is nothing worth a file.
    fprintf(stderr, "kqsession: the engine made no user dictionary; learning is not kept\n");
    user.keepAsIs("no user dictionary in the engine");
  } else if (loadedNew) {
    // What the engine made of the zeroed block is where learning starts.
    user.setBase();
  }

  files.attach(&engine);

  catchSignals();
  const bool terminal = isatty(STDIN_FILENO);
  if (terminal) {
    if (stroke)
      printf("KQInput conversion session, strokes%s. ", digits ? " by digit" : "");
    else
      printf("KQInput conversion session, %s, scheme %s. ", KQMethodName::name(settings.nMethod).c_str(),
             KQSchemeName::name(settings.nScheme).c_str());
    if (user.writable())
      printf("User dictionary: %s\n", user.path().c_str());
    else
      printf("Learning is not kept.\n");
    KQConvertSession::printHelp(stdout, settings.nMethod == KQ_METHOD_ENGLISH);
  }
  KQConvertSession session(&engine, &user, settings.nPageSize, stdout, stderr);
  // Without a data folder nothing is kept, the address files neither.
  if (keep && slash != std::string::npos) session.setDictFiles(&files);
  session.setAssociate(settings.bAssociate);
  if (stroke) session.setStroke(digits);
  const int code = session.run(stdin);
  if (terminal) printf("\n");
  return code ? kExitNotSaved : kExitOk;
}
