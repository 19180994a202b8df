// The first values a part of the virtual PC was given, in order, for tests to read: the first 4096,
// so a long run keeps its start and grows no further. Any thread.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

namespace halvex::platform {

template <typename T>
class FirstValuesLog {
 public:
  void Note(const T& value) {
    std::lock_guard lock(mutex_);
    if (values_.size() < kKept) values_.push_back(value);
  }
  std::vector<T> Values() const {
    std::lock_guard lock(mutex_);
    return values_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    values_.clear();
  }

 private:
  static constexpr size_t kKept = 4096;
  mutable std::mutex mutex_;
  std::vector<T> values_;
};

}  // namespace halvex::platform
