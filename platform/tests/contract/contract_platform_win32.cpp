// The contract tests' system on Windows: the process's real one (MakeHostPlatform).
#include <windows.h>

#include <filesystem>

#include "platform/tests/contract/contract_platform.h"
#include "platform/win32/win32_wide.h"

namespace halvex::platform::contract {

// Runs the contract tests on the process's real platform object, which Host owns and platform_
// only borrows. The first ScratchFolder call makes a folder and keeps its path in Host, so later
// calls return the same one; destroying Host removes it with its contents.
struct ContractPlatform::Host {
  ~Host() {
    std::error_code ignored;
    if (!scratch.empty()) std::filesystem::remove_all(std::filesystem::path(WideFromUtf8(scratch)), ignored);
  }
  std::unique_ptr<Platform> platform;
  std::string scratch;
};

ContractPlatform::ContractPlatform(const std::string&) : host_(std::make_unique<Host>()) {
  host_->platform = MakeHostPlatform();
  platform_ = host_->platform.get();
}

ContractPlatform::~ContractPlatform() = default;

// Under the user's temporary folder, named for this test program.
std::string ContractPlatform::ScratchFolder() {
  if (host_->scratch.empty()) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    host_->scratch = Utf8FromWide(temp) + Unique("halvex-contract");
    std::error_code ignored;
    // Process ids are reused, so a run that ended without its destructors may have left this very
    // folder; clearing it first keeps the promise that it starts empty.
    std::filesystem::remove_all(std::filesystem::path(WideFromUtf8(host_->scratch)), ignored);
    platform_->files().CreateFolders(host_->scratch);
  }
  return host_->scratch;
}

const char* BackendName() {
  return "win32";
}

std::string Unique(const std::string& name) {
  return name + "-" + std::to_string(GetCurrentProcessId());
}

}  // namespace halvex::platform::contract
