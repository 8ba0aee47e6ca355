/*
** Text helpers of the command-line tools: UTF-16 from the engine to UTF-8
** for the terminal, UTF-8 from files to UTF-16, a capped line reader for
** untrusted input, and the names the tools give to schemes, fuzzy pairs and
** candidate info bits.
*/
#ifndef KQTOOLTEXT_H
#define KQTOOLTEXT_H

#include <stdio.h>

#include <string>

#include "KQTypes.h"

namespace KQToolText {

// Engine text to UTF-8; a lone surrogate becomes U+FFFD.
std::string toUtf8(const u16 *text, size_t length);
inline std::string toUtf8(const std::u16string &s) { return toUtf8((const u16 *)s.data(), s.size()); }

// Strict UTF-8 to UTF-16 (overlong forms, surrogates and bytes that start
// nothing are refused). False on malformed input.
bool fromUtf8(const std::string &s, std::u16string *out);

// A byte as the messages show it: printable ASCII as itself, else \xNN.
std::string showByte(unsigned char c);
// A line as the messages show it: printable ASCII kept, other bytes as \xNN,
// so that nothing typed can drive the terminal.
std::string showText(const std::string &s);

}  // namespace KQToolText

// Reads lines of at most a fixed number of bytes. A longer line is drained
// to its end and reported as too long, so hostile input costs no memory.
class KQLineReader {
 public:
  enum class Result { Line, TooLong, End, Error };

  KQLineReader(FILE *in, size_t maxBytes) : in_(in), max_(maxBytes) {}
  // The line without its "\n" (and a "\r" before it).
  Result next(std::string *line);
  unsigned long lineNumber() const { return number_; }

 private:
  FILE *in_;
  size_t max_;
  unsigned long number_ = 0;
};

// Scheme names the tools accept: "full", "nine", "sp3" .. "sp9". The
// shuangpin schemes are named by engine id, which never changes.
struct KQSchemeName {
  static bool parse(const std::string &name, u8 *id);
  static std::string name(u8 id);
  static std::string list();  // for --help
};

// Input method names the tools accept for --method: "pinyin" (the
// default), "english" and "stroke"; each a row of one table.
struct KQMethodName {
  static bool parse(const std::string &name, u32 *method);
  static std::string name(u32 method);
  static std::string list();  // for --help
};

// Fuzzy pairs by name ("z-zh,l-n", "all", or a number); 0 when none.
struct KQFuzzyName {
  static bool parse(const std::string &text, u32 *bits, std::string *bad);
  static std::string list();  // for --help
};

// Names of the set candidate info bits, comma-separated.
std::string KQCandInfoNames(u32 info);

// Writes a whole file through a temporary file beside it, renamed into
// place only when every byte is written; false (and no temporary left)
// otherwise. For the data tools' images.
bool KQWriteWholeFile(const std::string &path, const void *data, size_t size);

#endif
