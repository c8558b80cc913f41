#include "kit/Param.h"

#include <cstdio>
#include <deque>
#include <memory>
#include <stdexcept>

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
  return declarations.emplace_back(ParamDecl{sharedText(name), types});
}

}  // namespace

Param::Param(Module* owner, std::string_view name, ParamTypes declaredTypes)
    : Param(owner, standaloneDeclaration(name, declaredTypes)) {}

Param::~Param() { clearValue(); }

std::string Param::fullPath() const {
  return owner_ ? owner_->fullPath().append(1, '.').append(name()) : std::string(name());
}

Param::Rare& Param::rare() {
  if (!rare_) rare_ = std::make_unique<Rare>();
  return *rare_;
}

const std::string& Param::prompt() const {
  static const std::string none;
  return rare_ ? rare_->prompt : none;
}

void Param::setPrompt(std::string p) { rare().prompt = std::move(p); }

void Param::clearValue() {
  if (type_ == EXPRESSION) std::destroy_at(&value_.expr);
  value_.longVal = 0;
  if (rare_) {
    rare_->fn = nullptr;
    rare_->fnArgc = 0;
    rare_->xml.reset();
    rare_->stringVal.clear();
  }
  type_ = LONG;
  input_ = false;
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
  clearValue();
  type_ = STRING;
  rare().stringVal = std::move(v);
  return *this;
}

Param& Param::setDoubleValue(std::unique_ptr<DoubleExpression> expr) {
  if (expr == nullptr) throw std::invalid_argument("Param::setDoubleValue: null expression for " + fullPath());
  clearValue();
  std::construct_at(&value_.expr, std::move(expr));
  type_ = EXPRESSION;
  return *this;
}

Param& Param::setFunctionValue(const FunctionType* fn, const double* args, int argc) {
  clearValue();
  type_ = FUNCTION;
  Rare& r = rare();
  r.fn = fn;
  r.fnArgc = argc;
  for (int i = 0; i < argc && i < 4; ++i) r.fnArgs[i] = args[i];
  return *this;
}

Param& Param::setXmlValue(std::shared_ptr<const XmlElement> xml) {
  clearValue();
  type_ = XML;
  rare().xml = std::move(xml);
  return *this;
}

Param& Param::operator=(const Param& other) {
  if (&other == this) return *this;
  switch (other.type_) {
    case BOOL: setBoolValue(other.value_.boolVal); break;
    case LONG: setLongValue(other.value_.longVal); break;
    case DOUBLE: setDoubleValue(other.value_.doubleVal); break;
    case STRING: setStringValue(other.rare_->stringVal); break;
    case EXPRESSION: setDoubleValue(other.value_.expr->dup()); break;
    case FUNCTION: setFunctionValue(other.rare_->fn, other.rare_->fnArgs, other.rare_->fnArgc); break;
    case XML: setXmlValue(other.rare_->xml); break;
  }
  return *this;
}

double Param::doubleValue() {
  switch (type_) {
    case LONG: return static_cast<double>(value_.longVal);
    case DOUBLE: return value_.doubleVal;
    case BOOL: return value_.boolVal ? 1.0 : 0.0;
    case EXPRESSION: return value_.expr->evaluate();
    case FUNCTION: return rare_->fn->call(rare_->fnArgs);
    default:
      throw RuntimeError::format("Cannot read parameter `%s' of type %c as a number", fullPath().c_str(), type_);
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
  if (v < -2147483648L || v > 2147483647L) {
    throw RuntimeError::format("Value %ld of parameter `%s' cannot be read as an integer", v, fullPath().c_str());
  }
  return static_cast<int>(v);
}

bool Param::boolValue() {
  if (type_ == BOOL) return value_.boolVal;
  return doubleValue() != 0.0;
}

std::string Param::stringValue() const {
  if (type_ != STRING) {
    throw RuntimeError::format("Cannot read parameter `%s' of type %c as a string", fullPath().c_str(), type_);
  }
  return rare_->stringVal;
}

std::shared_ptr<const XmlElement> Param::xmlValue() const {
  if (type_ != XML) {
    throw RuntimeError::format("Cannot read parameter `%s' of type %c as XML", fullPath().c_str(), type_);
  }
  return rare_->xml;
}

std::string Param::toString() const {
  switch (type_) {
    case BOOL: return value_.boolVal ? "true" : "false";
    case LONG: return std::to_string(value_.longVal);
    case DOUBLE: return strprintf("%g", value_.doubleVal);
    case STRING: return std::string(1, '"').append(rare_->stringVal).append(1, '"');
    case EXPRESSION: return value_.expr->toString();
    case FUNCTION: {
      std::string s = rare_->fn->name();
      s.append("(");
      for (int i = 0; i < rare_->fnArgc; ++i) s.append(i ? "," : "").append(strprintf("%g", rare_->fnArgs[i]));
      return s.append(")");
    }
    case XML: return rare_->xml ? rare_->xml->describe() : std::string();
  }
  return std::string();
}

Param::FunctionCall Param::functionCall() const {
  if (type_ != FUNCTION) return FunctionCall();
  return FunctionCall{rare_->fn, rare_->fnArgs, rare_->fnArgc};
}

void Param::read() {
  if (!input_) return;
  Environment* env = simulation.environment();
  env->readParam(*this);
  input_ = false;
}

}  // namespace kit
