// A producer's turn in the transmit rotation: whether it holds the turn and how it passes it on. The
// turn byte orders the writers of the transmit area (release on pass, acquire on take).
#pragma once

#include <cstdint>

#include "tray/link_context.h"

namespace halvex::tray {

class RotationTurn {
 public:
  // `owner` is one of the turn:: values, or turn::kNone for a feature that only posts messages.
  RotationTurn(LinkContext& link, uint8_t owner) : link_(link), owner_(owner) {}

  uint8_t Owner() const { return owner_; }
  bool Held() const {
    return owner_ != turn::kNone && link_.TxTurn.load(std::memory_order_acquire) == owner_;
  }
  // Only the holder passes the turn on.
  void PassTo(uint8_t next) { link_.TxTurn.store(next, std::memory_order_release); }
  // The file side's turn when it has work, else `otherwise`.
  void PassToFilesOr(uint8_t otherwise) { PassTo(link_.FileSideHasWork() ? turn::kFiles : otherwise); }

 private:
  LinkContext& link_;
  uint8_t owner_;
};

}  // namespace halvex::tray
