// What a PC's standard USB keyboard driver makes of a keyboard usage code (US layout): the virtual-key
// code of the key, and of each modifier bit of a boot keyboard report.
#pragma once

#include <cstdint>

namespace halvex::platform {

// 0 for a usage no key of the layout has.
uint8_t VirtualKeyOfUsage(uint8_t usage);
// Bit 0 left Ctrl, 1 left Shift, 2 left Alt, 3 left Windows, 4..7 the same on the right.
uint8_t VirtualKeyOfModifier(int bit);

}  // namespace halvex::platform
