#include "model/Stream.h"

#include "model/Constants.h"

namespace model {

void Stream::initialize() {
  dataLenPar = &par("dataLen");
  intervalPar = &par("t");
  // Read for the parameter's own sake (a malformed value fails here); it has
  // no influence on what the stream sends.  A data message contends with its
  // node's index instead, which tells the nodes apart; the streams' `prio`
  // values (each stream's own index) are alike in every node.
  (void)par("prio").longValue();

  // An expression in `t` is not evaluated here: that would be a draw.
  if (intervalPar->isConstantNumber() && intervalPar->doubleValue() == 0) return;

  genTimer = new kit::Message(MSG_NAME_STREAM_DATA, 0);
  genTimer->setLength(0);
  genTimer->setPriority(0);

  double actTime = par("actTime").doubleValue();
  if (actTime >= 0) scheduleAt(actTime, genTimer);
}

void Stream::finish() {}

void Stream::handleMessage(kit::Message*) {
  auto* data = new kit::Message(MSG_NAME_STREAM_DATA);
  data->setLength(dataLenPar->longValue());
  data->setTimestamp();
  data->setPriority(parentModule()->index());
  data->setKind(MSG_TYPE_DATA_MSG);
  send(data, "out");

  scheduleAt(simTime() + intervalPar->doubleValue(), genTimer);
}

}  // namespace model
