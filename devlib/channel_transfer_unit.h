// TransferUnit: the 64 KiB block that carries one 65520-byte packet over the cable. This is the one
// place its bytes are laid out: s, s + 1, the payload, then s and s + 1 again (little-endian words).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace halvex::devlib {

inline constexpr size_t kTransferUnitSize = 65536;
inline constexpr size_t kPacketSize = 65520;

class TransferUnit {
 public:
  // A zeroed unit, or null when the memory is not there.
  static std::unique_ptr<TransferUnit> Allocate();
  // A unit numbered `sequence` holding a copy of kPacketSize bytes of `packet`; null without memory.
  static std::unique_ptr<TransferUnit> Wrap(uint32_t sequence, const uint8_t* packet);
  // The same on a unit that exists, whatever it held.
  void Zero();
  void Hold(uint32_t sequence, const uint8_t* packet);

  std::span<uint8_t, kTransferUnitSize> bytes() { return bytes_; }
  std::span<const uint8_t, kTransferUnitSize> bytes() const { return bytes_; }
  std::span<const uint8_t, kPacketSize> payload() const {
    return std::span<const uint8_t, kPacketSize>(bytes_.data() + kPayloadOffset, kPacketSize);
  }

  // The sequence number in the header.
  uint32_t Sequence() const;
  // Header and trailer agree and the second word is the first plus one.
  bool IsIntact() const;

 private:
  static constexpr size_t kPayloadOffset = 8;
  static constexpr size_t kTrailerOffset = kPayloadOffset + kPacketSize;
  TransferUnit() = default;
  std::array<uint8_t, kTransferUnitSize> bytes_;
};

}  // namespace halvex::devlib
