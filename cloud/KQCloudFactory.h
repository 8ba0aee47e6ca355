// The conversion layer's cloud factory: a KQCloud over KQInputCloud, only
// when the build settings configure the service (KQCloudConfig). The first
// client it makes hands the settings' bounds to the protocol library.
#ifndef KQCLOUDFACTORY_H
#define KQCLOUDFACTORY_H

#include "KQCloud.h"
#include "input/convert/KQCloudPlace.h"

class KQCloudFactory : public KQCloudPlaceFactory {
 public:
  KQCloudFactory() = default;
  // Tests: the service the clients' query threads make, in place of
  // KQInputCloud; configured() still follows the settings.
  explicit KQCloudFactory(KQCloud::ServiceMaker makeService) : _makeService(std::move(makeService)) {}

  bool configured() override;
  std::unique_ptr<KQCloudPlace> make() override;

 private:
  KQCloud::ServiceMaker _makeService;
  bool _limitsSet = false;
};

#endif
