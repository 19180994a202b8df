// Instance facet on the virtual PC. A named mutex is a shared lock on <root>/system/mutex/<name>.lock,
// so it works between processes on one PC and is independent between PCs; it exists while anyone
// holds the shared lock (seen by trying an exclusive one). As on Windows, a name is in the namespace of
// the program's session unless it starts with "Global\" (every session) or "Local\" (the session's,
// said outright); two virtual PCs on one root with different session numbers are two users' sessions
// on one machine. Restarting is a seam of the PC's
// configuration: host programs re-execute themselves, in-process PCs only count the request.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>

#include "platform/instance.h"

namespace halvex::platform {

class VirtualInstance : public Instance {
 public:
  VirtualInstance(std::filesystem::path mutex_folder, uint32_t locale_id, std::function<bool()> restart,
                  std::function<void(uint32_t)> await_predecessor, uint32_t session = 1);
  bool MutexExists(const std::string& name) override;
  std::unique_ptr<NamedMutex> CreateNamedMutex(const std::string& name, bool* already_existed = nullptr,
                                               uint32_t* error = nullptr) override;
  bool RestartSelf() override;
  void AwaitPredecessor(uint32_t timeout_ms) override;
  uint32_t SystemDefaultLocaleId() override { return locale_id_; }

  int RestartRequests() const { return restart_requests_.load(); }

 private:
  // The name in the system's object namespace: "Global\X" or "Session\<n>\X".
  std::string ObjectName(const std::string& name) const;
  std::filesystem::path LockFile(const std::string& name, const char* suffix) const;
  bool HeldLocked(const std::string& name) const;

  const std::filesystem::path mutex_folder_;
  const uint32_t locale_id_;
  const uint32_t session_;
  const std::function<bool()> restart_;
  const std::function<void(uint32_t)> await_predecessor_;
  std::atomic<int> restart_requests_{0};
};

}  // namespace halvex::platform
