// kq-record-args LOG [ARG...]: appends each ARG as one line to LOG and exits
// 0. Tests name it as the program a downloaded package is handed to, and
// read back exactly what it was given.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kq-record-args LOG [ARG...]\n");
    return 2;
  }
  std::string lines;
  for (int i = 2; i < argc; ++i) lines += std::string(argv[i]) + "\n";
  const int fd = ::open(argv[1], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return 1;
  // One write, so that lines of two runs never interleave.
  const bool ok = ::write(fd, lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
  return ::close(fd) == 0 && ok ? 0 : 1;
}
