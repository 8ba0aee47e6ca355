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
  return _kqFileBlocks[(size_t)(KQDictFiles::fileOf(dictId) - KQDictFiles::sessionFiles().data())];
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
  std::string path = _dictDir + "/" + *relative;
  if (!Exists(path)) path = _bundle.resource(*relative);
  std::optional<kq::plat::Bytes> bytes = kq::plat::readFile(path, kFileMax);
  if (!bytes || bytes->empty()) return false;
  *dict = std::move(*bytes);
  return true;
}

bool KQInputConvert::checkDictDir() { return kq::plat::makeDirs(_dictDir, 0700); }

bool KQInputConvert::savePhraseDict(const std::string &name, const std::vector<u8> &dict) {
  bool written = name == KQDictFiles::kUserDictName;
  for (const KQDictFiles::Spec &f : KQDictFiles::sessionFiles()) written |= f.writeBack && name == f.name;
  if (!written) return false;
  if (!checkDictDir()) return false;
  if (dict.empty()) return true;
  return kq::plat::writeAtomic(_dictDir + "/" + name, kq::plat::ByteView(dict.data(), dict.size()));
}

// ---- The user dictionary ----

void KQInputConvert::loadUserDict() {
  _kqUserDict = std::make_unique<KQUserDictFile>(_dictDir + "/" + KQDictFiles::kUserDictName);
  _userLoad = _kqUserDict->load();
  switch (_userLoad) {
    case KQUserDictFile::Load::Loaded:
    case KQUserDictFile::Load::New:
      break;
    case KQUserDictFile::Load::Invalid:
    case KQUserDictFile::Load::TooLarge:
      kq::plat::warn(_kqUserDict->describe(_userLoad) +
                     "; a new one is started, and the file is renamed to .bad when it is first saved");
      break;
    case KQUserDictFile::Load::Unreadable:
      kq::plat::warn(_kqUserDict->describe(_userLoad) +
                     "; it is left as it is, and what is learned now is kept in memory only");
      break;
  }
}

// Renames a refused user dictionary file out of the way, never over an
// earlier one.
bool KQInputConvert::setUserDictAside() {
  const std::string path = _dictDir + "/" + KQDictFiles::kUserDictName;
  for (int n = 1; n <= 9; n++) {
    const std::string aside = path + ".bad" + (n == 1 ? std::string() : "." + std::to_string(n));
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
      kq::plat::warn("the user dictionary that could not be used is kept as " + aside);
      return true;
    }
    if (errno == ENOENT) return true;  // gone already: nothing to keep
    if (errno != EEXIST) break;
  }
  kq::plat::warn("the user dictionary " + path + " cannot be renamed aside; it is not replaced");
  return false;
}

// ---- Saving ----

void KQInputConvert::save(bool forced) {
  if (!(_commitTimes > kSaveAfter || (forced && _commitTimes >= 1))) return;
  bool written = true;
  if (_userLoad != KQUserDictFile::Load::Unreadable) {
    if ((_userLoad == KQUserDictFile::Load::Invalid || _userLoad == KQUserDictFile::Load::TooLarge) &&
        !_userSetAside)
      _userSetAside = setUserDictAside();
    const bool mayReplace =
        _userSetAside || _userLoad == KQUserDictFile::Load::Loaded || _userLoad == KQUserDictFile::Load::New;
    written = mayReplace && savePhraseDict(KQDictFiles::kUserDictName, _kqUserDict->image());
  }
  // The other files the engine learns into.
  const std::vector<KQDictFiles::Spec> &table = KQDictFiles::sessionFiles();
  for (size_t i = 0; i < table.size(); i++) {
    if (table[i].writeBack) written = savePhraseDict(table[i].name, _kqFileBlocks[i]) && written;
  }
  // A failed write keeps the count, so that the next save tries again
  // instead of the learning being lost at exit.
  if (written) _commitTimes = 0;
}

// ---- Dictionary update ----

void KQInputConvert::updateOneDict(u32 kind, u32 dictId, const std::string &name, std::vector<u8> *block) {
  if (loadPhraseDict(name, block)) {
    _session.updateDict(kind, {{dictId, 0, {block->data(), (u32)block->size()}}});
  } else {
    _session.updateDict(kind, {});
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
  for (u32 i = 0; i < _cateBlocksNum; i++) old.push_back(std::exchange(_kqCateBlocks[i], {}));
  _cateBlocksNum = 0;
  std::vector<_KQ_DICT_BLOCK> cates;
  for (size_t i = 0; i < cateNames.size() && i < (size_t)kCategoryMax; i++) {
    std::vector<u8> &image = _kqCateBlocks[_cateBlocksNum];
    if (!loadPhraseDict(cateNames[i], &image)) continue;
    cates.push_back({KQ_DICT_ID_CATEGORY, 0, {image.data(), (u32)image.size()}});
    _cateBlocksNum++;
  }
  _session.updateDict(KQDictFiles::kCategoryUpdateKind, cates);

  // The assist table of that name.
  const KQDictFiles::Spec *assist = KQDictFiles::fileOf(KQ_DICT_ID_SP_ASSIST);
  std::vector<u8> &codes = fileBlock(KQ_DICT_ID_SP_ASSIST);
  old.push_back(std::exchange(codes, {}));
  updateOneDict(assist->updateKind, assist->dictId, assistName, &codes);

  // The engine holds none of the old images any more.
  old.clear();
  // The engine reset its input for the new dictionaries.
  resetPage();
  return true;
}
