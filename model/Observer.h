// Observer: the one statistics collector of a run (the network's submodule
// "observer").
//
// MACs, Radios and Airs find it once with Observer::find() and call its
// report operations directly, within their own events.  It
// counts transmissions, tournaments, error tournaments, prioritization errors
// and collisions; it writes one point into each of its three vectors per
// closed tournament and, at finish(), six summary lines to mout and six
// scalars.
//
// A tournament is global, not owned by any node: every MAC that enters one
// marks it open, the first MAC that ends its tournament afterwards closes and
// records it, and later ends find it closed and change nothing.  Reports made
// while no tournament is open count towards the next one to be closed; the
// error flags and per-tournament counts are reset only when a tournament is
// closed.
#ifndef ZORVIN_MODEL_OBSERVER_H_
#define ZORVIN_MODEL_OBSERVER_H_

#include <cstdint>
#include <source_location>

#include "kit/Message.h"
#include "kit/Module.h"
#include "kit/OutVector.h"

namespace model {

class Observer : public kit::SimpleModule {
 public:
  Observer() = default;

  // The run's Observer, the module at the path "observer".  Without one the
  // run ends with the assertion "observer != NULL" of `source`, at the
  // caller's line.
  static Observer* find(const char* source, std::source_location caller = std::source_location::current());

  void initialize() override;
  void finish() override;
  // No message is ever sent to the Observer.
  void handleMessage(kit::Message* msg) override;

  void reportCollision();
  void reportPrioritizationError();
  void reportTransmission();
  void startTournament();
  void endTournament();

  // Read-only views for diagnostics and tests.
  bool isTournamentOpen() const { return tournamentOpen; }
  bool wasCollisionSeen() const { return collisionSeen; }
  bool wasPrioErrorSeen() const { return prioErrorSeen; }
  int32_t transmissions() const { return totalTransmissions; }
  int32_t tournaments() const { return totalTournaments; }
  int32_t errorTournamentCount() const { return errorTournaments; }
  int32_t prioritizationErrors() const { return totalPrioErrors; }
  int32_t collisions() const { return totalCollisions; }

 private:
  void recordTournament();

  bool collisionSeen = false;
  bool prioErrorSeen = false;
  bool tournamentOpen = false;
  int32_t totalPrioErrors = 0;
  int32_t totalCollisions = 0;
  int32_t totalTransmissions = 0;
  int32_t totalTournaments = 0;
  int32_t errorTournaments = 0;
  int32_t tournamentPrioErrors = 0;
  int32_t tournamentCollisions = 0;
  int32_t tournamentTransmissions = 0;
  kit::OutVector prioErrorsVector;
  kit::OutVector collisionsVector;
  kit::OutVector transmissionsVector;
};

}  // namespace model

#endif  // ZORVIN_MODEL_OBSERVER_H_
