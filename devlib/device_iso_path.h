// Where the disc image served to the cable's CD-ROM unit lives on this PC.
#pragma once

#include <string>

#include "platform/platform.h"

namespace halvex::devlib {

std::string ResolveIsoPathOnPc(platform::Platform& pc);

}  // namespace halvex::devlib
