// The random expressions that the node build puts into parameters, one
// class per parameter it serves.  A parameter holding one is evaluated
// afresh at every read, so every read is a new draw, made on stream 0 of
// the module that reads the parameter (the kit's context module at that
// moment).
//
//   StreamIntervalExpression    (stream[j].t)   exponential(uniform(0.01, 1.0)):
//                                               the mean first
//   ClockSkewExpression         (mac.epsilon)   uniform(-0.00001, 0.00001)
//   PropagationDelayExpression  (air.alfa)      truncnormal(0.000001, 0.0000005)
//
// toString() gives the expression as written above, so that a record of
// the run's parameters says what each one draws.  None keeps any state but
// the functions it calls, so any object of a class may stand in for
// another of the same class (sameAs): the parameters of a network share
// one of each.  Each object looks up the
// kit functions it calls by name and argument count when it is constructed; a missing function fails the construction
// with "Function %s with %d args not found".  dup() makes a new object of
// the same class.
#ifndef ZORVIN_NETWORK_EXPRESSIONS_H_
#define ZORVIN_NETWORK_EXPRESSIONS_H_

#include <memory>
#include <string>
#include <typeinfo>

#include "kit/DoubleExpression.h"
#include "kit/FunctionType.h"

namespace network {

class StreamIntervalExpression : public kit::DoubleExpression {
 public:
  StreamIntervalExpression();
  std::unique_ptr<kit::DoubleExpression> dup() const override { return std::make_unique<StreamIntervalExpression>(); }
  std::string toString() const override { return "exponential(uniform(0.01, 1.0))"; }
  double evaluate() override;
  bool sameAs(const kit::DoubleExpression& other) const override { return typeid(other) == typeid(*this); }

 private:
  const kit::FunctionType* exponential_;
  const kit::FunctionType* uniform_;
};

class ClockSkewExpression : public kit::DoubleExpression {
 public:
  ClockSkewExpression();
  std::unique_ptr<kit::DoubleExpression> dup() const override { return std::make_unique<ClockSkewExpression>(); }
  std::string toString() const override { return "uniform(-0.00001, 0.00001)"; }
  double evaluate() override;
  bool sameAs(const kit::DoubleExpression& other) const override { return typeid(other) == typeid(*this); }

 private:
  const kit::FunctionType* uniform_;
};

class PropagationDelayExpression : public kit::DoubleExpression {
 public:
  PropagationDelayExpression();
  std::unique_ptr<kit::DoubleExpression> dup() const override { return std::make_unique<PropagationDelayExpression>(); }
  std::string toString() const override { return "truncnormal(0.000001, 0.0000005)"; }
  double evaluate() override;
  bool sameAs(const kit::DoubleExpression& other) const override { return typeid(other) == typeid(*this); }

 private:
  const kit::FunctionType* truncnormal_;
};

}  // namespace network

#endif  // ZORVIN_NETWORK_EXPRESSIONS_H_
