// KQInputOption: the preference file turned into the input method's working
// settings. It keeps the one client option record every input controller
// reads through a pointer (so a change is seen by all clients at once) and
// pushes the other settings where they are used: the engine options, the
// keyboard scheme, the page size, the traditional output, the spaces and the
// dictionaries to the conversion layer, the quotation style to the
// punctuation mapping, the skin and font to the candidate and tips windows.
//
// Settings load in the groups of the preference-change bits: 1 keys and
// behaviour, 2 dictionaries, 4 appearance, 8 engine options; at start all
// four with the start-up choices (language, full width, traditional output),
// later the groups the preferences program announced, at the next client
// activation. One per process; main thread only. The file is the user's:
// records of the wrong shape are skipped and values are read with the
// store's integer rule, so nothing in it can break a reader.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "common/KQPrefKeys.h"

class KQInputConvert;
class KQInputSymbol;
class IKQCandWindow;
class IKQTipsWindow;
class IKQPreferenceConsumer;

// The record every controller reads. The flag bits keep their order in the
// first word.
struct KQInputOptionClient {
  uint32_t cnLangUseEnPunc : 1;             // English punctuation in Chinese mode
  uint32_t insertSpaceBetweenLang : 1;      // not read
  uint32_t switchLangByShift : 1;           // a lone Shift tap switches the language
  uint32_t switchLangByCtrl : 1;            // a lone Control tap switches the language
  uint32_t commitCompWhenSwitchLang : 1;    // switching to English commits the keys as typed
  uint32_t pageTurnBySquareBrackets : 1;    // page keys: [ ]
  uint32_t pageTurnByCommaPeriod : 1;       //            , .
  uint32_t pageTurnByMinusEqual : 1;        //            - =
  uint32_t pageTurnByUpDown : 1;            //            Up Down
  uint32_t pageTurnByShiftTabTab : 1;       //            Shift+Tab Tab
  uint32_t sel23ItemByShift : 1;            // second candidate by a lone Shift tap
  uint32_t sel23ItemByCtrl : 1;             // ... by a lone Control tap
  uint32_t sel23ItemByFenSplit : 1;         // ... by ';', the third by '\''
  uint32_t commitWordBySquareBrackets : 1;  // first and last character: [ ]
  uint32_t commitWordByCommaPeriod : 1;     //                           , .
  uint32_t commitWordByMinusEqual : 1;      //                           - =
  uint32_t delPhraseByCtrl : 1;             // Control+digit deletes that candidate
  uint32_t delPhraseByCtrlShift : 1;        // Control+Shift+digit deletes it
  uint32_t puncAutoConvert : 1;             // not read
  uint32_t inputHalfPunc : 1;               // set half width, clear full width
  uint32_t skeySimpTradEnabled : 1;         // the three hot keys are on
  uint32_t skeyHalfFullPuncEnabled : 1;
  uint32_t skeyEnCnPuncEnabled : 1;
  uint32_t : 9;
  uint32_t skeySimpTradCode;  // virtual key codes of the hot keys
  uint32_t skeyHalfFullPuncCode;
  uint32_t skeyEnCnPuncCode;
  uint32_t skeySimpTradFlags;  // their modifier masks (0x20000 Shift, 0x40000 Control)
  uint32_t skeyHalfFullPuncFlags;
  uint32_t skeyEnCnPuncFlags;
  uint32_t pinyinType;                  // 0 full Pinyin, else shuangpin
  uint32_t shuangpinType;               // the stored shuangpin scheme number
  uint8_t inputCnLang;                  // the shared language: 1 Chinese, 0 English
  std::string keyboardLayout;           // the layout id clients are asked to use
  std::set<std::string> appInitEnLang;  // bundle ids that start in English, each with its own language
};

// The flag word of a record, bit 0 first.
uint32_t KQInputOptionFlags(const KQInputOptionClient &option);

class KQInputOption {
 public:
  // Where the groups go; any may be null (then its settings stay here).
  struct Targets {
    KQInputConvert *convert = nullptr;
    KQInputSymbol *symbol = nullptr;
    IKQCandWindow *cand = nullptr;
    IKQTipsWindow *tips = nullptr;
  };

  // The groups are the preference change bits.
  enum : uint32_t {
    kGroupKeys = kKQPrefFlagKeys,
    kGroupDictionaries = kKQPrefFlagDicts,
    kGroupAppearance = kKQPrefFlagAppearance,
    kGroupEngine = kKQPrefFlagEngine,
    kGroupAll = kKQPrefFlagAll,
  };

  static constexpr int kSchemeFullPinyin = 2;
  static constexpr int kSchemeDefault = 7;

  KQInputOption();
  KQInputOption(const KQInputOption &) = delete;
  KQInputOption &operator=(const KQInputOption &) = delete;

  void setTargets(const Targets &targets) { targets_ = targets; }

  // Stable for the life of this object.
  KQInputOptionClient *getClientOption() { return &client_; }

  // Every group with the start-up choices (once, at start).
  void prefLoadAll();
  // The groups of the announced bits.
  void prefChanged(uint32_t mask);
  // The start-up choices again, from the file as it is now (the user came
  // back to the input method from another input source).
  void prefInit();
  // Re-reads the file, then applies the start-up choices (first time only)
  // and groups 1, 8, 4 and 2 of the mask, in that order; mask 0 does nothing.
  void loadOption(uint32_t mask, bool firstTime);

  // The scheme in force for the stored shuangpin number: 3 to 9 as they are,
  // anything else the default.
  static int schemeOf(uint32_t shuangpinType);

 private:
  void loadStartChoices(IKQPreferenceConsumer &store);
  void loadKeys(IKQPreferenceConsumer &store);
  void loadEngine(IKQPreferenceConsumer &store);
  void loadAppearance(IKQPreferenceConsumer &store);
  void loadDictionaries(IKQPreferenceConsumer &store);

  KQInputOptionClient client_{};  // every bit and number 0 until the constructor sets its own
  Targets targets_;
};
