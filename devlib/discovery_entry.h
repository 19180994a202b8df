// A device entry: one cable as the device lists know it (its drives grouped by serial) and the id
// the host uses for it.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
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

// Hands out device ids 1, 2, 3, ...: never 0 and never negative, since the exports carry them as
// int. After the largest int the count starts again at 1 (more ids than that are never listed).
class DeviceIdSource {
 public:
  explicit DeviceIdSource(int first = 1) : next_(first > 0 ? static_cast<uint32_t>(first) : 1) {}

  int Take() {
    if (next_ == 0 || next_ > kLargestId) next_ = 1;
    return static_cast<int>(next_++);
  }

 private:
  static constexpr uint32_t kLargestId = static_cast<uint32_t>(std::numeric_limits<int>::max());
  uint32_t next_;
};

}  // namespace halvex::devlib
