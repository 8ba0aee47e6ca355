// The online installation's package install: the dictionary manager's one
// package install (bounded read, capped inflation, every record checked,
// the output renamed into place only when whole), its result as the row's
// failure cause.
#pragma once

#include <functional>
#include <string>

#include "KQCateDownloadDelegate.h"

KQCateFailure KQCateDictInstall(const std::string &package, const std::string &destination,
                                const std::function<void(double)> &progress);
