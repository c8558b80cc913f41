/*
 * Holds module parameters as a tagged value. Numbers and bools sit in place; strings, expressions,
 * function calls and XML live in a reference-counted Shared block that copies share rather than
 * duplicate. Every setter goes through clearValue(), which drops the old block and resets the type
 * and input mark before the new value is stored. Expressions that compare sameAs themselves are
 * pooled in a short process-wide list so that equal expressions share one block. Prompts live in a
 * side table keyed by the parameter's address.
 */
#include "kit/Param.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/DoubleExpression.h"
#include "kit/Environment.h"
#include "kit/Error.h"
#include "kit/FunctionType.h"
#include "kit/Module.h"
#include "kit/SharedText.h"
#include "kit/Simulation.h"

namespace kit {

namespace {

// One declaration for each name and set of types; the deque keeps every
// declaration at its address, the name is a shared text.
const ParamDecl& standaloneDeclaration(std::string_view name, ParamTypes types) {
  static std::deque<ParamDecl> declarations;
  for (const ParamDecl& d : declarations) {
    if (d.name == name && d.types == types) return d;
  }
  // A deque never moves existing elements on emplace_back, so references returned earlier stay
  // valid; the look-up is a linear scan.
  return declarations.emplace_back(ParamDecl{sharedText(name), types});
}

}  // namespace

// A value that parameters share.  Never changed once made: an assignment
// gives the parameter another value, so a holder never sees another's
// change.
struct Param::Shared {
  // Starts at 1 for the parameter that creates it; each share() adds one, and clearValue() deletes
  // the block when the count reaches 0.
  long refs = 1;
  std::unique_ptr<DoubleExpression> expr;
  std::string stringVal;
  const FunctionType* fn = nullptr;
  double fnArgs[4] = {0, 0, 0, 0};
  int fnArgc = 0;
  std::shared_ptr<const XmlElement> xml;
};

namespace {

// Beyond this many shareable expressions alive a new one is simply not
// offered for sharing: the look-up stays short.
constexpr size_t kMostShared = 16;

std::unordered_map<const Param*, std::string>& prompts() {
  // Never freed, so a parameter destroyed late by a static destructor can still erase its entry.
  static auto* table = new std::unordered_map<const Param*, std::string>();
  return *table;
}

}  // namespace

Param::Param(Module* owner, std::string_view name, ParamTypes declaredTypes)
    : Param(owner, standaloneDeclaration(name, declaredTypes)) {}

Param::~Param() {
  clearValue();
  // Erased by address, so a stale entry could never be found by a later parameter at the same
  // address.
  if (hasPrompt_) prompts().erase(this);
}

std::string Param::fullPath() const {
  return owner_ ? owner_->fullPath().append(1, '.').append(name()) : std::string(name());
}

const std::string& Param::prompt() const {
  static const std::string none;
  return hasPrompt_ ? prompts().at(this) : none;
}

void Param::setPrompt(std::string p) {
  prompts()[this] = std::move(p);
  hasPrompt_ = true;
}

std::vector<Param::Shared*>& Param::shareableExpressions() {
  // Lives for the whole process: parameters may be destroyed by static
  // destructors after any other object is gone.
  static auto* list = new std::vector<Shared*>();
  return *list;
}

Param::Shared* Param::share(Shared* s) {
  ++s->refs;
  return s;
}

Param::Shared* Param::sharedExpression(std::unique_ptr<DoubleExpression> expr) {
  std::vector<Shared*>& list = shareableExpressions();
  // An expression that is not sameAs itself is never matched nor pooled; each such parameter gets
  // its own block.
  const bool shareable = expr->sameAs(*expr);
  if (shareable) {
    for (Shared* candidate : list) {
      if (expr->sameAs(*candidate->expr)) return share(candidate);
    }
  }
  auto* s = new Shared();
  s->expr = std::move(expr);
  // With 16 blocks pooled, a 17th shareable expression still gets its own block but is not offered
  // to later ones.
  if (shareable && list.size() < kMostShared) list.push_back(s);
  return s;
}

void Param::clearValue() {
  if (type_ == STRING || type_ == EXPRESSION || type_ == FUNCTION || type_ == XML) {
    Shared* s = value_.shared;
    if (--s->refs == 0) {
      std::vector<Shared*>& list = shareableExpressions();
      // Only expression blocks are ever in the pool, so other types skip the search.
      if (s->expr != nullptr) list.erase(std::remove(list.begin(), list.end(), s), list.end());
      delete s;
    }
  }
  value_.longVal = 0;
  type_ = LONG;
  input_ = false;
}

void Param::setShared(char type, Shared* s) {
  // The old value is released before the new block is stored, which leaves the reference count of
  // any shared block correct.
  clearValue();
  value_.shared = s;
  type_ = type;
}

Param& Param::setLongValue(long v) {
  clearValue();
  type_ = LONG;
  value_.longVal = v;
  return *this;
}

Param& Param::setDoubleValue(double v) {
  clearValue();
  type_ = DOUBLE;
  value_.doubleVal = v;
  return *this;
}

Param& Param::setBoolValue(bool v) {
  clearValue();
  type_ = BOOL;
  value_.boolVal = v;
  return *this;
}

Param& Param::setStringValue(std::string v) {
  auto* s = new Shared();
  s->stringVal = std::move(v);
  setShared(STRING, s);
  return *this;
}

Param& Param::setDoubleValue(std::unique_ptr<DoubleExpression> expr) {
  if (expr == nullptr) throw std::invalid_argument("Param::setDoubleValue: null expression for " + fullPath());
  setShared(EXPRESSION, sharedExpression(std::move(expr)));
  return *this;
}

Param& Param::setFunctionValue(const FunctionType* fn, const double* args, int argc) {
  auto* s = new Shared();
  s->fn = fn;
  s->fnArgc = argc;
  for (int i = 0; i < argc && i < 4; ++i) s->fnArgs[i] = args[i];
  setShared(FUNCTION, s);
  return *this;
}

Param& Param::setXmlValue(std::shared_ptr<const XmlElement> xml) {
  auto* s = new Shared();
  s->xml = std::move(xml);
  setShared(XML, s);
  return *this;
}

Param& Param::operator=(const Param& other) {
  // Without this check, clearValue() could free the very block about to be shared.
  if (&other == this) return *this;
  switch (other.type_) {
    case BOOL: setBoolValue(other.value_.boolVal); break;
    case LONG: setLongValue(other.value_.longVal); break;
    case DOUBLE: setDoubleValue(other.value_.doubleVal); break;
    case EXPRESSION: {
      const DoubleExpression& e = *other.value_.shared->expr;
      // Such an expression is duplicated so that the copy has its own block.
      if (!e.sameAs(e)) {
        setDoubleValue(e.dup());
        break;
      }
      [[fallthrough]];
    }
    case STRING:
    case FUNCTION:
    // share() raises the count before setShared() releases the target's old value, so a block both
    // parameters already hold survives with the same count.
    case XML: setShared(other.type_, share(other.value_.shared)); break;
  }
  return *this;
}

double Param::doubleValue() {
  switch (type_) {
    case LONG: return static_cast<double>(value_.longVal);
    case DOUBLE: return value_.doubleVal;
    case BOOL: return value_.boolVal ? 1.0 : 0.0;
    case EXPRESSION: return value_.shared->expr->evaluate();
    case FUNCTION: return value_.shared->fn->call(value_.shared->fnArgs);
    default: throw RuntimeError::format("Cannot read parameter `%s' of type %c as a number", fullPath().c_str(), type_);
  }
}

long Param::longValue() {
  if (type_ == LONG) return value_.longVal;
  double d = doubleValue();
  // Converting a double outside the range of long is undefined; refuse it.
  if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0)) {
    throw RuntimeError::format("Value %g of parameter `%s' cannot be read as an integer", d, fullPath().c_str());
  }
  return static_cast<long>(d);
}

int Param::intValue() {
  long v = longValue();
  // A long of 3000000000 passes longValue() but is refused here.
  if (v < -2147483648L || v > 2147483647L) {
    throw RuntimeError::format("Value %ld of parameter `%s' cannot be read as an integer", v, fullPath().c_str());
  }
  return static_cast<int>(v);
}

bool Param::boolValue() {
  if (type_ == BOOL) return value_.boolVal;
  // Any non-zero number is true: an expression evaluating to 0.5 reads as true.
  return doubleValue() != 0.0;
}

std::string Param::stringValue() const {
  if (type_ != STRING) {
    throw RuntimeError::format("Cannot read parameter `%s' of type %c as a string", fullPath().c_str(), type_);
  }
  return value_.shared->stringVal;
}

std::shared_ptr<const XmlElement> Param::xmlValue() const {
  if (type_ != XML) {
    throw RuntimeError::format("Cannot read parameter `%s' of type %c as XML", fullPath().c_str(), type_);
  }
  return value_.shared->xml;
}

std::string Param::toString() const {
  switch (type_) {
    case BOOL: return value_.boolVal ? "true" : "false";
    case LONG: return std::to_string(value_.longVal);
    case DOUBLE: return strprintf("%g", value_.doubleVal);
    case STRING: return std::string(1, '"').append(value_.shared->stringVal).append(1, '"');
    case EXPRESSION: return value_.shared->expr->toString();
    case FUNCTION: {
      const Shared& call = *value_.shared;
      std::string s = call.fn->name();
      s.append("(");
      // A function f with arguments 1 and 2.5 prints as f(1,2.5), with no spaces.
      for (int i = 0; i < call.fnArgc; ++i) s.append(i ? "," : "").append(strprintf("%g", call.fnArgs[i]));
      return s.append(")");
    }
    case XML: return value_.shared->xml ? value_.shared->xml->describe() : std::string();
  }
  return std::string();
}

Param::FunctionCall Param::functionCall() const {
  if (type_ != FUNCTION) return FunctionCall();
  return FunctionCall{value_.shared->fn, value_.shared->fnArgs, value_.shared->fnArgc};
}

void Param::read() {
  if (!input_) return;
  Environment* env = simulation.environment();
  env->readParam(*this);
  // The mark is cleared after the environment has answered, so a second read() does nothing.
  input_ = false;
}

}  // namespace kit
