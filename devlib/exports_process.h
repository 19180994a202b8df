// Binding of one library instance to the process that loaded the shared library: attach builds it
// (the PC, the device port, the instance with its watcher), detach takes it down. Only the exports
// and the loader entry points use this.
#pragma once

#include "devlib/library_instance.h"

namespace halvex::devlib {

// Process attach. A PC that cannot be set up leaves the library without an instance: every export
// then gives its no-device answer.
void AttachProcess();
// The same on a PC the host has already (a host that links the library into itself): the library
// then posts to the host's windows on that PC. False when an instance is bound already or the PC
// cannot serve the library. `pc` must outlive the binding.
bool AttachProcessTo(platform::Platform& pc);
// Process detach. At process exit the other threads are gone already: nothing is waited for and the
// objects are left to the system.
void DetachProcess(bool process_exiting);
// The bound instance, or null.
LibraryInstance* BoundInstance();

}  // namespace halvex::devlib
