// Where a conversion layer under test keeps its files: a fresh data folder
// of its own, and the bundle the build stages (or one a test names).
#ifndef KQINPUTTESTSETUP_H
#define KQINPUTTESTSETUP_H

#include <string>

#include "input/convert/KQInputConvert.h"
#include "platform/testing/TestSupport.h"

namespace kqtest {

// A new data root under the test process's own folder; its dictionaries go
// to root/KQInput/Dict.
std::string freshDataRoot();

KQInputConvert::Setup convertSetup(const _KQ_ENGINE_INTERFACE *engine, KQCloudPlaceFactory *cloud = nullptr,
                                   const std::string &dataRoot = freshDataRoot(),
                                   const std::string &bundleRoot = stagedPrefix());

// Types the keys into an empty input.
void typeKeys(KQInputConvert &c, const std::string &keys);

// Dict/KQInputPinyinUser_v1.mvdic under a data root.
std::string userDictFile(const std::string &dataRoot);

// A whole file, or empty; writing makes the parent folders.
std::string readWholeFile(const std::string &path);
void writeWholeFile(const std::string &path, const std::string &bytes);

}  // namespace kqtest

#endif
