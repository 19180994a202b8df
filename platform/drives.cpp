/*
 * Allocates and frees the zero-filled block of a SectorBuffer, naming the same alignment both
 * times because aligned new requires the matching aligned delete.
 */
#include "platform/drives.h"

#include <cstring>
#include <new>

namespace halvex::platform {

SectorBuffer::SectorBuffer(size_t size)
    : data_(static_cast<uint8_t*>(
          ::operator new[](size == 0 ? 1 : size, std::align_val_t{kUnbufferedAlignment}))),
      size_(size) {
  std::memset(data_.get(), 0, size_);
}

void SectorBuffer::Free::operator()(uint8_t* p) const {
  ::operator delete[](p, std::align_val_t{kUnbufferedAlignment});
}

}  // namespace halvex::platform
