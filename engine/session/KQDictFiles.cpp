/*
** KQDictFiles: the session's dictionary files.
*/
#include "KQDictFiles.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "BHDict.h"
#include "KQBlockView.h"
#include "KQDict.h"
#include "KQUserDictFile.h"
#include "platform/core/Files.h"

// Within a row, the fourth field counts only for Attach::Update, the fifth marks a file the engine
// learns into, and a row without a sixth field serves kAnyMethod. Row order is kept through files_
// into the descriptor lists and the absent-file message.
const std::vector<KQDictFiles::Spec> &KQDictFiles::sessionFiles() {
  static const std::vector<Spec> kFiles = {
      {kUrlDictName, KQ_DICT_ID_URL, Attach::Creation, 0, true},
      {kEmailDictName, KQ_DICT_ID_EMAIL, Attach::Creation, 0, true},
      {kChaiZiDictName, KQ_DICT_ID_PY_CHAIZI, Attach::Creation, 0},
      {kSpecPhraseDictName, KQ_DICT_ID_PERSONAL, Attach::Update, 2},
      {kHanInfoDictName, KQ_DICT_ID_HANINFO, Attach::Creation, 0},
      {kSPAssistDictName, KQ_DICT_ID_SP_ASSIST, Attach::Update, 3},
      {kStrokeDictName, KQ_DICT_ID_BH_SYSTEM, Attach::Creation, 0, false, KQ_METHOD_STROKE},
      {kEnglishDictName, KQ_DICT_ID_EN_SYSTEM, Attach::Creation, 0, false, KQ_METHOD_ENGLISH},
      {kEnglishBigramDictName, KQ_DICT_ID_EN_BIGRAM, Attach::Creation, 0, false, KQ_METHOD_ENGLISH},
  };
  return kFiles;
}

// From the present table, English gets its 2 rows, stroke gets its own row plus the 6 shared ones,
// and Pinyin gets the 6 shared ones.
std::vector<KQDictFiles::Spec> KQDictFiles::sessionFiles(u32 method) {
  std::vector<Spec> out;
  for (const Spec &s : sessionFiles()) {
    // English reads its words and pairs alone.
    if (s.method == method || (s.method == kAnyMethod && method != KQ_METHOD_ENGLISH)) out.push_back(s);
  }
  return out;
}

// A method other than English or stroke falls through to the Pinyin name.
const char *KQDictFiles::userDictName(u32 method) {
  if (method == KQ_METHOD_ENGLISH) return kEnglishUserDictName;
  return method == KQ_METHOD_STROKE ? kStrokeUserDictName : kUserDictName;
}

u32 KQDictFiles::isStrokeUserImage(const _KQ_BLOCK *pBlock) {
  if (!pBlock || !pBlock->pAddress) return 0;
  _BH_DICT dict;
  _KQ_BLOCK b = *pBlock;
  // The checks short-circuit in this order: the block is checked before it is opened, and dict has
  // no contents to ask about until BHDict_Initialize has returned 1. The calls work on b, a copy
  // of the descriptor, because pBlock is const.
  return BHDict_CheckBlock(&b) == KQ_BLOCK_OK && BHDict_Initialize(&dict, &b) == 1 && BHDict_IsUser(&dict);
}

// The block points straight into image, so the vector gets its full size first and must not be
// resized while the block is in use.
bool KQDictFiles::buildStrokeUser(std::vector<u8> *image, const std::vector<u8> &system) {
  image->assign(kStrokeUserSize, 0);
  _KQ_BLOCK block = {image->data(), (u32)image->size()};
  _KQ_BLOCK source = {const_cast<u8 *>(system.data()), (u32)system.size()};
  _BH_DICT_BUILD_INFO info{};
  info.aInfo[1] = kStrokeUserSeeds;
  // A missing or refused system dictionary seeds nothing.
  if (BHDict_UserBuild(&block, &info, system.empty() ? nullptr : &source) == 1) return true;
  // Second attempt without a source, reached also when system was empty to begin with.
  return BHDict_UserBuild(&block, &info, nullptr) == 1;
}

// Presence is judged by the path, as elsewhere in this class. The returned reference is to the
// held image itself, so a later load() changes what it shows.
const std::vector<u8> &KQDictFiles::image(u32 dictId) const {
  static const std::vector<u8> kNone;
  for (const File &f : files_) {
    if (f.spec.dictId == dictId && !f.from.empty()) return f.image;
  }
  return kNone;
}

// Searches the full table, whatever method the session runs. The pointer stays valid because the
// table is static.
const KQDictFiles::Spec *KQDictFiles::fileOf(u32 dictId) {
  for (const Spec &s : sessionFiles()) {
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
  // readlink writes no terminating zero, so the string is built from the returned count.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return std::string();
  std::string path(exe, (size_t)n);
  // The program lies in one folder of the tree, the resources in share/.
  for (int up = 0; up < 2; up++) {
    // "/opt/kq/bin/prog" becomes "/opt/kq/bin", then "/opt/kq", giving "/opt/kq/share/kqinput". A
    // program at "/bin/prog" runs out of folders on the second pass and gives an empty result.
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

// Must run before any descriptors are made: they point into the images, which are cleared and
// refilled here. The temporary folder is handed over here too, so setTempFolder has to come first.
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
      // Compares which string is meant, not its text, so the user's pass is told apart even when
      // both folders have the same path.
      if (f.learned && folder == &userFolder_) {
        found = f.learned->read(&f.image) == KQLearnedFile::Read::Found && !f.image.empty();
      } else {
        found = read(path, &f.image);
      }
      if (found) {
        f.from = path;
        // The engine changes f.image in place; this second copy is what save() compares it with to
        // see whether anything was learned.
        f.read = f.image;
        // A staged copy is where the learning starts from.
        if (f.learned) f.learned->setBase(f.image);
        break;
      }
      // A failed or empty read must not leave bytes behind for the next folder or for an absent
      // file.
      f.image.clear();
    }
  }
}

// Before load() has run, every file counts as absent and is named.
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

// Collects each update kind once, in table order. With the shared rows that is 2 and then 3, so
// two updates of at most one block each; the English rows give none.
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

// Take these afresh after a save that merged, since the write is given the image to change and
// older descriptors may no longer match it.
std::vector<_KQ_DICT_BLOCK> KQDictFiles::writeBackBlocks() {
  std::vector<_KQ_DICT_BLOCK> blocks;
  for (File &f : files_) {
    if (f.spec.writeBack && !f.from.empty()) blocks.push_back(block(f));
  }
  return blocks;
}

// A file that fails keeps its old f.read, so it still differs and is tried again at the next save.
// With several failures, *error holds the last one.
bool KQDictFiles::save(std::string *error, bool *merged) {
  bool ok = true;
  for (File &f : files_) {
    if (!f.spec.writeBack || f.from.empty() || f.image == f.read) continue;
    // Reached when the file came from the resources and there is no user folder to write into.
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
    // The flag is only ever raised here, so the caller must clear it beforehand.
    if (saved.result == KQLearnedFile::Saved::Result::Merged && merged) *merged = true;
    // The saved bytes become the new baseline, and source() now reports the user's copy even if
    // the file was first read from the resources.
    f.read = f.image;
    f.from = f.learned->path();
  }
  return ok;
}
