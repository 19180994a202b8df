/*
 * Keeps one cable endpoint connected while the object lives, reconnecting from a background
 * thread. Run sleeps until the disconnect handler sets dropped_ or, while unplugged, tries again
 * after each kRetryInterval. Both dropped_ and stopping_ are guarded by mutex_ and announced
 * through changed_.
 */
#include "platform/virtual/pc/virtual_cable_plug.h"

#include <cstdio>

namespace halvex::platform {

VirtualCablePlug::VirtualCablePlug(const std::string& address)
    : end_(std::make_shared<SocketCableEndpoint>(address)) {
  end_->SetDisconnectHandler([this] {
    {
      std::lock_guard lock(mutex_);
      dropped_ = true;
    }
    changed_.notify_all();
  });
  // Tried before the thread starts, so a reachable cable is already plugged in when the
  // constructor returns.
  TryConnect();
  thread_ = std::thread([this] { Run(); });
}

VirtualCablePlug::~VirtualCablePlug() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // Joined first, so no reconnect can follow the Disconnect below.
  thread_.join();
  end_->SetDisconnectHandler(nullptr);
  end_->Disconnect();
}

bool VirtualCablePlug::TryConnect() {
  std::string error;
  if (end_->Connect(&error)) {
    reported_ = false;
    return true;
  }
  // Said once per outage, not every second: the PC goes on with the cable unplugged.
  if (!reported_) std::fprintf(stderr, "virtual cable %s: %s\n", end_->address().c_str(), error.c_str());
  reported_ = true;
  return false;
}

void VirtualCablePlug::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (end_->Connected()) {
      // Plugged in: nothing to do until the connection ends.
      changed_.wait(lock, [this] { return stopping_ || dropped_; });
    } else {
      changed_.wait_for(lock, kRetryInterval, [this] { return stopping_; });
    }
    if (stopping_) return;
    dropped_ = false;
    if (end_->Connected()) continue;
    // The disconnect handler and the destructor need mutex_, so it is not held during a connection
    // attempt.
    lock.unlock();
    TryConnect();
    lock.lock();
  }
}

}  // namespace halvex::platform
