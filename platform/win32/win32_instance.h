// Instance facet on Windows.
#pragma once

#include "platform/instance.h"

namespace halvex::platform {

class Win32Instance : public Instance {
 public:
  bool MutexExists(const std::string& name) override;
  std::unique_ptr<NamedMutex> CreateNamedMutex(const std::string& name, bool* already_existed = nullptr,
                                               uint32_t* error = nullptr) override;
  bool RestartSelf() override;
  void AwaitPredecessor(uint32_t timeout_ms) override;
  uint32_t SystemDefaultLocaleId() override;
};

}  // namespace halvex::platform
