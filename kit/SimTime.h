// Simulated time, in seconds.  A plain double: every timing formula of the
// model is written in double arithmetic and must round exactly as written.
#ifndef ZORVIN_KIT_SIMTIME_H_
#define ZORVIN_KIT_SIMTIME_H_

namespace kit {

using SimTime = double;

}  // namespace kit

#endif  // ZORVIN_KIT_SIMTIME_H_
