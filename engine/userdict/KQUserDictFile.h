/*
** The user dictionary file of the tools and the input method: read whole
** (never blocking on what is not a regular file), checked before the engine
** sees it, written back through a temporary file renamed into place, and
** merged with what another program saved meanwhile (KQLearnedFile).
**
** A file that is there but is not a valid image is never handed to the
** engine (which would rebuild the block) and never written over: the caller
** keeps running with a new dictionary in memory and tells the user. The
** image check is a parameter so that tests can drive a fake engine.
**
** Each method's user file has its format: the check, the merge, the size
** of a new block and how a new block is made (the Pinyin engine builds its
** dictionary into a zeroed block; the English block is built here).
*/
#ifndef KQUSERDICTFILE_H
#define KQUSERDICTFILE_H

#include <functional>
#include <string>
#include <vector>

#include "KQLearnedFile.h"
#include "KQTypes.h"

class KQUserDictFile {
 public:
  // The engine turns a zeroed block of this size into a new dictionary.
  static constexpr size_t kNewSize = 4u << 20;
  // Larger files are refused before anything is allocated for them.
  static constexpr size_t kMaxSize = 256u << 20;

  enum class Load {
    Loaded,     // a valid image; image() holds it
    New,        // no file, or an empty one: a new block of the format's size
    Invalid,    // shorter than a new block or not a usable image; kept on disk, a new block given
    TooLarge,   // above kMaxSize; kept, a new block given
    Unreadable  // open or read failed (permissions, a directory); kept, a new block given
  };

  using ImageCheck = KQLearnedFile::ImageCheck;
  using ImageMerge = KQLearnedFile::ImageMerge;
  // Fills a zeroed block of the new size with a new dictionary; false
  // when it cannot (the block is then what the engine gets).
  using NewImage = std::function<bool(std::vector<u8> *image)>;
  // Makes a new dictionary in a block; 1 done.
  using ImageBuild = u32 (*)(const _KQ_BLOCK *pBlock);

  struct Format {
    ImageCheck check;
    ImageMerge merge;  // null: a file changed by another program is kept aside, not merged
    size_t newSize;    // the block a new dictionary takes; shorter files are refused
    ImageBuild build;  // null: the block stays zeroed for the engine to build
  };
  // The Pinyin user dictionary (kNewSize, zeroed, merged by PYDict).
  static const Format &pinyinFormat();
  // The English user words: EnDict's block, built here, never merged.
  static const Format &englishFormat();

  // The default check: the header and, deeply, every section, as the
  // engine checks an image it is given. An image that passed only the
  // header check would be dropped by the engine, and learning would be off
  // without a word.
  static u32 isUsableImage(const _KQ_BLOCK *pBlock);

  // check and merge default to the engine's (merge null with a check
  // given: none, so a changed file is kept aside rather than merged).
  explicit KQUserDictFile(std::string path, ImageCheck check = nullptr, ImageMerge merge = nullptr);
  KQUserDictFile(std::string path, const Format &format);

  // A dictionary the engine does not make out of a zeroed block: the size
  // of a new one (also the least a file must hold) and how it is made. Set
  // before load(); a refused file also leaves a new one in memory.
  void setNewImage(size_t size, NewImage build) {
    newSize_ = size;
    build_ = std::move(build);
  }

  // The folder for temporaries (the support folder's tmp/); empty: beside.
  void setTempFolder(std::string folder) { file_.setTempFolder(std::move(folder)); }

  Load load();
  // The engine has made its dictionary out of the zeroed block: that image
  // is the start a later merge measures learning from.
  void setBase() { file_.setBase(image_); }
  // Whether the file may be written: not after a refused load.
  bool writable() const { return writable_; }
  // After a load that refused the file (Invalid, TooLarge): the next write
  // keeps it aside and then writes the new dictionary, as the input method
  // does; the tools leave such a file alone.
  void replaceRefused() {
    if (loaded_ == Load::Invalid || loaded_ == Load::TooLarge) writable_ = true;
  }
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

  // Writes the image: parents created (mode 0700), a temporary file
  // written, flushed to disk and renamed over the file, after merging what
  // another program saved meanwhile (Merged: image() is the merged image,
  // which the engine must be given before its next call; mayMerge false
  // defers that instead). On any failure the old file stays as it was and
  // the result says why.
  KQLearnedFile::Saved write(bool mayMerge = true);
  // write(); false with the message on failure. After a merge the image is
  // the merged one (see write).
  bool save(std::string *error);

  // The message for a load result other than Loaded and New.
  std::string describe(Load result) const;

  // Writes bytes to path: parents created, a temporary file (in tempFolder,
  // or beside) flushed and renamed over it; the old file stays on failure.
  static bool writeAtomically(const std::string &path, const std::vector<u8> &bytes, std::string *error,
                              const std::string &tempFolder = {});

  // The folder the session keeps its data in: $XDG_DATA_HOME/KQInput, or
  // ~/.local/share/KQInput; empty when neither HOME nor an absolute
  // XDG_DATA_HOME is set.
  static std::string dataFolder();
  static bool makeFolders(const std::string &folder, std::string *error);

 private:
  Load loadFile();

  std::string path_;
  ImageCheck check_;
  KQLearnedFile file_;
  std::vector<u8> image_;
  size_t newSize_ = kNewSize;
  NewImage build_;
  Load loaded_ = Load::New;
  bool onDisk_ = false;  // the file's base is what the file holds (not what the engine made)
  bool writable_ = true;
  std::string reason_;
};

#endif
