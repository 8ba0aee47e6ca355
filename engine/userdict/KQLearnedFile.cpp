/*
** A file the engine learns into: non-blocking reads, merged writes.
*/
#include "KQLearnedFile.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "UMDict.h"
#include "platform/core/Files.h"

namespace {

// Cuts at the last slash: "user.dat" gives ".", "/user.dat" gives "/" and "/a/b/user.dat" gives
// "/a/b". The result is the folder that gets created and locked.
std::string FolderOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// Loops because read may return fewer bytes than asked, or be interrupted by a signal. The caller
// copies errno on false, so an early end of file has to set one: read itself reports no error
// there.
bool ReadAll(int fd, u8 *p, size_t n) {
  while (n) {
    ssize_t got = ::read(fd, p, n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = EIO;  // the file shrank while it was read
      return false;
    }
    p += got;
    n -= (size_t)got;
  }
  return true;
}

}  // namespace

KQLearnedFile::KQLearnedFile(std::string path, ImageCheck check, ImageMerge merge, size_t maxSize)
    : path_(std::move(path)), check_(check), merge_(merge), maxSize_(maxSize) {}

KQLearnedFile KQLearnedFile::addresses(std::string path, std::string tempFolder) {
  // Address blocks are small; anything past this is no file of ours.
  KQLearnedFile f(std::move(path), UMDict_IsValidBlock, UMDict_MergeLearned, 64u << 20);
  f.setTempFolder(std::move(tempFolder));
  return f;
}

// lstat looks at a symbolic link itself, not at its target. On failure the size becomes -1, the
// mark for "no file", and errno stays set so that write() can tell ENOENT from other errors.
bool KQLearnedFile::identify(const std::string &path, Identity *out) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    *out = Identity();
    return false;
  }
  out->dev = st.st_dev;
  out->ino = st.st_ino;
  out->size = st.st_size;
  // One count of nanoseconds: 2 s and 5 ns give 2000000005. The cast comes before the product so
  // that it is computed in 64 bits.
  out->mtimeNs = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  return true;
}

KQLearnedFile::Read KQLearnedFile::readLocked(std::vector<u8> *bytes) {
  bytes->clear();
  error_ = 0;
  struct stat st;
  if (::lstat(path_.c_str(), &st) != 0) {
    error_ = errno;
    return errno == ENOENT ? Read::Missing : Read::Failed;
  }
  // Since lstat does not follow links, a symbolic link ends here too, even one to a regular file.
  if (!S_ISREG(st.st_mode)) return Read::NotRegular;
  const int fd = kq::plat::openRegularForReading(path_);
  if (fd < 0) {
    error_ = errno;
    // Replaced by something else between the two looks.
    return errno == EINVAL ? Read::NotRegular : errno == ENOENT ? Read::Missing : Read::Failed;
  }
  // The size is taken again from the open descriptor, because the path may have been replaced
  // since lstat. The cap is tested before the buffer is sized.
  if (::fstat(fd, &st) != 0 || (size_t)st.st_size > maxSize_) {
    error_ = errno;
    ::close(fd);
    return (size_t)st.st_size > maxSize_ ? Read::TooLarge : Read::Failed;
  }
  bytes->resize((size_t)st.st_size);
  const bool ok = ReadAll(fd, bytes->data(), bytes->size());
  error_ = ok ? 0 : errno;
  ::close(fd);
  if (!ok) {
    bytes->clear();
    return Read::Failed;
  }
  return Read::Found;
}

KQLearnedFile::Read KQLearnedFile::read(std::vector<u8> *bytes) {
  base_.clear();
  hasBase_ = false;
  known_ = Identity();
  {
    // A write killed half way left its temporary; none runs while we hold
    // the folder (a folder we cannot lock is read without the sweep).
    kq::plat::FileLock lock(FolderOf(path_), kLockWaitMs, true);
    if (lock.held()) kq::plat::removeStaleTemporaries(path_, temp_);
  }
  // Taken before the bytes, as the folder lock is already released here. If another program
  // replaces the file in between, known_ holds the older identity, so the next write sees a change
  // and looks at the file again instead of overwriting it.
  Identity before;
  identify(path_, &before);
  const Read r = readLocked(bytes);
  if (r == Read::Found) {
    base_ = *bytes;
    hasBase_ = true;
    known_ = before;
  }
  return r;
}

bool KQLearnedFile::changedOnDisk() const {
  Identity now;
  const bool there = identify(path_, &now);
  // Size -1 means no file is known, so any file now at the path counts as a change and a missing
  // one does not.
  if (known_.size < 0) return there;
  return !there || !(now == known_);
}

void KQLearnedFile::setBase(const std::vector<u8> &image) {
  base_ = image;
  hasBase_ = true;
}

void KQLearnedFile::forget() {
  std::vector<u8>().swap(base_);
  hasBase_ = false;
  known_ = Identity();
}

// A zero error becomes EIO, so a failed result never carries error 0.
KQLearnedFile::Saved KQLearnedFile::fail(int error, const std::string &message) const {
  Saved s;
  s.result = Saved::Result::Failed;
  s.error = error ? error : EIO;
  s.message = message;
  return s;
}

KQLearnedFile::Saved KQLearnedFile::write(std::vector<u8> *image, bool mayMerge) {
  // The engine has had the image that replaced this one since.
  std::vector<u8>().swap(retired_);
  const std::string folder = FolderOf(path_);
  if (!kq::plat::makeDirs(folder, 0700))
    return fail(errno, "cannot create the folder " + folder + ": " + strerror(errno ? errno : EIO));
  // Held until return, so that the comparison, the merge, the replacement and the new identity
  // form one step for every program that takes this lock.
  kq::plat::FileLock lock(folder, kLockWaitMs, true);
  if (!lock.held())
    return fail(lock.error(), "cannot lock the folder " + folder + ": " + strerror(lock.error() ? lock.error() : EIO));

  Saved out;
  out.result = Saved::Result::Written;
  Identity now;
  // With no known file (size -1) whatever is at the path goes through this branch, even after
  // setBase().
  if (identify(path_, &now) && !(known_.size >= 0 && now == known_)) {
    // Another program wrote the file since this one read or wrote it.
    std::vector<u8> theirs;
    const Read r = readLocked(&theirs);
    if (r == Read::NotRegular) return fail(EINVAL, "cannot replace " + path_ + ": it is not a regular file");
    if (r == Read::Failed)
      return fail(error_, "cannot read " + path_ + " before replacing it: " + strerror(error_ ? error_ : EIO));
    // An empty file, or the very bytes this one knows, hold nothing to keep.
    const bool nothing = r == Read::Missing || (r == Read::Found && (theirs.empty() || (hasBase_ && theirs == base_)));
    // The block only points into theirs, so the merge below changes that vector's bytes directly;
    // theirs must not be resized while t is in use.
    _KQ_BLOCK t = {theirs.data(), (u32)theirs.size()};
    if (!nothing && r == Read::Found && check_(&t)) {
      if (!mayMerge) {
        out.result = Saved::Result::Deferred;
        return out;
      }
      _KQ_BLOCK b = {base_.data(), (u32)base_.size()};
      _KQ_BLOCK m = {image->data(), (u32)image->size()};
      if (merge_ && merge_(hasBase_ ? &b : nullptr, &m, &t)) {
        // With equal sizes the merged bytes are copied over the old ones, so the image keeps its
        // address. Otherwise the buffer itself has to change.
        if (theirs.size() == image->size()) {
          memcpy(image->data(), theirs.data(), theirs.size());
        } else {
          // Moving the vector hands over its heap buffer, so the old image stays at the same
          // address inside retired_ until the next write() frees it.
          retired_ = std::move(*image);
          *image = std::move(theirs);
        }
        out.result = Saved::Result::Merged;
      }
    }
    // Also reached when the image is valid but there is no merge function, or the merge did not
    // succeed. The file on disk is still untouched then, so it is what gets kept aside.
    if (!nothing && out.result != Saved::Result::Merged) {
      // Not an image of ours (or one too large to be): someone's file all
      // the same.
      const kq::plat::KeptAside aside = kq::plat::keepAside(path_);
      if (aside.result == kq::plat::KeptAside::Result::Failed)
        return fail(errno, "cannot keep " + path_ + " aside; it is not replaced");
      if (aside.result == kq::plat::KeptAside::Result::Kept)
        out.message = path_ + " was not a valid image; it is kept as " + aside.name;
    }
  } else if (now.size < 0 && errno != ENOENT) {
    return fail(errno, "cannot look at " + path_ + ": " + strerror(errno));
  }

  kq::plat::ReplacingFile file(path_, temp_);
  if (!file.ok() || !file.write(kq::plat::ByteView(image->data(), image->size())) || !file.commit()) {
    const kq::plat::WriteFailure &why = file.failure();
    return fail(why.error, why.describe());
  }
  // Only a committed write moves the base and the identity forward; after a failure the next write
  // still compares with the older state. The identity is read while the lock is held.
  base_ = *image;
  hasBase_ = true;
  identify(path_, &known_);
  return out;
}
