// halvex-cable: serves both ends of a simulated cable over the virtual cable protocol (Linux).
// Prints one line once both ends accept connections, serves until SIGINT or SIGTERM, then closes
// every connection, removes its socket files and exits 0.
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "cable/cable.h"
#include "cable/cable_options.h"
#include "cable/cable_server.h"

namespace {

void ApplyFaultsFile(halvex::cable::Cable& cable, const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  std::vector<halvex::cable::FaultSetting> faults;
  std::string error;
  if (path.empty()) {
    error = "no --faults-file";
  } else if (!in.eof()) {
    error = "cannot read " + path;
  } else {
    halvex::cable::ParseFaultOptions(words, &faults, &error);
  }
  if (!error.empty()) {
    std::cerr << "halvex-cable: faults not applied: " << error << std::endl;
    return;
  }
  halvex::cable::ApplyFaults(cable, faults);
  std::cout << "halvex-cable faults applied:";
  for (const std::string& word : words) std::cout << ' ' << word;
  std::cout << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace halvex::cable;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << DaemonUsage();
    return 0;
  }
  DaemonOptions options;
  std::string error;
  if (!ParseDaemonOptions(args, &options, &error)) {
    std::cerr << "halvex-cable: " << error << "\n" << DaemonUsage();
    return 2;
  }

  // The stop signals are taken by sigwait below; every thread started later inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  Cable cable(options.config);
  ApplyFaults(cable, options.faults);
  std::ofstream trace;
  if (!options.trace_file.empty()) {
    trace.open(options.trace_file, std::ios::out | std::ios::trunc);
    if (!trace) {
      std::cerr << "halvex-cable: cannot write " << options.trace_file << "\n";
      return 2;
    }
    cable.SetTrace([&trace](const std::string& line) { trace << line << '\n' << std::flush; });
  }

  CableServer server(cable, options.addresses);
  if (!server.Start(&error)) {
    std::cerr << "halvex-cable: " << error << "\n";
    return 1;
  }
  std::cout << "halvex-cable ready a=" << server.BoundAddress(0) << " b=" << server.BoundAddress(1)
            << std::endl;

  // SIGUSR1 applies the faults of --faults-file to the running cable; any other signal stops it.
  for (;;) {
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    if (signal_number != SIGUSR1) break;
    ApplyFaultsFile(cable, options.faults_file);
  }
  server.Stop();
  cable.SetTrace({});
  return 0;
}
