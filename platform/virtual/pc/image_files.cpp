/*
 * Reads binary PPM into an RgbImage and writes indexed images as PNG or PGM. Reading allocates the
 * pixels only after the header has passed its size limits. WritePalettePng expands each index to
 * three colour bytes and leaves the encoding to WritePng, while WritePgm stores the indices
 * unchanged. Failures come back as an empty result or false with a text in `error`, which must not
 * be null.
 */
#include "platform/virtual/pc/image_files.h"

#include <cctype>
#include <fstream>

namespace halvex::platform {
namespace {

// The next header number of a PNM file, skipping blanks and comments.
bool ReadHeaderNumber(std::istream& in, long* value) {
  for (;;) {
    int c = in.peek();
    if (c == '#') {
      std::string comment;
      std::getline(in, comment);
    } else if (c != EOF && std::isspace(c)) {
      in.get();
    } else {
      break;
    }
  }
  long number = 0;
  int digits = 0;
  // Stops after nine digits, so the largest result, 999999999, fits even a 32-bit long.
  while (std::isdigit(in.peek()) && digits < 9) {
    number = number * 10 + (in.get() - '0');
    ++digits;
  }
  *value = number;
  return digits > 0;
}

}  // namespace

std::optional<RgbImage> ReadPpm(const std::filesystem::path& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path.string();
    return std::nullopt;
  }
  char magic[2] = {};
  in.read(magic, 2);
  long width = 0, height = 0, maximum = 0;
  // Takes exactly one whitespace byte after the maximum: the pixels start right behind it, and
  // their first bytes may themselves look like blanks or '#'.
  if (magic[0] != 'P' || magic[1] != '6' || !ReadHeaderNumber(in, &width) || !ReadHeaderNumber(in, &height) ||
      !ReadHeaderNumber(in, &maximum) || !std::isspace(in.get())) {
    *error = "not a binary PPM (P6) file";
    return std::nullopt;
  }
  if (maximum != 255 || width <= 0 || height <= 0 || width > 32768 || height > 32768) {
    *error = "the PPM must have 8-bit samples (maximum 255) and a size up to 32768 x 32768";
    return std::nullopt;
  }
  RgbImage image{static_cast<int32_t>(width), static_cast<int32_t>(height), {}};
  // The largest allowed size needs 32768 * 32768 * 3 = 3221225472 bytes, more than an int32_t
  // holds, hence the widening before the multiplication.
  image.rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  in.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
  if (static_cast<size_t>(in.gcount()) != image.rgb.size()) {
    *error = "the PPM ends before its pixels do";
    return std::nullopt;
  }
  return image;
}

bool WritePalettePng(const std::filesystem::path& path, const IndexedImage& image, std::string* error) {
  const auto& palette = HalftonePalette();
  RgbImage rgb{image.width(), image.height(), {}};
  rgb.rgb.reserve(image.Pixels().size() * 3);
  for (uint8_t index : image.Pixels()) {
    rgb.rgb.insert(rgb.rgb.end(), {palette[index].red, palette[index].green, palette[index].blue});
  }
  return WritePng(path, rgb, error);
}

bool WritePgm(const std::filesystem::path& path, const IndexedImage& image, std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "P5\n" << image.width() << " " << image.height() << "\n255\n";
  out.write(reinterpret_cast<const char*>(image.Pixels().data()),
            static_cast<std::streamsize>(image.Pixels().size()));
  // Flushing here brings out a failed open or write while it can still be reported; the destructor
  // would drop it silently.
  if (!out.flush()) {
    *error = "cannot write " + path.string();
    return false;
  }
  return true;
}

}  // namespace halvex::platform
