#include "platform/virtual/pc/virtual_instance.h"

#include <cstdio>

#include "platform/files.h"
#include "platform/virtual/pc/file_lock.h"

namespace halvex::platform {
namespace {

class VirtualNamedMutex : public NamedMutex {
 public:
  explicit VirtualNamedMutex(std::unique_ptr<HostFileLock> lock) : lock_(std::move(lock)) {}

 private:
  std::unique_ptr<HostFileLock> lock_;
};

}  // namespace

VirtualInstance::VirtualInstance(std::filesystem::path mutex_folder, uint32_t locale_id,
                                 std::function<bool()> restart,
                                 std::function<void(uint32_t)> await_predecessor, uint32_t session)
    : mutex_folder_(std::move(mutex_folder)),
      locale_id_(locale_id),
      session_(session),
      restart_(std::move(restart)),
      await_predecessor_(std::move(await_predecessor)) {
  std::error_code ec;
  std::filesystem::create_directories(mutex_folder_, ec);
}

std::string VirtualInstance::ObjectName(const std::string& name) const {
  const std::string global = "Global\\", local = "Local\\";
  if (name.compare(0, global.size(), global) == 0) return name;
  const std::string session = "Session\\" + std::to_string(session_) + "\\";
  if (name.compare(0, local.size(), local) == 0) return session + name.substr(local.size());
  return session + name;
}

std::filesystem::path VirtualInstance::LockFile(const std::string& name, const char* suffix) const {
  // Any byte of the name may reach the file name only as itself when it is harmless, else encoded.
  std::string file;
  for (unsigned char c : ObjectName(name)) {
    bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (plain) {
      file += static_cast<char>(c);
    } else {
      char buffer[4];
      std::snprintf(buffer, sizeof buffer, "%%%02X", c);
      file += buffer;
    }
  }
  // Upper and lower case must stay apart even on a host that folds case: mark each capital.
  std::string marked;
  for (char c : file) {
    if (c >= 'A' && c <= 'Z') marked += '^';
    marked += c;
  }
  return mutex_folder_ / (marked + suffix);
}

// With the name's guard held, so two testers never mistake each other's probe for a holder.
bool VirtualInstance::HeldLocked(const std::string& name) const {
  std::filesystem::path file = LockFile(name, ".lock");
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return false;
  // Free for an exclusive lock means nobody holds a handle.
  return HostFileLock::Acquire(file, /*exclusive=*/true, /*wait=*/false) == nullptr;
}

bool VirtualInstance::MutexExists(const std::string& name) {
  auto guard = HostFileLock::Acquire(LockFile(name, ".guard"), /*exclusive=*/true, /*wait=*/true);
  return HeldLocked(name);
}

std::unique_ptr<NamedMutex> VirtualInstance::CreateNamedMutex(const std::string& name, bool* already_existed,
                                                              uint32_t* error) {
  auto guard = HostFileLock::Acquire(LockFile(name, ".guard"), /*exclusive=*/true, /*wait=*/true);
  bool existed = HeldLocked(name);
  auto lock = HostFileLock::Acquire(LockFile(name, ".lock"), /*exclusive=*/false, /*wait=*/true);
  if (!lock) {
    if (error) *error = win_error::kAccessDenied;
    return nullptr;
  }
  if (already_existed) *already_existed = existed;
  if (error) *error = existed ? win_error::kAlreadyExists : win_error::kSuccess;
  return std::make_unique<VirtualNamedMutex>(std::move(lock));
}

bool VirtualInstance::RestartSelf() {
  ++restart_requests_;
  return restart_ ? restart_() : true;
}

void VirtualInstance::AwaitPredecessor(uint32_t timeout_ms) {
  if (await_predecessor_) await_predecessor_(timeout_ms);
}

}  // namespace halvex::platform
