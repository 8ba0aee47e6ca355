/*
 * Does the file work that has to survive crashes and odd things in a path: capped reads,
 * replacement through a temporary file, locks, and making or removing folders. ReplacingFile is
 * the centre: temporaryFolderFor picks where its temporary goes, write fills it, and commit
 * flushes, closes and renames it over the target, while a failure at any step or a destructor
 * without commit removes it. writeAtomic wraps that sequence for data already in memory, and
 * removeStaleTemporaries finds by name what an interrupted run left behind. FileLock and keepAside
 * stand apart from it.
 */
#include "platform/core/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/core/Log.h"
#include "platform/core/Runtime.h"

namespace kq::plat {

namespace {

// Retries on EINTR and short writes.
bool writeAll(int fd, const uint8_t *p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

std::string folderOf(const std::string &path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool syncFolder(const std::string &folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Removes what `name` names inside the folder dirfd, without following links.
// Depth is bounded by the path length the kernel allows, so recursion is safe.
bool removeAt(int dirfd, const char *name) {
  struct stat st;
  if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(dirfd, name, 0) == 0 || errno == ENOENT;
  int fd = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR *dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  bool ok = true;
  while (dirent *e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    // The call comes before && ok, so one failure does not stop the rest from being removed.
    ok = removeAt(fd, e->d_name) && ok;
  }
  ::closedir(dir);
  return ::unlinkat(dirfd, name, AT_REMOVEDIR) == 0 && ok;
}

// The temporary folder must be ours and private: made 0700 when missing,
// refused when it is a link, someone else's, or open to others.
bool ensurePrivateFolder(const std::string &folder) {
  if (!makeDirs(folderOf(folder))) return false;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  // lstat looks at the link itself, so a link left in the folder's place fails the S_ISDIR test
  // even when mkdir said EEXIST.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  // A folder of ours with wider rights is narrowed rather than refused: 0755 & 077 is 055, so it
  // is set to 0700, and only a failed chmod refuses it.
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return false;
  return true;
}

}  // namespace

int openRegularForReading(const std::string &path) {
  // O_NONBLOCK so that opening a FIFO cannot hang before the type check.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st;
  const bool statted = ::fstat(fd, &st) == 0;
  if (!statted || !S_ISREG(st.st_mode)) {
    const int e = statted ? EINVAL : errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

std::optional<Bytes> readFile(const std::string &path, size_t maxBytes) {
  int fd = openRegularForReading(path);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    return std::nullopt;
  }
  // Starts at the reported size and then grows until read returns 0, so files that report 0, as in
  // /proc, are read too. With 100 bytes and a cap of 65536 the buffer goes from 100 to 65537, the
  // next read finds the end, and the result is cut back to 100.
  Bytes out(static_cast<size_t>(st.st_size));
  size_t have = 0;
  // The file may grow while it is read: read one byte past the cap to see it.
  for (;;) {
    if (have == out.size()) {
      if (out.size() > maxBytes) break;
      out.resize(std::min(maxBytes + 1, out.size() + 65536));
      if (have == out.size()) break;
    }
    ssize_t r = ::read(fd, out.data() + have, out.size() - have);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (r == 0) break;
    have += static_cast<size_t>(r);
  }
  ::close(fd);
  if (have > maxBytes) return std::nullopt;
  out.resize(have);
  return out;
}

std::string WriteFailure::describe() const {
  return step + ": " + std::strerror(error ? error : EIO);
}

namespace {

// Compares text only. "/a/b" lies inside "/a", but "/ab" and "/a" itself do not.
bool isInside(const std::string &path, const std::string &folder) {
  return !folder.empty() && path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

bool sameFileSystem(const std::string &a, const std::string &b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

// A temporary of ours for the file named base: "<base>.XXXXXX" in the
// temporary folder, ".<base>.XXXXXX" beside the file.
bool isTemporaryName(const std::string &name, const std::string &base, bool hidden) {
  const std::string prefix = (hidden ? "." : "") + base + ".";
  if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < name.size(); i++) {
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

}  // namespace

// An explicit tempFolder wins, then the runtime's for paths under support. Either is used only
// when it is private and on the target's file system, because rename cannot cross file systems;
// otherwise the temporary goes beside the target.
std::string temporaryFolderFor(const std::string &path, const std::string &tempFolder) {
  const std::string beside = folderOf(path);
  std::string folder = tempFolder;
  if (folder.empty() && hasRuntime() && isInside(path, rt().paths.support)) folder = rt().paths.temp();
  if (folder.empty() || folder == beside) return beside;
  if (!ensurePrivateFolder(folder) || !sameFileSystem(folder, beside)) return beside;
  return folder;
}

ReplacingFile::ReplacingFile(const std::string &path, int mode) : ReplacingFile(path, std::string(), mode) {}

ReplacingFile::ReplacingFile(const std::string &path, const std::string &tempFolder, int mode) : path_(path) {
  const std::string folder = temporaryFolderFor(path, tempFolder);
  const bool beside = folder == folderOf(path);
  // mkostemp fills in the six X in place, so temp_ ends up holding the real name. The leading dot
  // hides a temporary that lies beside its target.
  temp_ = folder + "/" + (beside ? "." : "") + lastPathComponent(path) + ".XXXXXX";
  fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    failure_ = {errno, "cannot create a temporary file for " + path};
    return;
  }
  if (mode != kKeepMode) {
    ::fchmod(fd_, mode_t(mode) & 07777);
    return;
  }
  // mkostemp creates the file as 0600. An existing regular target passes its mode on; without one
  // the new file stays 0600.
  struct stat old;
  if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd_, old.st_mode & 07777);
}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::discard() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(temp_.c_str());
  fd_ = -1;
}

void ReplacingFile::fail(const char *step) {
  // The first failure is kept, because later steps would only report its consequences. Has to run
  // before another close or unlink can change errno.
  if (!failure_.error) failure_ = {errno ? errno : EIO, std::string(step) + " " + path_};
}

bool ReplacingFile::write(ByteView data) {
  if (fd_ < 0) return false;
  if (writeAll(fd_, data.data(), data.size())) return true;
  fail("cannot write");
  discard();
  return false;
}

bool ReplacingFile::commit() {
  if (fd_ < 0) return false;
  // Flushed before the rename, so that after a crash path_ does not name a file whose data never
  // reached the disk.
  bool ok = ::fsync(fd_) == 0;
  if (!ok) fail("cannot flush");
  if (::close(fd_) != 0 && ok) {
    fail("cannot write");
    ok = false;
  }
  // From here the destructor does nothing, so a failure below has to unlink the temporary itself.
  fd_ = -1;
  if (ok && ::rename(temp_.c_str(), path_.c_str()) != 0) {
    fail("cannot replace");
    ok = false;
  }
  if (!ok) {
    ::unlink(temp_.c_str());
    return false;
  }
  // The data is safe once renamed; a folder that cannot be synced is reported
  // but the new file stands.
  if (!syncFolder(folderOf(path_))) warn("could not sync the folder of " + path_);
  return true;
}

bool writeAtomic(const std::string &path, ByteView data, WriteFailure *why) {
  return writeAtomic(path, data, kKeepMode, why);
}

bool writeAtomic(const std::string &path, ByteView data, int mode, WriteFailure *why) {
  ReplacingFile file(path, mode);
  const bool ok = file.write(data) && file.commit();
  if (!ok && why) *why = file.failure();
  return ok;
}

// Looks where ReplacingFile may have put them: always beside the file, and in the temporary folder
// if there is one. The temporary of a ReplacingFile still in use matches as well, so call this
// only when no write to path is under way.
int removeStaleTemporaries(const std::string &path, const std::string &tempFolder) {
  const std::string base = lastPathComponent(path);
  const std::string beside = folderOf(path);
  std::string temp = tempFolder;
  if (temp.empty() && hasRuntime() && isInside(path, rt().paths.support)) temp = rt().paths.temp();
  int removed = 0;
  auto sweep = [&](const std::string &folder, bool inTemp) {
    DIR *dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (dirent *e = ::readdir(dir)) {
      const std::string name = e->d_name;
      // Older versions made "<base>.XXXXXX" beside the file as well.
      const bool ours = isTemporaryName(name, base, false) || (!inTemp && isTemporaryName(name, base, true));
      if (!ours) continue;
      const std::string full = folder + "/" + name;
      if (isRegularFile(full) && ::unlink(full.c_str()) == 0) removed++;
    }
    ::closedir(dir);
  };
  sweep(beside, false);
  if (!temp.empty() && temp != beside) sweep(temp, true);
  return removed;
}

KeptAside keepAside(const std::string &path) {
  KeptAside out;
  for (int n = 1; n <= 9; n++) {
    const std::string aside = path + ".bad" + (n == 1 ? std::string() : "." + std::to_string(n));
    // RENAME_NOREPLACE makes the test and the rename one step, so an earlier kept file is not
    // overwritten. The names run path.bad, path.bad.2 up to path.bad.9; when all are taken the
    // result is Failed.
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
      out.result = KeptAside::Result::Kept;
      out.name = aside;
      return out;
    }
    if (errno == ENOENT) {
      out.result = KeptAside::Result::Gone;
      return out;
    }
    if (errno != EEXIST) break;
  }
  out.result = KeptAside::Result::Failed;
  return out;
}

// A negative waitMs waits as long as it takes, 0 tries once, and a positive one retries about
// every 5 ms until the time is up. On failure fd_ is not set and error_ holds the reason,
// EWOULDBLOCK if another holder kept the lock.
FileLock::FileLock(const std::string &path, int waitMs, bool folder) {
  // A lock file is opened without blocking, so that a FIFO in its place
  // cannot hang us.
  int fd = folder ? ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW)
                  : ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
  if (fd < 0) {
    error_ = errno;
    return;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !(folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode))) {
    error_ = EINVAL;
    ::close(fd);
    return;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs < 0 ? 0 : waitMs);
  for (;;) {
    if (::flock(fd, waitMs < 0 ? LOCK_EX : LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return;
    }
    const int e = errno;
    if (e != EINTR && (e != EWOULDBLOCK || std::chrono::steady_clock::now() >= until)) {
      error_ = e;
      ::close(fd);
      return;
    }
    if (e == EWOULDBLOCK) ::usleep(5000);
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

// Climbs to the first existing ancestor, then creates downwards. With only /a present, /a/b/c
// makes /a/b first. An existing path counts only if it is a folder, or a link to one.
bool makeDirs(const std::string &path, unsigned mode) {
  if (path.empty()) return false;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::string parent = folderOf(path);
  if (parent != path && !makeDirs(parent, mode)) return false;
  if (::mkdir(path.c_str(), mode) == 0) return true;
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Removes a link, not what it points to. A missing file counts as removed, a folder is refused.
bool removeFile(const std::string &path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISDIR(st.st_mode)) return false;
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool removeTree(const std::string &path) {
  if (path.empty()) return false;
  return removeAt(AT_FDCWD, path.c_str());
}

// Creates an empty file and returns its path; the caller owns it from then on. The stem may not
// hold a slash or a NUL, as either would change which path is opened.
std::optional<std::string> makeTempFileIn(const std::string &folder, std::string_view stem) {
  if (stem.empty() || stem.size() > 128 || stem[0] == '.' || stem.find('/') != std::string_view::npos ||
      stem.find('\0') != std::string_view::npos)
    return std::nullopt;
  if (!ensurePrivateFolder(folder)) {
    warn("the temporary folder " + folder + " is not a private folder of ours");
    return std::nullopt;
  }
  std::string name = folder + "/" + std::string(stem) + ".XXXXXX";
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  ::close(fd);
  return name;
}

// Does not ask hasRuntime, so a runtime has to be installed.
std::optional<std::string> makeTempFile(std::string_view stem) { return makeTempFileIn(rt().paths.temp(), stem); }

bool isSafeStem(std::string_view stem) {
  if (stem.empty() || stem.size() > 64) return false;
  for (char c : stem) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// lstat is used, so a link to a folder is not one; isRegularFile treats links the same way.
bool isDirectory(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Trailing slashes are dropped first: "/a/b/" gives "b". For "/" alone the result is empty.
std::string lastPathComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace kq::plat
