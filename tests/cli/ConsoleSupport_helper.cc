/*
 * Harness for command-line tests, run in-process. It registers probe modules and networks steered
 * by the static Probes::config and records what they did in Probes::log. runProgram runs the whole
 * program with temporary files as its standard streams. A test calls reset() and
 * registerConsoleTestTypes() in SetUp, sets Probes::config, runs the program, then inspects the
 * exit code, the output and the log. The fault hooks fire at a chosen stage and then disarm.
 */
#include "tests/cli/ConsoleSupport_helper.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <new>
#include <sstream>

#include "app/Program.h"
#include "kit/Error.h"
#include "kit/Message.h"
#include "kit/Module.h"
#include "kit/ModuleOutput.h"
#include "kit/ModuleType.h"
#include "kit/Simulation.h"

namespace clitest {

ProbeConfig Probes::config;
ProbeLog Probes::log;

// The stop flag is cleared as well, so a stop requested in an earlier test does not carry into the
// next one.
void Probes::reset() {
  config = ProbeConfig();
  log = ProbeLog();
  kit::Simulation::stopRequested = 0;
}

namespace {

// Raises SIGINT when the probes are configured to at `stage`, the first time.
void signalIn(Stage stage) {
  if (Probes::config.signalIn != stage) return;
  // Disarming before raising fires the signal once, even when the stage recurs, such as the
  // deletion of both modules of PairNet.
  Probes::config.signalIn = Stage::none;
  std::raise(SIGINT);
}

void allocationFailsIn(Stage stage) {
  ProbeConfig& c = Probes::config;
  if (c.allocationFailsIn != stage) return;
  // allocationFailsAfter counts the passes that still succeed. With a value of 2, the first two
  // calls at the stage return and the third throws.
  if (c.allocationFailsAfter-- > 0) return;
  c.allocationFailsIn = Stage::none;
  throw std::bad_alloc();
}

class Probe : public kit::SimpleModule {
 public:
  ~Probe() override { signalIn(Stage::deletion); }
  void initialize() override {
    kit::mout << "init " << fullPath() << "\n";
    Probes::log.initialized.push_back(fullPath());
    recordScalar("initialized", 1);
    signalIn(Stage::initialize);
    allocationFailsIn(Stage::initialize);
    // Each configured time schedules its own tick, which handleMessage then reschedules each
    // period or deletes.
    for (double t : Probes::config.times) scheduleAt(t, new kit::Message("tick"));
    if (Probes::config.leaveUndisposed) leftover_ = new kit::Message("leftover");
  }
  void handleMessage(kit::Message* msg) override {
    const long n = kit::simulation.eventNumber();
    Probes::log.handled.push_back(simTime());
    kit::mout << "handle " << fullPath() << " t=" << simTime();
    if (!Probes::config.openLine) kit::mout << "\n";
    setDisplayString(kit::strprintf("t=%g", simTime()));
    if (kit::mout.isGUI()) bubble(kit::strprintf("tick at %g", simTime()).c_str());
    if (n == Probes::config.signalAtEvent) std::raise(SIGINT);
    try {
      allocationFailsIn(Stage::event);
    } catch (const std::bad_alloc&) {
      delete msg;
      throw;
    }
    if (n == Probes::config.endAtEvent) endSimulation();
    if (n == Probes::config.failAtEvent) {
      delete msg;
      throw kit::RuntimeError::user("probe failed at event %ld", n);
    }
    if (Probes::config.period > 0) {
      scheduleAt(simTime() + Probes::config.period, msg);
    } else {
      delete msg;
    }
  }
  void finish() override {
    kit::mout << "finish " << fullPath() << " t=" << simTime() << "\n";
    Probes::log.finishTimes.push_back(simTime());
    signalIn(Stage::finish);
    allocationFailsIn(Stage::finish);
    // What is still scheduled belongs to the kit; a message the module
    // keeps is its own to delete, or the kit reports it as undisposed.
    if (!Probes::config.leaveUndisposed) {
      delete leftover_;
      leftover_ = nullptr;
    }
  }

 private:
  kit::Message* leftover_ = nullptr;
};

class ProbePair : public kit::CompoundModule {
 protected:
  void doBuildInside() override {
    // Child a is built before the build-stage probes fire and b after them, so a fault at build
    // leaves only a built.
    kit::ModuleType::get("Probe")->create("a", this)->buildInside();
    signalIn(Stage::build);
    allocationFailsIn(Stage::build);
    kit::ModuleType::get("Probe")->create("b", this)->buildInside();
  }
};

class Asker : public kit::SimpleModule {
 public:
  void initialize() override { Probes::log.asked = par("x").longValue(); }
  void handleMessage(kit::Message* msg) override { delete msg; }
};

class TopOf : public kit::NetworkType {
 public:
  TopOf(const char* name, const char* type, bool fail = false) : kit::NetworkType(name), type_(type), fail_(fail) {}
  void setupNetwork() override {
    kit::Module* top = kit::ModuleType::get(type_)->create(name().c_str(), nullptr);
    // Parameters are read before the fail flag is checked, so BadNet fails with its top module
    // created but nothing built inside it.
    top->readInputParams();
    if (fail_) throw kit::RuntimeError("cannot build BadNet", nullptr);
    top->buildInside();
  }

 private:
  const char* type_;
  bool fail_;
};

const kit::ParamDecl kAskerParams[] = {{"x", kit::ParamTypes::LONG}};

}  // namespace

void registerConsoleTestTypes() {
  kit::registerModuleType("Probe", kit::createModuleOf<Probe>);
  kit::registerModuleType("ProbePair", kit::createModuleOf<ProbePair>);
  kit::registerModuleType("Asker", kit::createModuleOf<Asker>, {kAskerParams, {}});
  // SetUp calls this for every test, and the find guard adds the networks only once per process.
  if (kit::NetworkType::find("ProbeNet") == nullptr) {
    kit::NetworkType::add(new TopOf("ProbeNet", "Probe"));
    kit::NetworkType::add(new TopOf("PairNet", "ProbePair"));
    kit::NetworkType::add(new TopOf("BadNet", "Probe", true));
    kit::NetworkType::add(new TopOf("AskNet", "Asker"));
  }
}

namespace {
std::string readAll(std::FILE* f) {
  std::string s;
  // The program leaves the position at the end of what it wrote, so the file is rewound before
  // reading.
  std::rewind(f);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}
}  // namespace

ProgramResult runProgram(const run::testing::TempDir& dir, const std::string& ini, const std::vector<std::string>& args,
                         const std::string& input) {
  // The result-file keys go into a second [General] section after the test's ini, so output lands
  // under fixed names beside the ini file.
  const std::string path = dir.write("zorvin.ini", ini +
                                                       "\n[General]\n"
                                                       "output-vector-file = zorvin.vec\n"
                                                       "output-scalar-file = zorvin.sca\n"
                                                       "snapshot-file = zorvin.sna\n");
  std::vector<std::string> all = {"zorvinsim", "-f", path};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<const char*> argv;
  for (const std::string& a : all) argv.push_back(a.c_str());
  // As if the signal came while the configuration was being read.
  if (Probes::config.signalIn == Stage::startUp) kit::Simulation::stopRequested = 1;

  std::FILE* out = std::tmpfile();
  std::FILE* in = std::tmpfile();
  std::FILE* err = std::tmpfile();
  std::fputs(input.c_str(), in);
  // The input is rewound so the program reads it from its first byte.
  std::rewind(in);
  const int code = run::runProgram(static_cast<int>(argv.size()), argv.data(), out, in, err);
  ProgramResult r{code, readAll(out), readAll(err)};
  std::fclose(out);
  std::fclose(in);
  std::fclose(err);
  return r;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int count(const std::string& text, const std::string& needle) {
  int n = 0;
  // The search resumes past each match, so overlapping occurrences are not counted: "aaa" holds
  // "aa" once.
  for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + needle.size())) ++n;
  return n;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace clitest
