/*
 * Builds the table of callable functions on first use and answers lookups by name and argument
 * count. Each entry wraps a capture-free lambda that reads its arguments from a double array, so
 * it converts to the plain function pointer the table stores. The table is a function-local static
 * deque that is filled with the built-ins the first time any static member reaches it. Later
 * additions are appended without moving earlier entries, so pointers returned by find() and get()
 * stay valid. A name is overloaded by argument count, so a distribution with a trailing stream
 * index is a separate entry.
 */
#include "kit/FunctionType.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "kit/Distributions.h"
#include "kit/Error.h"

namespace kit {

namespace {

// A stream index given as a double; one that is not a representable int
// becomes -1, which the stream lookup refuses with its usual error.
int streamArg(double v) { return (v >= -2147483648.0 && v <= 2147483647.0) ? static_cast<int>(v) : -1; }

std::deque<FunctionType> builtins() {
  using A = const double*;
  std::deque<FunctionType> f;
  // Distributions, drawing from the context module's local streams; the
  // versions with one more argument take the local stream index last.
  f.emplace_back("uniform", 2, [](A a) { return uniform(a[0], a[1]); });
  // The trailing argument passes through streamArg, which truncates toward zero: 2.9 selects
  // stream 2. A value of 3e9, or NaN (which fails both comparisons), becomes -1, and the stream
  // lookup refuses it.
  f.emplace_back("uniform", 3, [](A a) { return uniform(a[0], a[1], streamArg(a[2])); });
  f.emplace_back("exponential", 1, [](A a) { return exponential(a[0]); });
  f.emplace_back("exponential", 2, [](A a) { return exponential(a[0], streamArg(a[1])); });
  f.emplace_back("normal", 2, [](A a) { return normal(a[0], a[1]); });
  f.emplace_back("normal", 3, [](A a) { return normal(a[0], a[1], streamArg(a[2])); });
  f.emplace_back("truncnormal", 2, [](A a) { return truncnormal(a[0], a[1]); });
  f.emplace_back("truncnormal", 3, [](A a) { return truncnormal(a[0], a[1], streamArg(a[2])); });
  f.emplace_back("intuniform", 2, [](A a) { return intuniform(a[0], a[1]); });
  f.emplace_back("intuniform", 3, [](A a) { return intuniform(a[0], a[1], streamArg(a[2])); });
  f.emplace_back("triang", 3, [](A a) { return triang(a[0], a[1], a[2]); });
  f.emplace_back("triang", 4, [](A a) { return triang(a[0], a[1], a[2], streamArg(a[3])); });
  // Common mathematical functions.
  f.emplace_back("sin", 1, [](A a) { return std::sin(a[0]); });
  f.emplace_back("cos", 1, [](A a) { return std::cos(a[0]); });
  f.emplace_back("tan", 1, [](A a) { return std::tan(a[0]); });
  f.emplace_back("asin", 1, [](A a) { return std::asin(a[0]); });
  f.emplace_back("acos", 1, [](A a) { return std::acos(a[0]); });
  f.emplace_back("atan", 1, [](A a) { return std::atan(a[0]); });
  f.emplace_back("atan2", 2, [](A a) { return std::atan2(a[0], a[1]); });
  f.emplace_back("sinh", 1, [](A a) { return std::sinh(a[0]); });
  f.emplace_back("cosh", 1, [](A a) { return std::cosh(a[0]); });
  f.emplace_back("tanh", 1, [](A a) { return std::tanh(a[0]); });
  f.emplace_back("exp", 1, [](A a) { return std::exp(a[0]); });
  f.emplace_back("log", 1, [](A a) { return std::log(a[0]); });
  f.emplace_back("log10", 1, [](A a) { return std::log10(a[0]); });
  f.emplace_back("sqrt", 1, [](A a) { return std::sqrt(a[0]); });
  f.emplace_back("pow", 2, [](A a) { return std::pow(a[0], a[1]); });
  f.emplace_back("fabs", 1, [](A a) { return std::fabs(a[0]); });
  f.emplace_back("floor", 1, [](A a) { return std::floor(a[0]); });
  f.emplace_back("ceil", 1, [](A a) { return std::ceil(a[0]); });
  f.emplace_back("fmod", 2, [](A a) { return std::fmod(a[0], a[1]); });
  f.emplace_back("hypot", 2, [](A a) { return std::hypot(a[0], a[1]); });
  f.emplace_back("min", 2, [](A a) { return std::min(a[0], a[1]); });
  f.emplace_back("max", 2, [](A a) { return std::max(a[0], a[1]); });
  return f;
}

// Initialised on the first call, which the language runs exactly once even when first calls happen
// concurrently; every lookup and addition goes through here.
std::deque<FunctionType>& registry() {
  static std::deque<FunctionType> r = builtins();
  return r;
}

}  // namespace

// This is a linear scan over a few dozen entries. The argument count is compared first because it
// is the cheaper test.
const FunctionType* FunctionType::find(const std::string& name, int argc) {
  for (const FunctionType& f : registry()) {
    if (f.argc_ == argc && f.name_ == name) return &f;
  }
  return nullptr;
}

const FunctionType* FunctionType::get(const std::string& name, int argc) {
  const FunctionType* f = find(name, argc);
  if (f == nullptr) throw RuntimeError::format("Function %s with %d args not found", name.c_str(), argc);
  return f;
}

// A name and count already present, whether built in or added, keeps its first function; the new
// one is dropped without any report.
void FunctionType::add(const std::string& name, int argc, Fn fn) {
  if (find(name, argc) == nullptr) registry().emplace_back(name, argc, fn);
}

const std::deque<FunctionType>& FunctionType::all() { return registry(); }

}  // namespace kit
