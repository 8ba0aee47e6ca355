// KQInputOption: the groups of the preference file and where each goes.
#include "KQInputOption.h"

#include <string.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "KQEngine.h"
#include "KQInputConvert.h"
#include "KQInputSymbol.h"
#include "common/KQPreference.h"
#include "common/KQSkinPlan.h"
#include "input/IKQCandWindow.h"
#include "input/IKQTipsWindow.h"

using kq::plat::plist::Array;
using kq::plat::plist::Dict;
using kq::plat::plist::Value;

namespace {

int64_t IntOf(IKQPreferenceConsumer &store, const char *key) { return KQPrefIntegerValue(store.valueByKey(key)); }
// Nonzero is on, so a stored 2 or -1 counts as on just like 1.
bool SwitchOf(IKQPreferenceConsumer &store, const char *key) { return IntOf(store, key) != 0; }

// Clamps where a plain cast would wrap: -1 gives 0 instead of 4294967295, and 5000000000 gives
// 4294967295 instead of 705032704.
uint32_t U32Of(int64_t v) { return (uint32_t)std::clamp<int64_t>(v, 0, std::numeric_limits<uint32_t>::max()); }
// The same for 16 bits: 70000 gives 65535, where a cast would give 4464.
uint16_t U16Of(int64_t v) { return (uint16_t)std::clamp<int64_t>(v, 0, std::numeric_limits<uint16_t>::max()); }

// A record's entry with the integer rule; none when the entry is absent or
// not an integer (a hot key of code 0 and no modifier would take the 'a' key).
std::optional<int64_t> IntegerEntry(const Dict &d, const char *key) {
  auto it = d.find(key);
  if (it == d.end() || !it->second.integer()) return std::nullopt;
  return *it->second.integer();
}

// Null stands for both an absent entry and one that is not a string. The string is borrowed, not
// copied, so use it only while d is alive.
const std::string *StringEntry(const Dict &d, const char *key) {
  auto it = d.find(key);
  return it == d.end() ? nullptr : it->second.string();
}

// The elements of an array preference; none when the key is not an array.
std::optional<Array> ArrayOf(IKQPreferenceConsumer &store, const char *key) {
  std::optional<Value> v = store.valueByKey(key);
  if (!v || !v->array()) return std::nullopt;
  // Copied out, because v, which holds the array, ends with this function.
  return *v->array();
}

// One hot key: on when enabled, and then its record's code and mask; a
// switched-off key, or a record of the wrong shape, keeps the last ones.
void LoadHotKey(IKQPreferenceConsumer &store, const char *enableKey, const char *recordKey, uint32_t *code,
                uint32_t *flags, bool *enabled) {
  *enabled = SwitchOf(store, enableKey);
  if (!*enabled) return;
  std::optional<Value> record = store.valueByKey(recordKey);
  const Dict *d = record ? record->dict() : nullptr;
  if (!d) return;
  std::optional<int64_t> c = IntegerEntry(*d, "KeyCode"), f = IntegerEntry(*d, "KeyFlags");
  // Code and mask change together or not at all, so a record with only one of them cannot pair a
  // new key with an old mask.
  if (!c || !f) return;
  // Stored as 32-bit words.
  *code = (uint32_t)*c;
  *flags = (uint32_t)*f;
}

}  // namespace

// The result is the first four bytes of the struct, so the switch bits must stay its first members
// and keep their order; a field put before them would change every flag. memcpy reads them without
// breaking the aliasing rules.
uint32_t KQInputOptionFlags(const __KQInputOptionClient &option) {
  uint32_t word;
  memcpy(&word, &option, sizeof word);
  return word & 0x7FFFFF;  // the 23 named bits
}

// These values stand until the first load, and some outlast it: LoadHotKey keeps the codes and
// masks set here when a hot key is off or its record is malformed, and the layout stays when the
// stored one is empty or no string.
KQInputOption::KQInputOption() {
  __KQInputOptionClient &o = _client;
  o.switchLangByShift = o.switchLangByCtrl = o.commitCompWhenSwitchLang = 1;
  o.pageTurnBySquareBrackets = o.pageTurnByCommaPeriod = o.pageTurnByMinusEqual = o.pageTurnByUpDown = 1;
  o.sel23ItemByCtrl = 1;
  o.delPhraseByCtrlShift = o.puncAutoConvert = o.inputHalfPunc = 1;
  o.skeySimpTradEnabled = o.skeyHalfFullPuncEnabled = o.skeyEnCnPuncEnabled = 1;
  o.skeySimpTradCode = 17;      // T
  o.skeyHalfFullPuncCode = 49;  // Space
  o.skeyEnCnPuncCode = 47;      // period
  o.skeySimpTradFlags = 0x40000;
  o.skeyHalfFullPuncFlags = 0x20000;
  o.skeyEnCnPuncFlags = 0x40000;
  o.pinyinType = 0;
  o.shuangpinType = kSchemeDefault;
  o.inputCnLang = 1;
  o.keyboardLayout = kDefaultLayout;
}

// 3 to 9 pass through; 2 or 10 gives the default. A negative preference has already become 0 in
// U32Of and so ends at the default too.
int KQInputOption::schemeOf(uint32_t shuangpinType) {
  return shuangpinType >= 3 && shuangpinType <= 9 ? (int)shuangpinType : kSchemeDefault;
}

void KQInputOption::prefLoadAll() { loadOption(kGroupAll, true); }

// Passing false leaves the start-up choices out, so a change notice does not throw the running
// language, width and traditional mode back to their stored start values.
void KQInputOption::prefChanged(uint32_t mask) { loadOption(mask, false); }

// Reads the start-up choices alone; no preference group is loaded again.
void KQInputOption::prefInit() {
  IKQPreferenceConsumer *store = KQPreference::sharedPreferenceConsumer();
  store->updatePreference();
  loadStartChoices(*store);
}

void KQInputOption::loadOption(uint32_t mask, bool firstTime) {
  // An empty mask returns before the store is refreshed, even with firstTime set.
  if (mask == 0) return;
  IKQPreferenceConsumer *store = KQPreference::sharedPreferenceConsumer();
  // One refresh up front serves the whole call, so the groups below all read after it.
  store->updatePreference();
  if (firstTime) loadStartChoices(*store);
  if (mask & kGroupKeys) loadKeys(*store);
  if (mask & kGroupEngine) loadEngine(*store);
  if (mask & kGroupAppearance) loadAppearance(*store);
  if (mask & kGroupDictionaries) loadDictionaries(*store);
}

// ---- Start-up choices ----

void KQInputOption::loadStartChoices(IKQPreferenceConsumer &store) {
  // Only a stored 1 turns inputCnLang off; 0, 2 or any other number turns it on. The next line
  // follows the same rule, while traditional mode needs exactly 1 to be on.
  _client.inputCnLang = IntOf(store, "InitLanguage") == 1 ? 0 : 1;
  _client.inputHalfPunc = IntOf(store, "InitFullWidthSymbol") == 1 ? 0 : 1;
  if (_targets.convert) _targets.convert->setTradMode(IntOf(store, "InitTradInput") == 1);
}

// ---- Group 1: keys and behaviour ----

void KQInputOption::loadKeys(IKQPreferenceConsumer &store) {
  __KQInputOptionClient &o = _client;
  // A bit set: 1 is Shift, 2 is Ctrl, 3 is both and 0 is neither.
  const int64_t switchLang = IntOf(store, "SwitchChiEngInput");
  o.switchLangByShift = switchLang & 1;
  o.switchLangByCtrl = (switchLang >> 1) & 1;
  o.cnLangUseEnPunc = SwitchOf(store, "UseEngSymbolUnderChi");
  o.commitCompWhenSwitchLang = SwitchOf(store, "CommitChiResult");
  const int64_t style = IntOf(store, "UseFanSymbolUndeJian");
  // The range is checked while the number is still signed; after the cast a -1 would be a huge
  // style. Anything outside 0 to 2 keeps the style in force.
  if (style >= 0 && style < 3 && _targets.symbol) _targets.symbol->setInputTrad((unsigned)style);
  if (_targets.convert) _targets.convert->setSeparatedSpace(SwitchOf(store, "UseSpaceBetweenCHEN"));

  // Five bits, one per key pair. 22 is 16 + 4 + 2: up/down, square brackets and minus/equal turn
  // pages, comma/period and Shift-Tab do not. The constructor's defaults amount to 23.
  const int64_t turnPage = IntOf(store, "TurnPage");
  o.pageTurnByCommaPeriod = turnPage & 1;
  o.pageTurnByMinusEqual = (turnPage >> 1) & 1;
  o.pageTurnBySquareBrackets = (turnPage >> 2) & 1;
  o.pageTurnByShiftTabTab = (turnPage >> 3) & 1;
  o.pageTurnByUpDown = (turnPage >> 4) & 1;
  const int64_t sel23 = IntOf(store, "Sel23Item");
  o.sel23ItemByShift = sel23 & 1;
  o.sel23ItemByCtrl = (sel23 >> 1) & 1;
  o.sel23ItemByFenSplit = (sel23 >> 2) & 1;
  // Bits 0 to 2 stand for the same key pairs in the same order as in TurnPage.
  const int64_t commitWord = IntOf(store, "CommitWordByPhrase");
  o.commitWordByCommaPeriod = commitWord & 1;
  o.commitWordByMinusEqual = (commitWord >> 1) & 1;
  o.commitWordBySquareBrackets = (commitWord >> 2) & 1;
  const int64_t quickDel = IntOf(store, "QuickDelPhrase");
  o.delPhraseByCtrl = quickDel & 1;
  o.delPhraseByCtrlShift = (quickDel >> 1) & 1;

  std::optional<Value> layout = store.valueByKey("KeyboardLayout");
  // The layout in force stays when the stored one is absent, empty or not a string, so an empty
  // name never replaces it.
  if (layout && layout->string() && !layout->string()->empty() && *layout->string() != o.keyboardLayout)
    o.keyboardLayout = *layout->string();

  // LoadHotKey writes through a pointer, and a bit field has no address, so each switch passes
  // through this local.
  bool on;
  LoadHotKey(store, "EnableSwitchJianfan", "SwitchJianfan", &o.skeySimpTradCode, &o.skeySimpTradFlags, &on);
  o.skeySimpTradEnabled = on;
  LoadHotKey(store, "EnableSwitchHalfFull", "SwitchHalfFull", &o.skeyHalfFullPuncCode, &o.skeyHalfFullPuncFlags, &on);
  o.skeyHalfFullPuncEnabled = on;
  LoadHotKey(store, "EnableSwitchSymbol", "SwitchSymbol", &o.skeyEnCnPuncCode, &o.skeyEnCnPuncFlags, &on);
  o.skeyEnCnPuncEnabled = on;

  // The list counts only while its switch is on.
  o.appInitEnLang.clear();
  if (!SwitchOf(store, "EnableSlientMode")) return;
  std::optional<Array> apps = ArrayOf(store, "SlientModeAppList");
  // The set is already cleared here, so a missing or malformed list means no applications, not the
  // previous ones.
  if (!apps) return;
  for (const Value &record : *apps) {
    const Dict *d = record.dict();
    if (!d) continue;
    const std::string *bundleId = StringEntry(*d, "BundleID");
    auto enabled = d->find("Enabled");
    // The test for end() must come before enabled is dereferenced. A record without anAbled entry,
    // or with a zero one, is left out.
    if (!bundleId || bundleId->empty() || enabled == d->end() || KQPrefIntegerValue(enabled->second) == 0) continue;
    o.appInitEnLang.insert(*bundleId);
  }
}

// ---- Group 8: engine options ----

void KQInputOption::loadEngine(IKQPreferenceConsumer &store) {
  // 2 stays 2 and -3 becomes 1; U32Of alone would turn -3 into 0, which means full pinyin.
  const int64_t pinyinType = IntOf(store, "PinyinType");
  // Any value but 0 is shuangpin, a negative one included.
  _client.pinyinType = pinyinType == 0 ? 0 : pinyinType > 0 ? U32Of(pinyinType) : 1;
  int scheme = kSchemeFullPinyin;
  if (_client.pinyinType != 0) {
    // _client keeps the number as stored, and only the scheme is narrowed: a stored 12 stays 12
    // here while the engine gets the default scheme. Under full pinyin this is skipped and the
    // last shuangpinType stays.
    _client.shuangpinType = U32Of(IntOf(store, "ShuangPinType"));
    scheme = schemeOf(_client.shuangpinType);
  }
  KQInputConvert *convert = _targets.convert;
  // The two types above are set even when there is no conversion layer to pass them to.
  if (!convert) return;

  // Fields not named here keep the engine's values.
  _KQ_ENGINE_OPTION option;
  // Zeroed first, so a field that getOptions does not fill is 0 and not whatever was on the stack.
  // The options are then read, changed and written back as a whole.
  memset(&option, 0, sizeof option);
  convert->getOptions(&option);
  // With the switch off the engine gets 0 whatever FuzzyValue holds; the stored value itself is
  // not touched and counts again when the switch comes back on.
  option.nFuzzy = SwitchOf(store, "EnableFuzzy") ? U32Of(IntOf(store, "FuzzyValue")) : 0;
  option.nCorrection = SwitchOf(store, "PinyinCorrect");
  option.nLearn = SwitchOf(store, "AdjustFreq");
  option.nSuperJianpin = SwitchOf(store, "EnableSPSuperJianpin");
  option.nSPAssist = SwitchOf(store, "EnableSPAssist");
  option.nAssistMatch = U16Of(IntOf(store, "SPAssistMatch"));
  // The conversion layer keeps the place off while no cloud is configured.
  option.nCloudItem = 1;
  option.nPersonalPhrase = SwitchOf(store, "EnableSpecPhrase");
  option.nCloudMaxLen = 20;
  convert->setOptions(&option);
  convert->setScheme(scheme);
  const int64_t pageSize = IntOf(store, "CandMaxNum");
  // A size outside 3 to 9 is ignored, not clamped: a stored 12 keeps the present page size.
  if (pageSize >= 3 && pageSize <= 9) convert->setPageItemMaxNum((int)pageSize);
}

// ---- Group 4: appearance ----

void KQInputOption::loadAppearance(IKQPreferenceConsumer &store) {
  // The tips window is dressed from the same plan further down, so without a candidate window it
  // gets no new skin either.
  if (!_targets.cand) return;
  std::optional<Array> records = ArrayOf(store, "SkinPlan");
  if (!records) return;
  std::vector<KQSkinPlan> plans;
  for (const Value &record : *records) {
    // Records that fromRecord does not accept are dropped, so the first plan below means the first
    // usable one.
    if (std::optional<KQSkinPlan> plan = KQSkinPlan::fromRecord(record)) plans.push_back(*plan);
  }
  // With no usable plan the windows keep the skin they have.
  if (plans.empty()) return;
  // By GUID, never by position; no match is the first plan.
  const int64_t current = IntOf(store, "SkinCurPlan");
  // chosen points into plans, so the vector must not grow from here on. With GUIDs 4 and 7, a
  // current of 7 picks the second plan and 9 falls back to the first; of two equal GUIDs the
  // earlier wins.
  const KQSkinPlan *chosen = &plans.front();
  for (const KQSkinPlan &p : plans) {
    if (p.guid == current) {
      chosen = &p;
      break;
    }
  }
  _targets.cand->setSkin(*chosen, KQCandFont::fromRecord(store.valueByKey("CandFont")));
  if (_targets.tips) _targets.tips->setSkin(*chosen);
}

// ---- Group 2: dictionaries ----

void KQInputOption::loadDictionaries(IKQPreferenceConsumer &store) {
  if (!_targets.convert) return;
  // The conversion layer reads only safe names and at most 50 of them.
  std::vector<std::string> categories;
  // Without a CateDict array the list stays empty and is still passed on below.
  if (std::optional<Array> records = ArrayOf(store, "CateDict")) {
    for (const Value &record : *records) {
      const Dict *d = record.dict();
      const std::string *guid = d ? StringEntry(*d, "GUID") : nullptr;
      // A GUID of abc becomes Cate//abc.mvdic. Records that are no dictionary or have no string
      // GUID are skipped.
      if (guid) categories.push_back("Cate//" + *guid + ".mvdic");
    }
  }
  std::optional<Value> assistId = store.valueByKey("SPAssistCodeID");
  std::string assist = KQInputConvert::kSPAssistDictName;
  if (assistId && assistId->string() && !assistId->string()->empty()) assist = "SPAssist//" + *assistId->string() + ".mvdic";
  _targets.convert->updateCateDicts(categories, assist);
}
