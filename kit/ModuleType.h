// Registries of module interfaces, module types and network types.
//
// A module interface is an ordered list of declarations, as the network
// description gives them: kind 'P' (parameter, with its type letters such as
// "LDCXFTB"), 'G' (gate, with direction 'I' or 'O'; a vector gate's name
// ends in "[]"), terminated by kind 'E'.  A module type pairs a name with a
// factory and the interface registered under the same name.
//
// Registration order is kept: the help text lists types in that order.
// Registering a name twice replaces nothing and is ignored, so set-up code
// may be called more than once.
#ifndef ZORVIN_KIT_MODULETYPE_H_
#define ZORVIN_KIT_MODULETYPE_H_

#include <string>
#include <vector>

#include "kit/Param.h"

namespace kit {

class Module;

struct InterfaceItem {
  char kind;          // 'P', 'G' or 'E'
  const char* name;   // parameter or gate name ("from_dg[]" for a vector)
  const char* types;  // parameter type letters, or the gate direction "I"/"O"
};

class ModuleInterface {
 public:
  // Names and type letters are shared (kit/SharedText.h,
  // Param::Declaration): every module of the type points to them.
  using ParamDecl = const Param::Declaration*;
  struct GateDecl {
    const std::string* name;  // without "[]"
    char direction;           // 'I' or 'O'
    bool isVector;
  };

  // `items` ends with an item of kind 'E'.
  ModuleInterface(std::string name, const InterfaceItem* items);

  const std::string& name() const { return name_; }
  const std::vector<ParamDecl>& params() const { return params_; }
  const std::vector<GateDecl>& gates() const { return gates_; }

  static void add(std::string name, const InterfaceItem* items);
  static const ModuleInterface* find(const std::string& name);

 private:
  std::string name_;
  std::vector<ParamDecl> params_;
  std::vector<GateDecl> gates_;
};

class ModuleType {
 public:
  using Factory = Module* (*)();

  ModuleType(std::string name, Factory factory) : name_(std::move(name)), factory_(factory) {}

  const std::string& name() const { return name_; }

  // Creates a module of this type under `parent` (nullptr for the top-level
  // module): allocates it, gives it an id, its parameters (long 0, input)
  // and gates from the interface, appends it to the parent's submodules, and
  // lets the environment map its streams and read its output flag.  The
  // caller then assigns parameters, reads input parameters and builds the
  // inside.  The vector form makes element `index` of a vector of `size`.
  // Raises StopRequest, creating nothing, when a stop was requested.
  Module* create(const char* name, Module* parent) const;
  Module* create(const char* name, Module* parent, int size, int index) const;

  static void add(std::string name, Factory factory);
  // nullptr when not registered.
  static const ModuleType* find(const std::string& name);
  // As find(), but raises "Module type definition %s not found (module type
  // not registered in the C++ code?)".
  static const ModuleType* get(const std::string& name);
  static std::vector<const ModuleType*> all();

 private:
  Module* createImpl(const char* name, Module* parent, int size, int index, bool isVector) const;
  std::string name_;
  Factory factory_;
};

class NetworkType {
 public:
  explicit NetworkType(std::string name) : name_(std::move(name)) {}
  virtual ~NetworkType() = default;
  const std::string& name() const { return name_; }
  // Builds the top-level module and everything inside it.
  virtual void setupNetwork() = 0;

  // Takes ownership; a second registration of a name is ignored.
  static void add(NetworkType* type);
  static NetworkType* find(const std::string& name);
  static std::vector<NetworkType*> all();

 private:
  std::string name_;
};

// Registers a module type `NAME` whose factory creates `new CLASS` and
// whose interface is `ITEMS`.
template <class T>
Module* createModuleOf() {
  return new T();
}
inline void registerModuleType(const char* name, ModuleType::Factory f, const InterfaceItem* items) {
  ModuleInterface::add(name, items);
  ModuleType::add(name, f);
}

}  // namespace kit

#endif  // ZORVIN_KIT_MODULETYPE_H_
