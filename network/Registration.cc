/*
 * Binds each type name that the builds look up with kit::ModuleType::get to a factory for its
 * class and to the interface table of the same type, then adds the ZorvinNet network type.
 */
#include "network/Registration.h"

#include "kit/ModuleType.h"
#include "model/Air.h"
#include "model/MAC.h"
#include "model/Observer.h"
#include "model/Position.h"
#include "model/Radio.h"
#include "model/Stream.h"
#include "network/ModuleInterfaces.h"
#include "network/Network.h"
#include "network/Node.h"
#include "network/ZorvinNet.h"

namespace network {

void registerAll() {
  kit::registerModuleType("Network", kit::createModuleOf<Network>, NETWORK_INTERFACE);
  kit::registerModuleType("Node", kit::createModuleOf<Node>, NODE_INTERFACE);
  kit::registerModuleType("Stream", kit::createModuleOf<model::Stream>, STREAM_INTERFACE);
  kit::registerModuleType("MAC", kit::createModuleOf<model::MAC>, MAC_INTERFACE);
  kit::registerModuleType("Radio", kit::createModuleOf<model::Radio>, RADIO_INTERFACE);
  kit::registerModuleType("Air", kit::createModuleOf<model::Air>, AIR_INTERFACE);
  kit::registerModuleType("Position", kit::createModuleOf<model::Position>, POSITION_INTERFACE);
  kit::registerModuleType("Observer", kit::createModuleOf<model::Observer>, OBSERVER_INTERFACE);
  // The lookup by name keeps a second call from adding a second ZorvinNet.
  if (kit::NetworkType::find(ZorvinNet::NAME) == nullptr) kit::NetworkType::add(new ZorvinNet());
}

}  // namespace network
