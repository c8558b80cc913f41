// MemoryBudget: how much memory this process may take, and the check that
// a size read from the configuration fits in it before anything of that
// size is allocated.  A size too large for the machine is thus refused at
// once, naming its key, its value and the largest size that fits, instead
// of growing the process until the kernel ends it or an allocation fails
// deep inside the build.
//
// The budget is the least of the machine's physical memory and the
// process's address-space and data limits (RLIMIT_AS, RLIMIT_DATA).  A
// size that passes can still fail to be allocated, when other processes
// hold the memory or an entry costs more than its lower bound given here;
// such a failure is reported where the thing is built.
#ifndef ZORVIN_KIT_MEMORYBUDGET_H_
#define ZORVIN_KIT_MEMORYBUDGET_H_

#include <cstdint>
#include <string>

namespace kit {

// The budget in bytes.
uint64_t memoryBudget();

// The most entries of `bytesEach` bytes (at least 1) that fit in the budget.
uint64_t entriesThatFit(uint64_t bytesEach);

// Raises the RuntimeError
//   "Configuration error: KEY=VALUE: at most LIMIT WHAT fit in the M MiB of
//    memory this process may use"
// when `value` entries of `bytesEach` bytes do not fit (LIMIT is
// entriesThatFit(bytesEach), M the budget).  A negative value is the
// caller's to refuse; it passes here.
void checkFitsInMemory(const std::string& key, long value, uint64_t bytesEach, const char* what);

}  // namespace kit

#endif  // ZORVIN_KIT_MEMORYBUDGET_H_
