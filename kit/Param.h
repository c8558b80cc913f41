// Param: a module parameter.
//
// Every declared parameter starts as the long 0 and marked as input.  Any
// assignment clears the input mark.  An input parameter gets its value from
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
// small.  Its name and declared types are shared (Declaration); a constant
// or an expression is held in place; a string, a function call, an XML
// element and a prompt, which few parameters ever hold, live in a part
// allocated only for those.
#ifndef ZORVIN_KIT_PARAM_H_
#define ZORVIN_KIT_PARAM_H_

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

  // A name and declared type letters, shared by every parameter declared so
  // (kept until the process ends: only a bounded set of names is declared).
  struct Declaration {
    std::string name;
    std::string types;
    static const Declaration& shared(std::string_view name, std::string_view types);
  };

  Param(Module* owner, std::string_view name, std::string_view declaredTypes);
  Param(Module* owner, const Declaration& declaration) : owner_(owner), declaration_(&declaration) {}
  ~Param();
  Param(const Param&) = delete;

  const std::string& name() const { return declaration_->name; }
  Module* ownerModule() const { return owner_; }
  // Owner's full path, ".", name.
  std::string fullPath() const;
  // The declared type letters, e.g. "LDCXFTB".
  const std::string& declaredTypes() const { return declaration_->types; }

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
  const Declaration* declaration_;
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
