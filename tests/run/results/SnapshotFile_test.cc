/*
 * Checks that starting a run deletes the configured snapshot file, accepts a file already gone,
 * and reports a failed removal with the path and system error text.
 */
#include "run/results/SnapshotFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "tests/run/results/ResultFiles_helper.h"

namespace {

using resultfiles::errorOf;
using resultfiles::loadConfig;
using resultfiles::ScratchDir;

TEST(SnapshotFile, RunStartRemovesTheOldSnapshot) {
  ScratchDir dir;
  auto config = loadConfig(dir, "zorvin.ini",
                           "[General]\nsnapshot-file = old.sna\n"
                           "[Run 2]\nsnapshot-file = sub\n");
  dir.write("old.sna", "stale");
  // Run 2's snapshot path is a directory holding a file, so removal must fail with EISDIR and
  // leave it intact.
  dir.write("sub/keep", "");
  run::SnapshotFile snapshot(*config);
  snapshot.startRun(1);
  EXPECT_FALSE(dir.exists("old.sna"));
  snapshot.startRun(1);  // already gone: fine
  EXPECT_EQ(errorOf([&] { snapshot.startRun(2); }),
            "Cannot remove old snapshot file `" + dir.path("sub") + "': " + std::strerror(EISDIR));
  EXPECT_TRUE(dir.exists("sub/keep"));
}

}  // namespace
