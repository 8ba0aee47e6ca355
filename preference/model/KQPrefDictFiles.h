// What the dictionary panes share about the files they add: the folders
// under Dict/, records read from a preference array, and new dictionary
// ids. An id names a file, so it is drawn again while a file or a record
// already has it (a clash would delete a dictionary the user has), and a
// GUID read back from the file is used in a path only when isSafeStem
// takes it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Plist.h"

namespace KQPrefDictFiles {

using Draw = std::function<uint32_t()>;
using Records = std::vector<kq::plat::plist::Dict>;

inline constexpr const char *kGUID = "GUID";
inline constexpr const char *kName = "Name";

std::string cateFolder();    // Dict/Cate
std::string assistFolder();  // Dict/SPAssist
// folder/<guid>.mvdic; none when guid is not a safe stem.
std::optional<std::string> fileFor(const std::string &folder, std::string_view guid);

// The records of an array value; anything but a record is dropped.
Records recordsOf(const std::optional<kq::plat::plist::Value> &array);
kq::plat::plist::Value arrayOf(const Records &records);
std::string textOf(const kq::plat::plist::Dict &record, std::string_view key);
// The first record whose GUID is guid; -1 when none.
int indexOfGUID(const Records &records, std::string_view guid);

// md5Hex of the decimal text of draw() (random32 unless given), drawn
// again while folder holds that file or a record has that GUID.
std::string newId(const std::string &folder, const Records &records, const Draw &draw = {});

// The folder made (with its parents) and private, as the conversion
// layer makes Dict/.
bool makePrivateFolder(const std::string &folder);

// Makes the dictionary modules date what they build by the runtime's
// clock, so that an image and its record carry the same day.
void useRuntimeClock();
// While an import runs on a worker the modules date by the moment it began:
// the runtime's clock belongs to the main thread. Main thread; held and
// released in pairs.
void holdClock();
void releaseClock();

// A path's file name without its folder and its last extension.
std::string stemOf(std::string_view path);

}  // namespace KQPrefDictFiles
