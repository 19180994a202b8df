// Process attach and detach of lib8317TR.so: the loader runs these around the program's use of it.
#include "devlib/exports_process.h"

namespace {

__attribute__((constructor)) void OnLibraryLoad() {
  halvex::devlib::AttachProcess();
}

// Runs at dlclose or exit, on a thread of the host: the watcher and the workers are stopped and
// joined here (no loader lock stands in their way on this system).
__attribute__((destructor)) void OnLibraryUnload() {
  halvex::devlib::DetachProcess(false);
}

}  // namespace
