// A device entry: one cable as the device lists know it (its drives grouped by serial) and the id
// the host uses for it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace halvex::devlib {

struct DeviceEntry {
  int device_id = 0;
  std::array<char, 4> letters{};   // drive letter per unit slot; 0 = none
  std::array<int, 4> addresses{};  // ASPI address per unit slot (Win9x list)
  std::string serial;
  uint32_t chip_id = 0;
  std::array<uint8_t, 12> chip_record{};
  uint16_t vid = 0;
  uint16_t pid = 0;
  uint32_t all_capacity = 0;

  bool HoldsInFirstSlots(char letter, int slots) const {
    for (int i = 0; i < slots; ++i)
      if (letters[i] == letter) return true;
    return false;
  }
};

// Hands out device ids 1, 2, 3, ...; never 0, never one twice.
class DeviceIdSource {
 public:
  int Take() {
    if (next_ == 0) next_ = 1;
    return next_++;
  }

 private:
  int next_ = 1;
};

}  // namespace halvex::devlib
