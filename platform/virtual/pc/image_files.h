// Image files of the virtual PC's control side: binary PPM (P6) in, PNG and PGM (P5) out.
// PNG goes through Debian's libpng; a build without it (the Windows cross build of the virtual PC)
// reports PNG as unsupported.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/indexed_image.h"

namespace halvex::platform {

struct RgbImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel, rows top-down
};

// A P6 file with a maximum value of 255 (comments allowed in the header). Empty with `error` set
// when the file cannot be read or is not such a file.
std::optional<RgbImage> ReadPpm(const std::filesystem::path& path, std::string* error);

bool WritePng(const std::filesystem::path& path, const RgbImage& image, std::string* error);
// The image in the palette's colours.
bool WritePalettePng(const std::filesystem::path& path, const IndexedImage& image, std::string* error);
// The palette indices as grey levels.
bool WritePgm(const std::filesystem::path& path, const IndexedImage& image, std::string* error);

}  // namespace halvex::platform
