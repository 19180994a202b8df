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

  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  server.Stop();
  cable.SetTrace({});
  return 0;
}
