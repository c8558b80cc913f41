#include "network/Expressions.h"

namespace network {

Expr0::Expr0(kit::Module* node)
    : node_(node),
      exponential_(kit::FunctionType::get("exponential", 1)),
      uniform_(kit::FunctionType::get("uniform", 2)) {}

double Expr0::evaluate() {
  const double bounds[2] = {0.01, 1.0};
  const double mean[1] = {uniform_->call(bounds)};
  return exponential_->call(mean);
}

Expr1::Expr1(kit::Module* node) : node_(node), uniform_(kit::FunctionType::get("uniform", 2)) {}

double Expr1::evaluate() {
  const double bounds[2] = {-0.00001, 0.00001};
  return uniform_->call(bounds);
}

Expr2::Expr2(kit::Module* node) : node_(node), truncnormal_(kit::FunctionType::get("truncnormal", 2)) {}

double Expr2::evaluate() {
  const double args[2] = {0.000001, 0.0000005};
  return truncnormal_->call(args);
}

}  // namespace network
