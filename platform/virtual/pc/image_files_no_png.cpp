// Builds without libpng (the Windows cross build of the virtual PC): PNG is not available.
#include "platform/virtual/pc/image_files.h"

namespace halvex::platform {

bool WritePng(const std::filesystem::path&, const RgbImage&, std::string* error) {
  *error = "PNG is not supported in this build";
  return false;
}

}  // namespace halvex::platform
