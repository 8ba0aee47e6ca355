/*
** KQEngineSession: the one owner of an engine, for every program: the
** command-line tools, the benchmarks and the input method's conversion
** layer. It owns the engine's memory, holds the caller's images in place for
** the engine's lifetime, and makes every engine call through the operation
** table; nothing else touches the engine. Programs see the engine through
** this class and the public engine headers only: keyboard schemes by id,
** options by name (KQEngineOptions), input modes by name (KQInputModes).
** The table is a parameter so that tests can drive a fake engine.
**
** Creating it:
**   create()  the engine over the built-in dictionaries, the user block and
**             further descriptors, nothing set (the input method sets its
**             options from the preferences);
**   open()    create(), then the scheme and the options of the tools'
**             settings.
** Without an engine every operation gives its neutral result.
**
** The engine holds one input method: Pinyin (over the built-in images and
** the Pinyin user block), English or stroke (each over its files and its
** user block). Under English the keys are letters and ' - . @, and under
** nine-key the digits, each typed with the keypad attribute.
**
** One thread; the user image vector must not be resized while the session
** is open, because the engine keeps a pointer into it.
*/
#ifndef KQENGINESESSION_H
#define KQENGINESESSION_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KQEngine.h"

struct _PY_PINYIN;

// Keyboard scheme ids: 1 nine-key digits, 2 full Pinyin, 3 to 9 the
// shuangpin schemes.
enum : u8 { kKQSchemeNineKey = 1, kKQSchemeFullPinyin = 2, kKQSchemeShuangpinFirst = 3, kKQSchemeTotal = 10 };

struct KQConvertSettings {
  u32 nMethod = KQ_METHOD_PINYIN;    // the one input method of the engine: Pinyin, English or stroke
  u8 nScheme = kKQSchemeFullPinyin;  // kKQScheme*; English takes nine-key and full, stroke none
  u32 nFuzzy = 0;                    // PY_FUZZY_* bits
  bool bCorrection = true;           // typo correction
  bool bLearn = true;                // learn what is committed
  u16 nPageSize = 5;                 // 1..10
  bool bSPAssist = false;            // shuangpin: a letter after the syllables picks by the assist table
  bool bAssociate = false;           // associations after a complete commit
  bool bTraditional = false;         // traditional output
};

// Engine options by name. A setter changes the options that are given and
// leaves the others as the engine has them.
struct KQEngineOptions {
  std::optional<u32> fuzzy;               // fuzzy pairs, one bit each
  std::optional<bool> correction;         // typo correction
  std::optional<bool> learn;              // learn what is committed
  std::optional<bool> learnMultiSegment;  // learn a commit of several segments as one phrase
  std::optional<bool> superJianpin;       // shuangpin initials alone
  std::optional<bool> spAssist;           // shuangpin assist codes
  std::optional<u16> assistMatch;         // the assist codes' match mode
  std::optional<bool> cloudPlace;         // reserve the second place for the cloud sentence
  std::optional<u16> cloudMaxLength;      // longest sentence the cloud place is reserved for
  std::optional<bool> personalPhrase;     // personal phrases
  std::optional<u16> pageSize;            // the engine's own page
  std::optional<bool> associate;          // associations after a complete commit
  std::optional<bool> traditional;        // traditional output

  bool operator==(const KQEngineOptions &) const = default;
};

// The modes the typed keys are in.
struct KQInputModes {
  bool vMode = false;       // "v": numbers, amounts, dates and times
  bool uMode = false;       // "u": characters by strokes or components
  bool letters = false;     // the keys as letters
  bool address = false;     // a URL or e-mail address
  bool noSyllable = false;  // no key spells a syllable
};

class KQEngineSession {
 public:
  // The engine's key buffer at capacity level 0.
  static constexpr u16 kMaxKeys = 64;
  // The English method's.
  static constexpr u16 kMaxEnglishKeys = 63;
  // Units of committed text taken at once, as the input method takes them.
  static constexpr u16 kMaxCommit = 4096;

  enum class Open { Ready, BadTable, NoMethod, NoMemory, BadScheme };
  // What a program calls: the tools' operations, or every operation the
  // input method's conversion layer makes. create() refuses a table
  // without one of them.
  enum class Needs { Tools, InputMethod };

  // Null: the engine built into this program.
  explicit KQEngineSession(const _KQ_ENGINE_INTERFACE *table = nullptr);
  ~KQEngineSession();
  KQEngineSession(const KQEngineSession &) = delete;
  KQEngineSession &operator=(const KQEngineSession &) = delete;

  // ---- Creation ----
  // The engine of one method (the built-in Pinyin dictionaries for Pinyin),
  // when given the method's user block (which the engine may rebuild and
  // then writes into), and the further descriptors (dictionary files),
  // whose images must outlive the engine.
  Open create(std::vector<u8> *userImage, const std::vector<_KQ_DICT_BLOCK> &files = {},
              Needs needs = Needs::Tools, u32 method = KQ_METHOD_PINYIN);
  // The dict id of a method's user dictionary.
  static u32 userDictId(u32 method);
  // create(), then the settings' scheme and options.
  Open open(const KQConvertSettings &settings, std::vector<u8> *userImage,
            const std::vector<_KQ_DICT_BLOCK> &files = {});
  static std::string describe(Open result, u32 method = KQ_METHOD_PINYIN);
  bool ready() const { return handle_ != nullptr; }
  u32 instanceSize() const { return size_; }
  // The sizes of the built-in base, bigram and core images.
  static std::vector<u32> builtinSizes();

  // ---- Dictionaries, options, scheme ----
  // Replaces the dictionaries of an update kind (none: drops them).
  void updateDict(u32 kind, const std::vector<_KQ_DICT_BLOCK> &blocks);
  KQEngineOptions options();
  bool setOptions(const KQEngineOptions &options);
  // False, asking nothing, when the id names no scheme; *accepted says
  // whether the engine took it.
  bool setScheme(int schemeId, bool *accepted = nullptr);
  int schemeId();  // 0 when none is known

  // The engine's method: KQ_METHOD_PINYIN, KQ_METHOD_ENGLISH or KQ_METHOD_STROKE.
  u32 method() const { return method_; }
  bool english() const { return method_ == KQ_METHOD_ENGLISH; }

  // ---- Keys ----
  // The keys the method holds at once.
  u16 maxKeys() const { return english() ? kMaxEnglishKeys : kMaxKeys; }
  // Whether a key is input under the session's method and scheme.
  bool isKey(u16 key) const;
  // The first key of "v" input: V under shuangpin, where v is a letter.
  u16 vModeKey() const;
  KQInputModes inputModes();
  // Whether the typed keys are "v" input (digits and separators after v).
  bool inVMode() { return inputModes().vMode; }
  // Whether the typed keys are an address (URL and e-mail mode), where
  // every printable ASCII character is a key.
  bool inUrlMode() { return inputModes().address; }
  // Whether a key string would be taken as an address, or one under way.
  static bool isAddress(const std::u16string &keys);
  std::u16string keys(u16 capacity = kMaxKeys);
  u16 keyCount();
  // False, typing nothing, when maxKeys() keys are typed already.
  bool addKey(u16 key);
  // The key as it is, to the assist code while that mode is on; whether
  // the engine took it.
  bool typeKey(u16 key);
  bool canTypeKeys() const { return table_.pfnInputAddKeys != nullptr; }
  bool typeKeys(const std::u16string &keys);  // all at once, where the engine can
  void backspace();
  void reset();
  void resetContext();
  void rollback();
  u16 caret();  // 0xFFFF: none
  bool moveCaret(u32 direction);

  // ---- Candidates ----
  // Hands out the first `total` candidates again; returns how many exist.
  u16 prepare(u16 total);
  // Hands out n more; how many came.
  u16 prepareMore(u16 n);
  // The list is handed out again from its start.
  void rewind();
  u16 total();  // listed so far
  std::u16string phrase(u16 index);
  std::u16string display(u16 index, u16 capacity);
  u32 info(u16 index);
  std::u16string prefix(u16 capacity);
  // The composition with candidate `index`, syllables separated.
  std::u16string composition(u16 index, u8 *caret);
  // The composition of `capacity` units at most, with its caret and regions.
  std::u16string composition(u16 index, u16 capacity, u8 *caret, _KQ_COMP_SEGMENTS *segments,
                             bool separators);
  bool select(u16 index);
  bool deleteItem(u16 index);
  bool setWordsOnly();
  bool wordsOnly();
  // The candidate filter (stroke: 1 single characters only); whether the
  // engine took it.
  bool setFilter(u32 filter);
  u32 filter();
  // The component list beside the candidates (stroke), and picking one.
  u16 componentCount();
  std::u16string component(u16 index);
  bool pickComponent(u16 index);
  // The cloud sentence into the cloud place; whether the engine took it.
  bool setCloudItem(const std::u16string &text, const std::u16string &pinyin, const std::u16string &comp,
                    u8 caret);
  // The committed text once every key is selected, else empty.
  std::u16string converted(u16 capacity = kMaxCommit);
  // Commits the composition as typed (the Return key); the text. The
  // input is reset.
  std::u16string commitComposition();
  // The composition with candidate `index` as typed, without a reset.
  std::u16string compositionAsTyped(u16 index, u16 capacity);
  // Selects candidate `first`, then the first candidate, until every key is
  // selected; the text, or empty when the keys do not convert. The input is
  // reset either way.
  std::u16string commitBest(u16 first = 0);

  // ---- Assist mode ----
  bool assistActive();
  bool enterAssist();
  bool assistKey(u16 key);
  bool leaveAssist();
  std::u16string assistKeys(u16 capacity);

  // Associations (with bAssociate): right after a complete commit, or after
  // pickAssociation, the items that may follow; how many there are.
  u16 associate();
  std::u16string association(u16 index);
  u32 associationInfo(u16 index);  // 0 phrase, 1 punctuation, 2 contact
  // The item goes on the chain (a phrase) or ends it; call associate next.
  bool pickAssociation(u16 index);

  // The active method, as the engine reports it.
  u32 activeMethod();
  // The engine's version, and the bytes an instance of these methods takes
  // at capacity level 0 (no methods: the frame alone).
  u32 engineVersion() const;
  u32 sizeFor(const u32 *methods, u16 n) const;
  const _KQ_ENGINE_INTERFACE &table() const { return table_; }

 private:
  _KQ_ENGINE_INTERFACE table_;
  bool keypad() const;  // the nine-key scheme
  u16 attributeOf(u16 key) const;

  std::unique_ptr<u64[]> memory_;
  u32 size_ = 0;
  KQ_ENGINE_HANDLE handle_ = nullptr;
  u32 method_ = KQ_METHOD_PINYIN;
  std::unique_ptr<_PY_PINYIN> keys_;  // the scheme's keys, for isKey
};

#endif
