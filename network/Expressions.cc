/*
 * Constructors look up the kit functions once; each evaluate() fills a fixed argument array and
 * calls them, so every read makes a fresh draw.
 */
#include "network/Expressions.h"

namespace network {

StreamIntervalExpression::StreamIntervalExpression()
    : exponential_(kit::FunctionType::get("exponential", 1)), uniform_(kit::FunctionType::get("uniform", 2)) {}

double StreamIntervalExpression::evaluate() {
  const double bounds[2] = {0.01, 1.0};
  // Two draws per read: first the mean from uniform, then the exponential with that mean.
  const double mean[1] = {uniform_->call(bounds)};
  return exponential_->call(mean);
}

ClockSkewExpression::ClockSkewExpression() : uniform_(kit::FunctionType::get("uniform", 2)) {}

double ClockSkewExpression::evaluate() {
  const double bounds[2] = {-0.00001, 0.00001};
  return uniform_->call(bounds);
}

PropagationDelayExpression::PropagationDelayExpression() : truncnormal_(kit::FunctionType::get("truncnormal", 2)) {}

double PropagationDelayExpression::evaluate() {
  const double args[2] = {0.000001, 0.0000005};
  return truncnormal_->call(args);
}

}  // namespace network
