// zorvinsim: registers the model with the kit and runs the console program.
#include "app/Program.h"
#include "network/Registration.h"

int main(int argc, char** argv) {
  network::registerAll();
  return run::runProgram(argc, argv);
}
