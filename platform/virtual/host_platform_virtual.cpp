// Linux programs run on the virtual PC named by the environment.
#include "platform/virtual/virtual_pc.h"

namespace halvex::platform {

std::unique_ptr<Platform> MakeHostPlatform() {
  return std::make_unique<VirtualPc>(VirtualPcConfig::FromEnvironment());
}

}  // namespace halvex::platform
