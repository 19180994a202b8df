// Command-line options of halvex-cable: the two addresses, the trace file, the AP time-out, and the
// cable's knobs as --set / --set-a / --set-b KEY=VALUE (see DaemonUsage()).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "cable/cable.h"
#include "cable/cable_config.h"

namespace halvex::cable {

struct FaultSetting {
  int end = 0;
  std::string key;
  uint32_t value = 0;
};

struct DaemonOptions {
  std::array<std::string, 2> addresses;
  std::string trace_file;
  CableConfig config;
  std::vector<FaultSetting> faults;  // applied once the cable exists
  std::string faults_file;           // read again at each SIGUSR1 (ParseFaultOptions)
};

bool ParseDaemonOptions(const std::vector<std::string>& args, DaemonOptions* options, std::string* error);
void ApplyFaults(Cable& cable, const std::vector<FaultSetting>& faults);
// Faults for a running cable, such as {"--set-b", "corrupt-reads=3"}: --set, --set-a and --set-b
// with fault keys only (the cable's make cannot change while it is plugged in).
bool ParseFaultOptions(const std::vector<std::string>& args, std::vector<FaultSetting>* faults,
                       std::string* error);
std::string DaemonUsage();

}  // namespace halvex::cable
