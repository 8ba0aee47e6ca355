// File operations every program uses for user data. Reads are capped and take
// regular files only; every write of a user file goes through writeAtomic, so
// a failed write leaves the old file whole; removals never follow links.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Bytes.h"

namespace kq::plat {

// The whole of a regular file of at most maxBytes; none for anything else
// (missing, a folder, a FIFO or device, larger than the cap, unreadable).
std::optional<Bytes> readFile(const std::string &path, size_t maxBytes);

// Why a write of a user file failed: the errno of the failed step (ENOSPC,
// EROFS, EACCES...) and that step in words.
struct WriteFailure {
  int error = 0;
  std::string step;
  std::string describe() const;  // "<step>: <strerror>"
};

// The mode of a file written in place of another: the old file's, or 0600
// for a new one (user data stays private).
inline constexpr int kKeepMode = -1;

// Writes a temporary file, fsyncs it, renames it over path and fsyncs the
// folder. With kKeepMode a replaced file keeps its mode and a new one gets
// 0600; a file others must read (a desktop's shared configuration) names
// its mode, which it gets either way. The temporary lies in the runtime's
// Paths::temp() when path is inside the support folder and on the same
// file system (so that the rename stays atomic and a kill leaves nothing
// among the user's files), else beside path as a hidden file.
bool writeAtomic(const std::string &path, ByteView data, WriteFailure *why = nullptr);
bool writeAtomic(const std::string &path, ByteView data, int mode, WriteFailure *why = nullptr);
inline bool writeAtomic(const std::string &path, std::string_view text) {
  return writeAtomic(path, asBytes(text));
}
inline bool writeAtomic(const std::string &path, std::string_view text, int mode) {
  return writeAtomic(path, asBytes(text), mode);
}

// writeAtomic for data that arrives in pieces (downloads): a temporary file
// that replaces path only on commit(); dropped without commit, it leaves
// path as it was and removes itself. tempFolder: where the temporary goes
// (empty: as writeAtomic decides; a folder on another file system than
// path's is not used).
class ReplacingFile {
 public:
  explicit ReplacingFile(const std::string &path, int mode = kKeepMode);
  ReplacingFile(const std::string &path, const std::string &tempFolder, int mode = kKeepMode);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile &) = delete;
  ReplacingFile &operator=(const ReplacingFile &) = delete;

  bool ok() const { return fd_ >= 0; }  // false when the temporary file could not be made
  bool write(ByteView data);
  bool commit();  // fsync, rename over path, fsync the folder; once
  const WriteFailure &failure() const { return failure_; }
  const std::string &temporary() const { return temp_; }

 private:
  void fail(const char *step);
  void discard();
  std::string path_, temp_;
  int fd_ = -1;
  WriteFailure failure_;
};

// The folder a temporary for path goes to (see writeAtomic): tempFolder
// when given, else the runtime's Paths::temp() for a path in the support
// folder; beside path when that folder is not private, cannot be made or
// lies on another file system.
std::string temporaryFolderFor(const std::string &path, const std::string &tempFolder = {});

// Removes temporaries of path left by a write that was killed: in its
// temporary folder and, from older versions, beside it. Only call it where
// no write of path can run at the same time (under path's lock). Returns how
// many it removed.
int removeStaleTemporaries(const std::string &path, const std::string &tempFolder = {});

// Renames a file that cannot be used out of the way, to path.bad, else
// path.bad.2 ... path.bad.9, never over an earlier copy. Kept: the new name;
// Gone: nothing is there; Failed: it stays where it is (the caller must not
// replace it).
struct KeptAside {
  enum class Result { Kept, Gone, Failed } result = Result::Failed;
  std::string name;
};
KeptAside keepAside(const std::string &path);

// An flock held while the object lives: on a lock file (created 0600;
// anything but a regular file is refused), or with folder on an existing
// folder itself. Waits at most waitMs for another holder (-1: for ever).
class FileLock {
 public:
  explicit FileLock(const std::string &path, int waitMs = -1, bool folder = false);
  ~FileLock();
  FileLock(const FileLock &) = delete;
  FileLock &operator=(const FileLock &) = delete;
  bool held() const { return fd_ >= 0; }
  int error() const { return error_; }  // errno of the failure when not held

 private:
  int fd_ = -1;
  int error_ = 0;
};

// Opens a file for reading without blocking on a FIFO or device: -1 (errno
// set, EINVAL for anything but a regular file) unless it is a regular file.
// The descriptor is blocking again and close-on-exec.
int openRegularForReading(const std::string &path);

bool makeDirs(const std::string &path, unsigned mode = 0755);  // mkdir -p
bool removeFile(const std::string &path);                      // not folders; a missing file is fine
bool removeTree(const std::string &path);  // a link is removed itself, never followed

// A new empty file "<stem>.XXXXXX" in the runtime's Paths::temp(), created
// 0700 and owned by us; none when the folder is unsafe or the stem is not a
// plain name.
std::optional<std::string> makeTempFile(std::string_view stem);
std::optional<std::string> makeTempFileIn(const std::string &folder, std::string_view stem);

// The one check for file names built from outside strings (preference
// values, server ids, list entries): [0-9A-Za-z_-]{1,64}.
bool isSafeStem(std::string_view stem);

bool isDirectory(const std::string &path);     // lstat: a link to a folder is not one
bool isRegularFile(const std::string &path);   // lstat
std::string lastPathComponent(std::string_view path);

}  // namespace kq::plat
