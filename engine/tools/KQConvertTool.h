/*
** KQConvertTool: the line loop of kqconvert over an open engine. Each line
** of keys is checked against the scheme and the engine's key limit, typed,
** and answered by one output line (the best sentence) or a block of the
** first N candidates with their info bits. Faults go to the error stream
** with the line and column, and the loop goes on.
**
** A line of more keys than the engine holds gets its best sentence in
** parts, as a user commits the start of a long clause before typing on:
** the first part's sentence is cut after a syllable that leaves keys for
** the context of the cut, where the keys before it convert on their own to
** the same characters, and the rest is converted from there. Candidate
** lists and commits take at most kMaxKeys keys.
**
** Under the stroke method a line is strokes (KQStrokeKeys, letters or
** digits) and its text is what selecting the first candidate until the
** input completes gives; a line takes at most kMaxKeys keys.
*/
#ifndef KQCONVERTTOOL_H
#define KQCONVERTTOOL_H

#include <stdio.h>

#include <string>
#include <vector>

#include "KQEngineSession.h"

class KQConvertTool {
 public:
  static constexpr size_t kMaxLineBytes = 4096;
  static constexpr u16 kMaxCandidates = 512;

  struct Options {
    u8 nScheme = kKQSchemeFullPinyin;    // for the messages; the engine has it already
    u32 nMethod = KQ_METHOD_PINYIN;      // KQ_METHOD_STROKE: lines of strokes (KQStrokeKeys)
    u16 nCandidates = 0;                 // 0: the best sentence only
    bool bCommit = false;                // commit the best sentence of each line
  };

  KQConvertTool(KQEngineSession *engine, const Options &options, FILE *out, FILE *err)
      : engine_(engine), options_(options), out_(out), err_(err) {}

  // True when every line converted.
  bool run(FILE *in);

 private:
  bool checkKeys(const std::string &line, unsigned long number, std::u16string *keys);
  void printRefused();
  bool convert(const std::string &line, const std::u16string &keys, unsigned long number);
  // The best sentence of keys the engine holds; with ends, the key after
  // each of its characters (empty when they are not one syllable each).
  std::u16string sentence(const std::u16string &keys, std::vector<size_t> *ends);
  std::u16string convertInParts(const std::u16string &keys);
  bool stroke() const { return options_.nMethod == KQ_METHOD_STROKE; }

  // Keys a part leaves after its cut, so that the words before the cut were
  // chosen knowing what follows.
  static constexpr size_t kCutContext = 16;

  KQEngineSession *engine_;
  Options options_;
  FILE *out_;
  FILE *err_;
};

#endif
