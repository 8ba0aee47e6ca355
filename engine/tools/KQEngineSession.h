/*
** KQEngineSession: one engine with the Pinyin method for the command-line
** tools and benchmarks. It owns the engine's memory, holds the caller's user
** dictionary block in place for the engine's lifetime, and makes every
** engine call through the operation table; nothing else in the tools
** touches the engine. The table is a parameter so that tests can drive a
** fake engine.
**
** One thread; the user image vector must not be resized while the session
** is open, because the engine keeps a pointer into it.
*/
#ifndef KQENGINESESSION_H
#define KQENGINESESSION_H

#include <memory>
#include <string>
#include <vector>

#include "KQEngine.h"
#include "PYPinyin.h"

struct KQConvertSettings {
  u8 nScheme = PY_SCHEME_FULL_PINYIN;  // PY_SCHEME_*
  u32 nFuzzy = 0;                      // PY_FUZZY_* bits
  bool bCorrection = true;             // typo correction
  bool bLearn = true;                  // learn what is committed
  u16 nPageSize = 5;                   // 1..10
  bool bSPAssist = false;              // shuangpin: a letter after the syllables picks by the assist table
  bool bAssociate = false;             // associations after a complete commit
};

class KQEngineSession {
 public:
  // The engine's key buffer at capacity level 0.
  static constexpr u16 kMaxKeys = 64;
  // Units of committed text taken at once, as the input method takes them.
  static constexpr u16 kMaxCommit = 4096;

  enum class Open { Ready, BadTable, NoMethod, NoMemory, BadScheme };

  // Null: the engine built into this program.
  explicit KQEngineSession(const _KQ_ENGINE_INTERFACE *table = nullptr);
  ~KQEngineSession();
  KQEngineSession(const KQEngineSession &) = delete;
  KQEngineSession &operator=(const KQEngineSession &) = delete;

  // Creates the engine over the built-in dictionaries, when given the user
  // block (which the engine may rebuild and then writes into), and the
  // further descriptors (dictionary files), whose images must outlive the
  // engine.
  Open open(const KQConvertSettings &settings, std::vector<u8> *userImage,
            const std::vector<_KQ_DICT_BLOCK> &files = {});
  // Replaces the dictionaries of an update kind (none: drops them).
  void updateDict(u32 kind, const std::vector<_KQ_DICT_BLOCK> &blocks);
  static std::string describe(Open result);
  bool ready() const { return handle_ != nullptr; }
  u32 instanceSize() const { return size_; }

  // Whether a key is input under the session's scheme.
  bool isKey(u16 key) const;
  // The first key of "v" input: V under shuangpin, where v is a letter.
  u16 vModeKey() const;
  // Whether the typed keys are "v" input (digits and separators after v).
  bool inVMode();
  // Whether the typed keys are an address (URL and e-mail mode), where
  // every printable ASCII character is a key.
  bool inUrlMode();
  // Whether a key string would be taken as an address, or one under way.
  static bool isAddress(const std::u16string &keys);
  std::u16string keys();
  u16 keyCount();
  // False, typing nothing, when kMaxKeys keys are typed already.
  bool addKey(u16 key);
  void backspace();
  void reset();
  // Forgets the previous commit as left context.
  void resetContext();

  // Hands out the first `total` candidates again; returns how many exist.
  u16 prepare(u16 total);
  std::u16string phrase(u16 index);
  u32 info(u16 index);
  // The composition with candidate `index`, syllables separated.
  std::u16string composition(u16 index, u8 *caret);
  bool select(u16 index);
  // The committed text once every key is selected, else empty.
  std::u16string converted();
  // Commits the composition as typed (the Return key); the text. The
  // input is reset.
  std::u16string commitComposition();
  // Selects the first candidate until every key is selected; the text, or
  // empty when the keys do not convert. The input is reset either way.
  std::u16string commitBest();

  // Associations (with bAssociate): right after a complete commit, or after
  // pickAssociation, the items that may follow; how many there are.
  u16 associate();
  std::u16string association(u16 index);
  u32 associationInfo(u16 index);  // 0 phrase, 1 punctuation, 2 contact
  // The item goes on the chain (a phrase) or ends it; call associate next.
  bool pickAssociation(u16 index);

  const _KQ_ENGINE_INTERFACE &table() const { return table_; }
  KQ_ENGINE_HANDLE handle() const { return handle_; }

 private:
  _KQ_ENGINE_INTERFACE table_;
  std::unique_ptr<u64[]> memory_;
  u32 size_ = 0;
  KQ_ENGINE_HANDLE handle_ = nullptr;
  _PY_PINYIN keys_;
};

#endif
