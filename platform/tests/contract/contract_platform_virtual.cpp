// The contract tests' system on Linux: a virtual PC with default settings under a temporary root.
#include <unistd.h>

#include "platform/tests/contract/contract_platform.h"
#include "platform/tests/virtual_pc_fixture.h"

namespace halvex::platform::contract {

struct ContractPlatform::Host {
  explicit Host(const std::string& tag) : fixture(tag) {}
  testing::VirtualPcFixture fixture;
};

ContractPlatform::ContractPlatform(const std::string& tag) : host_(std::make_unique<Host>(tag)) {
  platform_ = host_->fixture.pc.get();
}

ContractPlatform::~ContractPlatform() = default;

// On the PC's own drive, which goes with the PC's folder.
std::string ContractPlatform::ScratchFolder() {
  const std::string folder = "C:\\scratch";
  platform_->files().CreateFolders(folder);
  return folder;
}

const char* BackendName() {
  return "virtual";
}

std::string Unique(const std::string& name) {
  return name + "-" + std::to_string(getpid());
}

}  // namespace halvex::platform::contract
