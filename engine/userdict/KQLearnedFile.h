/*
** A file the engine learns into (the Pinyin user dictionary, the URL and
** e-mail files): read without blocking, and written back so that nothing
** learned is lost, whoever else writes the same file.
**
** Two programs may learn on one data folder at once (two logins, the
** terminal session beside the input method), each holding the image it
** loaded. Writing is therefore a read-modify-write under a lock on the
** file's folder: when the file is no longer the one this object loaded or
** last wrote, it is read, and what the image learned since (against the
** bytes loaded, the base) is merged into it before it is written. The
** merged image then replaces the caller's, which must hand it to the
** engine again before the engine's next call.
**
** Temporaries go to the temporary folder given (the support folder's tmp/,
** on the same file system so that the rename stays atomic), else beside
** the file; a load sweeps the ones a killed write left, under the same lock.
** A file that is there but not a regular file is never read (a FIFO would
** block) and never replaced; one that does not validate when a merge needs
** it is kept aside (.bad, numbered, never over an earlier copy) before the
** image replaces it.
*/
#ifndef KQLEARNEDFILE_H
#define KQLEARNEDFILE_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "KQTypes.h"

class KQLearnedFile {
 public:
  using ImageCheck = u32 (*)(const _KQ_BLOCK *pBlock);
  // Re-applies to theirs, in place, what mine learned since base; 1 done.
  using ImageMerge = u32 (*)(const _KQ_BLOCK *pBase, const _KQ_BLOCK *pMine, const _KQ_BLOCK *pTheirs);

  // How long a save waits for another program's save to finish.
  static constexpr int kLockWaitMs = 3000;

  enum class Read {
    Found,       // bytes holds the file
    Missing,     // no file
    NotRegular,  // a folder, FIFO, socket or device: left alone
    TooLarge,    // above the cap: left alone
    Failed       // open or read failed (error() says why)
  };

  struct Saved {
    enum class Result {
      Written,   // the image is on disk
      Merged,    // another program's file took this learning; the image is the merged one, on disk
      Deferred,  // a merge was needed but not allowed now: nothing written
      Failed     // nothing written; error and message say why
    } result = Result::Failed;
    int error = 0;        // errno of the failed step (ENOSPC, EROFS, EACCES...)
    std::string message;  // names the file and the step
    bool ok() const { return result == Result::Written || result == Result::Merged; }
  };

  KQLearnedFile(std::string path, ImageCheck check, ImageMerge merge, size_t maxSize);
  // A URL or e-mail file (the address dictionary format).
  static KQLearnedFile addresses(std::string path, std::string tempFolder = {});

  // The folder for temporaries (empty: beside the file).
  void setTempFolder(std::string folder) { temp_ = std::move(folder); }
  const std::string &tempFolder() const { return temp_; }
  const std::string &path() const { return path_; }

  // Reads the file into *bytes after sweeping stale temporaries. Found
  // makes the bytes the base; anything else leaves the base empty.
  Read read(std::vector<u8> *bytes);
  int error() const { return error_; }
  // The image as it now stands is what was loaded: what the engine made of
  // a missing file (a new dictionary) is no learning to merge.
  void setBase(const std::vector<u8> &image);
  // Nothing read counts as ours: the next write treats whatever is at the
  // path as another's file (kept aside when it does not validate).
  void forget();
  const std::vector<u8> &base() const { return base_; }
  // Whether the file is no longer the one this object read or last wrote:
  // another program wrote it (or it went).
  bool changedOnDisk() const;
  bool hasBase() const { return hasBase_; }

  // Writes *image as described above. mayMerge false defers a needed merge
  // (the engine cannot take a new image now). The image the merge replaced
  // is kept until the next write, so the engine's pointers into it stay
  // valid until the caller hands it the new one.
  Saved write(std::vector<u8> *image, bool mayMerge = true);

 private:
  struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    long long mtimeNs = -1;
    bool operator==(const Identity &) const = default;
  };
  static bool identify(const std::string &path, Identity *out);
  Read readLocked(std::vector<u8> *bytes);
  Saved fail(int error, const std::string &message) const;

  std::string path_, temp_;
  ImageCheck check_;
  ImageMerge merge_;
  size_t maxSize_;
  int error_ = 0;
  std::vector<u8> base_;    // the bytes loaded or last written
  bool hasBase_ = false;
  Identity known_;          // the file those bytes are in; none: size -1
  std::vector<u8> retired_; // the image the last merge replaced
};

#endif
