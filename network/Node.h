// Node: the compound type of one station of the network (node[i]).
//
// Its build creates, in this order, `stream[0..s-1]` (Stream), `mac` (MAC),
// `radio` (Radio) and `air` (Air); s is `numGen` truncated, or 1 when
// `numGen` is 0 (a node without sources keeps one stream that never sends).
// It assigns their fixed parameters (random expressions in `t`, `epsilon`
// and `alfa`; copies of the node's `actTimeDG`, `npriobits` and
// `pCarrierError`), sizes the MAC's `from_dg` vector to s and wires, without
// channels: stream[j].out -> mac.from_dg[j], mac <-> radio, radio <-> air,
// the node's `in` -> air.in and air.out -> the node's `out`.
//
// Contract relied on elsewhere: a module is a node exactly when its class
// name is "Node"; its `index()` is the node's number; another node's Air
// reaches this node's Air by a direct send to this node's gate `in`.
#ifndef ZORVIN_NETWORK_NODE_H_
#define ZORVIN_NETWORK_NODE_H_

#include "kit/Module.h"

namespace network {

class Node : public kit::CompoundModule {
 protected:
  void doBuildInside() override;
};

}  // namespace network

#endif  // ZORVIN_NETWORK_NODE_H_
