// ClassRegistry: the plug-in classes of the platform that a configuration
// key may name, each with the kind it is a subclass of:
//   SequentialScheduler      Scheduler
//   FileOutputVectorManager  OutputVectorManager
//   FileOutputScalarManager  OutputScalarManager
//   FileSnapshotManager      SnapshotManager
//   FileCommunications       ParsimCommunications
//   NullMessageProtocol      ParsimSynchronizer
//   MersenneTwister, LCG32   Rng
// There is no Configuration class: the file store is the only source.
//
// checkClass(name, kind) raises kit::RuntimeError
//   "Class \"%s\" not found -- perhaps its code was not linked in, or the class wasn't registered"
// for a name that is not registered and
//   "Class \"%s\" is not subclassed from %s"
// for one of another kind.
#ifndef ZORVIN_RUN_CLASSREGISTRY_H_
#define ZORVIN_RUN_CLASSREGISTRY_H_

#include <string>

namespace run {

// The kind of a registered class; nullptr when the name is not registered.
const char* classKind(const std::string& className);

void checkClass(const std::string& className, const std::string& kind);

}  // namespace run

#endif  // ZORVIN_RUN_CLASSREGISTRY_H_
