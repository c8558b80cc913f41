// Where a module of the model sits in the network's module tree: the
// network at its top, and the node that holds it.
//
// Every module of a node (Stream, MAC, Radio, Air) is a direct child of its
// Node, so the node's index is its parent's.  Network-wide modules
// (placement, observer) are children of the network module.
#ifndef ZORVIN_MODEL_MODULETREE_H_
#define ZORVIN_MODEL_MODULETREE_H_

#include "kit/Module.h"

namespace model {

// The last module on the chain of parents that starts at `m` (`m` itself
// when it has no parent); nullptr when `m` is nullptr.
kit::Module* topModuleOf(kit::Module* m);

// The index of the node holding `m`, the number of traces and console
// lines; 0 for a module without parent.
int nodeIndexOf(const kit::Module* m);

}  // namespace model

#endif  // ZORVIN_MODEL_MODULETREE_H_
