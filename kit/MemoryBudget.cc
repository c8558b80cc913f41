/*
 * Computes the memory budget from the system on every call, as the least of physical memory and
 * the address-space and data soft limits, and turns it into the count of entries that fit, which
 * the configuration check compares a value against.
 */
#include "kit/MemoryBudget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "kit/Error.h"

namespace kit {

namespace {

// The soft limit of a resource; no limit at all when it is infinite or
// cannot be read.
uint64_t softLimit(int resource) {
  rlimit r{};
  // Returning UINT64_MAX makes an unreadable or infinite limit drop out of the std::min in
  // memoryBudget().
  if (getrlimit(resource, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  return static_cast<uint64_t>(r.rlim_cur);
}

uint64_t physicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  // When sysconf cannot tell, physical memory stops counting, and only the resource limits bound
  // the budget.
  if (pages <= 0 || pageSize <= 0) return UINT64_MAX;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

}  // namespace

uint64_t memoryBudget() { return std::min({physicalMemory(), softLimit(RLIMIT_AS), softLimit(RLIMIT_DATA)}); }

// A zero size counts as one byte, so the division never divides by zero.
uint64_t entriesThatFit(uint64_t bytesEach) { return memoryBudget() / std::max<uint64_t>(bytesEach, 1); }

void checkFitsInMemory(const std::string& key, long value, uint64_t bytesEach, const char* what) {
  const uint64_t limit = entriesThatFit(bytesEach);
  // Zero and negatives return here; with a 1 GiB budget and 64-byte entries the limit is
  // 16,777,216, so 16,777,217 throws.
  if (value <= 0 || static_cast<uint64_t>(value) <= limit) return;
  throw RuntimeError::format(
      "Configuration error: %s=%ld: at most %llu %s fit in the %llu MiB of memory this process may use", key.c_str(),
      value, static_cast<unsigned long long>(limit), what, static_cast<unsigned long long>(memoryBudget() >> 20));
}

}  // namespace kit
