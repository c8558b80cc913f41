/*
 * Turns the reports of MACs, Radios and Airs into run totals and per-tournament counts.
 * startTournament() and endTournament() bracket a tournament; the first end after a start goes
 * through recordTournament(), which writes the per-tournament counts and error flags to the
 * vectors and a fact, then zeroes them. initialize() resets all state, and finish() writes the
 * totals.
 */
#include "model/Observer.h"

#include <ostream>

#include "kit/Error.h"
#include "kit/Fact.h"
#include "kit/ModuleOutput.h"
#include "kit/Simulation.h"

namespace model {

Observer* Observer::find(const char* source, std::source_location caller) {
  auto* observer = dynamic_cast<Observer*>(kit::simulation.moduleByPath("observer"));
  // dynamic_cast also gives null for a module at that path that is not an Observer, so that case
  // fails here too; the line is find()'s caller's, through the default source_location argument.
  if (observer == nullptr) kit::assertionFailed("observer != NULL", source, static_cast<int>(caller.line()));
  return observer;
}

void Observer::initialize() {
  collisionSeen = false;
  prioErrorSeen = false;
  tournamentOpen = false;
  totalPrioErrors = 0;
  totalCollisions = 0;
  totalTransmissions = 0;
  totalTournaments = 0;
  errorTournaments = 0;
  tournamentPrioErrors = 0;
  tournamentCollisions = 0;
  tournamentTransmissions = 0;
  prioErrorsVector.setName("prioritization errors");
  collisionsVector.setName("collisions");
  transmissionsVector.setName("Message transmissions");
}

void Observer::handleMessage(kit::Message*) {}

void Observer::reportCollision() {
  collisionSeen = true;
  totalCollisions++;
  tournamentCollisions++;
}

void Observer::reportPrioritizationError() {
  prioErrorSeen = true;
  totalPrioErrors++;
  tournamentPrioErrors++;
}

void Observer::reportTransmission() {
  totalTransmissions++;
  tournamentTransmissions++;
}

void Observer::startTournament() {
  // Every MAC entering a tournament calls this, so only the first call emits the "open" fact.
  if (tournamentOpen) return;
  tournamentOpen = true;
  kit::reportFact(*this, "open");
}

void Observer::endTournament() {
  if (!tournamentOpen) return;  // already closed by another MAC of the same tournament
  // Must run before the flags are cleared: recordTournament() reads collisionSeen and
  // prioErrorSeen to count an error tournament, so clearing them first would count none.
  recordTournament();
  tournamentOpen = false;
  prioErrorSeen = false;
  collisionSeen = false;
}

void Observer::recordTournament() {
  totalTournaments++;
  // At one simulated time the points appear in this order in the vector file.
  collisionsVector.record(tournamentCollisions);
  prioErrorsVector.record(tournamentPrioErrors);
  transmissionsVector.record(tournamentTransmissions);
  kit::reportFact(*this, "close", totalTournaments, tournamentTransmissions, tournamentCollisions,
                  tournamentPrioErrors);
  // From here on, reports made before the next close count towards that next tournament.
  tournamentCollisions = 0;
  tournamentPrioErrors = 0;
  tournamentTransmissions = 0;
  // A tournament counts once however many errors it had: 3 collisions and 2 prioritization errors
  // add 1 here.
  if (collisionSeen || prioErrorSeen) errorTournaments++;
}

void Observer::finish() {
  kit::SimTime now = simTime();
  kit::mout << "duration (s): " << now << std::endl;
  kit::mout << "total transmitted messages: " << totalTransmissions << std::endl;
  kit::mout << "total tournaments: " << totalTournaments << std::endl;
  kit::mout << "error tournaments: " << errorTournaments << std::endl;
  kit::mout << "prioritization errors: " << totalPrioErrors << std::endl;
  kit::mout << "collisions: " << totalCollisions << std::endl;

  recordScalar("duration (s)", now);
  recordScalar("total transmitted messages: ", totalTransmissions);
  recordScalar("total tournaments: ", totalTournaments);
  recordScalar("error tournaments: ", errorTournaments);
  recordScalar("prioritization errors: ", totalPrioErrors);
  recordScalar("collisions: ", totalCollisions);
}

}  // namespace model
