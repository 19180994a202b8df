// Connects a virtual PC to a cable end served by another process (virtual cable protocol).
#pragma once

#include <memory>
#include <string>

#include "platform/virtual/cable/cable_endpoint.h"

namespace halvex::platform {

// The end at `address` (a socket path or "tcp:127.0.0.1:PORT"); null when it cannot be reached.
std::shared_ptr<CableEndpoint> ConnectVirtualCable(const std::string& address);

}  // namespace halvex::platform
