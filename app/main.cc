// zorvinsim: registers the model with the kit and runs the console program.
#include "network/Registration.h"
#include "app/Program.h"

int main(int argc, char** argv) {
  network::registerAll();
  return run::runProgram(argc, argv);
}
