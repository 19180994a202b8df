// The system a facet's contract test runs against: the same test source is built once per backend,
// against a fresh virtual PC in the linux presets and against the real system (under Wine) in the
// windows preset. A test uses the facets alone, so what it asserts holds on both.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace halvex::platform::contract {

class ContractPlatform {
 public:
  // `tag` names the virtual PC's folder.
  explicit ContractPlatform(const std::string& tag = "contract");
  ~ContractPlatform();
  Platform& operator*() { return *platform_; }
  Platform* operator->() { return platform_; }
  // A folder of this test's own, empty at first and gone with this object: a Windows-style path
  // without the final backslash.
  std::string ScratchFolder();

 private:
  struct Host;
  std::unique_ptr<Host> host_;
  Platform* platform_ = nullptr;
};

// "virtual" or "win32": for the few words a failure message says about where it ran.
const char* BackendName();
// `name` made this test program's own (the process id appended): copies of a test run side by side on
// one real system and share its registry and named objects.
std::string Unique(const std::string& name);

}  // namespace halvex::platform::contract
