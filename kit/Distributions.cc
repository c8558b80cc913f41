/*
 * Turns uniform draws of one stream into the distributions listed in the header, each formula
 * written in its documented order. The versions without an Rng fetch stream k of the current
 * context module from the simulation and pass it to the Rng versions, so both give the same value
 * from the same stream state.
 */
#include "kit/Distributions.h"

#include <cmath>

#include "kit/Rng.h"
#include "kit/Simulation.h"

namespace kit {

double uniform(Rng& rng, double a, double b) { return a + (b - a) * rng.doubleRand(); }

double exponential(Rng& rng, double mean) { return -mean * std::log(rng.doubleRand()); }

double normal(Rng& rng, double mean, double sd) {
  // U1 is drawn before U2, and only the cosine branch of Box-Muller is used, so each normal value
  // takes exactly two draws.
  double u1 = rng.doubleRand();
  double u2 = rng.doubleRand();
  return mean + sd * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
}

double truncnormal(Rng& rng, double mean, double sd) {
  double v;
  do {
    v = normal(rng, mean, sd);
  } while (v < 0);
  return v;
}

double intuniform(Rng& rng, double a, double b) { return a + std::floor((b - a + 1.0) * rng.doubleRand()); }

double triang(Rng& rng, double lo, double mode, double hi) {
  double u = rng.doubleRand();
  double m = (mode - lo) / (hi - lo);
  if (u < m) return lo + (hi - lo) * std::sqrt(u * m);
  return lo + (hi - lo) * (1.0 - std::sqrt((1.0 - m) * (1.0 - u)));
}

double uniform(double a, double b, int k) { return uniform(*simulation.contextRng(k), a, b); }
double exponential(double mean, int k) { return exponential(*simulation.contextRng(k), mean); }
double normal(double mean, double sd, int k) { return normal(*simulation.contextRng(k), mean, sd); }
double truncnormal(double mean, double sd, int k) { return truncnormal(*simulation.contextRng(k), mean, sd); }
double intuniform(double a, double b, int k) { return intuniform(*simulation.contextRng(k), a, b); }
double triang(double lo, double mode, double hi, int k) { return triang(*simulation.contextRng(k), lo, mode, hi); }

}  // namespace kit
