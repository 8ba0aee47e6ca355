/*
 * Empties the two learned address files by a cycle of read, check, clear in memory and write back,
 * repeated when the write reports a merge. Each file is handled on its own, so a failure in the
 * first is recorded and the second is still tried.
 */
#include "KQPrefAddressFiles.h"

#include "KQDictId.h"
#include "KQDictMgr.h"
#include "KQLearnedFile.h"

namespace KQPrefAddressFiles {

namespace {

// kqinput's saves in between are few; past these tries the file is left.
constexpr int kTries = 3;

bool clearOne(const std::string &path, u32 dictId, const std::string &tempFolder, std::vector<Failure> *failures) {
  KQLearnedFile file = KQLearnedFile::addresses(path, tempFolder);
  for (int i = 0; i < kTries; ++i) {
    std::vector<u8> bytes;
    switch (file.read(&bytes)) {
      case KQLearnedFile::Read::Missing:
        return true;
      case KQLearnedFile::Read::Found:
        break;
      default:
        failures->push_back({path, "文件无法读取。"});
        return false;
    }
    // The block borrows the storage of bytes, so bytes must not be resized while block is in use.
    // It is checked against the file's own dictionary id before clearing; a block that fails
    // either call is not written back.
    _KQ_BLOCK block = {bytes.data(), u32(bytes.size())};
    if (!KQDictMgr_IsValidBlock(&block, dictId) || !KQDictMgr_DictClear(&block, dictId)) {
      failures->push_back({path, "文件已损坏，未作改动。"});
      return false;
    }
    const KQLearnedFile::Saved saved = file.write(&bytes);
    if (saved.result == KQLearnedFile::Saved::Result::Written) return true;
    if (saved.result != KQLearnedFile::Saved::Result::Merged) {
      failures->push_back({path, "文件无法写入。"});
      return false;
    }
    // kqinput wrote it meanwhile and its addresses came back in: again.
  }
  failures->push_back({path, "文件正被输入法写入，请稍后再试。"});
  return false;
}

}  // namespace

std::vector<Failure> clearLearned(const std::string &dictFolder, const std::string &tempFolder) {
  std::vector<Failure> failures;
  clearOne(dictFolder + "/" + kUrlFileName, KQ_DICT_ID_URL, tempFolder, &failures);
  clearOne(dictFolder + "/" + kEmailFileName, KQ_DICT_ID_EMAIL, tempFolder, &failures);
  return failures;
}

}  // namespace KQPrefAddressFiles
