// Registries of module interfaces, module types and network types.
//
// A module interface declares a type's parameters (ParamDecl: name, accepted
// value types, input or not) and gates (GateDecl: name, direction, vector or
// not), each in declaration order; InterfaceDecl hands both tables over at
// registration.  The registry keeps its own copy, with every name a shared
// text, so the tables and their names need not outlive the call, and every
// module of a type points to that one copy.  An interface declares at most
// 65,535 parameters and as many gates; a larger one is refused at
// registration (std::length_error).  A module type pairs a name
// with a factory and the interface registered under the same name.
//
// Registration order is kept: the help text lists types in that order.
// Registering a name twice replaces nothing and is ignored, so set-up code
// may be called more than once.
#ifndef ZORVIN_KIT_MODULETYPE_H_
#define ZORVIN_KIT_MODULETYPE_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/Gate.h"
#include "kit/Param.h"

namespace kit {

class Module;

// A gate as a module type declares it.
struct GateDecl {
  std::string_view name;  // "from_dg" for the vector from_dg[]
  Gate::Type direction;
  bool isVector = false;
};

struct InterfaceDecl {
  std::span<const ParamDecl> params;
  std::span<const GateDecl> gates;
};

class ModuleInterface {
 public:
  // A gate declaration whose name is a shared text (kit/SharedText.h), as
  // a gate keeps it.
  struct SharedGateDecl {
    const std::string* name;
    Gate::Type direction;
    bool isVector;
  };

  ModuleInterface(std::string name, const InterfaceDecl& decl);
  ModuleInterface(const ModuleInterface&) = delete;
  ModuleInterface& operator=(const ModuleInterface&) = delete;

  const std::string& name() const { return name_; }
  // Stable for the process: modules point to these declarations.
  const std::vector<ParamDecl>& params() const { return params_; }
  const std::vector<SharedGateDecl>& gates() const { return gates_; }

  static void add(std::string name, const InterfaceDecl& decl);
  static const ModuleInterface* find(const std::string& name);

 private:
  std::string name_;
  std::vector<ParamDecl> params_;
  std::vector<SharedGateDecl> gates_;
};

class ModuleType {
 public:
  using Factory = Module* (*)();

  ModuleType(std::string name, Factory factory) : name_(std::move(name)), factory_(factory) {}

  const std::string& name() const { return name_; }
  // The interface registered under the type's name; nullptr while there is
  // none.
  const ModuleInterface* interface() const;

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
  mutable const ModuleInterface* interface_ = nullptr;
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

template <class T>
Module* createModuleOf() {
  return new T();
}
// Registers the module type `name` with factory `f` and its interface
// `decl` (none: no parameters, no gates).
inline void registerModuleType(const char* name, ModuleType::Factory f, const InterfaceDecl& decl = {}) {
  ModuleInterface::add(name, decl);
  ModuleType::add(name, f);
}

}  // namespace kit

#endif  // ZORVIN_KIT_MODULETYPE_H_
