#include "model/Stream.h"

#include "kit/Error.h"
#include "model/Constants.h"

namespace model {

void Stream::initialize() {
  dataLenPar = &par("dataLen");
  intervalPar = &par("t");
  // Read for the parameter's own sake (a malformed value fails here); unless
  // the build asked otherwise it has no influence on what the stream sends.
  // A data message contends with its node's index instead, which tells the
  // nodes apart; the streams' `prio` values (each stream's own index) are
  // alike in every node.
  const long prio = par("prio").longValue();
  priority = parentModule()->index();
  if (ownPriority) {
    // The MAC contends in a 16-bit field whose all-ones value means "none".
    if (prio < 0 || prio > MAX_PRIORITY)
      throw kit::RuntimeError::format("Configuration error: %s=%ld: a priority is an integer from 0 to %d",
                                      par("prio").fullPath().c_str(), prio, MAX_PRIORITY);
    priority = prio;
  }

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
  data->setPriority(static_cast<int>(priority));
  data->setKind(MSG_TYPE_DATA_MSG);
  send(data, "out");

  scheduleAt(simTime() + intervalPar->doubleValue(), genTimer);
}

}  // namespace model
