/*
 * Supplies paths, record conversion and unused ids for dictionary files, and a time source for the
 * modules that build them. Records pass from a preference value through recordsOf, can be searched
 * by GUID, and return through arrayOf. The time source reads the runtime clock unless a hold is
 * active, in which case it answers with the stored moment under a mutex.
 */
#include "KQPrefDictFiles.h"

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <mutex>

#include "KQPlatform.h"

#include "platform/core/Files.h"
#include "platform/core/Machine.h"
#include "platform/core/Runtime.h"

using kq::plat::plist::Array;
using kq::plat::plist::Dict;
using kq::plat::plist::Value;

namespace KQPrefDictFiles {

std::string cateFolder() { return kq::plat::rt().paths.dict() + "/Cate"; }
std::string assistFolder() { return kq::plat::rt().paths.dict() + "/SPAssist"; }

std::optional<std::string> fileFor(const std::string &folder, std::string_view guid) {
  if (!kq::plat::isSafeStem(guid)) return std::nullopt;
  return folder + "/" + std::string(guid) + ".mvdic";
}

Records recordsOf(const std::optional<Value> &array) {
  Records records;
  if (!array || !array->array()) return records;
  for (const Value &v : *array->array()) {
    if (const Dict *d = v.dict()) records.push_back(*d);
  }
  return records;
}

Value arrayOf(const Records &records) {
  Array list;
  for (const Dict &d : records) list.emplace_back(d);
  return Value(std::move(list));
}

// A missing key and a value that isn't a string both give empty text, so callers can't tell these
// cases apart.
std::string textOf(const Dict &record, std::string_view key) {
  auto it = record.find(key);
  const std::string *s = it == record.end() ? nullptr : it->second.string();
  return s ? *s : std::string();
}

int indexOfGUID(const Records &records, std::string_view guid) {
  for (size_t i = 0; i < records.size(); ++i) {
    if (textOf(records[i], kGUID) == guid) return int(i);
  }
  return -1;
}

std::string newId(const std::string &folder, const Records &records, const Draw &draw) {
  for (;;) {
    const uint32_t n = draw ? draw() : kq::plat::random32();
    const std::string text = std::to_string(n);
    const std::string id = kq::plat::md5Hex(kq::plat::asBytes(text));
    struct stat st;
    // lstat doesn't follow links, so even a dangling link with this name counts as taken and
    // causes another draw.
    if (indexOfGUID(records, id) < 0 && lstat((folder + "/" + id + ".mvdic").c_str(), &st) != 0) return id;
  }
}

bool makePrivateFolder(const std::string &folder) {
  if (!kq::plat::makeDirs(folder, 0700)) return false;
  // Sets the mode outright, so a folder that already existed with wider access is narrowed to its
  // owner too.
  return chmod(folder.c_str(), 0700) == 0;
}

namespace {

// The runtime clock's local time now (main thread).
bool localTimeNow(_KQ_LOCAL_TIME *t) {
  if (!kq::plat::hasRuntime()) return false;
  kq::plat::Clock &clock = kq::plat::rt().clock;
  const double now = clock.now();
  const kq::plat::Ymd day = clock.localDay(now);
  // The date and the time of day both come from the same now, so they can't fall on different
  // sides of midnight.
  const time_t secs = time_t(now);
  struct tm tm;
  if (!localtime_r(&secs, &tm)) return false;
  using namespace std::chrono;
  const year_month_day ymd{year(day.year), month(unsigned(day.month)), std::chrono::day(unsigned(day.day))};
  t->nYear = u16(day.year);
  t->nMonth = u8(day.month);
  t->nDay = u8(day.day);
  t->nHour = u8(tm.tm_hour);
  t->nMinute = u8(tm.tm_min);
  t->nSecond = u8(tm.tm_sec);
  // c_encoding counts from Sunday as 0 to Saturday as 6; 1 January 2024, a Monday, gives 1.
  t->nWeekDay = u8(weekday(sys_days(ymd)).c_encoding());
  return true;
}

std::mutex g_heldMutex;
int g_holds = 0;
bool g_heldKnown = false;
_KQ_LOCAL_TIME g_held{};

u32 runtimeLocalTime(_KQ_LOCAL_TIME *t) {
  {
    std::lock_guard<std::mutex> lock(g_heldMutex);
    if (g_holds > 0) {
      *t = g_held;
      // If the clock was unreadable when the hold began, the modules get a failure for the whole
      // hold rather than a read from the worker.
      return g_heldKnown ? 1 : 0;
    }
  }
  // Reached after the lock is released, so the mutex guards just the held state and not the clock.
  return localTimeNow(t) ? 1 : 0;
}

}  // namespace

void useRuntimeClock() { KQPlatform_SetLocalTimeSource(&runtimeLocalTime); }

void holdClock() {
  _KQ_LOCAL_TIME now{};
  const bool known = localTimeNow(&now);
  std::lock_guard<std::mutex> lock(g_heldMutex);
  // Nested holds keep the first one's moment; later calls merely raise the count.
  if (g_holds++ == 0) {
    g_held = now;
    g_heldKnown = known;
  }
}

void releaseClock() {
  std::lock_guard<std::mutex> lock(g_heldMutex);
  // A release without a hold is ignored, which keeps the count from going negative.
  if (g_holds > 0) --g_holds;
}

std::string stemOf(std::string_view path) {
  std::string name = kq::plat::lastPathComponent(path);
  const size_t dot = name.rfind('.');
  // A leading dot is not an extension: "a.b.txt" becomes "a.b", while ".name" stays whole.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

}  // namespace KQPrefDictFiles
