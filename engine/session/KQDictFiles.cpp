/*
** KQDictFiles: the session's dictionary files.
*/
#include "KQDictFiles.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "KQDict.h"
#include "KQUserDictFile.h"
#include "platform/core/Files.h"

namespace {

const std::vector<KQDictFiles::Spec> &AllFiles() {
  using D = KQDictFiles;
  static const std::vector<D::Spec> kFiles = {
      {D::kUrlDictName, KQ_DICT_ID_URL, D::Attach::Creation, 0, true},
      {D::kEmailDictName, KQ_DICT_ID_EMAIL, D::Attach::Creation, 0, true},
      {D::kChaiZiDictName, KQ_DICT_ID_PY_CHAIZI, D::Attach::Creation, 0},
      {D::kSpecPhraseDictName, KQ_DICT_ID_PERSONAL, D::Attach::Update, 2},
      {D::kHanInfoDictName, KQ_DICT_ID_HANINFO, D::Attach::Creation, 0},
      {D::kSPAssistDictName, KQ_DICT_ID_SP_ASSIST, D::Attach::Update, 3},
      {D::kEnglishDictName, KQ_DICT_ID_EN_SYSTEM, D::Attach::Creation, 0, false, KQ_METHOD_ENGLISH},
      {D::kEnglishBigramDictName, KQ_DICT_ID_EN_BIGRAM, D::Attach::Creation, 0, false, KQ_METHOD_ENGLISH},
  };
  return kFiles;
}

}  // namespace

const std::vector<KQDictFiles::Spec> &KQDictFiles::sessionFiles(u32 method) {
  // One list per method, made once from the table.
  static const std::vector<std::vector<Spec>> kByMethod = [] {
    std::vector<std::vector<Spec>> lists(KQ_METHOD_SLOTS + 1);
    for (const Spec &s : AllFiles()) lists[s.method < KQ_METHOD_SLOTS ? s.method : KQ_METHOD_SLOTS].push_back(s);
    return lists;
  }();
  return kByMethod[method < KQ_METHOD_SLOTS ? method : KQ_METHOD_SLOTS];
}

const KQDictFiles::Spec *KQDictFiles::fileOf(u32 dictId, u32 method) {
  for (const Spec &s : sessionFiles(method)) {
    if (s.dictId == dictId) return &s;
  }
  return nullptr;
}

const KQDictFiles::UserFile *KQDictFiles::userFileOf(u32 method) {
  static const UserFile kUserFiles[] = {
      {KQ_METHOD_PINYIN, kUserDictName, KQ_DICT_ID_PY_USER, KQUserDictFile::pinyinFormat},
      {KQ_METHOD_ENGLISH, kEnglishUserDictName, KQ_DICT_ID_EN_USER, KQUserDictFile::englishFormat},
  };
  for (const UserFile &f : kUserFiles) {
    if (f.method == method) return &f;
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
  for (const Spec &s : specs) files_.push_back({s, {}, {}, {}, nullptr});
}

bool KQDictFiles::read(const std::string &path, std::vector<u8> *out) const {
  // Regular files only, opened without blocking: a FIFO in a file's place
  // must not hang the session.
  std::optional<kq::plat::Bytes> bytes = kq::plat::readFile(path, kMaxSize);
  if (!bytes || bytes->empty()) return false;
  *out = std::move(*bytes);
  return true;
}

void KQDictFiles::load() {
  for (File &f : files_) {
    f.image.clear();
    f.read.clear();
    f.from.clear();
    f.learned.reset();
    if (f.spec.writeBack && !userFolder_.empty()) {
      f.learned = std::make_shared<KQLearnedFile>(
          KQLearnedFile::addresses(userFolder_ + "/" + f.spec.name, tempFolder_));
    }
    for (const std::string *folder : {&userFolder_, &resourceFolder_}) {
      if (folder->empty()) continue;
      const std::string path = *folder + "/" + f.spec.name;
      bool found;
      if (f.learned && folder == &userFolder_) {
        found = f.learned->read(&f.image) == KQLearnedFile::Read::Found && !f.image.empty();
      } else {
        found = read(path, &f.image);
      }
      if (found) {
        f.from = path;
        f.read = f.image;
        // A staged copy is where the learning starts from.
        if (f.learned) f.learned->setBase(f.image);
        break;
      }
      f.image.clear();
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

std::vector<_KQ_DICT_BLOCK> KQDictFiles::writeBackBlocks() {
  std::vector<_KQ_DICT_BLOCK> blocks;
  for (File &f : files_) {
    if (f.spec.writeBack && !f.from.empty()) blocks.push_back(block(f));
  }
  return blocks;
}

bool KQDictFiles::save(std::string *error, bool *merged) {
  bool ok = true;
  for (File &f : files_) {
    if (!f.spec.writeBack || f.from.empty() || f.image == f.read) continue;
    if (!f.learned) {
      *error = std::string("no data folder: ") + f.spec.name + " is not kept";
      ok = false;
      continue;
    }
    // A staged file the engine learned into becomes the user's own copy.
    std::string why;
    const size_t slash = f.learned->path().rfind('/');
    if (!KQUserDictFile::makeFolders(f.learned->path().substr(0, slash), &why)) {
      *error = why;
      ok = false;
      continue;
    }
    const KQLearnedFile::Saved saved = f.learned->write(&f.image);
    if (!saved.ok()) {
      *error = saved.message;
      ok = false;
      continue;
    }
    if (saved.result == KQLearnedFile::Saved::Result::Merged && merged) *merged = true;
    f.read = f.image;
    f.from = f.learned->path();
  }
  return ok;
}
