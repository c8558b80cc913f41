// ZorvinNet: the network type, registered under the name "ZorvinNet".
//
// setupNetwork() builds one run's module tree: it creates the top-level
// module "ZorvinNet" of type "Network" without parent, reads its input
// parameters (`numNodes`, `pError`) and builds its inside.
#ifndef ZORVIN_NETWORK_ZORVINNET_H_
#define ZORVIN_NETWORK_ZORVINNET_H_

#include "kit/ModuleType.h"

namespace network {

class ZorvinNet : public kit::NetworkType {
 public:
  static constexpr const char* NAME = "ZorvinNet";

  ZorvinNet() : kit::NetworkType(NAME) {}
  void setupNetwork() override;
};

}  // namespace network

#endif  // ZORVIN_NETWORK_ZORVINNET_H_
