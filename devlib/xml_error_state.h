// The error state shared by the XML documents of one library instance: `XmlOk` and `XmlLastError`
// reflect the last operation of any document. The library instance owns one and hands it to every
// document it makes; the lock only keeps concurrent readers and writers from tearing the text.
#pragma once

#include <mutex>
#include <string>

namespace halvex::devlib {

class XmlErrorState {
 public:
  bool XmlOk() const {
    std::lock_guard lock(mutex_);
    return ok_;
  }
  std::string XmlLastError() const {
    std::lock_guard lock(mutex_);
    return last_error_;
  }

  // Start of a load: no error yet.
  void Reset() {
    std::lock_guard lock(mutex_);
    ok_ = true;
    last_error_.clear();
  }
  // An error text that leaves `XmlOk` as it is.
  void SetLastError(std::string text) {
    std::lock_guard lock(mutex_);
    last_error_ = std::move(text);
  }
  // An error text that also clears `XmlOk`.
  void Fail(std::string text) {
    std::lock_guard lock(mutex_);
    ok_ = false;
    last_error_ = std::move(text);
  }

 private:
  mutable std::mutex mutex_;
  bool ok_ = true;
  std::string last_error_;
};

}  // namespace halvex::devlib
