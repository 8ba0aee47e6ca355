/*
** KQExpectedConversions: the conversions of two sets of clauses under four
** keyboard set-ups, written as text that a test compares byte for byte with
** a committed copy, so that a change of the engine that changes any result
** shows at once. Regenerating the copy is a deliberate change of results.
**
** Per line and set-up, one record:
**
**   @ <id> <keys>          the project's test set: its id and the keys typed
**   @ <line> <digest>      the dev set, whose keys stay out of the project:
**                          the line number and a digest of its key field
**   best  <text>           candidate 1 after the keys were added at once
**   keys  <digest>         the first page of five after each key typed one
**                          by one: texts and info bits, digested
**   <n>   <text> <info>    candidates 1..10 after typing key by key
**   skip  <reason>         instead, when the keys cannot be typed
**
** Set-ups: full Pinyin, shuangpin scheme 3 (keys spelled from the line's
** syllables), nine-key digits (the full Pinyin letters on their digits) and
** full Pinyin with every fuzzy pair. Each set-up runs one engine over the
** built-in dictionaries and a new user dictionary, pages of five, nothing
** committed; the input is reset before every line.
*/
#ifndef KQEXPECTEDCONVERSIONS_H
#define KQEXPECTEDCONVERSIONS_H

#include <string>
#include <vector>

#include "KQTypes.h"

class KQExpectedConversions {
 public:
  static constexpr u16 kCandidates = 10;

  struct Setup {
    std::string name;  // file suffix: full, sp3, nine, fuzzy
    u8 nScheme;        // kKQScheme*
    u32 nFuzzy;        // PY_FUZZY_* bits
  };
  static const std::vector<Setup> &setups();

  // One clause of a set. The header is what the record names it by.
  struct Line {
    std::string header;     // "<id> <keys>" or "<line> <digest>"
    std::string keys;       // full Pinyin keys
    std::string syllables;  // joined by "'"; derived from the keys when a set has none
  };

  // The project's test set (id, package, text, syllables, keys per line).
  static bool readTestSet(const std::string &path, std::vector<Line> *lines, std::string *error);
  // The dev set: keys<TAB>text lines kept outside the project; syllables are derived.
  static bool readDevSet(const std::string &path, std::vector<Line> *lines, std::string *error);

  // A short digest of a key field, as the dev set headers carry it.
  static std::string keyDigest(const std::string &keys);

  // The keys of a line under a set-up; empty with *why set when it cannot
  // be typed there.
  static std::string keysFor(const Setup &setup, const Line &line, std::string *why);

  // Records of the lines whose index is a multiple of stride (every line for
  // 1), in order. False, with the reason, when no engine opens.
  static bool run(const Setup &setup, const std::vector<Line> &lines, size_t stride,
                  std::vector<std::string> *records, std::string *error);

  // Splits a file's text into its records (each from its "@" line on).
  static std::vector<std::string> splitRecords(const std::string &text);
};

#endif
