// UsageTable: the keyboard usage code the cable's keyboard function sends for a hooked key. A key with a
// scan code goes by where it sits on the keyboard (its scan code and extended flag), which no layout
// changes; the virtual-key table, with the overrides of Japanese and German systems, is only for events
// without one (input a program synthesized). Keys it does not know go as no key (0).
#pragma once

#include <array>
#include <cstdint>

#include "platform/input_hooks.h"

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
  uint8_t UsageOf(const platform::KeyHookEvent& event) const;

 private:
  std::array<uint8_t, 256> usage_{};
};

}  // namespace halvex::tray
