/*
 * Builds the JSON texts the Browser page asks for by walking a kit::Module or the simulation's
 * event set with one JsonWriter. moduleJson writes one object in a fixed key order: id, path,
 * class, params, watches, queues, gates, submodules. Each helper appends its part to the caller's
 * writer, so it must be called while that object is open. nextEventsJson writes one array of
 * upcoming events, formatting each arrival time into a single reused buffer.
 */
#include "run/browser/BrowserQueries.h"

#include <vector>

#include "kit/Gate.h"
#include "kit/Message.h"
#include "kit/Module.h"
#include "kit/ModuleType.h"
#include "kit/Queue.h"
#include "kit/Simulation.h"
#include "kit/Watch.h"
#include "run/results/JsonWriter.h"
#include "run/results/ResultNumber.h"

namespace run {

namespace {

// Writes one {name, value} object per parameter index, from 0 to numParams()-1, with the value as
// the parameter's text; a module with no parameters gets an empty "params" array.
void writeParams(JsonWriter& w, kit::Module& m) {
  w.key("params").beginArray();
  for (int i = 0; i < m.numParams(); ++i) {
    kit::Param& p = m.par(i);
    w.beginObject().field("name", p.name()).field("value", p.toString()).endObject();
  }
  w.endArray();
}

// Writes a bare array with no key, so the caller must write the key first; messages are listed by
// queue index from 0 to length()-1.
void writeQueue(JsonWriter& w, const kit::Queue& q) {
  w.beginArray();
  for (int i = 0; i < q.length(); ++i) {
    const kit::Message* msg = q.get(i);
    w.beginObject()
        .field("id", static_cast<long long>(msg->id()))
        .field("name", msg->name())
        .field("kind", msg->kind())
        .field("priority", msg->priority())
        .endObject();
  }
  w.endArray();
}

void writeWatches(JsonWriter& w, const kit::Module& m) {
  // The watch list is fetched once and walked twice: the first array lists every watch with its
  // value, the second only those that have a queue, in the same order.
  const std::vector<kit::Watch> watches = kit::simulation.watches().of(m);
  w.key("watches").beginArray();
  for (const kit::Watch& watch : watches)
    w.beginObject().field("name", watch.name()).field("value", watch.value()).endObject();
  w.endArray();
  w.key("queues").beginArray();
  for (const kit::Watch& watch : watches) {
    // A watch with no queue appears only in "watches".
    if (watch.queue() == nullptr) continue;
    w.beginObject().field("name", watch.name()).key("messages");
    writeQueue(w, *watch.queue());
    w.endObject();
  }
  w.endArray();
}

void writeGate(JsonWriter& w, const kit::Gate& g) {
  // For an output gate the peer is the gate it sends to; for any other gate it is the gate it
  // receives from. An unconnected gate writes JSON null as its peer.
  const kit::Gate* other = g.type() == kit::Gate::OUTPUT ? g.toGate() : g.fromGate();
  w.beginObject().field("name", g.fullName()).field("output", g.type() == kit::Gate::OUTPUT).key("peer");
  if (other != nullptr) {
    w.value(other->fullPath());
  } else {
    w.null();
  }
  w.endObject();
}

void writeGates(JsonWriter& w, kit::Module& m) {
  w.key("gates").beginArray();
  // Gates are enumerated from the interface found by the module's class name; when none is found
  // the "gates" array stays empty.
  const kit::ModuleInterface* iface = kit::ModuleInterface::find(m.className());
  if (iface != nullptr) {
    for (const kit::ModuleInterface::SharedGateDecl& d : iface->gates()) {
      if (!d.isVector) {
        writeGate(w, *m.gate(d.name->c_str()));
        continue;
      }
      // A gate vector writes one entry per element: a size of 3 writes elements 0, 1 and 2, and a
      // size of 0 writes nothing.
      const int n = m.gateSize(d.name->c_str());
      for (int i = 0; i < n; ++i) writeGate(w, *m.gate(d.name->c_str(), i));
    }
  }
  w.endArray();
}

}  // namespace

std::string moduleJson(const kit::Module& module) {
  // Reading a parameter's text or a gate changes nothing; the accessors
  // are not const only because other reads may draw or resize.
  kit::Module& m = const_cast<kit::Module&>(module);
  JsonWriter w;
  w.beginObject().field("id", m.id()).field("path", m.fullPath()).field("class", m.className());
  writeParams(w, m);
  writeWatches(w, m);
  writeGates(w, m);
  // Submodules are listed only by id and name, not recursively.
  w.key("submodules").beginArray();
  for (const kit::Module* sub : m.submodules())
    w.beginObject().field("id", sub->id()).field("name", sub->fullName()).endObject();
  w.endArray();
  w.endObject();
  return w.text();
}

std::string nextEventsJson(std::size_t k, int precision) {
  // The buffer is sized once, for the longest number at this precision plus one, and is reused for
  // every event.
  std::vector<char> time(resultNumberMaxLength(precision) + 1);
  JsonWriter w;
  w.beginArray();
  for (const kit::Message* msg : kit::simulation.nextEvents(k)) {
    // formatResultNumber returns the end of the text it wrote, so the time is the view from data()
    // to end and needs no terminator.
    char* end = formatResultNumber(time.data(), time.data() + time.size(), msg->arrivalTime(), precision);
    // An event with no arrival module gets module -1 and an empty path.
    const kit::Module* mod = msg->arrivalModule();
    w.beginObject()
        .field("time", std::string_view(time.data(), static_cast<std::size_t>(end - time.data())))
        .field("module", mod != nullptr ? mod->id() : -1)
        .field("path", mod != nullptr ? mod->fullPath() : std::string())
        .field("name", msg->name())
        .field("kind", msg->kind())
        .endObject();
  }
  w.endArray();
  return w.text();
}

}  // namespace run
