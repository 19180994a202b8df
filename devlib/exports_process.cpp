/*
 * Keeps the one library instance of the process behind a single pointer. Both attach calls end in
 * Bind, which builds the objects and publishes them only when all are ready; BoundInstance then
 * hands the instance out until DetachProcess clears the pointer.
 */
#include "devlib/exports_process.h"

#include <exception>
#include <memory>

#include "devlib/device_port_system.h"
#include "devlib/exports_poster.h"

namespace halvex::devlib {
namespace {

// Member order matters: destruction runs from the last to the first, so the instance goes before
// the devices, ASPI layer and PC it refers to.
struct BoundLibrary {
  std::unique_ptr<platform::Platform> own_pc;  // null when the host lent its PC
  std::unique_ptr<Win9xAspi> aspi;
  std::unique_ptr<SystemDevicePort> devices;
  std::unique_ptr<LibraryInstance> instance;
};

// The one place the library's objects meet the process: set at attach, cleared at detach.
BoundLibrary* bound = nullptr;

bool Bind(std::unique_ptr<BoundLibrary> library, platform::Platform& pc) {
  try {
    library->aspi = std::make_unique<Win9xAspi>(pc.aspi());
    library->devices = std::make_unique<SystemDevicePort>(pc, library->aspi.get());
    library->instance = std::make_unique<LibraryInstance>(pc, *library->devices, MakeHostPoster(pc),
                                                          LibraryOptions{}, library->aspi.get());
  } catch (const std::exception&) {
    return false;
  }
  // Ownership passes to `bound` only here; after an exception above, the unique_ptr destroys what
  // was built.
  bound = library.release();
  return true;
}

}  // namespace

void AttachProcess() {
  if (bound) return;
  auto library = std::make_unique<BoundLibrary>();
  try {
    library->own_pc = platform::MakeHostPlatform();
  } catch (const std::exception&) {
    return;
  }
  // Taken before the move; the PC object itself stays where it is when its owner moves.
  platform::Platform& pc = *library->own_pc;
  Bind(std::move(library), pc);
}

bool AttachProcessTo(platform::Platform& pc) {
  if (bound) return false;
  return Bind(std::make_unique<BoundLibrary>(), pc);
}

void DetachProcess(bool process_exiting) {
  BoundLibrary* library = bound;
  // Cleared first, so that BoundInstance gives null while the objects are taken down.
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
