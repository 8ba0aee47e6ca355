/*
 * Checks the version text, the version test and the machine id of KQUtil under runtimes whose
 * FixedMachine reports a chosen system, so the host computer plays no part.
 */
#include <gtest/gtest.h>

#include "common/KQUtil.h"
#include "platform/core/Runtime.h"
#include "platform/testing/Fakes.h"

namespace {

using kq::plat::FixedMachine;
using kq::plat::ScopedRuntime;
using kq::plat::Settings;

// The test is true for 10.10 and 10.15 but false for 11.0.0, so it does not simply follow version
// order.
TEST(KQUtil, VersionTextAndTheTenTenTest) {
  struct {
    kq::plat::OsVersion os;
    const char *text;
    bool greater;
  } cases[] = {
      {FixedMachine::k1095, "Osx10.9.5", false},
      {FixedMachine::k10100, "Osx10.10.0", true},
      {FixedMachine::k1100, "Osx11.0.0", false},
      {{6, 1, 0}, "Osx6.1.0", false},
      {{10, 15, 7}, "Osx10.15.7", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    ScopedRuntime r({.settings = Settings{}, .machine = std::make_shared<FixedMachine>(c.os)});
    EXPECT_EQ(KQUtil::GetSysVersion(), c.text);
    EXPECT_EQ(KQUtil::IsGreaterThenSys9(), c.greater);
  }
}

// A FixedMachine built without an id gives none.
TEST(KQUtil, GuidIsTheMachinesAppSpecificIdOrNone) {
  {
    ScopedRuntime r({.settings = Settings{}, .machine = std::make_shared<FixedMachine>()});
    EXPECT_FALSE(KQUtil::GetGUID());
  }
  ScopedRuntime r({.settings = Settings{},
                   .machine = std::make_shared<FixedMachine>(FixedMachine::k10100, "0123456789abcdef0123456789abcdef")});
  EXPECT_EQ(KQUtil::GetGUID(), "0123456789abcdef0123456789abcdef");
}

}  // namespace
