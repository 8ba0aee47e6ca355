#include "platform/core/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/core/Files.h"
#include "platform/core/Runtime.h"

namespace kq::plat {

namespace {

// Reserved past the end of the log, for the lines of a full disk.
constexpr off_t kReserve = 16 << 10;

struct LogFile {
  std::mutex mutex;
  std::string path, program;
  size_t maxBytes = 0;
  int fd = -1;

  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  // Opens (creating 0600) without blocking or following a link; anything
  // but a regular file is left alone.
  bool open() {
    close();
    if (path.empty()) return false;
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) makeDirs(path.substr(0, slash), 0700);
    int f = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (f < 0) return false;
    struct stat st;
    if (::fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(f);
      return false;
    }
    ::fallocate(f, FALLOC_FL_KEEP_SIZE, st.st_size, kReserve);
    fd = f;
    return true;
  }

  void append(std::string_view message) {
    std::lock_guard<std::mutex> lock(mutex);
    if (fd < 0) return;
    char when[32] = "";
    const std::time_t now = std::time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    std::string line = std::string(when) + " " + program + "[" + std::to_string(::getpid()) + "]: ";
    line += message;
    line += '\n';
    struct stat st;
    if (::fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) + line.size() > maxBytes) {
      // Rotated once: the older half stays readable beside the new file.
      ::rename(path.c_str(), (path + ".1").c_str());
      if (!open()) return;
    }
    (void)!::write(fd, line.data(), line.size());
  }
};

LogFile &logFile() {
  static LogFile *file = new LogFile();  // never destroyed: warnings may come during exit
  return *file;
}

}  // namespace

void setLogFile(const std::string &path, const std::string &program, size_t maxBytes) {
  LogFile &f = logFile();
  std::lock_guard<std::mutex> lock(f.mutex);
  f.path = path;
  f.program = program;
  f.maxBytes = maxBytes;
  f.open();
}

void warn(std::string_view message) {
  std::string line = "kqinput: warning: ";
  line += message;
  std::fprintf(stderr, "%s\n", line.c_str());
  logFile().append(message);
  if (hasRuntime()) rt().noteWarning(std::string(message));
}

}  // namespace kq::plat
