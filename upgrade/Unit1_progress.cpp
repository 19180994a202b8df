/*
 * Turns the library's progress values into captions, with the phase and prefix remembered between
 * calls.
 */
#include "upgrade/Unit1_progress.h"

#include "upgrade/upgrade_library.h"

namespace halvex::upgrade {

int32_t ProgressPercent(int32_t value) {
  // The product is formed unsigned because signed overflow is undefined; 3276850 gives 327685000 /
  // 6553700 = 50.
  const auto product = static_cast<int32_t>(static_cast<uint32_t>(value) * 100u);
  return product / kFullProgress;
}

std::optional<std::string> UpgradeProgress::Apply(int32_t value, const UpgradeTexts& texts) {
  // The marker values are matched first, so they do not count as progress.
  switch (value) {
    case kProgrammingBegins:
      phase_ = 1;
      prefix_ = texts.bns1;
      return std::nullopt;
    case kVerifyingBegins:
      phase_ = 2;
      prefix_ = texts.bns2;
      return std::nullopt;
    case kPhaseEnded:
      ++phase_;
      return phase_ == 3 ? texts.bns3 : texts.bns4;
    default:
      if (phase_ == 0) return std::nullopt;
      return prefix_ + " " + std::to_string(ProgressPercent(value)) + "%";
  }
}

}  // namespace halvex::upgrade
