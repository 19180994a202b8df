#include "platform/virtual/pc/virtual_cable_connect.h"

#include <cstdio>

#include "platform/virtual/cable/socket_cable_endpoint.h"

namespace halvex::platform {

std::shared_ptr<CableEndpoint> ConnectVirtualCable(const std::string& address) {
  auto end = std::make_shared<SocketCableEndpoint>(address);
  std::string error;
  if (!end->Connect(&error)) {
    // The PC starts with the cable unplugged; the programs see no cable drive.
    std::fprintf(stderr, "virtual cable %s: %s\n", address.c_str(), error.c_str());
    return nullptr;
  }
  return end;
}

}  // namespace halvex::platform
