/*
 * Opens or creates the file and locks it, with one implementation for Windows and one for other
 * systems behind the same two members. Acquire builds the object only once the lock is held, so a
 * non-null result is itself the proof of holding it. The destructor gives the lock up by closing
 * the handle or descriptor.
 */
#include "platform/virtual/pc/file_lock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace halvex::platform {

#ifdef _WIN32

std::unique_ptr<HostFileLock> HostFileLock::Acquire(const std::filesystem::path& file, bool exclusive,
                                                    bool wait) {
  HANDLE handle = CreateFileW(file.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  OVERLAPPED where{};
  DWORD flags = (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  // Locks a single byte at offset 0, taken from the zeroed OVERLAPPED. Windows allows a range past
  // the end of the file, so a newly created empty file can be locked too.
  if (!LockFileEx(handle, flags, 0, 1, 0, &where)) {
    CloseHandle(handle);
    return nullptr;
  }
  return std::unique_ptr<HostFileLock>(new HostFileLock(reinterpret_cast<intptr_t>(handle)));
}

HostFileLock::~HostFileLock() {
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

#else

std::unique_ptr<HostFileLock> HostFileLock::Acquire(const std::filesystem::path& file, bool exclusive,
                                                    bool wait) {
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  int operation = (exclusive ? LOCK_EX : LOCK_SH) | (wait ? 0 : LOCK_NB);
  int result;
  // A signal can interrupt a blocking flock with EINTR; the wait then starts again instead of
  // counting as a failure.
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<HostFileLock>(new HostFileLock(fd));
}

HostFileLock::~HostFileLock() {
  ::close(static_cast<int>(handle_));
}

#endif

}  // namespace halvex::platform
