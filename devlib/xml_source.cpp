/*
 * Serves pieces of XML input by position, as views into the caller's string or into a buffered
 * file block.
 */
#include "devlib/xml_source.h"

#include <algorithm>

namespace halvex::devlib {

std::string_view XmlStringSource::Piece(uint64_t position, size_t length) {
  if (position >= text_.size()) return {};
  return text_.substr(static_cast<size_t>(position), length);
}

std::string_view XmlFileSource::Piece(uint64_t position, size_t length) {
  // A piece running past the block forces a reload from its own position, unless the file ended
  // there: with 16384 bytes loaded from 0, 10 bytes at 16380 reload.
  bool covered = loaded_ && position >= block_start_ && position - block_start_ <= block_.size() &&
                 (block_reaches_end_ || position - block_start_ + length <= block_.size());
  if (!covered) {
    size_t wanted = std::max(kBlockSize, length);
    block_.resize(wanted);
    size_t got = 0;
    if (!file_.ReadAt(position, block_.data(), wanted, &got)) got = 0;
    block_.resize(got);
    block_start_ = position;
    block_reaches_end_ = got < wanted;
    loaded_ = true;
  }
  size_t offset = static_cast<size_t>(position - block_start_);
  return std::string_view(block_).substr(offset, length);
}

}  // namespace halvex::devlib
