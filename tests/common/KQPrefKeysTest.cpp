// The key table against the file's contract: every key under its stored
// name, with the type and the change bits the preferences program posts.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/KQPrefKeys.h"
#include "platform/core/Runtime.h"
#include "platform/testing/Fakes.h"
#include "platform/testing/TestSupport.h"

namespace {

// The rows repeat the key table by hand, so a changed name, type, bit or start flag fails here
// until its row is changed too.
TEST(KQPrefKeys, EveryKeyWithItsTypeAndChangeBits) {
  // The bits are written as numbers, so renumbering the header's constants is noticed. They can be
  // combined: SPAssistCodeID has 2 | 8 = 10, and a row with 0 announces no change.
  constexpr uint32_t kKeys = 1, kDicts = 2, kLooks = 4, kEngine = 8;
  using T = KQPrefType;
  const struct {
    // Names are matched letter by letter, including spellings such as "SlientModeAppList"; tidying
    // one up here would make its lookup fail.
    const char *name;
    KQPrefType type;
    uint32_t flags;
    // True only for the three Init rows. It does not depend on the flags: two of them carry kKeys
    // and InitTradInput carries kEngine.
    bool atStart;
  } rows[] = {
      {"SwitchChiEngInput", T::Integer, kKeys, false},
      {"CommitChiResult", T::Boolean, kKeys, false},
      {"UseEngSymbolUnderChi", T::Boolean, kKeys, false},
      {"UseFanSymbolUndeJian", T::Boolean, kKeys, false},
      {"UseSpaceBetweenCHEN", T::Boolean, kKeys, false},
      {"TurnPage", T::Integer, kKeys, false},
      {"Sel23Item", T::Integer, kKeys, false},
      {"CommitWordByPhrase", T::Integer, kKeys, false},
      {"QuickDelPhrase", T::Integer, kKeys, false},
      {"KeyboardLayout", T::String, kKeys, false},
      {"EnableSwitchJianfan", T::Boolean, kKeys, false},
      {"SwitchJianfan", T::HotKey, kKeys, false},
      {"EnableSwitchSymbol", T::Boolean, kKeys, false},
      {"SwitchSymbol", T::HotKey, kKeys, false},
      {"EnableSwitchHalfFull", T::Boolean, kKeys, false},
      {"SwitchHalfFull", T::HotKey, kKeys, false},
      {"SlientModeAppList", T::Array, kKeys, false},
      {"EnableSlientMode", T::Boolean, kKeys, false},
      {"InitLanguage", T::Integer, kKeys, true},
      {"InitFullWidthSymbol", T::Integer, kKeys, true},
      {"InitTradInput", T::Integer, kEngine, true},
      {"PinyinType", T::Integer, kEngine, false},
      {"ShuangPinType", T::Integer, kEngine, false},
      {"EnableFuzzy", T::Boolean, kEngine, false},
      {"FuzzyValue", T::Integer, kEngine, false},
      {"PinyinCorrect", T::Boolean, kEngine, false},
      {"AdjustFreq", T::Boolean, kEngine, false},
      {"EnableSpecPhrase", T::Boolean, kEngine, false},
      {"EnableSPSuperJianpin", T::Boolean, kEngine, false},
      {"EnableSPAssist", T::Boolean, kEngine, false},
      {"SPAssistMatch", T::Integer, kEngine, false},
      {"CandMaxNum", T::Integer, kEngine, false},
      {"SPAssistCodeID", T::String, kDicts | kEngine, false},
      {"CateDict", T::Array, kDicts, false},
      {"SPAssist", T::Array, 0, false},
      {"SkinCurPlan", T::Integer, kLooks, false},
      {"SkinPlan", T::Array, kLooks, false},
      {"CandFont", T::Record, kLooks, false},
      {"LastDate", T::Date, 0, false},
      {"newVersionInfo", T::Record, 0, false},
  };
  // The loop below sees only the keys listed here, so the count is what catches a key added to the
  // table without a row.
  ASSERT_EQ(std::size(rows), kKQPrefKeyCount);
  for (const auto &r : rows) {
    SCOPED_TRACE(r.name);
    const std::optional<KQPrefKey> key = KQPrefKeyNamed(r.name);
    // This must stop the test on failure, because the next line dereferences the key.
    ASSERT_TRUE(key);
    const KQPrefKeySpec &s = KQPrefSpec(*key);
    // Going from name to key to spec has to end at the same key; otherwise the fields compared
    // below would belong to another entry.
    EXPECT_EQ(s.key, *key);
    EXPECT_EQ(s.name, r.name);
    EXPECT_EQ(s.type, r.type);
    EXPECT_EQ(s.flags, r.flags);
    EXPECT_EQ(s.atStart, r.atStart);
  }
  EXPECT_FALSE(KQPrefKeyNamed("turnpage")) << "names are exact";
  EXPECT_FALSE(KQPrefKeyNamed(""));
}

// A default of the type its key holds; the keys without one give none.
TEST(KQPrefKeys, DefaultsHaveTheirKeysType) {
  using namespace kq::plat;
  // The silent-mode list asks the machine for the system version.
  ScopedRuntime r({.paths = Paths::underRoot(kqtest::freshFolder("keys")),
                   .settings = Settings{},
                   .machine = std::make_shared<FixedMachine>(FixedMachine::k10100)});
  // This walks the real table and not a copy, so a new key is covered without a change here.
  for (const KQPrefKeySpec &s : kKQPrefKeys) {
    SCOPED_TRACE(std::string(s.name));
    const std::optional<kq::plat::plist::Value> v = KQPrefDefaultValue(s.key);
    // A key may lack a default only if its spec says None; any other kind that yields no value is
    // a failure.
    if (!v) {
      EXPECT_EQ(s.value.kind, KQPrefDefault::Kind::None);
      // There is no value to look at, and the switch below would dereference an empty optional.
      continue;
    }
    using P = kq::plat::plist::Type;
    // There is no default label, so a type added to KQPrefType goes unchecked here until it gets
    // its own case.
    switch (s.type) {
      case KQPrefType::Integer:
        EXPECT_EQ(v->type(), P::Integer);
        break;
      case KQPrefType::Boolean:
        EXPECT_EQ(v->type(), P::Boolean);
        break;
      case KQPrefType::String:
        EXPECT_EQ(v->type(), P::String);
        break;
      // Hot keys and records share one stored form, a dictionary, so this check cannot tell them
      // apart.
      case KQPrefType::HotKey:
      case KQPrefType::Record:
        EXPECT_EQ(v->type(), P::Dict);
        break;
      case KQPrefType::Array:
        EXPECT_EQ(v->type(), P::Array);
        break;
      case KQPrefType::Date:
        EXPECT_EQ(v->type(), P::Date);
        break;
    }
  }
}

}  // namespace
