/*
** KQDictFiles: the session's dictionary files.
*/
#include "KQDictFiles.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "KQDict.h"
#include "KQUserDictFile.h"

const std::vector<KQDictFiles::Spec> &KQDictFiles::sessionFiles() {
  static const std::vector<Spec> kFiles = {
      {kUrlDictName, KQ_DICT_ID_URL, Attach::Creation, 0, true},
      {kEmailDictName, KQ_DICT_ID_EMAIL, Attach::Creation, 0, true},
      {kChaiZiDictName, KQ_DICT_ID_PY_CHAIZI, Attach::Creation, 0},
      {kSpecPhraseDictName, KQ_DICT_ID_PERSONAL, Attach::Update, 2},
      {kHanInfoDictName, KQ_DICT_ID_HANINFO, Attach::Creation, 0},
      {kSPAssistDictName, KQ_DICT_ID_SP_ASSIST, Attach::Update, 3},
  };
  return kFiles;
}

const KQDictFiles::Spec *KQDictFiles::fileOf(u32 dictId) {
  for (const Spec &s : sessionFiles()) {
    if (s.dictId == dictId) return &s;
  }
  return nullptr;
}

std::string KQDictFiles::resourceFolder() {
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return std::string();
  std::string path(exe, (size_t)n);
  // The program lies in one folder of the tree, the resources in share/.
  for (int up = 0; up < 2; up++) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return std::string();
    path.resize(slash);
  }
  return path + "/share/kqinput";
}

KQDictFiles::KQDictFiles(std::string userFolder, std::string resourceFolder, std::vector<Spec> specs)
    : userFolder_(std::move(userFolder)), resourceFolder_(std::move(resourceFolder)) {
  for (const Spec &s : specs) files_.push_back({s, {}, {}, {}});
}

bool KQDictFiles::read(const std::string &path, std::vector<u8> *out) const {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || (size_t)st.st_size > kMaxSize)
    return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign((size_t)st.st_size, 0);
  in.read(reinterpret_cast<char *>(out->data()), (std::streamsize)out->size());
  // A file that shrank while it was read counts as unreadable.
  if ((size_t)in.gcount() != out->size()) {
    out->clear();
    return false;
  }
  return true;
}

void KQDictFiles::load() {
  for (File &f : files_) {
    f.image.clear();
    f.read.clear();
    f.from.clear();
    for (const std::string *folder : {&userFolder_, &resourceFolder_}) {
      if (folder->empty()) continue;
      const std::string path = *folder + "/" + f.spec.name;
      if (read(path, &f.image)) {
        f.from = path;
        f.read = f.image;
        break;
      }
    }
  }
}

std::string KQDictFiles::absentMessage() const {
  std::string names;
  for (const File &f : files_) {
    if (!f.from.empty()) continue;
    names += (names.empty() ? "" : ", ") + std::string(f.spec.name);
  }
  if (names.empty()) return names;
  std::string where = userFolder_.empty() ? resourceFolder_ : userFolder_ + " or " + resourceFolder_;
  return "dictionary files missing, empty or unreadable (looked in " + where + "): " + names +
         "; the session runs without them";
}

std::string KQDictFiles::source(const std::string &name) const {
  for (const File &f : files_) {
    if (name == f.spec.name) return f.from;
  }
  return std::string();
}

std::vector<_KQ_DICT_BLOCK> KQDictFiles::creationBlocks() {
  std::vector<_KQ_DICT_BLOCK> blocks;
  for (File &f : files_) {
    if (!f.from.empty() && f.spec.attach == Attach::Creation) blocks.push_back(block(f));
  }
  return blocks;
}

void KQDictFiles::attach(KQEngineSession *engine) {
  std::vector<u32> kinds;
  for (const File &f : files_) {
    if (f.spec.attach != Attach::Update) continue;
    bool seen = false;
    for (u32 k : kinds) seen |= k == f.spec.updateKind;
    if (!seen) kinds.push_back(f.spec.updateKind);
  }
  // One update per kind with all its files; a kind whose files are all
  // absent is not updated, so the engine keeps none.
  for (u32 kind : kinds) {
    std::vector<_KQ_DICT_BLOCK> blocks;
    for (File &f : files_) {
      if (f.spec.attach == Attach::Update && f.spec.updateKind == kind && !f.from.empty()) blocks.push_back(block(f));
    }
    if (!blocks.empty()) engine->updateDict(kind, blocks);
  }
}

bool KQDictFiles::save(std::string *error) {
  bool ok = true;
  for (File &f : files_) {
    if (!f.spec.writeBack || f.from.empty() || f.image == f.read) continue;
    if (userFolder_.empty()) {
      *error = std::string("no data folder: ") + f.spec.name + " is not kept";
      ok = false;
      continue;
    }
    // A staged file the engine learned into becomes the user's own copy.
    const std::string path = userFolder_ + "/" + f.spec.name;
    std::string why;
    if (!KQUserDictFile::writeAtomically(path, f.image, &why)) {
      *error = why;
      ok = false;
      continue;
    }
    f.read = f.image;
    f.from = path;
  }
  return ok;
}
