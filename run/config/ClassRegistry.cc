/*
 * Looks up a class name in a fixed table by linear search and checks that the kind it finds is the
 * one a configuration key requires.
 */
#include "run/config/ClassRegistry.h"

#include "kit/Error.h"

namespace run {

namespace {

struct ClassEntry {
  const char* name;
  const char* kind;
};

// Each name appears once, so the first match is the only one; two names share the kind "Rng".
constexpr ClassEntry kClasses[] = {
    {"SequentialScheduler", "Scheduler"},
    {"FileOutputVectorManager", "OutputVectorManager"},
    {"FileOutputScalarManager", "OutputScalarManager"},
    {"FileSnapshotManager", "SnapshotManager"},
    {"FileCommunications", "ParsimCommunications"},
    {"NullMessageProtocol", "ParsimSynchronizer"},
    {"MersenneTwister", "Rng"},
    {"LCG32", "Rng"},
};

}  // namespace

const char* classKind(const std::string& className) {
  for (const ClassEntry& c : kClasses)
    if (className == c.name) return c.kind;
  return nullptr;
}

void checkClass(const std::string& className, const std::string& kind) {
  const char* k = classKind(className);
  if (k == nullptr)
    throw kit::RuntimeError(
        kit::strprintf("Class \"%s\" not found -- perhaps its code was not linked in, or the class wasn't registered",
                       className.c_str()));
  // The kinds are compared as text: checkClass("LCG32", "Scheduler") finds "Rng" and throws the
  // "not subclassed" error.
  if (kind != k)
    throw kit::RuntimeError(kit::strprintf("Class \"%s\" is not subclassed from %s", className.c_str(), kind.c_str()));
}

}  // namespace run
