// A scripted cloud client and its factory for front-end tests: the answer
// to hand out, the state it keeps, and a log of the queries and cancels it
// got. The factory owns the script; the client the layer makes reads and
// writes it, so a test sees everything after the layer took the client.
#ifndef KQSCRIPTEDCLOUD_H
#define KQSCRIPTEDCLOUD_H

#include <optional>
#include <string>
#include <vector>

#include "input/convert/KQCloudPlace.h"

class KQScriptedCloudFactory : public KQCloudPlaceFactory {
 public:
  struct Query {
    std::u16string input;
    uint32_t caret, fuzzy, correction, scheme;
  };

  bool configured() override { return isConfigured; }
  std::unique_ptr<KQCloudPlace> make() override;

  // ---- Script ----
  bool isConfigured = true;
  bool failMake = false;
  std::optional<KQCloudPlace::Answer> answer;  // none: the query goes out, no answer yet

  // ---- Observed ----
  int made = 0;
  std::vector<Query> queries;
  int cancels = 0;
  KQCloudState state = KQCloudState::kNone;
  std::vector<KQCloudState> stateSets;  // every setCloudState
};

#endif
