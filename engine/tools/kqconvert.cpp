/*
** kqconvert: converts lines of keys read on standard input into their best
** sentences through the engine's operation table, one output line per input
** line, or the first N candidates with their info bits. See usage() for the
** flags and the exit codes.
*/
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "KQConvertTool.h"
#include "KQDictFiles.h"
#include "KQEngineSession.h"
#include "KQToolText.h"
#include "KQUserDictFile.h"

namespace {

// Exit codes; scripts rely on them.
enum : int {
  kExitOk = 0,         // every line converted
  kExitSomeLines = 1,  // some lines refused or without a conversion; the others printed
  kExitUsage = 2,      // bad command line
  kExitNoEngine = 3,   // the engine cannot convert (no such method, no memory)
  kExitUserDict = 4,   // the user dictionary was refused; nothing converted, the file kept
  kExitSave = 5,       // converted, but the user dictionary could not be saved
};

void usage(FILE *out) {
  fprintf(out,
          "usage: kqconvert [options] < keys\n"
          "Reads one string of keys per line and prints its best sentence.\n"
          "\n"
          "  -m, --method NAME  input method: %s. English prints the first\n"
          "                     candidate after the text as typed, and under --scheme nine\n"
          "                     types digits by their keypad letters. Stroke: strokes by\n"
          "                     letter (h s p n z, d for the dot, * any, ' between\n"
          "                     characters) or digit (1-5, 6 any, 7 = 12, 8 = 25, 9 = '); a\n"
          "                     line's text is what selecting the first candidate until the\n"
          "                     input completes gives\n"
          "  -s, --scheme NAME  keyboard scheme: %s\n"
          "  -f, --fuzzy PAIRS  fuzzy pairs, comma-separated: %s\n"
          "      --no-correction  no typo correction (it is on by default)\n"
          "  -n N               print the first N candidates (1..%u) of each line with their\n"
          "                     info bits: a \"# keys\" line, then \"index<TAB>text<TAB>info<TAB>names\"\n"
          "                     per candidate, then an empty line\n"
          "  -u, --user FILE    use FILE as the user dictionary image (a new one when it does not\n"
          "                     exist); written back atomically at the end when it changed\n"
          "  -c, --commit       commit each line's best sentence, so that the engine learns it\n"
          "      --no-learn     learn nothing from commits\n"
          "      --traditional  traditional characters\n"
          "  -h, --help         this text\n"
          "\n"
          "A line of more keys than the engine holds (%u) gets its best sentence in parts; with\n"
          "-n or -c it is refused. A refused line (a character that is not a key of the scheme)\n"
          "is reported on standard error and gives an empty output line; so does a line without\n"
          "a conversion.\n"
          "\n"
          "Exit codes:\n"
          "  0  every line converted\n"
          "  1  some lines were refused or did not convert (the others are printed)\n"
          "  2  bad command line\n"
          "  3  the engine cannot convert (no such method in this engine, or no memory)\n"
          "  4  the user dictionary is not valid or cannot be read: nothing converted, file kept\n"
          "  5  converted, but the user dictionary could not be saved (the old file is kept)\n",
          KQMethodName::list().c_str(), KQSchemeName::list().c_str(), KQFuzzyName::list().c_str(),
          KQConvertTool::kMaxCandidates,
          KQEngineSession::kMaxKeys);
}

struct Options {
  KQConvertSettings settings;
  KQConvertTool::Options tool;
  std::string userPath;
};

bool parseCount(const char *text, u16 *out) {
  char *end = nullptr;
  long v = strtol(text, &end, 10);
  if (!end || *end || end == text || v < 1 || v > KQConvertTool::kMaxCandidates) return false;
  *out = (u16)v;
  return true;
}

// 0 to go on, else the exit code.
int parseArgs(int argc, char **argv, Options *o) {
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    auto value = [&](const char *flag) -> const char * {
      if (i + 1 >= argc) {
        fprintf(stderr, "kqconvert: %s needs a value\n", flag);
        return nullptr;
      }
      return argv[++i];
    };
    if (a == "-h" || a == "--help") {
      usage(stdout);
      return -1;
    } else if (a == "-m" || a == "--method") {
      const char *v = value("--method");
      if (!v) return kExitUsage;
      if (!KQMethodName::parse(v, &o->settings.nMethod)) {
        fprintf(stderr, "kqconvert: unknown method \"%s\"; methods: %s\n", v, KQMethodName::list().c_str());
        return kExitUsage;
      }
    } else if (a == "--traditional") {
      o->settings.bTraditional = true;
    } else if (a == "-s" || a == "--scheme") {
      const char *v = value("--scheme");
      if (!v) return kExitUsage;
      if (!KQSchemeName::parse(v, &o->settings.nScheme)) {
        fprintf(stderr, "kqconvert: unknown scheme \"%s\"; schemes: %s\n", v, KQSchemeName::list().c_str());
        return kExitUsage;
      }
    } else if (a == "-f" || a == "--fuzzy") {
      const char *v = value("--fuzzy");
      if (!v) return kExitUsage;
      std::string bad;
      if (!KQFuzzyName::parse(v, &o->settings.nFuzzy, &bad)) {
        fprintf(stderr, "kqconvert: unknown fuzzy pair \"%s\"; pairs: %s\n", bad.c_str(),
                KQFuzzyName::list().c_str());
        return kExitUsage;
      }
    } else if (a == "--no-correction") {
      o->settings.bCorrection = false;
    } else if (a == "--correction") {
      o->settings.bCorrection = true;
    } else if (a == "-n") {
      const char *v = value("-n");
      if (!v) return kExitUsage;
      if (!parseCount(v, &o->tool.nCandidates)) {
        fprintf(stderr, "kqconvert: -n wants a number from 1 to %u, not \"%s\"\n",
                KQConvertTool::kMaxCandidates, v);
        return kExitUsage;
      }
    } else if (a == "-u" || a == "--user") {
      const char *v = value("--user");
      if (!v) return kExitUsage;
      if (!*v) {
        fprintf(stderr, "kqconvert: --user wants a file name\n");
        return kExitUsage;
      }
      o->userPath = v;
    } else if (a == "-c" || a == "--commit") {
      o->tool.bCommit = true;
    } else if (a == "--no-learn") {
      o->settings.bLearn = false;
    } else {
      fprintf(stderr, "kqconvert: unknown argument \"%s\" (see --help)\n", a.c_str());
      return kExitUsage;
    }
  }
  return 0;
}

int run(const Options &o) {
  const u32 method = o.settings.nMethod;
  const bool stroke = method == KQ_METHOD_STROKE;
  // Pinyin converts on the built-in images alone. English reads its words
  // beside the user file, else from the staged resources; stroke its
  // dictionary from the staged resources. Read first: a new stroke user
  // dictionary is seeded from the system's.
  const size_t slash = o.userPath.rfind('/');
  KQDictFiles files(slash == std::string::npos || stroke ? std::string() : o.userPath.substr(0, slash),
                    KQDictFiles::resourceFolder(), KQDictFiles::sessionFiles(method));
  if (method != KQ_METHOD_PINYIN) {
    files.load();
    const std::string absent = files.absentMessage();
    if (!absent.empty()) fprintf(stderr, "kqconvert: %s\n", absent.c_str());
  }
  const KQDictFiles::UserFile *own = KQDictFiles::userFileOf(method);
  const KQUserDictFile::Format strokeFormat = {KQDictFiles::isStrokeUserImage, nullptr, KQDictFiles::kStrokeUserSize,
                                               nullptr};
  KQUserDictFile user(o.userPath, own ? own->format() : strokeFormat);
  if (stroke) {
    user.setNewImage(KQDictFiles::kStrokeUserSize, [&files](std::vector<u8> *image) {
      return KQDictFiles::buildStrokeUser(image, files.image(KQ_DICT_ID_BH_SYSTEM));
    });
  }
  if (!o.userPath.empty()) {
    KQUserDictFile::Load loaded = user.load();
    if (loaded != KQUserDictFile::Load::Loaded && loaded != KQUserDictFile::Load::New) {
      fprintf(stderr, "kqconvert: %s; it is left as it is\n", user.describe(loaded).c_str());
      return kExitUserDict;
    }
  } else if (method == KQ_METHOD_ENGLISH) {
    user.load();  // no path: a new block
  }
  const bool ownBlock = !o.userPath.empty() || method == KQ_METHOD_ENGLISH;
  KQEngineSession engine;
  // An English session without a user file learns into a new block it
  // never saves.
  KQEngineSession::Open opened =
      engine.open(o.settings, ownBlock ? &user.image() : nullptr, files.creationBlocks());
  if (opened != KQEngineSession::Open::Ready) {
    fprintf(stderr, "kqconvert: %s\n", KQEngineSession::describe(opened, method).c_str());
    return opened == KQEngineSession::Open::BadScheme ? kExitUsage : kExitNoEngine;
  }

  if (!o.userPath.empty() && !user.imageValid()) {
    fprintf(stderr, "kqconvert: the engine made no user dictionary; %s is not written\n", o.userPath.c_str());
    user.keepAsIs("no user dictionary in the engine");
  }

  if (stroke) files.attach(&engine);
  // Selecting strokes learns; only committing keeps it.
  if (stroke && !o.tool.bCommit) user.keepAsIs("nothing committed");

  KQConvertTool::Options toolOptions = o.tool;
  toolOptions.nScheme = o.settings.nScheme;
  toolOptions.nMethod = o.settings.nMethod;
  KQConvertTool converter(&engine, toolOptions, stdout, stderr);
  const int code = converter.run(stdin) ? kExitOk : kExitSomeLines;

  if (!o.userPath.empty() && user.writable() && user.changed()) {
    std::string error;
    if (!user.save(&error)) {
      fprintf(stderr, "kqconvert: %s\n", error.c_str());
      return kExitSave;
    }
  }
  return code;
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  int parsed = parseArgs(argc, argv, &o);
  if (parsed < 0) return kExitOk;
  if (parsed) return parsed;
  // A closed output must not end the run before the user dictionary is saved.
  signal(SIGPIPE, SIG_IGN);
  return run(o);
}
