#include "kit/Param.h"

#include <cstdio>

#include "kit/DoubleExpression.h"
#include "kit/Environment.h"
#include "kit/Error.h"
#include "kit/FunctionType.h"
#include "kit/Module.h"
#include "kit/Simulation.h"

namespace kit {

Param::Param(Module* owner, std::string name, std::string declaredTypes)
    : owner_(owner), name_(std::move(name)), declaredTypes_(std::move(declaredTypes)) {}

Param::~Param() { delete expr_; }

std::string Param::fullPath() const {
  return owner_ ? owner_->fullPath() + "." + name_ : name_;
}

void Param::clearValue() {
  delete expr_;
  expr_ = nullptr;
  fn_ = nullptr;
  fnArgc_ = 0;
  xml_.reset();
  stringVal_.clear();
  input_ = false;
}

Param& Param::setLongValue(long v) {
  clearValue();
  type_ = LONG;
  longVal_ = v;
  return *this;
}

Param& Param::setDoubleValue(double v) {
  clearValue();
  type_ = DOUBLE;
  doubleVal_ = v;
  return *this;
}

Param& Param::setBoolValue(bool v) {
  clearValue();
  type_ = BOOL;
  boolVal_ = v;
  return *this;
}

Param& Param::setStringValue(std::string v) {
  clearValue();
  type_ = STRING;
  stringVal_ = std::move(v);
  return *this;
}

Param& Param::setDoubleValue(DoubleExpression* expr) {
  if (expr == expr_) {
    input_ = false;
    return *this;
  }
  clearValue();
  type_ = EXPRESSION;
  expr_ = expr;
  return *this;
}

Param& Param::setFunctionValue(const FunctionType* fn, const double* args, int argc) {
  clearValue();
  type_ = FUNCTION;
  fn_ = fn;
  fnArgc_ = argc;
  for (int i = 0; i < argc && i < 4; ++i) fnArgs_[i] = args[i];
  return *this;
}

Param& Param::setXmlValue(std::shared_ptr<const XmlElement> xml) {
  clearValue();
  type_ = XML;
  xml_ = std::move(xml);
  return *this;
}

Param& Param::operator=(const Param& other) {
  if (&other == this) return *this;
  switch (other.type_) {
    case BOOL: setBoolValue(other.boolVal_); break;
    case LONG: setLongValue(other.longVal_); break;
    case DOUBLE: setDoubleValue(other.doubleVal_); break;
    case STRING: setStringValue(other.stringVal_); break;
    case EXPRESSION: setDoubleValue(other.expr_ ? other.expr_->dup() : nullptr); break;
    case FUNCTION: setFunctionValue(other.fn_, other.fnArgs_, other.fnArgc_); break;
    case XML: setXmlValue(other.xml_); break;
  }
  return *this;
}

double Param::doubleValue() {
  switch (type_) {
    case LONG: return static_cast<double>(longVal_);
    case DOUBLE: return doubleVal_;
    case BOOL: return boolVal_ ? 1.0 : 0.0;
    case EXPRESSION: return expr_->evaluate();
    case FUNCTION: return fn_->call(fnArgs_);
    default:
      throw RuntimeError::format("Cannot read parameter `%s' of type %c as a number", fullPath().c_str(), type_);
  }
}

long Param::longValue() {
  if (type_ == LONG) return longVal_;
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
  if (type_ == BOOL) return boolVal_;
  return doubleValue() != 0.0;
}

std::string Param::stringValue() const {
  if (type_ != STRING) {
    throw RuntimeError::format("Cannot read parameter `%s' of type %c as a string", fullPath().c_str(), type_);
  }
  return stringVal_;
}

std::shared_ptr<const XmlElement> Param::xmlValue() const {
  if (type_ != XML) {
    throw RuntimeError::format("Cannot read parameter `%s' of type %c as XML", fullPath().c_str(), type_);
  }
  return xml_;
}

std::string Param::toString() const {
  switch (type_) {
    case BOOL: return boolVal_ ? "true" : "false";
    case LONG: return std::to_string(longVal_);
    case DOUBLE: return strprintf("%g", doubleVal_);
    case STRING: return std::string(1, '"').append(stringVal_).append(1, '"');
    case EXPRESSION: return expr_ ? expr_->toString() : std::string();
    case FUNCTION: {
      std::string s = fn_->name();
      s.append("(");
      for (int i = 0; i < fnArgc_; ++i) s.append(i ? "," : "").append(strprintf("%g", fnArgs_[i]));
      return s.append(")");
    }
    case XML: return xml_ ? xml_->describe() : std::string();
  }
  return std::string();
}

void Param::read() {
  if (!input_) return;
  Environment* env = simulation.environment();
  env->readParam(*this);
  input_ = false;
}

}  // namespace kit
