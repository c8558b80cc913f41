// Network: the compound type of the top-level module ZorvinNet.
//
// Its build creates, in this order, `pos` (Position), `observer` (Observer)
// and `node[0..numNodes-1]` (Node), gives every node its fixed parameter
// values and a copy of the network's `pError`, and then builds the inside of
// each submodule in creation order, so all nodes exist before the first node
// builds its own.  It makes no connections.  A negative `numNodes` fails with
// "Negative module vector size node[%d]"; with 0 the Node type is not even
// looked up.  More nodes than fit in the memory the process may use are
// refused before the first is created (kit::checkFitsInMemory, at a lower
// bound of a node's cost).  Running out of memory all the same fails with
// "Out of memory while building node[%d] of numNodes = %d" (the node
// reached, the size asked for).
//
// A constant `pError` outside 0 to 1 acts as the nearer bound (an Air loses
// a burst when pError exceeds a draw from [0, 1), and draws nothing at 0 or
// below), so it runs as before, but it is a slip the researcher should see:
// the build writes once to standard error
//   zorvinsim: warning: ZorvinNet.pError=1.5: a probability is from 0 to 1;
//   the model reads it as 1
// (one line), a form zorvin-sweep reads.  A random expression is drawn per
// node and not judged here.
#ifndef ZORVIN_NETWORK_NETWORK_H_
#define ZORVIN_NETWORK_NETWORK_H_

#include "kit/Module.h"

namespace network {

class Network : public kit::CompoundModule {
 protected:
  void doBuildInside() override;
};

}  // namespace network

#endif  // ZORVIN_NETWORK_NETWORK_H_
