// The library linked into its host on a virtual PC: bound to the host's PC instead of one of its own.
#include "devlib/exports_process.h"
#include "devlib/include/8317TR.h"

namespace halvex::devlib {

bool AttachToHostPc(platform::Platform& pc) {
  return AttachProcessTo(pc);
}

void DetachFromHostPc() {
  DetachProcess(false);
}

}  // namespace halvex::devlib
