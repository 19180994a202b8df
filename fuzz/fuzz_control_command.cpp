// Control commands arrive on the PC's socket from scripts: any line must get an answer, never a crash.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/virtual/pc/virtual_pc.h"
#include "platform/virtual/pc/virtual_pc_control.h"

namespace {

// One PC for the whole run: commands only change its in-memory state and its registry file.
halvex::platform::VirtualPc& Pc() {
  static std::unique_ptr<halvex::platform::VirtualPc> pc = [] {
    halvex::platform::VirtualPcConfig config;
    config.root = std::filesystem::temp_directory_path() / "halvex-fuzz-control-pc";
    return std::make_unique<halvex::platform::VirtualPc>(config);
  }();
  return *pc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  if (line.rfind("sync", 0) == 0 || line.rfind("session-end", 0) == 0 || line.rfind("power", 0) == 0) {
    return 0;  // these wait for a UI thread, which the fuzzer does not run
  }
  halvex::platform::VirtualPcControl control(Pc());
  std::string answer = control.Execute(line);
  if (answer.empty() || answer.back() != '\n') __builtin_trap();
  return 0;
}
