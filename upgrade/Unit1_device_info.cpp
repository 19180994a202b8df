/*
 * Finds the first klydevid tag pair in the device text and turns what stands between into a
 * number, keeping a missing field apart from one that is no integer.
 */
#include "upgrade/Unit1_device_info.h"

#include <charconv>

namespace halvex::upgrade {
namespace {

// A decimal integer as the class library's string conversion takes it: leading blanks, a sign, digits.
std::optional<int32_t> ParseInteger(std::string_view text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return std::nullopt;
  text.remove_prefix(start);
  // from_chars accepts a minus sign but no plus, so the plus is dropped here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used and fit 32 bits: "12x" and "3000000000" both give nothing.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

DeviceIdField FirstDeviceId(std::string_view device_info) {
  constexpr std::string_view kOpen = "<klydevid>", kClose = "</klydevid>";
  DeviceIdField field;
  size_t open = device_info.find(kOpen);
  if (open == std::string_view::npos) return field;
  size_t begin = open + kOpen.size();
  // Searching from `begin` ignores a closing tag that stands before the opening one.
  size_t close = device_info.find(kClose, begin);
  if (close == std::string_view::npos) return field;
  field.present = true;
  field.text = std::string(device_info.substr(begin, close - begin));
  field.value = ParseInteger(field.text);
  return field;
}

}  // namespace halvex::upgrade
