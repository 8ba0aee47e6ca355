// KQInputConvert: the dictionary files the engine reads and the learned ones
// written back.
//
// Every file lies in the user's Dict/ folder, or, when it is not there, at
// the same relative path in the bundle's resources. The user dictionary is
// the user's folder's only. Names of category and assist files come from the
// preference file, so only fixed names and "<folder>//<stem>.mvdic" with a
// safe stem are read: no preference value can name a file elsewhere.
//
// What the user owns is never lost: every write goes to a temporary file
// renamed into place, a user dictionary file that cannot be used is renamed
// aside before the first save replaces it, and one that cannot be read is
// never written over.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <utility>

#include "input/convert/KQInputConvert.h"
#include "platform/core/Files.h"
#include "platform/core/Log.h"

namespace {

// The folders whose files are named "<folder>//<stem>.mvdic".
const char *const kStemFolders[] = {KQDictFiles::kCategoryFolder, KQDictFiles::kAssistFolder};

constexpr std::string_view kDictSuffix = ".mvdic";

bool Exists(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

// Every id asked for is a row of the table.
std::vector<u8> &KQInputConvert::fileBlock(u32 dictId) {
  return kqFileBlocks_[(size_t)(KQDictFiles::fileOf(dictId) - KQDictFiles::sessionFiles().data())];
}

std::optional<std::string> KQInputConvert::dictRelativePath(const std::string &name) const {
  for (const KQDictFiles::Spec &fixed : KQDictFiles::sessionFiles()) {
    if (name == fixed.name) return name;
  }
  for (const char *folder : kStemFolders) {
    const std::string prefix = std::string(folder) + "//";
    if (name.size() <= prefix.size() + kDictSuffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - kDictSuffix.size(), kDictSuffix.size(), kDictSuffix) != 0)
      continue;
    const std::string stem = name.substr(prefix.size(), name.size() - prefix.size() - kDictSuffix.size());
    if (kq::plat::isSafeStem(stem)) return std::string(folder) + "/" + stem + std::string(kDictSuffix);
  }
  return std::nullopt;
}

bool KQInputConvert::loadPhraseDict(const std::string &name, std::vector<u8> *dict) {
  std::vector<u8>().swap(*dict);
  const std::optional<std::string> relative = dictRelativePath(name);
  if (!relative) return false;
  std::string path = dictDir_ + "/" + *relative;
  if (!Exists(path)) path = bundle_.resource(*relative);
  std::optional<kq::plat::Bytes> bytes = kq::plat::readFile(path, kFileMax);
  if (!bytes || bytes->empty()) return false;
  *dict = std::move(*bytes);
  return true;
}

bool KQInputConvert::checkDictDir() { return kq::plat::makeDirs(dictDir_, 0700); }

bool KQInputConvert::savePhraseDict(const std::string &name, const std::vector<u8> &dict) {
  bool written = name == KQDictFiles::kUserDictName;
  for (const KQDictFiles::Spec &f : KQDictFiles::sessionFiles()) written |= f.writeBack && name == f.name;
  if (!written) return false;
  if (!checkDictDir()) return false;
  if (dict.empty()) return true;
  return kq::plat::writeAtomic(dictDir_ + "/" + name, kq::plat::ByteView(dict.data(), dict.size()));
}

// ---- The user dictionary ----

void KQInputConvert::loadUserDict() {
  kqUserDict_ = std::make_unique<KQUserDictFile>(dictDir_ + "/" + KQDictFiles::kUserDictName);
  kqUserDict_->setTempFolder(tempDir_);
  userLoad_ = kqUserDict_->load();
  switch (userLoad_) {
    case KQUserDictFile::Load::Loaded:
    case KQUserDictFile::Load::New:
      break;
    case KQUserDictFile::Load::Invalid:
    case KQUserDictFile::Load::TooLarge:
      kq::plat::warn(kqUserDict_->describe(userLoad_) +
                     "; a new one is started, and the file is renamed to .bad when it is first saved");
      // The first save keeps the file aside, numbered, never over an
      // earlier copy, then writes the new dictionary.
      kqUserDict_->replaceRefused();
      break;
    case KQUserDictFile::Load::Unreadable:
      kq::plat::warn(kqUserDict_->describe(userLoad_) +
                     "; it is left as it is, and what is learned now is kept in memory only");
      break;
  }
}

// The user's copy, read without blocking and kept as the start of a later
// merge, else the bundle's.
bool KQInputConvert::loadLearnedDict(const std::string &name, KQLearnedFile *file, std::vector<u8> *image) {
  image->clear();
  switch (file->read(image)) {
    case KQLearnedFile::Read::Found:
      if (!image->empty()) return true;
      break;
    case KQLearnedFile::Read::Missing:
      if (!loadPhraseDict(name, image)) return false;
      file->setBase(*image);
      return true;
    case KQLearnedFile::Read::NotRegular:
    case KQLearnedFile::Read::TooLarge:
    case KQLearnedFile::Read::Failed:
      kq::plat::warn("the dictionary file " + file->path() + " cannot be read; it is left as it is");
      break;
  }
  image->clear();
  return false;
}

// ---- Saving ----

void KQInputConvert::save(bool forced) {
  if (!(commitTimes_ > kSaveAfter || (forced && commitTimes_ >= 1))) return;
  saver_.saveNow();
}

KQLearningSaver::Outcome KQInputConvert::writeLearned() {
  KQLearningSaver::Outcome out;
  // A merge hands the engine new images, which resets its input: not while
  // keys are typed.
  const bool mayMerge = !hasEngine() || getKeyString().empty();
  bool merged = false;
  auto note = [&](const std::string &path, const KQLearnedFile::Saved &saved) {
    if (!saved.message.empty() && saved.ok()) kq::plat::warn(saved.message);
    switch (saved.result) {
      case KQLearnedFile::Saved::Result::Merged:
        merged = true;
        break;
      case KQLearnedFile::Saved::Result::Written:
        break;
      case KQLearnedFile::Saved::Result::Deferred:
        out.deferred = true;
        break;
      case KQLearnedFile::Saved::Result::Failed:
        out.failures.push_back({path, saved.error, saved.message});
        break;
    }
  };
  // A file that could not be read stays as it is: learning goes on in
  // memory only, as the warning at start said.
  if (userLoad_ != KQUserDictFile::Load::Unreadable) note(kqUserDict_->path(), kqUserDict_->write(mayMerge));
  // The other files the engine learns into.
  const std::vector<KQDictFiles::Spec> &table = KQDictFiles::sessionFiles();
  for (size_t i = 0; i < table.size(); i++) {
    if (learnedFiles_[i] && !kqFileBlocks_[i].empty())
      note(learnedFiles_[i]->path(), learnedFiles_[i]->write(&kqFileBlocks_[i], mayMerge));
  }
  if (merged && hasEngine()) {
    // Another program's learning came in: the engine takes the merged
    // images (kind 6: the user and address dictionaries), and the previous
    // commit, an id of the old image, is no context any more.
    std::vector<u8> &user = kqUserDict_->image();
    std::vector<_KQ_DICT_BLOCK> blocks = {{KQ_DICT_ID_PY_USER, 0, {user.data(), (u32)user.size()}}};
    for (size_t i = 0; i < table.size(); i++) {
      if (learnedFiles_[i] && !kqFileBlocks_[i].empty())
        blocks.push_back({table[i].dictId, 0, {kqFileBlocks_[i].data(), (u32)kqFileBlocks_[i].size()}});
    }
    session_.updateDict(6, blocks);
    session_.resetContext();
    resetPage();
  }
  // A failed write keeps the count, so that a forced save at the end
  // still tries.
  if (out.failures.empty() && !out.deferred) commitTimes_ = 0;
  return out;
}

// ---- Dictionary update ----

void KQInputConvert::updateOneDict(u32 kind, u32 dictId, const std::string &name, std::vector<u8> *block) {
  if (loadPhraseDict(name, block)) {
    session_.updateDict(kind, {{dictId, 0, {block->data(), (u32)block->size()}}});
  } else {
    session_.updateDict(kind, {});
  }
}

bool KQInputConvert::updateCateDicts(const std::vector<std::string> &cateNames,
                                     const std::string &assistName) {
  if (!hasEngine()) return false;
  // An old image is freed only after the engine has its successor or has
  // been told to drop the dictionary.
  std::vector<std::vector<u8>> old;

  // The personal phrases.
  const KQDictFiles::Spec *personal = KQDictFiles::fileOf(KQ_DICT_ID_PERSONAL);
  std::vector<u8> &phrases = fileBlock(KQ_DICT_ID_PERSONAL);
  old.push_back(std::exchange(phrases, {}));
  updateOneDict(personal->updateKind, personal->dictId, personal->name, &phrases);

  // The category files of the list, at most kCategoryMax.
  for (u32 i = 0; i < cateBlocksNum_; i++) old.push_back(std::exchange(kqCateBlocks_[i], {}));
  cateBlocksNum_ = 0;
  std::vector<_KQ_DICT_BLOCK> cates;
  for (size_t i = 0; i < cateNames.size() && i < (size_t)kCategoryMax; i++) {
    std::vector<u8> &image = kqCateBlocks_[cateBlocksNum_];
    if (!loadPhraseDict(cateNames[i], &image)) continue;
    cates.push_back({KQ_DICT_ID_CATEGORY, 0, {image.data(), (u32)image.size()}});
    cateBlocksNum_++;
  }
  session_.updateDict(KQDictFiles::kCategoryUpdateKind, cates);

  // The assist table of that name.
  const KQDictFiles::Spec *assist = KQDictFiles::fileOf(KQ_DICT_ID_SP_ASSIST);
  std::vector<u8> &codes = fileBlock(KQ_DICT_ID_SP_ASSIST);
  old.push_back(std::exchange(codes, {}));
  updateOneDict(assist->updateKind, assist->dictId, assistName, &codes);

  // The engine holds none of the old images any more.
  old.clear();
  // The engine reset its input for the new dictionaries.
  resetPage();
  takeRewrittenFiles();
  return true;
}

// A file the engine learns into that another program rewrote (the
// preferences program clears learned addresses, then posts the dictionary
// flag) comes in now rather than at the next save: a save merges what this
// session learned since its last one into it and hands the engine the
// result.
void KQInputConvert::takeRewrittenFiles() {
  for (size_t i = 0; i < learnedFiles_.size(); i++) {
    if (learnedFiles_[i] && !kqFileBlocks_[i].empty() && learnedFiles_[i]->changedOnDisk()) {
      saver_.learned();
      saver_.saveNow();
      return;
    }
  }
}
