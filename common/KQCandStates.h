// The states the candidate bar draws, each defined here once: the mark
// beside the cloud candidate (the cloud client keeps it, the conversion
// layer reports it, the bar draws it) and what a page shows besides its
// candidates. The numbers are the ones the bar has always used.
#pragma once

#include <cstdint>

// The mark drawn beside the cloud candidate.
enum class KQCloudState : int32_t {
  kPending = 0,  // a query for this composition is on its way
  kDiffer = 1,   // the cloud sentence is not among the local candidates
  kSame = 2,     // it repeats one, or the engine refused it
  kFailed = 3,   // the latest query failed
  kNone = 4,     // no mark
};

// What a page shows.
enum class KQCandViewState : int32_t {
  kCandidates = 0,  // candidates labelled by digits
  kVHint = 1,       // the hint for a lone "v"
  kLetters = 2,     // "v" mode: candidates labelled by letters
  kUHint = 3,       // the hint for a lone "u"
  kUMode = 4,       // "u" mode
};
