// The keyboard layouts of a virtual PC (the KLID of pc.conf's keyboard_layout): which virtual key each
// key position gives, as the system's layout tables do. US, German, French, UK, Swiss German and
// Japanese; the keys a layout does not move give the US virtual key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/key_positions.h"

namespace halvex::platform {

class KeyboardLayout {
 public:
  static constexpr const char* kUs = "00000409";
  // Null for a KLID this PC does not know (eight hexadecimal digits, as the registry writes them).
  static std::optional<KeyboardLayout> ForKlid(const std::string& klid);

  // MapVirtualKey(MAPVK_VSC_TO_VK_EX); 0 for a position without a key.
  uint8_t VirtualKeyAt(KeyPosition position) const;
  // MapVirtualKey(MAPVK_VK_TO_VSC): the position of a virtual key; scan code 0 for none.
  KeyPosition PositionOf(uint8_t virtual_key) const;

 private:
  explicit KeyboardLayout(int layout) : layout_(layout) {}
  int layout_;
};

}  // namespace halvex::platform
