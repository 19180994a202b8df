// The program entry of Halvex, apart from binding it to the process: the single-instance guard, the
// forms, the message loop.
#pragma once

#include <functional>

#include "platform/platform.h"
#include "tray/link_library.h"

namespace halvex::tray {

// In the namespace of all sessions: with fast user switching a second user's program would otherwise
// drive the same cable beside the first one's.
inline constexpr const char* kInstanceMutexName = "Global\\JRVBUSBKVMDATALINK";
inline constexpr const char* kAlreadyRunningText =
    "Halvex is already running on this PC, perhaps in another user's session.";
// How long a restarted instance waits for the one that restarted it to let go of the mutex.
inline constexpr uint32_t kRestartWaitMs = 15000;

class TKVMForm;

// Runs the program on `pc` until its main form closes; returns the exit code. `on_created`, when set,
// sees the main form once it is created (tests and the demo watch it through this); `on_ended` sees
// it once more after the loop has ended, before it is destroyed.
int RunHalvex(platform::Platform& pc, LinkLibrary& library,
              const std::function<void(TKVMForm&)>& on_created = {},
              const std::function<void(TKVMForm&)>& on_ended = {});

}  // namespace halvex::tray
