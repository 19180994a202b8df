// How the bound library instance posts to the host's window on this PC.
#pragma once

#include "devlib/library_instance.h"

namespace halvex::devlib {

PostMessageFn MakeHostPoster(platform::Platform& pc);

}  // namespace halvex::devlib
