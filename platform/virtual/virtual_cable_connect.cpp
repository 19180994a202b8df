#include "platform/virtual/virtual_cable_connect.h"

#include <cstdio>

namespace halvex::platform {

std::shared_ptr<CableEndpoint> ConnectVirtualCable(const std::string& address) {
  // The socket client joins here; until then a PC given an address starts unplugged.
  std::fprintf(stderr, "virtual cable %s: no socket client in this build\n", address.c_str());
  return nullptr;
}

}  // namespace halvex::platform
