/*
** The user dictionary file of the tools and the input method.
*/
#include "KQUserDictFile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "EnDict.h"
#include "PYDict.h"
#include "platform/core/Files.h"

// Without a check, the engine's check and merge are used together and the merge argument is
// ignored; with one, merge is taken as given, even null. The members are initialised in
// declaration order: path_ copies the argument before file_ moves it, and check_ is set before
// file_ uses it.
KQUserDictFile::KQUserDictFile(std::string path, ImageCheck check, ImageMerge merge)
    : path_(path), check_(check ? check : isUsableImage),
      file_(std::move(path), check_, check ? merge : PYDict_MergeLearned, kMaxSize) {}

KQUserDictFile::KQUserDictFile(std::string path, const Format &format)
    : path_(path), check_(format.check), file_(std::move(path), format.check, format.merge, kMaxSize) {
  const ImageBuild build = format.build;
  // The lambda captures the function pointer by value, so it does not depend on format outliving
  // the constructor. A null build gives an empty NewImage, which loadFile() skips, leaving the
  // block zeroed.
  setNewImage(format.newSize, build ? NewImage([build](std::vector<u8> *image) {
    const _KQ_BLOCK block = {image->data(), (u32)image->size()};
    return build(&block) == 1;
  })
                                    : NewImage());
}

// The table is a function-local static, made on the first call, so the returned reference stays
// valid afterwards.
const KQUserDictFile::Format &KQUserDictFile::pinyinFormat() {
  static const Format kFormat = {isUsableImage, PYDict_MergeLearned, kNewSize, nullptr};
  return kFormat;
}

// EnDict's check answers 0 for a usable block.
static u32 IsUsableEnglishImage(const _KQ_BLOCK *pBlock) { return EnDict_CheckUser(pBlock) == 0; }

const KQUserDictFile::Format &KQUserDictFile::englishFormat() {
  static const Format kFormat = {IsUsableEnglishImage, nullptr, EnDict_User_GetSize(), EnDict_User_BuildDict};
  return kFormat;
}

u32 KQUserDictFile::isUsableImage(const _KQ_BLOCK *pBlock) {
  // The deep validation runs only once the header check has passed.
  return PYDict_IsValidBlock(pBlock) && PYDict_ValidateImage(pBlock->pAddress, pBlock->nSize);
}

KQUserDictFile::Load KQUserDictFile::load() {
  // Remembered because replaceRefused() allows writing again only after Invalid or TooLarge.
  loaded_ = loadFile();
  return loaded_;
}

KQUserDictFile::Load KQUserDictFile::loadFile() {
  // The new block is made before the file is looked at, so every early return below leaves a
  // full-sized image in memory. A failed build may have filled part of it, hence the second
  // zeroing.
  image_.assign(newSize_, 0);
  if (build_ && !build_(&image_)) image_.assign(newSize_, 0);
  onDisk_ = false;
  // Each load starts afresh, which also lifts an earlier keepAsIs().
  writable_ = true;
  reason_.clear();

  std::vector<u8> bytes;
  switch (file_.read(&bytes)) {
    case KQLearnedFile::Read::Missing:
      return Load::New;
    case KQLearnedFile::Read::NotRegular:
      reason_ = "not a regular file";
      writable_ = false;
      return Load::Unreadable;
    case KQLearnedFile::Read::Failed:
      reason_ = strerror(file_.error() ? file_.error() : EIO);
      writable_ = false;
      return Load::Unreadable;
    case KQLearnedFile::Read::TooLarge:
      writable_ = false;
      return Load::TooLarge;
    case KQLearnedFile::Read::Found:
      break;
  }
  // Nothing to lose: an empty file is a dictionary not made yet.
  onDisk_ = true;
  if (bytes.empty()) return Load::New;
  // The engine takes a user block of at least the new size; anything
  // shorter was not written by this system, so it is someone's file to keep.
  _KQ_BLOCK block = {bytes.data(), (u32)bytes.size()};
  // The size is tested first, so the check never sees a short block. For the Pinyin format the
  // least is 4 << 20 = 4194304 bytes; a file of 4194303 bytes is Invalid.
  if (bytes.size() < newSize_ || !check_(&block)) {
    // Not ours to merge into: a later write keeps it aside first.
    file_.forget();
    onDisk_ = false;
    writable_ = false;
    return Load::Invalid;
  }
  image_ = std::move(bytes);
  return Load::Loaded;
}

bool KQUserDictFile::imageValid() {
  _KQ_BLOCK block = {image_.data(), (u32)image_.size()};
  // An empty vector is turned down before the check is called.
  return !image_.empty() && check_(&block);
}

// A new dictionary passed to setBase() equals the base although no file exists yet; onDisk_ is
// what makes it still count as changed.
bool KQUserDictFile::changed() const { return !onDisk_ || image_ != file_.base(); }

std::string KQUserDictFile::describe(Load result) const {
  switch (result) {
    case Load::Invalid:
      return "user dictionary " + path_ + " is not a valid dictionary image";
    case Load::TooLarge:
      return "user dictionary " + path_ + " is larger than " + std::to_string(kMaxSize >> 20) + " MiB";
    case Load::Unreadable:
      return "user dictionary " + path_ + " cannot be read: " + reason_;
    case Load::Loaded:
    case Load::New:
      break;
  }
  return std::string();
}

KQLearnedFile::Saved KQUserDictFile::write(bool mayMerge) {
  // The result keeps its default, Failed. reason_ is empty after Invalid and TooLarge, so the
  // brackets appear only for an unreadable file or a reason given to keepAsIs().
  if (!writable_) {
    KQLearnedFile::Saved s;
    s.error = EPERM;
    s.message = "not written: " + path_ + " is kept as it is" + (reason_.empty() ? "" : " (" + reason_ + ")");
    return s;
  }
  const size_t slash = path_.rfind('/');
  std::string why;
  if (!makeFolders(slash == std::string::npos ? "." : (slash == 0 ? "/" : path_.substr(0, slash)), &why)) {
    KQLearnedFile::Saved s;
    s.error = errno ? errno : ENOTDIR;
    s.message = why;
    return s;
  }
  KQLearnedFile::Saved s = file_.write(&image_, mayMerge);
  // Deferred and Failed leave onDisk_ as it was, so a dictionary that has not reached the disk
  // still counts as changed.
  if (s.ok()) onDisk_ = true;
  return s;
}

bool KQUserDictFile::save(std::string *error) {
  // With merging allowed the result cannot be Deferred, so false here means a failure. *error is
  // left alone on success.
  const KQLearnedFile::Saved s = write(true);
  if (!s.ok()) *error = s.message;
  return s.ok();
}

// Unlike write(), this compares with no base and merges nothing: whatever is at the path is
// replaced by these bytes.
bool KQUserDictFile::writeAtomically(const std::string &path, const std::vector<u8> &bytes, std::string *error,
                                     const std::string &tempFolder) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  if (!makeFolders(folder, error)) return false;
  kq::plat::ReplacingFile file(path, tempFolder);
  if (!file.ok() || !file.write(kq::plat::ByteView(bytes.data(), bytes.size())) || !file.commit()) {
    *error = file.failure().describe();
    return false;
  }
  return true;
}

std::string KQUserDictFile::dataFolder() {
  // A relative XDG_DATA_HOME is invalid and ignored, as the base directory
  // rules say.
  const char *xdg = getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/KQInput";
  const char *home = getenv("HOME");
  // A relative HOME is passed over as well, so the result is either an absolute path or empty;
  // callers have to handle the empty one.
  if (home && home[0] == '/') return std::string(home) + "/.local/share/KQInput";
  return std::string();
}

// Creates each leading part in turn. For "/a/b" the parts are "" (skipped), "/a" and "/a/b"; then
// i is 5, past the size of 4, and the loop ends. Folders made before a failure stay.
bool KQUserDictFile::makeFolders(const std::string &folder, std::string *error) {
  std::string part;
  size_t i = 0;
  while (i <= folder.size()) {
    size_t next = folder.find('/', i);
    if (next == std::string::npos) next = folder.size();
    part = folder.substr(0, next);
    i = next + 1;
    if (part.empty()) continue;
    struct stat st;
    // stat follows links, so a symbolic link to a folder is accepted as a part of the path.
    if (stat(part.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        *error = part + " is not a folder";
        return false;
      }
      continue;
    }
    // EEXIST is no failure: another program may have created the folder between the stat and this
    // call.
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      *error = "cannot create folder " + part + ": " + strerror(errno);
      return false;
    }
  }
  return true;
}
