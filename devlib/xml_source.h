// Byte sources the XML reader takes its pieces from: a string in memory or an open file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace halvex::devlib {

class XmlSource {
 public:
  virtual ~XmlSource() = default;
  // Up to `length` bytes from `position`; empty when the source is exhausted there.
  // The view stays valid until the next call.
  virtual std::string_view Piece(uint64_t position, size_t length) = 0;
};

class XmlStringSource : public XmlSource {
 public:
  explicit XmlStringSource(std::string_view text) : text_(text) {}
  std::string_view Piece(uint64_t position, size_t length) override;

 private:
  std::string_view text_;
};

// Reads the file in large blocks so that the reader's small overlapping pieces cost no extra reads.
// A read error ends the source, as the end of the file does.
class XmlFileSource : public XmlSource {
 public:
  explicit XmlFileSource(platform::File& file) : file_(file) {}
  std::string_view Piece(uint64_t position, size_t length) override;

 private:
  static constexpr size_t kBlockSize = 16 * 1024;

  platform::File& file_;
  std::string block_;
  uint64_t block_start_ = 0;
  bool block_reaches_end_ = false;
  bool loaded_ = false;
};

}  // namespace halvex::devlib
