/*
** KQDictFiles: the dictionary files a session gives the engine besides the
** built-in images and the user dictionary, found as the input method finds
** them: in the user's dictionary folder first, else among the staged
** resources (share/kqinput beside the program's folder).
**
** Every file is one row of the table in KQDictFiles.cpp: its name, its dict
** id, whether it goes into the descriptors at creation or is attached after
** creation by a dictionary update of its kind, and whether the engine
** learns into it, so that it is written back (into the user's folder,
** through a temporary file and rename) whenever the session saves the user
** dictionary. A later file is a new row. A row serves one input method or
** every method; the English method reads its own rows alone. A file that is missing,
** empty or unreadable counts as absent; the absent files are named in one
** message.
**
** The Pinyin and English user files are rows of a second table (the
** stroke user dictionary is made from the stroke system image): its name in the user's folder, its
** dict id and its format (KQUserDictFile). The images are held here, in
** place, for as long as the engine that points into them.
**
** One thread; nothing here is resized once the engine has the images.
*/
#ifndef KQDICTFILES_H
#define KQDICTFILES_H

#include <memory>
#include <string>
#include <vector>

#include "KQEngineSession.h"
#include "KQLearnedFile.h"
#include "KQUserDictFile.h"

class KQDictFiles {
 public:
  enum class Attach {
    Creation,  // among the descriptors the engine is created with
    Update,    // by a dictionary update of updateKind after creation
  };
  struct Spec {
    const char *name;  // file name, the same in both folders
    u32 dictId;
    Attach attach;
    u32 updateKind;  // for Attach::Update
    bool writeBack = false;  // the engine learns into it
    u32 method = kAnyMethod;  // the one method it serves, or every method but English
  };
  // A method's user file: in the user's folder only, made when absent.
  struct UserFile {
    u32 method;
    const char *name;
    u32 dictId;
    const KQUserDictFile::Format &(*format)();
  };
  static constexpr u32 kAnyMethod = 0xFFFFFFFFu;
  // Larger files are refused before anything is read.
  static constexpr size_t kMaxSize = 64u << 20;

  // The files' names, the same in the user's folder and the resources.
  static constexpr const char *kUserDictName = "KQInputPinyinUser_v1.mvdic";
  static constexpr const char *kUrlDictName = "KQInputUrl_v1.mvdic";
  static constexpr const char *kEmailDictName = "KQInputEmail_v1.mvdic";
  static constexpr const char *kChaiZiDictName = "KQInputChaiZi_v1.mvdic";
  static constexpr const char *kSpecPhraseDictName = "KQInputSpecPhrase_v1.mvdic";
  static constexpr const char *kHanInfoDictName = "KQInputHanInfo_v1.mvdic";
  static constexpr const char *kSPAssistDictName = "KQInputSPAssist_v1.mvdic";
  static constexpr const char *kEnglishDictName = "KQInputEnglish_v1.mvdic";
  static constexpr const char *kEnglishBigramDictName = "KQInputEnglishBigram_v1.mvdic";
  static constexpr const char *kEnglishUserDictName = "KQInputEnglishUser_v1.mvdic";
  // The stroke method's system dictionary, and its user dictionary (the
  // tools' user file under the stroke method).
  static constexpr const char *kStrokeDictName = "KQInputStroke_v1.mvdic";
  static constexpr const char *kStrokeUserDictName = "KQInputStrokeUser_v1.mvdic";
  // A new stroke user dictionary: 1 MiB, seeded with the system
  // dictionary's most frequent characters.
  static constexpr size_t kStrokeUserSize = 1u << 20;
  static constexpr u32 kStrokeUserSeeds = 3755;
  // The folders of the category dictionaries and the imported assist
  // tables, each file named by its record's GUID and ".mvdic".
  static constexpr const char *kCategoryFolder = "Cate";
  static constexpr const char *kAssistFolder = "SPAssist";
  // The update kind of the category dictionaries, which the preferences
  // list.
  static constexpr u32 kCategoryUpdateKind = 1;

  // The files a session loads, besides the user dictionary: the one table
  // of them for every program.
  static const std::vector<Spec> &sessionFiles();
  // The rows a session of one method loads: its own and, but for English,
  // which reads its files alone, those of every method.
  static std::vector<Spec> sessionFiles(u32 method);
  // The user dictionary file's name under a method.
  static const char *userDictName(u32 method);
  // The user file of a method whose format is one of KQUserDictFile's
  // (Pinyin, English), or null.
  static const UserFile *userFileOf(u32 method);
  // Whether an image is a stroke user dictionary the engine takes (the
  // deep check the engine makes at attach).
  static u32 isStrokeUserImage(const _KQ_BLOCK *pBlock);
  // A new stroke user dictionary into image (kStrokeUserSize bytes),
  // seeded from the system image when there is one; false when the block
  // could not be formatted.
  static bool buildStrokeUser(std::vector<u8> *image, const std::vector<u8> &system);
  // The row of a dict id, or null.
  static const Spec *fileOf(u32 dictId);
  // The staged resources beside the running program, or empty.
  static std::string resourceFolder();

  // userFolder may be empty (no data folder): only the resources are read.
  KQDictFiles(std::string userFolder, std::string resourceFolder, std::vector<Spec> specs = sessionFiles(KQ_METHOD_PINYIN));
  // The files of a method.
  KQDictFiles(std::string userFolder, std::string resourceFolder, u32 method)
      : KQDictFiles(std::move(userFolder), std::move(resourceFolder), sessionFiles(method)) {}

  // Reads every file of the table.
  void load();
  // One message naming the absent files, or empty when all were found.
  std::string absentMessage() const;
  // Where a file was read from, or empty when it is absent.
  std::string source(const std::string &name) const;
  // The image of a dict id as read (empty when absent or not in the table).
  const std::vector<u8> &image(u32 dictId) const;

  // The descriptors of the files attached at creation.
  std::vector<_KQ_DICT_BLOCK> creationBlocks();
  // Attaches the files of each update kind, as the input method does once
  // the engine is created.
  void attach(KQEngineSession *engine);
  // Writes every write-back file the engine changed into the user's
  // folder, merged with what another program saved there meanwhile
  // (*merged set: the engine must be given the images again). False with a
  // message when one could not be written (the others are still tried);
  // nothing to write is success.
  bool save(std::string *error, bool *merged = nullptr);
  // The descriptors of the write-back files, for handing merged images to
  // the engine again.
  std::vector<_KQ_DICT_BLOCK> writeBackBlocks();
  // Where the temporaries of written files go (empty: beside them).
  void setTempFolder(std::string folder) { tempFolder_ = std::move(folder); }

 private:
  struct File {
    Spec spec;
    std::vector<u8> image;
    std::vector<u8> read;  // the bytes as read or last saved
    std::string from;      // the path it was read from; empty: absent
    std::shared_ptr<KQLearnedFile> learned;  // write-back files: the user's copy
  };
  bool read(const std::string &path, std::vector<u8> *out) const;
  _KQ_DICT_BLOCK block(File &f) { return {f.spec.dictId, 0, {f.image.data(), (u32)f.image.size()}}; }

  std::string userFolder_;
  std::string resourceFolder_;
  std::string tempFolder_;
  std::vector<File> files_;
};

#endif
