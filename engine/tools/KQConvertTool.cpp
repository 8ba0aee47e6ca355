/*
** KQConvertTool: the line loop of kqconvert.
*/
#include "KQConvertTool.h"

#include "KQStrokeKeys.h"
#include "KQToolText.h"

// Converts input line by line without a dialogue: run reads a line, checkKeys turns it into keys
// and convert prints the answer. Input with more keys than the engine holds goes through
// convertInParts, which calls sentence on one stretch after another and joins the results. They
// all share one engine, and each conversion begins with a reset, so no keys carry over from the
// last one. A line that fails is still answered on out_ and does not stop the loop; it only makes
// run return false.
bool KQConvertTool::checkKeys(const std::string &line, unsigned long number, std::u16string *keys) {
  keys->clear();
  for (size_t i = 0; i < line.size(); i++) {
    const unsigned char c = (unsigned char)line[i];
    if (stroke()) {
      const u16 k = KQStrokeKeys::fromAny(c);
      if (!k) {
        fprintf(err_, "kqconvert: line %lu, column %zu: %s is not a stroke key (h s p n z d * ' or 0-9)\n", number,
                i + 1, KQToolText::showByte(c).c_str());
        return false;
      }
      *keys += (char16_t)k;
      continue;
    }
    if (c >= 0x80 || !engine_->isKey(c)) {
      fprintf(err_, "kqconvert: line %lu, column %zu: %s is not a key of %sscheme %s\n", number, i + 1,
              KQToolText::showByte(c).c_str(), engine_->english() ? "english " : "",
              KQSchemeName::name(options_.nScheme).c_str());
      return false;
    }
    *keys += (char16_t)c;
  }
  // English words are not cut into parts, nor strokes: a line holds what the method does.
  if (keys->size() > engine_->maxKeys() &&
      (options_.nCandidates || options_.bCommit || engine_->english() || stroke())) {
    fprintf(err_, "kqconvert: line %lu: %zu keys; %s take at most %u\n", number, keys->size(),
            engine_->english() ? "English lines" : "candidates and commits", engine_->maxKeys());
    return false;
  }
  return true;
}

// A refused line still answers, so output lines stay in step with input.
void KQConvertTool::printRefused() { fputs(options_.nCandidates ? "# (refused)\n\n" : "\n", out_); }

// Returns the first candidate for the keys, empty if there is none. ends receives the key count up
// to the end of each syllable, read from the apostrophes in the composition: "ni'hao" gives 2 and
// 5.
std::u16string KQConvertTool::sentence(const std::u16string &keys, std::vector<size_t> *ends) {
  engine_->reset();
  for (char16_t k : keys) engine_->addKey(k);
  if (engine_->prepare(1) == 0) return std::u16string();
  std::u16string best = engine_->phrase(0);
  if (ends) {
    ends->clear();
    u8 caret = 0;
    const std::u16string comp = engine_->composition(0, &caret);
    std::u16string spelt;
    for (char16_t c : comp) {
      if (c == u'\'') {
        ends->push_back(spelt.size());
      } else {
        spelt += c;
      }
    }
    ends->push_back(spelt.size());
    // The cuts are usable only if the composition spells exactly the given keys and there is one
    // syllable for each character; otherwise the list is emptied, which tells the caller that
    // there is no place to cut.
    if (spelt != keys || ends->size() != best.size()) ends->clear();
  }
  return best;
}

std::u16string KQConvertTool::convertInParts(const std::u16string &keys) {
  std::u16string text;
  size_t at = 0;
  while (keys.size() - at > KQEngineSession::kMaxKeys) {
    const std::u16string part = keys.substr(at, KQEngineSession::kMaxKeys);
    std::vector<size_t> ends;
    const std::u16string best = sentence(part, &ends);
    if (best.empty()) return std::u16string();
    // The latest cut that leaves the context and agrees with the keys
    // before it converted alone; else the latest that leaves the context.
    size_t chars = 0, fallback = 0;
    for (size_t m = ends.size(); m-- > 0 && !chars;) {
      // The last keys of a part are converted without what follows them, so a cut must leave at
      // least kCutContext keys behind it. If that were 6 in a part of 20 keys, an end at 14 would
      // do and one at 15 would not.
      if (ends[m] + kCutContext > part.size()) continue;
      if (!fallback) fallback = m + 1;
      // This runs the engine again on the shorter input. best and ends are copies, so the reset
      // inside does not disturb them.
      if (sentence(part.substr(0, ends[m]), nullptr) == best.substr(0, m + 1)) chars = m + 1;
    }
    if (!chars) chars = fallback;
    if (!chars) return std::u16string();  // no syllables to cut at (letters, say)
    text += best.substr(0, chars);
    // Moves on by keys, not characters: with ends 2 and 5 and two characters kept, at grows by 5.
    // The keys behind the cut are converted again at the head of the next part.
    at += ends[chars - 1];
  }
  // Some keys are left here, because the loop ran with more than a full part remaining and each
  // cut stayed within that part.
  const std::u16string rest = sentence(keys.substr(at), nullptr);
  return rest.empty() ? std::u16string() : text + rest;
}

bool KQConvertTool::convert(const std::string &line, const std::u16string &keys, unsigned long number) {
  if (keys.size() > KQEngineSession::kMaxKeys) {
    const std::u16string best = convertInParts(keys);
    if (best.empty()) fprintf(err_, "kqconvert: line %lu: \"%s\" does not convert\n", number, line.c_str());
    fprintf(out_, "%s\n", KQToolText::toUtf8(best).c_str());
    return !best.empty();
  }
  engine_->reset();
  for (char16_t k : keys) engine_->addKey(k);
  const u16 got = engine_->prepare(options_.nCandidates ? options_.nCandidates : 1);
  bool ok = got != 0;
  if (!ok) fprintf(err_, "kqconvert: line %lu: \"%s\" does not convert\n", number, line.c_str());
  if (options_.nCandidates) {
    fprintf(out_, "# %s\n", line.c_str());
    for (u16 i = 0; i < got; i++) {
      const u32 info = engine_->info(i);
      fprintf(out_, "%u\t%s\t0x%08X\t%s\n", i + 1, KQToolText::toUtf8(engine_->phrase(i)).c_str(), info,
              KQCandInfoNames(info).c_str());
    }
  }
  // English's first candidate is the text as typed; the best is the one after it.
  const u16 bestIndex = engine_->english() && engine_->prepare(2) > 1 ? 1 : 0;
  std::u16string best = got ? engine_->phrase(bestIndex) : std::u16string();
  // A stroke input's text is its selections'; selecting learns, which only
  // a commit keeps.
  if (stroke() && got) best = engine_->commitBest();
  if (options_.bCommit && got && !stroke()) {
    best = engine_->commitBest(bestIndex);
    if (best.empty()) {
      fprintf(err_, "kqconvert: line %lu: \"%s\" could not be committed\n", number, line.c_str());
      ok = false;
    }
  }
  // Candidates were found but the selections gave no text, so the line counts as failed, though it
  // still gets its output line below.
  if (stroke() && got && best.empty()) {
    fprintf(err_, "kqconvert: line %lu: \"%s\" does not complete\n", number, line.c_str());
    ok = false;
  }
  if (options_.nCandidates) {
    if (options_.bCommit && !best.empty()) fprintf(out_, "committed\t%s\n", KQToolText::toUtf8(best).c_str());
    fputs("\n", out_);
  } else {
    fprintf(out_, "%s\n", KQToolText::toUtf8(best).c_str());
  }
  return ok;
}

// An empty line gets an empty answer and is no failure. Refused and unconverted lines let the loop
// go on; only a read error ends it early, with false as the result.
bool KQConvertTool::run(FILE *in) {
  bool all = true;
  KQLineReader reader(in, kMaxLineBytes);
  std::string line;
  std::u16string keys;
  for (;;) {
    KQLineReader::Result r = reader.next(&line);
    if (r == KQLineReader::Result::End) break;
    if (r == KQLineReader::Result::Error) {
      fprintf(err_, "kqconvert: reading the input failed after line %lu\n", reader.lineNumber());
      all = false;
      break;
    }
    if (r == KQLineReader::Result::TooLong) {
      fprintf(err_, "kqconvert: line %lu: longer than %zu bytes; the engine takes at most %u keys\n",
              reader.lineNumber(), kMaxLineBytes, KQEngineSession::kMaxKeys);
      printRefused();
      all = false;
    } else if (line.empty()) {
      fputs(options_.nCandidates ? "# \n\n" : "\n", out_);
    } else if (!checkKeys(line, reader.lineNumber(), &keys)) {
      printRefused();
      all = false;
    } else if (!convert(line, keys, reader.lineNumber())) {
      all = false;
    }
    // Flushed after every line so that a program on the other end of a pipe gets each answer
    // before it sends more.
    fflush(out_);
  }
  engine_->reset();
  return all;
}
