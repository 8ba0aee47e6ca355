/*
** The user dictionary file of the tools and the input method: read whole,
** checked before the engine sees it, written back through a temporary file
** renamed into place.
**
** A file that is there but is not a valid image is never handed to the
** engine (which would rebuild the block) and never written over: the caller
** keeps running with a new dictionary in memory and tells the user. The
** image check is a parameter so that tests can drive a fake engine.
*/
#ifndef KQUSERDICTFILE_H
#define KQUSERDICTFILE_H

#include <string>
#include <vector>

#include "KQTypes.h"

class KQUserDictFile {
 public:
  // The engine turns a zeroed block of this size into a new dictionary.
  static constexpr size_t kNewSize = 4u << 20;
  // Larger files are refused before anything is allocated for them.
  static constexpr size_t kMaxSize = 256u << 20;

  enum class Load {
    Loaded,     // a valid image; image() holds it
    New,        // no file, or an empty one: a zeroed block of kNewSize
    Invalid,    // shorter than kNewSize or not a usable image; kept on disk, a zeroed block given
    TooLarge,   // above kMaxSize; kept, a zeroed block given
    Unreadable  // open or read failed (permissions, a directory); kept, a zeroed block given
  };

  using ImageCheck = u32 (*)(const _KQ_BLOCK *pBlock);

  // The default check: the header and, deeply, every section, as the
  // engine checks an image it is given. An image that passed only the
  // header check would be dropped by the engine, and learning would be off
  // without a word.
  static u32 isUsableImage(const _KQ_BLOCK *pBlock);

  explicit KQUserDictFile(std::string path, ImageCheck check = nullptr);

  Load load();
  // Whether the file may be written: not after a refused load.
  bool writable() const { return writable_; }
  // Keeps the file from being written for the rest of the run.
  void keepAsIs(const std::string &reason) {
    writable_ = false;
    reason_ = reason;
  }
  // Whether the image in memory passes the image check.
  bool imageValid();
  std::vector<u8> &image() { return image_; }
  const std::string &path() const { return path_; }
  // Whether the image differs from what is on disk (or disk has none).
  bool changed() const;

  // Writes the image: parents created (mode 0700), a temporary file in the
  // same folder written, flushed to disk and renamed over the file. On any
  // failure the old file stays as it was and the message says why.
  bool save(std::string *error);

  // The message for a load result other than Loaded and New.
  std::string describe(Load result) const;

  // Writes bytes to path as save() does: parents created, a temporary file
  // beside it flushed and renamed over it; the old file stays on failure.
  static bool writeAtomically(const std::string &path, const std::vector<u8> &bytes, std::string *error);

  // The folder the session keeps its data in: $XDG_DATA_HOME/KQInput, or
  // ~/.local/share/KQInput; empty when neither HOME nor an absolute
  // XDG_DATA_HOME is set.
  static std::string dataFolder();
  static bool makeFolders(const std::string &folder, std::string *error);

 private:
  std::string path_;
  ImageCheck check_;
  std::vector<u8> image_;
  std::vector<u8> onDisk_;  // what the last load or save left in the file
  bool hasDisk_ = false;
  bool writable_ = true;
  std::string reason_;
};

#endif
