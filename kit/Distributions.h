// Distributions computed from uniform draws U of one stream.  Every formula
// is evaluated in the order written here (the build disables fused
// multiply-add), so results are bit-identical across builds:
//   uniform(a, b)        = a + (b - a) * U
//   exponential(mean)    = -mean * log(U)
//   normal(mean, sd)     = mean + sd * sqrt(-2 log U1) * cos(2 pi U2), U1 first
//   truncnormal(mean,sd) = normal(mean, sd) repeated until the value is >= 0
//   intuniform(a, b)     = a + floor((b - a + 1) * U)
//   triang(lo, mode, hi) = lo + (hi - lo) * sqrt(U * m)                 if U < m
//                        = lo + (hi - lo) * (1 - sqrt((1 - m)(1 - U)))  otherwise
//                          with m = (mode - lo) / (hi - lo)
//
// The versions without an Rng draw from local stream `rngIndex` (default 0)
// of the current context module (see Simulation::contextRng).
#ifndef ZORVIN_KIT_DISTRIBUTIONS_H_
#define ZORVIN_KIT_DISTRIBUTIONS_H_

namespace kit {

class Rng;

double uniform(Rng& rng, double a, double b);
double exponential(Rng& rng, double mean);
double normal(Rng& rng, double mean, double sd);
double truncnormal(Rng& rng, double mean, double sd);
double intuniform(Rng& rng, double a, double b);
double triang(Rng& rng, double lo, double mode, double hi);

double uniform(double a, double b, int rngIndex = 0);
double exponential(double mean, int rngIndex = 0);
double normal(double mean, double sd, int rngIndex = 0);
double truncnormal(double mean, double sd, int rngIndex = 0);
double intuniform(double a, double b, int rngIndex = 0);
double triang(double lo, double mode, double hi, int rngIndex = 0);

}  // namespace kit

#endif  // ZORVIN_KIT_DISTRIBUTIONS_H_
