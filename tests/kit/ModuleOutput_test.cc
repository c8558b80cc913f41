// The module output stream: what it writes to its sink, what it skips while
// disabled, and whether a line is open.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "kit/ModuleOutput.h"

namespace {

TEST(ModuleOutputTest, DisabledStreamDoesNotFormatAndTracksOpenLines) {
  struct Sink : kit::ModuleOutputSink {
    std::string text;
    void write(const char* s, std::streamsize n) override { text.append(s, static_cast<size_t>(n)); }
  } sink;
  int calls = 0;
  kit::mout.setSink(&sink);
  auto fmt = [&calls]() {
    ++calls;
    return 42;
  };
  kit::mout << "a" << 1.5;
  EXPECT_TRUE(kit::mout.lineOpen());
  kit::mout.setEnabled(false);
  if (kit::mout) kit::mout << fmt();  // a guarded expression is not evaluated either
  kit::mout << 3.25 << std::endl;
  kit::mout.setEnabled(true);
  kit::mout << "b" << std::endl;
  kit::mout.setSink(nullptr);
  EXPECT_EQ(sink.text, "a1.5b\n");
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(kit::mout.lineOpen());
  EXPECT_FALSE(kit::mout.isGUI());
}

}  // namespace
