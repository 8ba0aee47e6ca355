// KQInputOption: the groups of the preference file and where each goes.
#include "input/controller/KQInputOption.h"

#include <string.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "common/KQPrefKeys.h"
#include "common/KQPreference.h"
#include "common/KQSkinPlan.h"
#include "input/controller/IKQCandWindow.h"
#include "input/controller/IKQTipsWindow.h"
#include "input/convert/KQInputConvert.h"
#include "input/convert/KQInputSymbol.h"

using kq::plat::plist::Array;
using kq::plat::plist::Dict;
using kq::plat::plist::Value;

namespace {

// Most loaders read numbers and switches through here, so KQPrefIntegerValue is the one rule for
// turning a stored value into an integer.
int64_t IntOf(IKQPreferenceConsumer &store, KQPrefKey key) {
  return KQPrefIntegerValue(store.valueByKey(key));
}
// Any non-zero number counts as on, so 2 or -1 switches an option on just as 1 does.
bool SwitchOf(IKQPreferenceConsumer &store, KQPrefKey key) { return IntOf(store, key) != 0; }

// Clamps instead of casting, because a plain cast would wrap: -5 becomes 0 here, not 4294967291.
uint32_t U32Of(int64_t v) {
  return (uint32_t)std::clamp<int64_t>(v, 0, std::numeric_limits<uint32_t>::max());
}
// The same clamp for 16-bit fields: 70000 becomes 65535, where a cast would give 4464.
uint16_t U16Of(int64_t v) {
  return (uint16_t)std::clamp<int64_t>(v, 0, std::numeric_limits<uint16_t>::max());
}

// A record's entry with the integer rule; none when the entry is absent or
// not an integer (a hot key of code 0 and no modifier would take the 'a' key).
std::optional<int64_t> IntegerEntry(const Dict &d, std::string_view key) {
  auto it = d.find(key);
  if (it == d.end() || !it->second.integer()) return std::nullopt;
  return *it->second.integer();
}

// Null covers both an absent entry and one that is not a string, so callers need a single test.
// The result is a pointer, not a copy, so use it only while the dictionary is alive.
const std::string *StringEntry(const Dict &d, std::string_view key) {
  auto it = d.find(key);
  return it == d.end() ? nullptr : it->second.string();
}

// The elements of an array preference; none when the key is not an array.
std::optional<Array> ArrayOf(IKQPreferenceConsumer &store, KQPrefKey key) {
  // The array is returned by value because v is local; a pointer into it would dangle once this
  // function returns.
  std::optional<Value> v = store.valueByKey(key);
  if (!v || !v->array()) return std::nullopt;
  return *v->array();
}

// One hot key: on when enabled, and then its record's code and mask; a
// switched-off key, or a record of the wrong shape, keeps the last ones.
void LoadHotKey(IKQPreferenceConsumer &store, KQPrefKey enableKey, KQPrefKey recordKey, uint32_t *code,
                uint32_t *flags, bool *enabled) {
  *enabled = SwitchOf(store, enableKey);
  if (!*enabled) return;
  std::optional<Value> record = store.valueByKey(recordKey);
  // d refers to data held by record, so record has to stay in scope until both entries are read.
  const Dict *d = record ? record->dict() : nullptr;
  if (!d) return;
  std::optional<int64_t> c = IntegerEntry(*d, KQPrefEntry::kKeyCode),
                         f = IntegerEntry(*d, KQPrefEntry::kKeyFlags);
  // Both entries must be present before either is stored, so a new key code is never paired with
  // the old modifier mask.
  if (!c || !f) return;
  // Stored as 32-bit words.
  *code = (uint32_t)*c;
  *flags = (uint32_t)*f;
}

}  // namespace

uint32_t KQInputOptionFlags(const KQInputOptionClient &option) {
  // Copies the first four bytes of the struct, so the packed switches must stay at its front, and
  // reordering them changes the word that callers get. memcpy avoids reading the struct through a
  // pointer of another type.
  uint32_t word;
  memcpy(&word, &option, sizeof word);
  return word & 0x7FFFFF;  // the 23 named bits
}

// These values are more than placeholders: the loaders keep the present hot key, keyboard layout
// or shuangpin type when the stored one is unusable or not consulted, so what is set here can stay
// in force after loading.
KQInputOption::KQInputOption() {
  KQInputOptionClient &o = client_;
  o.switchLangByShift = o.switchLangByCtrl = o.commitCompWhenSwitchLang = 1;
  o.pageTurnBySquareBrackets = o.pageTurnByCommaPeriod = o.pageTurnByMinusEqual = o.pageTurnByUpDown = 1;
  o.sel23ItemByCtrl = 1;
  o.delPhraseByCtrlShift = o.puncAutoConvert = o.inputHalfPunc = 1;
  o.skeySimpTradEnabled = o.skeyHalfFullPuncEnabled = o.skeyEnCnPuncEnabled = 1;
  // The hot keys start as their defaults in the file: Control+T,
  // Shift+Space, Control+period.
  const KQPrefDefault &simpTrad = KQPrefSpec(KQPrefKey::SwitchJianfan).value;
  const KQPrefDefault &halfFull = KQPrefSpec(KQPrefKey::SwitchHalfFull).value;
  const KQPrefDefault &symbol = KQPrefSpec(KQPrefKey::SwitchSymbol).value;
  o.skeySimpTradCode = (uint32_t)simpTrad.number;
  o.skeyHalfFullPuncCode = (uint32_t)halfFull.number;
  o.skeyEnCnPuncCode = (uint32_t)symbol.number;
  o.skeySimpTradFlags = simpTrad.flags;
  o.skeyHalfFullPuncFlags = halfFull.flags;
  o.skeyEnCnPuncFlags = symbol.flags;
  o.pinyinType = 0;
  o.shuangpinType = kSchemeDefault;
  o.inputCnLang = 1;
  o.keyboardLayout = KQPrefSpec(KQPrefKey::KeyboardLayout).value.text;
}

int KQInputOption::schemeOf(uint32_t shuangpinType) {
  // Numbers 3 to 9 pass through unchanged; 0, 2 or 12 give kSchemeDefault. Only the scheme handed
  // to the engine is corrected this way, while client_.shuangpinType keeps the number as read.
  return shuangpinType >= 3 && shuangpinType <= 9 ? (int)shuangpinType : kSchemeDefault;
}

void KQInputOption::prefLoadAll() { loadOption(kGroupAll, true); }

// Passing false leaves the start-up choices alone, so a change in the preferences does not throw
// the user back to the initial language or punctuation width in the middle of a session.
void KQInputOption::prefChanged(uint32_t mask) { loadOption(mask, false); }

// Applies the start-up choices alone, without reloading any group.
void KQInputOption::prefInit() {
  IKQPreferenceConsumer *store = KQPreference::sharedPreferenceConsumer();
  store->updatePreference();
  loadStartChoices(*store);
}

void KQInputOption::loadOption(uint32_t mask, bool firstTime) {
  // An empty mask returns before the store is refreshed, so it costs nothing.
  if (mask == 0) return;
  IKQPreferenceConsumer *store = KQPreference::sharedPreferenceConsumer();
  // Must come before the loaders, which read their values from this same store.
  store->updatePreference();
  if (firstTime) loadStartChoices(*store);
  // Each group bit is tested on its own, so one call can reload several groups.
  if (mask & kGroupKeys) loadKeys(*store);
  if (mask & kGroupEngine) loadEngine(*store);
  if (mask & kGroupAppearance) loadAppearance(*store);
  if (mask & kGroupDictionaries) loadDictionaries(*store);
}

// ---- Start-up choices ----

void KQInputOption::loadStartChoices(IKQPreferenceConsumer &store) {
  // Only the exact value 1 selects the non-default state. Here 1 gives inputCnLang 0, and 0 or 2
  // gives 1; the next two choices also compare with 1.
  client_.inputCnLang = IntOf(store, KQPrefKey::InitLanguage) == 1 ? 0 : 1;
  client_.inputHalfPunc = IntOf(store, KQPrefKey::InitFullWidthSymbol) == 1 ? 0 : 1;
  if (targets_.convert) targets_.convert->setTradMode(IntOf(store, KQPrefKey::InitTradInput) == 1);
}

// ---- Group 1: keys and behaviour ----

void KQInputOption::loadKeys(IKQPreferenceConsumer &store) {
  KQInputOptionClient &o = client_;
  // A bit set, not a list of choices: 1 is Shift, 2 is Ctrl, 3 is both and 0 is neither.
  const int64_t switchLang = IntOf(store, KQPrefKey::SwitchChiEngInput);
  o.switchLangByShift = switchLang & 1;
  o.switchLangByCtrl = (switchLang >> 1) & 1;
  o.cnLangUseEnPunc = SwitchOf(store, KQPrefKey::UseEngSymbolUnderChi);
  o.commitCompWhenSwitchLang = SwitchOf(store, KQPrefKey::CommitChiResult);
  const int64_t style = IntOf(store, KQPrefKey::UseFanSymbolUndeJian);
  // The range is checked before the cast to unsigned; a style outside 0 to 2 leaves the symbol
  // table's present mode in place.
  if (style >= 0 && style < 3 && targets_.symbol) targets_.symbol->setInputTrad((unsigned)style);
  if (targets_.convert) targets_.convert->setSeparatedSpace(SwitchOf(store, KQPrefKey::UseSpaceBetweenCHEN));

  // One bit for each key pair, lowest first. For example 18 is binary 10010 and turns on
  // minus/equal and up/down only, while 23 gives the same switches as the constructor. Higher bits
  // are ignored.
  const int64_t turnPage = IntOf(store, KQPrefKey::TurnPage);
  o.pageTurnByCommaPeriod = turnPage & 1;
  o.pageTurnByMinusEqual = (turnPage >> 1) & 1;
  o.pageTurnBySquareBrackets = (turnPage >> 2) & 1;
  o.pageTurnByShiftTabTab = (turnPage >> 3) & 1;
  o.pageTurnByUpDown = (turnPage >> 4) & 1;
  // The value 2 sets only the Ctrl bit, which matches the constructor.
  const int64_t sel23 = IntOf(store, KQPrefKey::Sel23Item);
  o.sel23ItemByShift = sel23 & 1;
  o.sel23ItemByCtrl = (sel23 >> 1) & 1;
  o.sel23ItemByFenSplit = (sel23 >> 2) & 1;
  const int64_t commitWord = IntOf(store, KQPrefKey::CommitWordByPhrase);
  o.commitWordByCommaPeriod = commitWord & 1;
  o.commitWordByMinusEqual = (commitWord >> 1) & 1;
  o.commitWordBySquareBrackets = (commitWord >> 2) & 1;
  const int64_t quickDel = IntOf(store, KQPrefKey::QuickDelPhrase);
  o.delPhraseByCtrl = quickDel & 1;
  o.delPhraseByCtrlShift = (quickDel >> 1) & 1;

  std::optional<Value> layout = store.valueByKey(KQPrefKey::KeyboardLayout);
  // An absent, non-string or empty layout keeps the present name.
  if (layout && layout->string() && !layout->string()->empty() && *layout->string() != o.keyboardLayout)
    o.keyboardLayout = *layout->string();

  // The switches are packed bits whose address cannot be taken, so LoadHotKey writes to this local
  // and the result is copied over. It sets the flag on every path, so the variable can be reused
  // for all three keys.
  bool on;
  LoadHotKey(store, KQPrefKey::EnableSwitchJianfan, KQPrefKey::SwitchJianfan, &o.skeySimpTradCode,
             &o.skeySimpTradFlags, &on);
  o.skeySimpTradEnabled = on;
  LoadHotKey(store, KQPrefKey::EnableSwitchHalfFull, KQPrefKey::SwitchHalfFull, &o.skeyHalfFullPuncCode,
             &o.skeyHalfFullPuncFlags, &on);
  o.skeyHalfFullPuncEnabled = on;
  LoadHotKey(store, KQPrefKey::EnableSwitchSymbol, KQPrefKey::SwitchSymbol, &o.skeyEnCnPuncCode,
             &o.skeyEnCnPuncFlags, &on);
  o.skeyEnCnPuncEnabled = on;

  // The list counts only while its switch is on.
  o.appInitEnLang.clear();
  // The list was cleared just above, so both early returns leave it empty instead of holding
  // applications from an earlier load.
  if (!SwitchOf(store, KQPrefKey::EnableSlientMode)) return;
  std::optional<Array> apps = ArrayOf(store, KQPrefKey::SlientModeAppList);
  if (!apps) return;
  for (const Value &record : *apps) {
    const Dict *d = record.dict();
    // A malformed record is skipped alone; the rest of the list still loads.
    if (!d) continue;
    const std::string *bundleId = StringEntry(*d, KQPrefEntry::kBundleID);
    auto enabled = d->find(KQPrefEntry::kEnabled);
    // A record needs a non-empty bundle ID and a non-zero enabled entry; a missing enabled entry
    // counts as off.
    if (!bundleId || bundleId->empty() || enabled == d->end() || KQPrefIntegerValue(enabled->second) == 0)
      continue;
    o.appInitEnLang.insert(*bundleId);
  }
}

// ---- Group 8: engine options ----

void KQInputOption::loadEngine(IKQPreferenceConsumer &store) {
  const int64_t pinyinType = IntOf(store, KQPrefKey::PinyinType);
  // Any value but 0 is shuangpin, a negative one included.
  client_.pinyinType = pinyinType == 0 ? 0 : pinyinType > 0 ? U32Of(pinyinType) : 1;
  int scheme = kSchemeFullPinyin;
  if (client_.pinyinType != 0) {
    // Read only in shuangpin mode, so under full pinyin the last shuangpin type is kept.
    client_.shuangpinType = U32Of(IntOf(store, KQPrefKey::ShuangPinType));
    scheme = schemeOf(client_.shuangpinType);
  }
  KQInputConvert *convert = targets_.convert;
  // The client fields are already up to date at this point, so they stay right even with no
  // conversion layer attached.
  if (!convert) return;

  // Options not named here keep the engine's values.
  KQEngineOptions option;
  // With the switch off the engine gets 0, whatever FuzzyValue still holds.
  option.fuzzy = SwitchOf(store, KQPrefKey::EnableFuzzy) ? U32Of(IntOf(store, KQPrefKey::FuzzyValue)) : 0;
  option.correction = SwitchOf(store, KQPrefKey::PinyinCorrect);
  option.learn = SwitchOf(store, KQPrefKey::AdjustFreq);
  option.superJianpin = SwitchOf(store, KQPrefKey::EnableSPSuperJianpin);
  option.spAssist = SwitchOf(store, KQPrefKey::EnableSPAssist);
  option.assistMatch = U16Of(IntOf(store, KQPrefKey::SPAssistMatch));
  // The conversion layer keeps the place off while no cloud is configured.
  option.cloudPlace = true;
  option.personalPhrase = SwitchOf(store, KQPrefKey::EnableSpecPhrase);
  option.cloudMaxLength = 20;
  convert->setOptions(option);
  convert->setScheme(scheme);
  const int64_t pageSize = IntOf(store, KQPrefKey::CandMaxNum);
  // A size outside 3 to 9, such as 12, leaves the current page size unchanged.
  if (pageSize >= 3 && pageSize <= 9) convert->setPageItemMaxNum((int)pageSize);
}

// ---- Group 4: appearance ----

void KQInputOption::loadAppearance(IKQPreferenceConsumer &store) {
  // The candidate window is required here: without it the tips window gets no skin either.
  if (!targets_.cand) return;
  std::optional<Array> records = ArrayOf(store, KQPrefKey::SkinPlan);
  if (!records) return;
  std::vector<KQSkinPlan> plans;
  for (const Value &record : *records) {
    if (std::optional<KQSkinPlan> plan = KQSkinPlan::fromRecord(record)) plans.push_back(*plan);
  }
  // With no usable plan the windows keep the skin they have.
  if (plans.empty()) return;
  // By GUID, never by position; no match is the first plan.
  const int64_t current = IntOf(store, KQPrefKey::SkinCurPlan);
  // The fallback is the first plan that parsed, which need not be the first record. The pointer
  // stays valid because plans no longer grows after this point.
  const KQSkinPlan *chosen = &plans.front();
  for (const KQSkinPlan &p : plans) {
    // With GUIDs 7, 4, 9 and a current value of 4 the second plan is taken; a current value of 5
    // falls back to 7. If a GUID occurs twice, the earlier plan wins.
    if (p.guid == current) {
      chosen = &p;
      break;
    }
  }
  targets_.cand->setSkin(*chosen, KQCandFont::fromRecord(store.valueByKey(KQPrefKey::CandFont)));
  if (targets_.tips) targets_.tips->setSkin(*chosen);
}

// ---- Group 2: dictionaries ----

void KQInputOption::loadDictionaries(IKQPreferenceConsumer &store) {
  if (!targets_.convert) return;
  // The conversion layer reads only safe names and at most 50 of them.
  std::vector<std::string> categories;
  // A missing list is not an early return: categories stays empty and is still passed on below, so
  // the conversion layer hears that none are selected.
  if (std::optional<Array> records = ArrayOf(store, KQPrefKey::CateDict)) {
    for (const Value &record : *records) {
      const Dict *d = record.dict();
      const std::string *guid = d ? StringEntry(*d, KQPrefEntry::kGUID) : nullptr;
      // A GUID of abc becomes the category folder followed by //abc.mvdic. Records without a
      // string GUID are left out.
      if (guid) categories.push_back(std::string(KQDictFiles::kCategoryFolder) + "//" + *guid + ".mvdic");
    }
  }
  std::optional<Value> assistId = store.valueByKey(KQPrefKey::SPAssistCodeID);
  // The default name is used as it stands, while a chosen ID gets the assist folder and the suffix
  // added.
  std::string assist = KQDictFiles::kSPAssistDictName;
  if (assistId && assistId->string() && !assistId->string()->empty())
    assist = std::string(KQDictFiles::kAssistFolder) + "//" + *assistId->string() + ".mvdic";
  // Passes the whole selection each time, not just what changed.
  targets_.convert->updateCateDicts(categories, assist);
}
