/*
 * Builds one node in three passes: it creates every submodule through setUpSubmodule, whose lambda
 * assigns the fixed values and then any configured design value; it wires the gates; and only then
 * it builds each inside. The stream vector and the MAC's from_dg size both come from streamCount,
 * reading the same numGen.
 */
#include "network/Node.h"

#include <memory>
#include <vector>

#include "kit/DoubleExpression.h"
#include "kit/Error.h"
#include "kit/MemoryBudget.h"
#include "kit/ModuleType.h"
#include "kit/Param.h"
#include "kit/SharedText.h"
#include "model/Stream.h"
#include "network/DesignValue.h"
#include "network/Expressions.h"
#include "network/SubmoduleSetup.h"

namespace network {

namespace {

// The number of streams: numGen truncated, 1 when numGen is 0.  A count
// beyond int is refused, naming the parameter.
int streamCount(kit::Module* node) {
  kit::Param& numGen = node->par("numGen");
  return numGen.doubleValue() != 0 ? numGen.intValue() : 1;
}

// The build's random expressions: any object of one of these classes may
// stand in for another (network/Expressions.h), so the parameter shares the
// one object that every node's parameter holds.
void assignExpression(kit::Param& target, std::unique_ptr<kit::DoubleExpression> expr) {
  // The expression is handed over by move; the build keeps no pointer to it.
  target.setDoubleValue(std::move(expr));
}

}  // namespace

void Node::doBuildInside() {
  setSharedBackgroundDisplayString(kit::sharedText("p=10,10;b=219,405"));

  const int s = streamCount(this);
  // Only a negative numGen gets here: -3 truncates to -3, while 0 was already turned into 1.
  if (s < 0) throw kit::RuntimeError::format("Negative module vector size %s[%d]", "stream", s);
  // A lower bound of a stream's cost: its module with its gate and parameters.
  kit::checkFitsInMemory(par("numGen").fullPath(), s, 512, "streams");

  // Kept so the streams can be wired to the MAC once it exists, and built after all siblings are
  // created.
  std::vector<kit::Module*> streams;
  if (s > 0) {
    const kit::ModuleType* streamType = kit::ModuleType::get("Stream");
    streams.reserve(s);
    for (int j = 0; j < s; j++) {
      streams.push_back(setUpSubmodule(streamType, "stream", this, s, j, "p=115,52,r,30;i=block/source",
                                       [this, j](kit::Module* stream) {
                                         stream->par("actTime") = par("actTimeDG");
                                         assignExpression(stream->par("t"),
                                                          std::make_unique<StreamIntervalExpression>());
                                         // Each stream's prio is its own index, alike in every
                                         // node; its messages still contend with the node's index
                                         // unless a configured prio opts it in below.
                                         stream->par("prio") = j;
                                         stream->par("dataLen") = 128;
                                         // A node without sources keeps one silent stream: t = 0
                                         // stops Stream::initialize before a timer exists;
                                         // returning skips the design values, so no configuration
                                         // can make it send.
                                         if (par("numGen").doubleValue() == 0) {
                                           stream->par("actTime") = -1;
                                           stream->par("t") = 0;
                                           stream->par("prio") = 0;
                                           stream->par("dataLen") = 0;
                                           return;  // a silent stream has no design values
                                         }
                                         // Design values come after the fixed assignments so a
                                         // configured value replaces them, and each is
                                         // range-checked here, before the run starts.
                                         takeDesignValue(stream->par("t"), INTERVAL);
                                         takeDesignValue(stream->par("dataLen"), DATA_LENGTH);
                                         // A configured priority is what the stream's
                                         // messages contend with; else its node's index.
                                         if (takeDesignValue(stream->par("prio"), PRIORITY)) {
                                           // This runs before initialisation, which is when Stream
                                           // reads prio; a module of another class under the name
                                           // Stream gets no such opt-in.
                                           if (auto* own = dynamic_cast<model::Stream*>(stream))
                                             own->contendWithOwnPriority();
                                         }
                                       }));
    }
  }

  // Its from_dg size is set in its own set-up, after all streams exist, so the wiring loop finds
  // gates 0 to s-1.
  kit::Module* mac = setUpSubmodule(kit::ModuleType::get("MAC"), "mac", this, NOT_A_VECTOR, 0, "p=115,144;i=block/mac",
                                    [this](kit::Module* m) {
                                      assignExpression(m->par("epsilon"), std::make_unique<ClockSkewExpression>());
                                      // The node's value is copied first, so a configuration for
                                      // this MAC's npriobits overrides the node's.
                                      m->par("npriobits") = par("npriobits");
                                      takeDesignValue(m->par("epsilon"), CLOCK_SKEW);
                                      takeDesignValue(m->par("npriobits"), PRIORITY_BITS);
                                      m->setGateSize("from_dg", streamCount(this));
                                    });
  kit::Module* radio = setUpSubmodule(kit::ModuleType::get("Radio"), "radio", this, "p=117,244;i=block/wrxtx");
  kit::Module* air = setUpSubmodule(kit::ModuleType::get("Air"), "air", this, NOT_A_VECTOR, 0, "p=118,333;i=misc/cloud",
                                    [this](kit::Module* m) {
                                      assignExpression(m->par("alfa"), std::make_unique<PropagationDelayExpression>());
                                      m->par("pError") = par("pCarrierError");
                                      takeDesignValue(m->par("alfa"), PROPAGATION_DELAY);
                                    });

  // Wiring needs every submodule to exist, and happens before any inside is built.
  for (int j = 0; j < s; j++) streams[j]->gate("out")->connectTo(mac->gate("from_dg", j));
  mac->gate("to_radio")->connectTo(radio->gate("from_mac"));
  radio->gate("to_mac")->connectTo(mac->gate("from_radio"));
  air->gate("to_radio")->connectTo(radio->gate("from_air"));
  radio->gate("to_air")->connectTo(air->gate("from_radio"));
  gate("in")->connectTo(air->gate("in"));
  air->gate("out")->connectTo(gate("out"));

  for (kit::Module* stream : streams) stream->buildInside();
  mac->buildInside();
  radio->buildInside();
  air->buildInside();
}

}  // namespace network
