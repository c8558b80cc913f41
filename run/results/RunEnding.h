// RunEnding: how a run ended, as one word a study can filter on, from the
// run's status and the stop reason the console showed.
//
//   "sim-time-limit"  the simulated time reached sim-time-limit
//   "no-more-events"  the model had nothing left to do
//   "event-limit"     the kit's event limit stopped the loop
//   "cpu-time-limit"  the loop ran for cpu-time-limit and was cut short
//   "model"           a module ended the simulation itself
//   "stopped"         a stop request (SIGINT, SIGTERM) ended it
//   "failed"          an error ended it
//   "other"           no stop reason was shown (the run never reached its
//                     event loop without an error, which should not happen)
//
// The words are an external interface (run records, study tables): keep
// them.  The console's texts for its own stop rules live here, so that the
// text shown and the word recorded cannot drift apart.
#ifndef ZORVIN_RUN_RUNENDING_H_
#define ZORVIN_RUN_RUNENDING_H_

#include <string>

namespace run {

struct RunEnding {
  // The console's stop rule on the wall-clock time of the event loop.
  static constexpr const char* CPU_TIME_LIMIT_TEXT = "CPU time limit reached -- simulation stopped";

  // `failed` and `interrupted` come from the run's status; otherwise the
  // stop reason as shown (its text with the closing full stop).
  static const char* classify(bool failed, bool interrupted, const std::string& stopReason);
};

}  // namespace run

#endif  // ZORVIN_RUN_RUNENDING_H_
