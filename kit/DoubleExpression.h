// A compiled expression held by a parameter: evaluated afresh at every read
// of the parameter, with the reading module as the current context module
// (so random draws come from that module's streams).  A parameter that is
// copied gets its own duplicate of the expression.
#ifndef ZORVIN_KIT_DOUBLEEXPRESSION_H_
#define ZORVIN_KIT_DOUBLEEXPRESSION_H_

#include <memory>
#include <string>

namespace kit {

class DoubleExpression {
 public:
  virtual ~DoubleExpression() = default;
  virtual std::string toString() const { return "<compiled expression>"; }
  // A new object of the same class with the same state.
  virtual std::unique_ptr<DoubleExpression> dup() const = 0;
  virtual double evaluate() = 0;
};

}  // namespace kit

#endif  // ZORVIN_KIT_DOUBLEEXPRESSION_H_
