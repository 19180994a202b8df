// Shared and exclusive locks on a host file, held while the object lives. They work between processes
// and between objects of one process alike (flock on POSIX, LockFileEx on Windows), and are never
// inherited by child processes.
#pragma once

#include <filesystem>
#include <memory>

namespace halvex::platform {

class HostFileLock {
 public:
  // Null when the file cannot be opened or (with `wait` clear) another holder prevents the lock.
  static std::unique_ptr<HostFileLock> Acquire(const std::filesystem::path& file, bool exclusive, bool wait);
  ~HostFileLock();
  HostFileLock(const HostFileLock&) = delete;
  HostFileLock& operator=(const HostFileLock&) = delete;

 private:
  explicit HostFileLock(intptr_t handle) : handle_(handle) {}
  intptr_t handle_;
};

}  // namespace halvex::platform
