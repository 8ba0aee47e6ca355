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

// The mode of a file written in place of another: the old file's, or 0600
// for a new one (user data stays private).
inline constexpr int kKeepMode = -1;

// Writes a temporary file beside path, fsyncs it, renames it over path and
// fsyncs the folder. With kKeepMode a replaced file keeps its mode and a new
// one gets 0600; a file others must read (a desktop's shared
// configuration) names its mode, which it gets either way.
bool writeAtomic(const std::string &path, ByteView data, int mode = kKeepMode);
inline bool writeAtomic(const std::string &path, std::string_view text, int mode = kKeepMode) {
  return writeAtomic(path, asBytes(text), mode);
}

// writeAtomic for data that arrives in pieces (downloads): a temporary file
// beside path that replaces it only on commit(); dropped without commit, it
// leaves path as it was and removes itself.
class ReplacingFile {
 public:
  explicit ReplacingFile(const std::string &path, int mode = kKeepMode);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile &) = delete;
  ReplacingFile &operator=(const ReplacingFile &) = delete;

  bool ok() const { return fd_ >= 0; }  // false when the temporary file could not be made
  bool write(ByteView data);
  bool commit();  // fsync, rename over path, fsync the folder; once

 private:
  void discard();
  std::string path_, temp_;
  int fd_ = -1;
};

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
