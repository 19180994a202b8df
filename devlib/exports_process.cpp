#include "devlib/exports_process.h"

#include <exception>
#include <memory>

#include "devlib/exports_poster.h"
#include "devlib/frame_device_adapter.h"

namespace halvex::devlib {
namespace {

struct BoundLibrary {
  std::unique_ptr<platform::Platform> pc;
  std::unique_ptr<Win9xAspi> aspi;
  std::unique_ptr<SystemDevicePort> devices;
  std::unique_ptr<LibraryInstance> instance;
};

// The one place the library's objects meet the process: set at attach, cleared at detach.
BoundLibrary* bound = nullptr;

}  // namespace

void AttachProcess() {
  if (bound) return;
  auto library = std::make_unique<BoundLibrary>();
  try {
    library->pc = platform::MakeHostPlatform();
    library->aspi = std::make_unique<Win9xAspi>(library->pc->aspi());
    library->devices = std::make_unique<SystemDevicePort>(*library->pc, library->aspi.get());
    library->instance = std::make_unique<LibraryInstance>(
        *library->pc, *library->devices, MakeHostPoster(*library->pc), LibraryOptions{}, library->aspi.get());
  } catch (const std::exception&) {
    return;
  }
  bound = library.release();
}

void DetachProcess(bool process_exiting) {
  BoundLibrary* library = bound;
  bound = nullptr;
  if (!library) return;
  library->instance->StopWatcher();
  if (process_exiting) return;  // left to the system; see the header
  delete library;
}

LibraryInstance* BoundInstance() {
  return bound ? bound->instance.get() : nullptr;
}

}  // namespace halvex::devlib
