#include "kit/MemoryBudget.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "kit/Error.h"

namespace {

// Runs `check` in a child whose address space is limited to `bytes`, so
// that the budget is known; the child's exit code is the number of failed
// expectations, each also written to standard error.
int failuresUnderLimit(rlim_t bytes, int (*check)()) {
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit limit{bytes, bytes};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(100);
    _exit(check());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int expectText(const std::string& got, const std::string& expected) {
  if (got == expected) return 0;
  std::fprintf(stderr, "got      `%s'\nexpected `%s'\n", got.c_str(), expected.c_str());
  return 1;
}

std::string errorOf(const std::string& key, long value, uint64_t bytesEach) {
  try {
    kit::checkFitsInMemory(key, value, bytesEach, "things");
  } catch (const kit::RuntimeError& e) {
    return e.what();
  }
  return "<no error>";
}

TEST(MemoryBudget, TheAddressSpaceLimitBoundsTheSizesThatPass) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's shadow memory alone exceeds the limit the child sets;
  // the optimised build runs this test.
  GTEST_SKIP() << "AddressSanitizer reserves more address space than a 1 GiB limit allows";
#endif
  // One GiB, below the memory of any machine that runs the tests.
  EXPECT_EQ(failuresUnderLimit(
                rlim_t{1} << 30,
                [] {
                  int failed = 0;
                  failed += kit::memoryBudget() == (uint64_t{1} << 30) ? 0 : 1;
                  failed += kit::entriesThatFit(1024) == (uint64_t{1} << 20) ? 0 : 1;
                  failed += kit::entriesThatFit(0) == (uint64_t{1} << 30) ? 0 : 1;
                  failed += expectText(errorOf("k", 1 << 20, 1024), "<no error>");
                  failed +=
                      expectText(errorOf("a.b", (1 << 20) + 1, 1024),
                                 "Configuration error: a.b=1048577: at most 1048576 things fit in the 1024 MiB of "
                                 "memory this process may use");
                  failed +=
                      expectText(errorOf("k", 2000000000, 4096),
                                 "Configuration error: k=2000000000: at most 262144 things fit in the 1024 MiB of "
                                 "memory this process may use");
                  // Sizes of nothing, and negative ones, are the caller's to judge.
                  failed += expectText(errorOf("k", 0, 4096), "<no error>");
                  failed += expectText(errorOf("k", -5, 4096), "<no error>");
                  return failed;
                }),
            0);
}

}  // namespace
