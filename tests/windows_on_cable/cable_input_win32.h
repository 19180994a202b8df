// The cable's keyboard and mouse functions on a real Windows PC, for the Halvex_on_cable test flavour:
// the reports that arrive at the PC's virtual cable end become real input (SendInput), as the
// cable's USB keyboard and mouse do on a PC with the real cable. Never in the shipped program, whose
// cable delivers its reports through the system's own drivers.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/virtual/cable/cable_endpoint.h"

namespace halvex::platform {

class CableReportsAsWin32Input {
 public:
  // The sink for the cable end; it must not outlive this object.
  CableInputSink Sink();

  // Each report is the whole state of its function; what changed since the last becomes events.
  void Keyboard(uint8_t modifiers, uint8_t usage);
  void Mouse(uint8_t buttons, int8_t dx, int8_t dy, int8_t wheel);

 private:
  std::mutex mutex_;  // reports come from the cable end's thread, one at a time but in order
  uint8_t modifiers_ = 0;
  uint8_t key_ = 0;  // virtual key of the usage held in the last keyboard report
  uint8_t buttons_ = 0;
};

}  // namespace halvex::platform
