#include "devlib/device_iso_path.h"

namespace halvex::devlib {

std::string ResolveIsoPathOnPc(platform::Platform& pc) {
  // The manifest beside the library may name another image; without it the image sits beside the
  // host program.
  std::string program = pc.process().ExecutablePath();
  size_t cut = program.find_last_of('\\');
  std::string folder = cut == std::string::npos ? program : program.substr(0, cut);
  return folder + "\\Tavrin.ISO";
}

}  // namespace halvex::devlib
