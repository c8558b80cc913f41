/*
 * Builds the folded parameter summary in one walk of the module tree. visit() asks foldedOf() for
 * each module's folded node. That call either finds the node an earlier module with the same name,
 * class and vector flag made under the same folded parent, or makes a new node together with one
 * Entry per parameter. add() then folds each parameter's Value into the entry at firstEntry plus
 * its index. writeJson() turns every entry into one object.
 */
#include "run/results/ParameterSummary.h"

#include <algorithm>
#include <cmath>

#include "kit/FunctionType.h"
#include "kit/Module.h"
#include "kit/Param.h"
#include "run/results/JsonWriter.h"

namespace run {

namespace {

const char* typeName(char type) {
  switch (type) {
    case kit::Param::BOOL: return "bool";
    case kit::Param::LONG: return "long";
    case kit::Param::DOUBLE: return "double";
    case kit::Param::STRING: return "string";
    case kit::Param::EXPRESSION: return "expression";
    case kit::Param::FUNCTION: return "function";
    case kit::Param::XML: return "xml";
    case ParameterSummary::Value::UNSET: return "unset";
  }
  return "unknown";
}

// A function call with every argument in the shortest text that reads back
// as the same double: the prompt's text (Param::toString) keeps only 6
// digits, which a record cannot.
std::string exactCallText(const kit::Param& p) {
  // Builds "name(a,b)" from the function and its argc arguments, so a call of uniform with 0 and
  // 0.1 gives "uniform(0,0.1)", and no argument gives "name()".
  const kit::Param::FunctionCall call = p.functionCall();
  std::string text = call.function->name() + "(";
  for (int i = 0; i < call.argc; ++i) text.append(i ? "," : "").append(shortestText(call.args[i]));
  return text + ")";
}

void writeValue(JsonWriter& json, const ParameterSummary::Value& v) {
  switch (v.type) {
    case kit::Param::BOOL: json.value(v.boolValue); break;
    case kit::Param::LONG: json.value(v.longValue); break;
    case kit::Param::DOUBLE: json.value(v.doubleValue); break;
    case ParameterSummary::Value::UNSET: json.null(); break;
    default: json.value(v.text);
  }
}

}  // namespace

// Values of different types never compare equal, so a long 3 and a double 3 make an entry differ;
// 0.0 and -0.0 compare equal through ==.
bool ParameterSummary::Value::operator==(const Value& o) const {
  if (type != o.type) return false;
  switch (type) {
    case kit::Param::BOOL: return boolValue == o.boolValue;
    case kit::Param::LONG: return longValue == o.longValue;
    case UNSET: return true;
    // Two NaNs are the same value here: both parameters hold "nan".
    case kit::Param::DOUBLE:
      return doubleValue == o.doubleValue || (std::isnan(doubleValue) && std::isnan(o.doubleValue));
    default: return text == o.text;
  }
}

ParameterSummary::Value ParameterSummary::valueOf(kit::Param& p) {
  Value v;
  v.type = p.isInput() ? Value::UNSET : p.type();
  switch (v.type) {
    case Value::UNSET: break;
    case kit::Param::BOOL: v.boolValue = p.boolValue(); break;
    case kit::Param::LONG: v.longValue = p.longValue(); break;
    case kit::Param::DOUBLE: v.doubleValue = p.doubleValue(); break;
    case kit::Param::FUNCTION: v.text = exactCallText(p); break;
    default: v.text = p.toString();
  }
  return v;
}

void ParameterSummary::clear() {
  inputs_.clear();
  entries_.clear();
}

// Entries are rebuilt on every call while inputs_ is kept, so noteInput() calls made before
// summarise() still mark their parameters; folded_ serves only this walk.
void ParameterSummary::summarise(kit::Module* top) {
  entries_.clear();
  if (top != nullptr) visit(top, kTop);
  folded_.clear();
}

std::size_t ParameterSummary::foldedOf(kit::Module& m, std::size_t parent) {
  // Only a module under a folded parent searches for an existing node, and the top module always
  // gets a new one; node[0] and node[1], which match on name, class and vector flag, share one
  // node.
  if (parent != kTop) {
    for (std::size_t c : folded_[parent].children) {
      const Folded& f = folded_[c];
      if (f.vector == m.isVector() && f.name == m.name() && f.type == m.className()) return c;
    }
  }
  // The parent's path is copied before push_back below can reallocate folded_, which is also why
  // indices are held rather than references.
  std::string path = parent == kTop ? std::string() : folded_[parent].path + ".";
  path += m.isVector() ? m.name() + "[*]" : m.name();
  for (int i = 0; i < m.numParams(); ++i) {
    Entry e;
    e.name = path + "." + std::string(m.par(i).name());
    entries_.push_back(std::move(e));
  }
  // The entries were appended just above, so they start numParams() from the end; a module with no
  // parameters gets the current size, which add() never indexes.
  const std::size_t firstEntry = entries_.size() - static_cast<std::size_t>(m.numParams());
  folded_.push_back(Folded{std::move(path), m.name(), m.className(), m.isVector(), firstEntry, {}});
  if (parent != kTop) folded_[parent].children.push_back(folded_.size() - 1);
  return folded_.size() - 1;
}

void ParameterSummary::visit(kit::Module* m, std::size_t parent) {
  const std::size_t f = foldedOf(*m, parent);
  const std::size_t first = folded_[f].firstEntry;
  for (int i = 0; i < m->numParams(); ++i) add(entries_[first + static_cast<std::size_t>(i)], m->par(i));
  for (kit::Module* sub : m->submodules()) visit(sub, f);
}

void ParameterSummary::add(Entry& e, kit::Param& p) {
  Value v = valueOf(p);
  // One parameter of the name that came from the configuration marks the whole entry as input.
  if (!inputs_.empty() && inputs_.count(&p) != 0) e.input = true;
  if (e.count++ == 0) {
    e.allNumbers = v.isNumber();
    e.least = e.greatest = v.isNumber() ? v.number() : 0;
    e.first = std::move(v);
    return;
  }
  if (!(v == e.first)) e.differ = true;
  // For example, px values 3, 7 and 5 give least 3, greatest 7 and differ set; a later string or
  // unset value clears allNumbers for good, and the entry then writes only its first value.
  if (e.allNumbers && v.isNumber()) {
    e.least = std::min(e.least, v.number());
    e.greatest = std::max(e.greatest, v.number());
  } else {
    e.allNumbers = false;
  }
}

void ParameterSummary::writeJson(JsonWriter& json) const {
  json.beginArray();
  for (const Entry& e : entries_) {
    json.beginObject();
    json.field("name", e.name).field("type", typeName(e.first.type));
    json.field("count", static_cast<long long>(e.count));
    if (!e.differ) {
      writeValue(json.key("value"), e.first);
    } else if (e.allNumbers) {
      json.field("min", e.least).field("max", e.greatest);
    } else {
      writeValue(json.key("first"), e.first);
    }
    json.field("input", e.input);
    json.endObject();
  }
  json.endArray();
}

}  // namespace run
