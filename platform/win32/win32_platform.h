// The real Windows PC.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace halvex::platform {

class Win32Files;
class Win32Process;
class Win32Clock;
class Win32Drives;

class Win32Platform : public Platform {
 public:
  Win32Platform();
  ~Win32Platform() override;
  Files& files() override;
  Process& process() override;
  Clock& clock() override;
  Drives& drives() override;

 private:
  std::unique_ptr<Win32Files> files_;
  std::unique_ptr<Win32Process> process_;
  std::unique_ptr<Win32Clock> clock_;
  std::unique_ptr<Win32Drives> drives_;
};

}  // namespace halvex::platform
