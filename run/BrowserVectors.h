// BrowserVectors: the run's output vectors as the Browser interface sees
// them: every call goes on to the vector file's manager, and each value
// the file takes is also kept for the page, with its time and value as
// the vector file writes them, so that the page's table of the Observer's
// points equals the file.
//
// take() returns the points kept since the last call as a JSON array of
// [vector name, time, value] (time and value as text), and forgets them.
#ifndef ZORVIN_RUN_BROWSERVECTORS_H_
#define ZORVIN_RUN_BROWSERVECTORS_H_

#include <deque>
#include <string>

#include "kit/OutputManager.h"
#include "run/JsonWriter.h"

namespace run {

class BrowserVectors : public kit::OutputVectorManager {
 public:
  // `file`: the vector file's manager; `precision`: its digits.
  BrowserVectors(kit::OutputVectorManager& file, int precision) : file_(file), precision_(precision) {}

  std::string take();
  bool empty() const { return points_ == 0; }

  kit::RegisteredVector* registerVector(const std::string& modulePath, const std::string& name, int tuple) override;
  void deregisterVector(kit::RegisteredVector* vector) override;
  bool record(kit::RegisteredVector* vector, kit::SimTime t, double value) override;
  bool record(kit::RegisteredVector* vector, kit::SimTime t, double value1, double value2) override;

 private:
  struct Tapped : kit::RegisteredVector {
    Tapped(kit::RegisteredVector* f, std::string n) : file(f), name(std::move(n)) {}
    kit::RegisteredVector* file;
    std::string name;
  };
  std::string text(double number) const;

  kit::OutputVectorManager& file_;
  const int precision_;
  std::deque<Tapped> vectors_;
  JsonWriter pointsJson_;
  long points_ = 0;
};

}  // namespace run

#endif  // ZORVIN_RUN_BROWSERVECTORS_H_
