// INI files come from the user's disk: any content, any section and key names.
#include <cstdint>
#include <string_view>

#include "platform/ini_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  // The first line names the section and key looked up in the rest.
  size_t cut = all.find('\n');
  std::string_view names = all.substr(0, cut);
  std::string_view content = cut == std::string_view::npos ? std::string_view() : all.substr(cut + 1);
  size_t split = names.find('|');
  halvex::platform::FindIniValue(
      content, names.substr(0, split),
      split == std::string_view::npos ? std::string_view() : names.substr(split + 1));
  return 0;
}
