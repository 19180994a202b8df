// The gauge's numbers, shared by both UI backends: progress kept within 0..maximum, and the part of
// the bar and the percentage that show it.
#pragma once

#include <algorithm>
#include <cstdint>

namespace halvex::platform {

class GaugeValues {
 public:
  void SetMaxValue(int32_t max_value) {
    max_value_ = std::max<int32_t>(max_value, 0);
    progress_ = std::min(progress_, max_value_);
  }
  void SetProgress(int32_t progress) { progress_ = std::clamp<int32_t>(progress, 0, max_value_); }
  int32_t MaxValue() const { return max_value_; }
  int32_t Progress() const { return progress_; }
  // 0..100; an empty range (maximum 0) shows 0.
  int32_t PercentDone() const {
    return max_value_ == 0 ? 0 : static_cast<int32_t>(int64_t{progress_} * 100 / max_value_);
  }
  // Pixels of a bar `width` wide that the progress fills.
  int32_t FilledWidth(int32_t width) const {
    return max_value_ == 0 ? 0 : static_cast<int32_t>(int64_t{progress_} * width / max_value_);
  }

 private:
  int32_t max_value_ = 100;
  int32_t progress_ = 0;
};

}  // namespace halvex::platform
