// The update's phase and the button caption it shows, from the progress message's first parameter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "upgrade/Unit1_texts.h"

namespace halvex::upgrade {

class UpgradeProgress {
 public:
  // The new caption of the button, or nothing when this value changes none (a phase start, or a
  // progress value before any phase began). The phase is never reset: a second update in the same
  // run goes on from where the first left it.
  std::optional<std::string> Apply(int32_t value, const UpgradeTexts& texts);
  uint8_t phase() const { return phase_; }

 private:
  uint8_t phase_ = 0;
  std::string prefix_;
};

// value x 100 / 6553700 in 32-bit signed arithmetic (the product wraps as it does there), truncated.
int32_t ProgressPercent(int32_t value);

}  // namespace halvex::upgrade
