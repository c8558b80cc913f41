#include "network/Registration.h"

#include "kit/ModuleType.h"
#include "model/Air.h"
#include "model/MAC.h"
#include "model/Observer.h"
#include "model/Position.h"
#include "model/Radio.h"
#include "model/Stream.h"
#include "network/Network.h"
#include "network/Node.h"
#include "network/ZorvinNet.h"

namespace network {

namespace {

// Every parameter may hold a constant or an expression and is read as a
// number: long, double, compiled expression, expression, function,
// distribution, bool.
constexpr const char* NUMERIC = "LDCXFTB";

const kit::InterfaceItem NETWORK_ITEMS[] = {
    {'P', "numNodes", NUMERIC},
    {'P', "pError", NUMERIC},
    {'E', nullptr, nullptr},
};

const kit::InterfaceItem NODE_ITEMS[] = {
    {'P', "npriobits", NUMERIC},
    {'P', "actTimeDG", NUMERIC},
    {'P', "px", NUMERIC},
    {'P', "py", NUMERIC},
    {'P', "numGen", NUMERIC},
    {'P', "pCarrierError", NUMERIC},
    {'G', "in", "I"},
    {'G', "out", "O"},
    {'E', nullptr, nullptr},
};

const kit::InterfaceItem STREAM_ITEMS[] = {
    {'P', "t", NUMERIC},
    {'P', "prio", NUMERIC},
    {'P', "dataLen", NUMERIC},
    {'P', "actTime", NUMERIC},
    {'G', "out", "O"},
    {'E', nullptr, nullptr},
};

const kit::InterfaceItem MAC_ITEMS[] = {
    {'P', "epsilon", NUMERIC},
    {'P', "npriobits", NUMERIC},
    {'G', "from_dg[]", "I"},
    {'G', "from_radio", "I"},
    {'G', "to_radio", "O"},
    {'E', nullptr, nullptr},
};

const kit::InterfaceItem RADIO_ITEMS[] = {
    {'G', "from_mac", "I"},
    {'G', "to_mac", "O"},
    {'G', "from_air", "I"},
    {'G', "to_air", "O"},
    {'E', nullptr, nullptr},
};

const kit::InterfaceItem AIR_ITEMS[] = {
    {'P', "alfa", NUMERIC},
    {'P', "pError", NUMERIC},
    {'G', "from_radio", "I"},
    {'G', "to_radio", "O"},
    {'G', "in", "I"},
    {'G', "out", "O"},
    {'E', nullptr, nullptr},
};

const kit::InterfaceItem POSITION_ITEMS[] = {
    {'P', "min_px", NUMERIC},
    {'P', "min_py", NUMERIC},
    {'P', "max_px", NUMERIC},
    {'P', "max_py", NUMERIC},
    {'E', nullptr, nullptr},
};

const kit::InterfaceItem OBSERVER_ITEMS[] = {
    {'E', nullptr, nullptr},
};

}  // namespace

void registerAll() {
  kit::registerModuleType("Network", kit::createModuleOf<Network>, NETWORK_ITEMS);
  kit::registerModuleType("Node", kit::createModuleOf<Node>, NODE_ITEMS);
  kit::registerModuleType("Stream", kit::createModuleOf<model::Stream>, STREAM_ITEMS);
  kit::registerModuleType("MAC", kit::createModuleOf<model::MAC>, MAC_ITEMS);
  kit::registerModuleType("Radio", kit::createModuleOf<model::Radio>, RADIO_ITEMS);
  kit::registerModuleType("Air", kit::createModuleOf<model::Air>, AIR_ITEMS);
  kit::registerModuleType("Position", kit::createModuleOf<model::Position>, POSITION_ITEMS);
  kit::registerModuleType("Observer", kit::createModuleOf<model::Observer>, OBSERVER_ITEMS);
  if (kit::NetworkType::find(ZorvinNet::NAME) == nullptr) kit::NetworkType::add(new ZorvinNet());
}

}  // namespace network
