// Param: a module parameter.
//
// Every declared parameter starts as the long 0, marked as input unless its
// declaration says otherwise.  Any assignment clears the input mark.  An input parameter gets its value from
// the environment (configuration, prompt) through read().
//
// Value types (type() letters): 'B' bool, 'L' long, 'D' double, 'S' string,
// 'X' compiled expression (DoubleExpression), 'F' function call with
// constant arguments, 'M' XML element.  Expressions and function calls are
// evaluated afresh at every numeric read, in the current context module (the
// reader), so every read of a random expression is a fresh draw.
//
// Copy assignment (operator=(const Param&)) copies the other parameter's
// current value and type; an expression is duplicated (dup()), so later
// changes of the source never reach the copy.  The name, owner and declared
// types of the target are kept.
//
// Memory: a network holds several parameters per module, so a parameter is
// small.  It points to its declaration (ParamDecl), which every module of a
// type shares with the others; a constant or an expression is held in
// place; a string, a function call, an XML element and a prompt, which few
// parameters ever hold, live in a part allocated only for those.
#ifndef ZORVIN_KIT_PARAM_H_
#define ZORVIN_KIT_PARAM_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kit {

class DoubleExpression;
class FunctionType;
class Module;

// An XML element held by a parameter; the run layer supplies the concrete
// class (the kit knows nothing of files).
class XmlElement {
 public:
  virtual ~XmlElement() = default;
  virtual std::string describe() const = 0;
};

// The set of value types a parameter is declared to accept.
class ParamTypes {
 public:
  enum Type : std::uint16_t {
    LONG = 1 << 0,
    DOUBLE = 1 << 1,
    COMPILED_EXPRESSION = 1 << 2,
    EXPRESSION = 1 << 3,
    FUNCTION = 1 << 4,
    DISTRIBUTION = 1 << 5,
    BOOL = 1 << 6,
    STRING = 1 << 7,
    XML = 1 << 8,
  };
  // Implicit: one type is a set of one.
  constexpr ParamTypes(Type t) : bits_(t) {}
  constexpr bool contains(Type t) const { return (bits_ & t) != 0; }
  friend constexpr ParamTypes operator|(ParamTypes a, ParamTypes b) { return ParamTypes(a.bits_ | b.bits_); }
  friend constexpr bool operator==(ParamTypes a, ParamTypes b) = default;

 private:
  constexpr explicit ParamTypes(unsigned bits) : bits_(static_cast<std::uint16_t>(bits)) {}
  std::uint16_t bits_;
};

constexpr ParamTypes operator|(ParamTypes::Type a, ParamTypes::Type b) { return ParamTypes(a) | ParamTypes(b); }

// What a parameter that holds a constant or an expression and is read as a
// number accepts.
inline constexpr ParamTypes NUMERIC = ParamTypes::LONG | ParamTypes::DOUBLE | ParamTypes::COMPILED_EXPRESSION |
                                      ParamTypes::EXPRESSION | ParamTypes::FUNCTION | ParamTypes::DISTRIBUTION |
                                      ParamTypes::BOOL;

// A parameter as a module type declares it.  Parameters point to their
// declaration instead of copying it, so a declaration outlives every
// parameter made from it (module types keep theirs until the process ends).
struct ParamDecl {
  std::string_view name;
  ParamTypes types;
  // Whether a new parameter waits for its value from the environment
  // (read()); otherwise it starts assigned, as the long 0.
  bool input = true;
};

class Param {
 public:
  enum Type : char {
    BOOL = 'B',
    LONG = 'L',
    DOUBLE = 'D',
    STRING = 'S',
    EXPRESSION = 'X',
    FUNCTION = 'F',
    XML = 'M',
  };

  Param(Module* owner, const ParamDecl& declaration)
      : owner_(owner), declaration_(&declaration), input_(declaration.input) {}
  // A parameter outside any module type (a scratch or a test parameter),
  // declared as input; its declaration is kept until the process ends, one
  // for each name and set of types, so only a bounded set of names belongs
  // here.
  Param(Module* owner, std::string_view name, ParamTypes declaredTypes);
  ~Param();
  Param(const Param&) = delete;

  std::string_view name() const { return declaration_->name; }
  Module* ownerModule() const { return owner_; }
  // Owner's full path, ".", name.
  std::string fullPath() const;
  const ParamDecl& declaration() const { return *declaration_; }
  ParamTypes declaredTypes() const { return declaration_->types; }

  char type() const { return type_; }
  // Holds a constant number (type 'L' or 'D').
  bool isConstantNumber() const { return type_ == LONG || type_ == DOUBLE; }

  bool isInput() const { return input_; }
  void setInput(bool b) { input_ = b; }
  // Prompt text from the network description ("" when none).
  const std::string& prompt() const;
  void setPrompt(std::string p);

  // Assignments (each clears the input mark).
  Param& operator=(int v) { return setLongValue(v); }
  Param& operator=(long v) { return setLongValue(v); }
  Param& operator=(double v) { return setDoubleValue(v); }
  Param& operator=(bool v) { return setBoolValue(v); }
  Param& operator=(const Param& other);
  Param& setLongValue(long v);
  Param& setDoubleValue(double v);
  Param& setBoolValue(bool v);
  Param& setStringValue(std::string v);
  // Holds `expr` from now on; a null expression is refused
  // (std::invalid_argument), so a parameter of type 'X' always has one.
  Param& setDoubleValue(std::unique_ptr<DoubleExpression> expr);
  // A function of the registry with constant arguments (argc 0..4).
  Param& setFunctionValue(const FunctionType* fn, const double* args, int argc);
  Param& setXmlValue(std::shared_ptr<const XmlElement> xml);

  // Reads.  Numeric reads evaluate expressions and function calls; a bool
  // reads as 0/1; a string or XML value cannot be read as a number (runtime
  // error naming the parameter).
  double doubleValue();
  long longValue();  // doubles truncated toward zero; NaN or out of range: error
  int intValue();    // as longValue(), and a value outside int is an error
  bool boolValue();  // numbers: non-zero is true
  std::string stringValue() const;
  std::shared_ptr<const XmlElement> xmlValue() const;

  // Text of the current value, as offered as the default of a prompt.
  std::string toString() const;
  // The function and constant arguments of a function call (type 'F'); an
  // empty call (nullptr, no arguments) for any other type.
  struct FunctionCall {
    const FunctionType* function = nullptr;
    const double* args = nullptr;
    int argc = 0;
  };
  FunctionCall functionCall() const;

  // Resolves an input parameter through the simulation's environment; does
  // nothing when the parameter is not input.
  void read();

 private:
  // What few parameters hold; allocated on first need, kept until the end.
  struct Rare {
    std::string stringVal;
    const FunctionType* fn = nullptr;
    double fnArgs[4] = {0, 0, 0, 0};
    int fnArgc = 0;
    std::shared_ptr<const XmlElement> xml;
    std::string prompt;
  };
  Rare& rare();
  void clearValue();

  Module* owner_;
  const ParamDecl* declaration_;
  // The current value, by type_: LONG longVal, DOUBLE doubleVal, BOOL
  // boolVal, EXPRESSION expr (alive exactly while type_ is EXPRESSION, and
  // never null); the other types keep theirs in rare_.
  union Value {
    Value() : longVal(0) {}
    ~Value() {}
    long longVal;
    double doubleVal;
    bool boolVal;
    std::unique_ptr<DoubleExpression> expr;
  } value_;
  std::unique_ptr<Rare> rare_;
  char type_ = LONG;
  bool input_ = true;
};

}  // namespace kit

#endif  // ZORVIN_KIT_PARAM_H_
