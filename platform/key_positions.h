// Where a key sits on the keyboard, whatever its layout prints on it: the set-1 scan code (with the
// extended flag of an E0 key) that the keyboard sends, and the keyboard usage code of the same
// position. One table for the program (a hooked key to the usage it forwards) and the virtual PC (a
// usage arriving from the cable to the scan code its keyboard driver makes of it).
#pragma once

#include <cstdint>

namespace halvex::platform {

struct KeyPosition {
  uint8_t scan_code = 0;
  bool extended = false;
  friend bool operator==(const KeyPosition&, const KeyPosition&) = default;
};

// 0 for a position no standard keyboard has.
uint8_t UsageOfKeyPosition(KeyPosition position);
// The position of a usage; scan code 0 when no key sends it.
KeyPosition KeyPositionOfUsage(uint8_t usage);

}  // namespace halvex::platform
