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

#include "PYDict.h"

KQUserDictFile::KQUserDictFile(std::string path, ImageCheck check)
    : path_(std::move(path)), check_(check ? check : isUsableImage) {}

u32 KQUserDictFile::isUsableImage(const _KQ_BLOCK *pBlock) {
  return PYDict_IsValidBlock(pBlock) && PYDict_ValidateImage(pBlock->pAddress, pBlock->nSize);
}

static bool KQUserDictFile_Pte_ReadAll(int fd, u8 *p, size_t n) {
  while (n) {
    ssize_t got = read(fd, p, n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= (size_t)got;
  }
  return true;
}

KQUserDictFile::Load KQUserDictFile::load() {
  image_.assign(kNewSize, 0);
  onDisk_.clear();
  hasDisk_ = false;
  writable_ = true;
  reason_.clear();

  int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return Load::New;
    reason_ = strerror(errno);
    writable_ = false;
    return Load::Unreadable;
  }
  struct stat st;
  const bool statOk = fstat(fd, &st) == 0;
  if (!statOk || !S_ISREG(st.st_mode)) {
    reason_ = statOk ? "not a regular file" : strerror(errno);
    close(fd);
    writable_ = false;
    return Load::Unreadable;
  }
  const size_t size = (size_t)st.st_size;
  if (size == 0) {
    // Nothing to lose: an empty file is a dictionary not made yet.
    close(fd);
    hasDisk_ = true;
    return Load::New;
  }
  if (size > kMaxSize) {
    close(fd);
    writable_ = false;
    return Load::TooLarge;
  }
  std::vector<u8> bytes(size);
  const bool ok = KQUserDictFile_Pte_ReadAll(fd, bytes.data(), size);
  const int readErrno = errno;
  close(fd);
  if (!ok) {
    reason_ = readErrno ? strerror(readErrno) : "the file changed while it was read";
    writable_ = false;
    return Load::Unreadable;
  }
  // The engine takes a user block of at least kNewSize; anything shorter
  // was not written by this system, so it is someone's file to keep.
  _KQ_BLOCK block = {bytes.data(), (u32)size};
  if (size < kNewSize || !check_(&block)) {
    writable_ = false;
    return Load::Invalid;
  }
  image_ = bytes;
  onDisk_ = std::move(bytes);
  hasDisk_ = true;
  return Load::Loaded;
}

bool KQUserDictFile::imageValid() {
  _KQ_BLOCK block = {image_.data(), (u32)image_.size()};
  return !image_.empty() && check_(&block);
}

bool KQUserDictFile::changed() const { return !hasDisk_ || image_ != onDisk_; }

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

static bool KQUserDictFile_Pte_WriteAll(int fd, const u8 *p, size_t n) {
  while (n) {
    ssize_t put = write(fd, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    n -= (size_t)put;
  }
  return true;
}

bool KQUserDictFile::save(std::string *error) {
  if (!writable_) {
    *error = "not written: " + path_ + " is kept as it is" + (reason_.empty() ? "" : " (" + reason_ + ")");
    return false;
  }
  if (!writeAtomically(path_, image_, error)) return false;
  onDisk_ = image_;
  hasDisk_ = true;
  return true;
}

bool KQUserDictFile::writeAtomically(const std::string &path, const std::vector<u8> &bytes, std::string *error) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  if (!makeFolders(folder, error)) return false;

  std::string temp = path + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back(0);
  int fd = mkstemp(name.data());
  if (fd < 0) {
    *error = "cannot create a temporary file beside " + path + ": " + strerror(errno);
    return false;
  }
  temp = name.data();
  bool ok = fchmod(fd, 0600) == 0 && KQUserDictFile_Pte_WriteAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
  const int writeErrno = errno;
  if (close(fd) != 0) ok = false;
  if (ok && rename(temp.c_str(), path.c_str()) != 0) {
    *error = "cannot replace " + path + ": " + strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  if (!ok) {
    *error = "cannot write " + temp + ": " + strerror(writeErrno ? writeErrno : EIO);
    unlink(temp.c_str());
    return false;
  }
  // The rename itself reaches the disk only with its folder.
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

std::string KQUserDictFile::dataFolder() {
  // A relative XDG_DATA_HOME is invalid and ignored, as the base directory
  // rules say.
  const char *xdg = getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/KQInput";
  const char *home = getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/share/KQInput";
  return std::string();
}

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
    if (stat(part.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        *error = part + " is not a folder";
        return false;
      }
      continue;
    }
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      *error = "cannot create folder " + part + ": " + strerror(errno);
      return false;
    }
  }
  return true;
}
