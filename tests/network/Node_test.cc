// The Node build for stream counts other than the network's fixed 1.
#include <gtest/gtest.h>

#include <string>

#include "kit/Error.h"
#include "kit/ModuleType.h"
#include "kit/Simulation.h"
#include "tests/error_text.h"
#include "tests/network/TestNetwork_helper.h"

namespace {

using testnet::NetworkTest;

// Creates a free-standing Node and sets every parameter its build reads before calling
// buildInside(), since buildInside() sizes the stream vector from numGen. numGen is a double so
// that fractional and oversized counts go through the build's own integer conversion.
kit::Module* buildNode(double numGen) {
  kit::Module* node = kit::ModuleType::get("Node")->create("node", nullptr, 1, 0);
  node->par("numGen") = numGen;
  node->par("px") = 0;
  node->par("py") = 0;
  node->par("npriobits") = 5;
  node->par("actTimeDG") = 0.75;
  node->par("pCarrierError") = 0.1;
  node->buildInside();
  return node;
}

TEST_F(NetworkTest, StreamVectorFollowsNumGen) {
  struct Case {
    double numGen;
    int streams;
    bool sends;
  };
  // numGen 0 still builds one stream that does not send (prio 0, dataLen 0, actTime -1, t a long
  // 0). numGen 3 builds three sending streams. numGen 2.7 truncates to 2.
  const Case cases[] = {{0, 1, false}, {3, 3, true}, {2.7, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.numGen);
    // Removes what the previous case built before the next Node is created.
    kit::simulation.deleteNetwork();
    kit::Module* node = buildNode(c.numGen);
    kit::Module* mac = node->submodule("mac");
    ASSERT_EQ(mac->gateSize("from_dg"), c.streams);
    // The node holds the stream vector plus three other submodules, mac being one of them.
    ASSERT_EQ(node->submodules().size(), static_cast<size_t>(c.streams) + 3);
    for (int j = 0; j < c.streams; j++) {
      kit::Module* stream = node->submodule("stream", j);
      ASSERT_NE(stream, nullptr);
      EXPECT_EQ(stream->size(), c.streams);
      EXPECT_EQ(stream->gate("out")->toGate(), mac->gate("from_dg", j));
      if (c.sends) {
        EXPECT_EQ(stream->par("prio").longValue(), j);
        EXPECT_EQ(stream->par("dataLen").longValue(), 128);
        EXPECT_EQ(stream->par("actTime").type(), 'D');
        EXPECT_EQ(stream->par("actTime").doubleValue(), 0.75);
        EXPECT_EQ(stream->par("t").type(), 'X');
      } else {
        EXPECT_EQ(stream->par("prio").longValue(), 0);
        EXPECT_EQ(stream->par("dataLen").longValue(), 0);
        EXPECT_EQ(stream->par("actTime").longValue(), -1);
        EXPECT_EQ(stream->par("t").type(), 'L');
        EXPECT_EQ(stream->par("t").longValue(), 0);
      }
    }
    // One index past the last stream finds nothing, so the vector holds exactly c.streams
    // elements.
    EXPECT_EQ(node->submodule("stream", c.streams), nullptr);
  }
}

TEST_F(NetworkTest, StreamCountOutsideItsRangeFails) {
  struct Case {
    double numGen;
    std::string error;
  };
  // A negative count fails when the module vector is created. 1e10 fails earlier, when numGen is
  // read as an integer, and the error names the parameter's full path.
  const Case cases[] = {
      {-2, "Negative module vector size stream[-2]"},
      {1e10, "Value 10000000000 of parameter `node[0].numGen' cannot be read as an integer"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(testsupport::errorOf([&] { buildNode(c.numGen); }), c.error) << c.numGen;
    // A failed build can leave a partly built module behind, so it is removed before the next
    // case.
    kit::simulation.deleteNetwork();
  }
}

}  // namespace
