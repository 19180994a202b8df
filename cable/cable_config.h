// What a simulated cable presents: per end the units, chip record, information block and link speed;
// for the whole cable the AP time-out, packet size, store size and the optional USB 2.0 cost model.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace halvex::cable {

// Chip-record numbers that select firmware generation 0, 1 and 2 on the host.
inline constexpr std::array<uint8_t, 3> kGeneration0Numbers{8, 6, 13};
inline constexpr std::array<uint8_t, 3> kGeneration1Numbers{8, 8, 22};
inline constexpr std::array<uint8_t, 3> kGeneration2Numbers{9, 3, 1};

struct EndConfig {
  uint8_t unit_count = 2;  // 1: the removable disk only; 2: disk (unit 0) and CD-ROM (unit 1)
  uint32_t chip_model = 0x00008317;
  uint16_t revision = 0x0100;
  std::array<uint8_t, 3> chip_numbers = kGeneration1Numbers;
  uint8_t storage_mode = 1;     // where the information block lives: 0 sectors 32/33, 1 info sectors, 2 none
  bool generic_vendor = false;  // INQUIRY vendor "Generic " instead of "Halvex  "
  std::string serial = "HLX8317000000001";  // 16 characters
  uint16_t vid = 0x4B4C;
  uint16_t pid = 0x8317;
  uint32_t disk_kib = 2048;         // removable disk size; the host wants 129..4095
  uint32_t cdrom_last_lba = 16383;  // CD-ROM unit, 2048-byte blocks (32 MiB)
  uint32_t info_value397 = 0x00010000;
  bool usb2 = true;       // speed byte 0x20 (USB 2.0) or 0x10
  uint8_t peer_side = 2;  // query byte 5: 1 the other PC's screen lies left, 2 right
  std::array<uint8_t, 5> query_info{0x01, 0x00, 0x83, 0x17, 0x01};  // query bytes 0..4
};

// Sets the chip-record numbers of a generation (0, 1 or 2); false for another value.
inline bool SetGeneration(EndConfig& end, int generation) {
  switch (generation) {
    case 0:
      end.chip_numbers = kGeneration0Numbers;
      return true;
    case 1:
      end.chip_numbers = kGeneration1Numbers;
      return true;
    case 2:
      end.chip_numbers = kGeneration2Numbers;
      return true;
    default:
      return false;
  }
}

// Time a real USB 2.0 high-speed mass-storage link spends per command: a fixed latency (command,
// status and scheduling, about one millisecond frame's worth of microframes) plus the data at bulk rate.
struct CostModel {
  bool enabled = false;
  uint32_t latency_us = 250;
  uint32_t bytes_per_second = 35'000'000;
};

struct CableConfig {
  CableConfig() {
    ends[1].serial = "HLX8317000000002";
    ends[1].peer_side = 1;
  }
  std::array<EndConfig, 2> ends;
  uint32_t ap_timeout_ms = 10000;  // until a host sets its own (SetParameter 4)
  // When set, the AP time-out in force whatever the hosts set (tests keep link changes fast this way,
  // although the tray program always asks for 10 s).
  bool ap_timeout_fixed = false;
  uint16_t packet_size = 64;   // until a host sets it (SetParameter 5); hosts want 127
  uint32_t store_units = 512;  // transfer units the cable holds per direction
  CostModel cost;
};

}  // namespace halvex::cable
