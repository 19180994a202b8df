// Instance facet: what makes a program one instance on its PC — named mutexes, restarting itself, and
// the system's default locale.
// Contract for every backend:
//  - A named mutex exists while any handle to it is open, in any process of the same PC. Names are
//    case-sensitive, as on Windows. Handles are released when their objects are destroyed.
//  - RestartSelf starts the program's own executable again, shown normally, with the same environment;
//    the caller then ends its message loop. The new process learns whose restart it is, so that
//    AwaitPredecessor can wait for the old process to let go of its single-instance mutex.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace halvex::platform {

class NamedMutex {
 public:
  virtual ~NamedMutex() = default;
};

class Instance {
 public:
  virtual ~Instance() = default;
  // Whether a mutex of that name exists now (opening it with all access succeeds).
  virtual bool MutexExists(const std::string& name) = 0;
  // Creates the mutex, not owned, or opens it when it exists (then *already_existed is true).
  // Null on failure.
  virtual std::unique_ptr<NamedMutex> CreateNamedMutex(const std::string& name,
                                                       bool* already_existed = nullptr,
                                                       uint32_t* error = nullptr) = 0;
  // Starts a new instance of this program; false when it could not be started.
  virtual bool RestartSelf() = 0;
  // In a process started by RestartSelf: waits until the process that restarted it has ended, at most
  // `timeout_ms`. Returns at once in a process started any other way.
  virtual void AwaitPredecessor(uint32_t timeout_ms) = 0;
  // The system default locale id (0x0409 English (US), 0x0411 Japanese, ...).
  virtual uint32_t SystemDefaultLocaleId() = 0;
};

}  // namespace halvex::platform
