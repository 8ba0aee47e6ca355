// The conversion layer's view of the cloud sentence client: the four calls
// it makes, and the factory that makes the client on first need.
//
// The layer owns the object the factory makes and calls it on the main
// thread only. A factory that is not configured makes nothing, and the layer
// then reserves no cloud place in the engine, so an empty place never
// displaces a local candidate and nothing is ever sent.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/KQCandStates.h"

class KQCloudPlace {
 public:
  // One answer: the sentence, its Pinyin, its composition text and the
  // caret within that composition. Texts come from outside the machine.
  struct Answer {
    std::u16string result;
    std::u16string pinyin;
    std::u16string comp;
    uint32_t caret = 0;
  };

  virtual ~KQCloudPlace() = default;

  // The cached answer for the query, or none: the client then asks the
  // service and tells the program when the answer is in. The caret counts
  // positions in input.
  virtual std::optional<Answer> syncRequestCloud(const std::u16string &input, uint32_t caret, uint32_t fuzzy,
                                                 uint32_t correction, uint32_t scheme) = 0;
  virtual bool cancelLastRequest() = 0;
  virtual KQCloudState getCloudState() = 0;
  virtual void setCloudState(KQCloudState state) = 0;
};

class KQCloudPlaceFactory {
 public:
  virtual ~KQCloudPlaceFactory() = default;
  // Whether a cloud service is set up for this program.
  virtual bool configured() = 0;
  // The client; null when it cannot be made.
  virtual std::unique_ptr<KQCloudPlace> make() = 0;
};
