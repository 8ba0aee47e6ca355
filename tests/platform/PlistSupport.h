// Runs the independent reader (python3's plistlib) over files the tests write.
#pragma once

#include <string>

#include "platform/core/Plist.h"

namespace kqtest {

// The output of plist_check.py with args, trailing newline removed; "" on failure.
std::string runPlistCheck(const std::string &args);
// The same typed form plist_check.py prints, made from our own value.
std::string describe(const kq::plat::plist::Value &v);

}  // namespace kqtest
