// A compiled expression held by a parameter: evaluated afresh at every read
// of the parameter, with the reading module as the current context module
// (so random draws come from that module's streams).  A parameter that is
// copied gets its own duplicate of the expression, unless the expression
// says that an equal one may stand in for it (sameAs): such expressions are
// shared between parameters (kit/Param.h).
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
  // Whether `other` may stand in for this expression wherever it is read:
  // neither keeps anything that an evaluation changes, and both evaluate
  // alike (the same formula, drawing from the same local streams).  Only
  // then may parameters share one object; sameAs(*this) says whether the
  // expression may be shared at all.  The default, no, gives every
  // parameter an expression of its own.
  virtual bool sameAs(const DoubleExpression& /*other*/) const { return false; }
};

}  // namespace kit

#endif  // ZORVIN_KIT_DOUBLEEXPRESSION_H_
