// ClassRegistry: the class names that configuration keys such as
// `rng-class`, `scheduler-class` or `outputvectormanager-class` accept, each
// with the kind of plug-in it stands for:
//   SequentialScheduler      Scheduler
//   FileOutputVectorManager  OutputVectorManager
//   FileOutputScalarManager  OutputScalarManager
//   FileSnapshotManager      SnapshotManager
//   FileCommunications       ParsimCommunications
//   NullMessageProtocol      ParsimSynchronizer
//   MersenneTwister, LCG32   Rng
// These are names, not a table of classes: only the result managers and the
// generators have a class behind them (run/FileOutput*Manager, kit/Rng); the
// others name the one behaviour the program has (one sequential event loop,
// the snapshot file, no parallel run), so a configuration that names them
// explicitly keeps working and a misspelt name is refused.  There is no
// Configuration class: the file store is the only source.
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
