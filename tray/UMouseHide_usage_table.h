// UsageTable: the keyboard usage code the cable's keyboard function sends for each virtual-key code of
// this system, with the layout overrides of Japanese and German systems. Keys it does not list go as
// no key (0).
#pragma once

#include <array>
#include <cstdint>

namespace halvex::tray {

namespace system_locale {
inline constexpr uint32_t kJapanese = 0x0411;
inline constexpr uint32_t kGerman = 0x0407;
}  // namespace system_locale

class UsageTable {
 public:
  // The table for a system of locale `system_lcid` (SystemLcid).
  static UsageTable For(uint32_t system_lcid);
  uint8_t operator[](uint8_t virtual_key) const { return usage_[virtual_key]; }

 private:
  std::array<uint8_t, 256> usage_{};
};

}  // namespace halvex::tray
