// The random expressions that the node build puts into parameters.  A
// parameter holding one is evaluated afresh at every read, so every read is
// a new draw, made on stream 0 of the module that reads the parameter (the
// kit's context module at that moment).
//
//   Expr0  (stream[j].t)    exponential(uniform(0.01, 1.0)): the mean first
//   Expr1  (mac.epsilon)    uniform(-0.00001, 0.00001)
//   Expr2  (air.alfa)       truncnormal(0.000001, 0.0000005)
//
// Each object remembers the node that built it and the kit functions it
// looked up by name and argument count when it was constructed; a missing
// function fails the construction with "Function %s with %d args not found".
// dup() makes a new object of the same class for the same node.
#ifndef ZORVIN_NETWORK_EXPRESSIONS_H_
#define ZORVIN_NETWORK_EXPRESSIONS_H_

#include "kit/DoubleExpression.h"
#include "kit/FunctionType.h"
#include "kit/Module.h"

namespace network {

class Expr0 : public kit::DoubleExpression {
 public:
  explicit Expr0(kit::Module* node);
  kit::DoubleExpression* dup() const override { return new Expr0(node_); }
  kit::Module* node() const { return node_; }
  double evaluate() override;

 private:
  kit::Module* node_;
  const kit::FunctionType* exponential_;
  const kit::FunctionType* uniform_;
};

class Expr1 : public kit::DoubleExpression {
 public:
  explicit Expr1(kit::Module* node);
  kit::DoubleExpression* dup() const override { return new Expr1(node_); }
  kit::Module* node() const { return node_; }
  double evaluate() override;

 private:
  kit::Module* node_;
  const kit::FunctionType* uniform_;
};

class Expr2 : public kit::DoubleExpression {
 public:
  explicit Expr2(kit::Module* node);
  kit::DoubleExpression* dup() const override { return new Expr2(node_); }
  kit::Module* node() const { return node_; }
  double evaluate() override;

 private:
  kit::Module* node_;
  const kit::FunctionType* truncnormal_;
};

}  // namespace network

#endif  // ZORVIN_NETWORK_EXPRESSIONS_H_
