// The preference file's key table: every top-level key the three programs
// read or write, with its type, its built-in default, and the change bits
// the preferences program posts after saving it (the bits the input method
// reloads a group by). The list below is the one place a key is named;
// code refers to a key by its enumerator, so a misspelt key does not
// compile, and KQPrefName gives the text stored in the file.
//
// The record entries (hot keys, skin plans, fonts, silent-mode apps) are
// named once too, in KQPrefEntry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/core/Plist.h"

// The change bits of KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME.
enum KQPrefFlag : uint32_t {
  kKQPrefFlagNone = 0,
  kKQPrefFlagKeys = 1,        // keys and behaviour
  kKQPrefFlagDicts = 2,       // personal phrase, category and assist dictionaries
  kKQPrefFlagAppearance = 4,  // skin and font
  kKQPrefFlagEngine = 8,      // engine options, keyboard scheme, page size
  kKQPrefFlagAll = 15,
};

enum class KQPrefType : uint8_t {
  Integer,
  Boolean,
  String,
  HotKey,  // a record {KeyCode, KeyFlags}
  Array,   // of records
  Record,
  Date,
};

// A key's built-in default.
struct KQPrefDefault {
  enum class Kind : uint8_t { None, Integer, Boolean, String, HotKey, Built };
  Kind kind = Kind::None;
  int64_t number = 0;                           // Integer, Boolean; HotKey: its KeyCode
  uint32_t flags = 0;                           // HotKey: its KeyFlags
  const char *text = "";                        // String
  kq::plat::plist::Value (*build)() = nullptr;  // Built: the records

  static constexpr KQPrefDefault none() { return {}; }
  static constexpr KQPrefDefault integer(int64_t v) { return {Kind::Integer, v}; }
  static constexpr KQPrefDefault boolean(bool v) { return {Kind::Boolean, v ? 1 : 0}; }
  static constexpr KQPrefDefault string(const char *v) { return {Kind::String, 0, 0, v}; }
  static constexpr KQPrefDefault hotKey(uint32_t code, uint32_t mask) { return {Kind::HotKey, code, mask}; }
  static constexpr KQPrefDefault built(kq::plat::plist::Value (*f)()) { return {Kind::Built, 0, 0, "", f}; }
};

// The defaults that are lists of records.
kq::plat::plist::Value KQPrefDefaultSkinPlans();
kq::plat::plist::Value KQPrefDefaultCandFont();
kq::plat::plist::Value KQPrefDefaultSilentApps();

// X(key, type, change bits, read only at start, default). The input method
// reads a "start" key only when it starts and when the user comes back to
// it from another input source, whatever bit is posted.
#define KQ_PREFERENCE_KEYS(X)                                                         \
  X(SwitchChiEngInput, Integer, kKQPrefFlagKeys, false, integer(1))                   \
  X(CommitChiResult, Boolean, kKQPrefFlagKeys, false, boolean(true))                  \
  X(UseEngSymbolUnderChi, Boolean, kKQPrefFlagKeys, false, boolean(false))            \
  X(UseFanSymbolUndeJian, Boolean, kKQPrefFlagKeys, false, boolean(false))            \
  X(UseSpaceBetweenCHEN, Boolean, kKQPrefFlagKeys, false, boolean(false))             \
  X(TurnPage, Integer, kKQPrefFlagKeys, false, integer(7))                            \
  X(Sel23Item, Integer, kKQPrefFlagKeys, false, integer(2))                           \
  X(CommitWordByPhrase, Integer, kKQPrefFlagKeys, false, integer(0))                  \
  X(QuickDelPhrase, Integer, kKQPrefFlagKeys, false, integer(2))                      \
  X(KeyboardLayout, String, kKQPrefFlagKeys, false, string("com.apple.keylayout.US")) \
  X(EnableSwitchJianfan, Boolean, kKQPrefFlagKeys, false, boolean(true))              \
  X(SwitchJianfan, HotKey, kKQPrefFlagKeys, false, hotKey(17, 0x40000))               \
  X(EnableSwitchSymbol, Boolean, kKQPrefFlagKeys, false, boolean(true))               \
  X(SwitchSymbol, HotKey, kKQPrefFlagKeys, false, hotKey(47, 0x40000))                \
  X(EnableSwitchHalfFull, Boolean, kKQPrefFlagKeys, false, boolean(false))            \
  X(SwitchHalfFull, HotKey, kKQPrefFlagKeys, false, hotKey(49, 0x20000))              \
  X(EnableSlientMode, Boolean, kKQPrefFlagKeys, false, boolean(true))                 \
  X(InitLanguage, Integer, kKQPrefFlagKeys, true, integer(0))                         \
  X(InitFullWidthSymbol, Integer, kKQPrefFlagKeys, true, integer(0))                  \
  X(InitTradInput, Integer, kKQPrefFlagEngine, true, integer(0))                      \
  X(PinyinType, Integer, kKQPrefFlagEngine, false, integer(0))                        \
  X(ShuangPinType, Integer, kKQPrefFlagEngine, false, integer(7))                     \
  X(EnableFuzzy, Boolean, kKQPrefFlagEngine, false, boolean(false))                   \
  X(FuzzyValue, Integer, kKQPrefFlagEngine, false, integer(0))                        \
  X(PinyinCorrect, Boolean, kKQPrefFlagEngine, false, boolean(true))                  \
  X(AdjustFreq, Boolean, kKQPrefFlagEngine, false, boolean(true))                     \
  X(EnableSpecPhrase, Boolean, kKQPrefFlagEngine, false, boolean(true))               \
  X(EnableSPSuperJianpin, Boolean, kKQPrefFlagEngine, false, boolean(true))           \
  X(EnableSPAssist, Boolean, kKQPrefFlagEngine, false, boolean(false))                \
  X(SPAssistMatch, Integer, kKQPrefFlagEngine, false, integer(0))                     \
  X(CandMaxNum, Integer, kKQPrefFlagEngine, false, integer(5))                        \
  X(SPAssistCodeID, String, kKQPrefFlagDicts | kKQPrefFlagEngine, false, string(""))  \
  X(CateDict, Array, kKQPrefFlagDicts, false, none())                                 \
  X(SPAssist, Array, kKQPrefFlagNone, false, none())                                  \
  X(SkinCurPlan, Integer, kKQPrefFlagAppearance, false, integer(0))                   \
  X(SkinPlan, Array, kKQPrefFlagAppearance, false, built(&KQPrefDefaultSkinPlans))    \
  X(CandFont, Record, kKQPrefFlagAppearance, false, built(&KQPrefDefaultCandFont))    \
  X(LastDate, Date, kKQPrefFlagNone, false, none())                                   \
  X(newVersionInfo, Record, kKQPrefFlagNone, false, none())                           \
  X(SlientModeAppList, Array, kKQPrefFlagKeys, false, built(&KQPrefDefaultSilentApps))

enum class KQPrefKey : uint8_t {
#define KQ_PREF_ENUMERATOR(key, type, flags, atStart, value) key,
  KQ_PREFERENCE_KEYS(KQ_PREF_ENUMERATOR)
#undef KQ_PREF_ENUMERATOR
};

struct KQPrefKeySpec {
  KQPrefKey key;
  std::string_view name;  // as stored in the file
  KQPrefType type;
  uint32_t flags;  // KQPrefFlag bits posted after it changed; 0: saved without a notification
  bool atStart;    // the input method reads it at start and on coming back only
  KQPrefDefault value;
};

inline constexpr KQPrefKeySpec kKQPrefKeys[] = {
#define KQ_PREF_SPEC(key, type, flags, atStart, value) \
  {KQPrefKey::key, #key, KQPrefType::type, flags, atStart, KQPrefDefault::value},
    KQ_PREFERENCE_KEYS(KQ_PREF_SPEC)
#undef KQ_PREF_SPEC
};
inline constexpr size_t kKQPrefKeyCount = sizeof kKQPrefKeys / sizeof kKQPrefKeys[0];

constexpr const KQPrefKeySpec &KQPrefSpec(KQPrefKey key) { return kKQPrefKeys[static_cast<size_t>(key)]; }
constexpr std::string_view KQPrefName(KQPrefKey key) { return KQPrefSpec(key).name; }

// The key stored under a name; none for a name outside the table.
std::optional<KQPrefKey> KQPrefKeyNamed(std::string_view name);
// The default the store gives for a key; none for a key without one.
std::optional<kq::plat::plist::Value> KQPrefDefaultValue(KQPrefKey key);

// The entries of the records the keys hold.
namespace KQPrefEntry {
inline constexpr std::string_view kKeyCode = "KeyCode";    // hot key: the virtual key code
inline constexpr std::string_view kKeyFlags = "KeyFlags";  // hot key: the modifier mask
inline constexpr std::string_view kGUID =
    "GUID";  // skin plan (integer), category and assist records (string)
inline constexpr std::string_view kName = "Name";
inline constexpr std::string_view kBGAlpha = "BGAlpha";  // skin plan: 0..1
inline constexpr std::string_view kBGColor = "BGColor";  // skin plan: + R, G or B, 0..255
inline constexpr std::string_view kNorCandColor = "NorCandColor";
inline constexpr std::string_view kHotCandColor = "HotCandColor";
inline constexpr std::string_view kCandFontCHName = "CandFontCHName";  // font record
inline constexpr std::string_view kCandFontSize = "CandFontSize";
inline constexpr std::string_view kBundleID = "BundleID";  // silent-mode record
inline constexpr std::string_view kEnabled = "Enabled";
inline constexpr std::string_view kIcon = "Icon";
}  // namespace KQPrefEntry
