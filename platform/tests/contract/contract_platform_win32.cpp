// The contract tests' system on Windows: the process's real one (MakeHostPlatform).
#include <windows.h>

#include "platform/tests/contract/contract_platform.h"

namespace halvex::platform::contract {

struct ContractPlatform::Host {
  std::unique_ptr<Platform> platform;
};

ContractPlatform::ContractPlatform(const std::string&) : host_(std::make_unique<Host>()) {
  host_->platform = MakeHostPlatform();
  platform_ = host_->platform.get();
}

ContractPlatform::~ContractPlatform() = default;

const char* BackendName() {
  return "win32";
}

std::string Unique(const std::string& name) {
  return name + "-" + std::to_string(GetCurrentProcessId());
}

}  // namespace halvex::platform::contract
