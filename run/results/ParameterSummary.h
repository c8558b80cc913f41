// ParameterSummary: the values of every parameter of a network, with the
// elements of each module vector folded into one name, so that what a run
// was given fits in a record whose size does not grow with the number of
// nodes.
//
// A parameter is named by its module's path with every vector index written
// [*] and its own name: ZorvinNet.node[*].mac.epsilon stands for the epsilon
// of every node's MAC (the name is also a configuration key that matches
// all of them).  One entry per name, in the order in which the names first
// appear in the module tree (pre-order, submodules in creation order,
// parameters in declaration order):
//   - when every parameter of the name holds the same value, the entry holds
//     that value;
//   - otherwise the entry says how many there are and, for numbers, the
//     least and the greatest (the placement's positions px and py differ
//     from node to node).  Values that differ are described, not listed.
// A value is compared and kept in the form it has: a long, a double (exact),
// a bool, or the text of a string, expression or XML element
// (Param::toString()), or of a function call with every argument written
// exactly (shortest text that reads back as the same double: uniform(0,0.1));
// a random expression is its text, not a draw.  A
// parameter still waiting for its value (a network whose set-up failed) is
// "unset", with no value.
//
// `input` marks the names of the parameters that were resolved from the
// configuration (the caller says which, see noteInput()), so a reader can
// tell the model's inputs from the values its network description fixes.
//
// Cost: one pass over the modules, a comparison of short names per module
// (none per parameter), and no allocation per module or parameter except
// for the text of expressions and strings.
#ifndef ZORVIN_RUN_PARAMETERSUMMARY_H_
#define ZORVIN_RUN_PARAMETERSUMMARY_H_

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

namespace kit {
class Module;
class Param;
}  // namespace kit

namespace run {

class JsonWriter;

class ParameterSummary {
 public:
  // One parameter's value in the form it is compared in.
  struct Value {
    char type = 'L';  // kit::Param::Type, or UNSET
    static constexpr char UNSET = 'U';
    long longValue = 0;
    double doubleValue = 0;
    bool boolValue = false;
    std::string text;  // strings, expressions, function calls, XML
    bool operator==(const Value& o) const;
    bool isNumber() const { return type == 'L' || type == 'D'; }
    double number() const { return type == 'L' ? static_cast<double>(longValue) : doubleValue; }
  };
  struct Entry {
    std::string name;  // folded path and parameter name
    Value first;       // the value of the first parameter of the name
    std::size_t count = 0;
    bool differ = false;
    bool allNumbers = true;
    double least = 0, greatest = 0;  // over the numbers, when all are numbers
    bool input = false;
  };

  // A parameter that the environment resolved from the configuration.
  void noteInput(const kit::Param* p) { inputs_.insert(p); }
  // Summarises the network whose top module is `top` (nullptr: nothing).
  void summarise(kit::Module* top);
  void clear();

  const std::vector<Entry>& entries() const { return entries_; }
  // The entries as a JSON array (see the run record's format).
  void writeJson(JsonWriter& json) const;

  static Value valueOf(kit::Param& p);

 private:
  // The modules of one type with one name under one folded parent: they
  // have the same parameters, whose entries start at `firstEntry` in
  // declaration order.  A folded node lists its folded children, which are
  // few (one per submodule name), so finding a module's is a short scan.
  struct Folded {
    std::string path;
    std::string name;
    std::string type;
    bool vector;
    std::size_t firstEntry;
    std::vector<std::size_t> children;
  };
  static constexpr std::size_t kTop = static_cast<std::size_t>(-1);

  void visit(kit::Module* m, std::size_t parent);
  // The folded node of `m` under `parent`, made with its entries when new.
  std::size_t foldedOf(kit::Module& m, std::size_t parent);
  void add(Entry& entry, kit::Param& p);

  std::unordered_set<const kit::Param*> inputs_;
  std::vector<Entry> entries_;
  // Kept only while summarise() runs.
  std::vector<Folded> folded_;
};

}  // namespace run

#endif  // ZORVIN_RUN_PARAMETERSUMMARY_H_
