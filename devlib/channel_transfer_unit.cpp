/*
 * Builds and checks the framed block around a packet, whose repeated sequence words let a reader
 * detect a block that is incomplete or mixed from two units.
 */
#include "devlib/channel_transfer_unit.h"

#include <cstring>
#include <new>

#include "wire/byte_order.h"

namespace halvex::devlib {
namespace {

using wire::LoadLe32;
using wire::StoreLe32;

}  // namespace

std::unique_ptr<TransferUnit> TransferUnit::Allocate() {
  std::unique_ptr<TransferUnit> unit(new (std::nothrow) TransferUnit);
  // The byte array has no initializer, so without this the unit would hold indeterminate bytes.
  if (unit) unit->Zero();
  return unit;
}

std::unique_ptr<TransferUnit> TransferUnit::Wrap(uint32_t sequence, const uint8_t* packet) {
  std::unique_ptr<TransferUnit> unit(new (std::nothrow) TransferUnit);
  if (unit) unit->Hold(sequence, packet);
  return unit;
}

void TransferUnit::Zero() {
  bytes_.fill(0);
}

void TransferUnit::Hold(uint32_t sequence, const uint8_t* packet) {
  uint8_t* b = bytes_.data();
  StoreLe32(b, sequence);
  StoreLe32(b + 4, sequence + 1);
  std::memcpy(b + kPayloadOffset, packet, kPacketSize);
  StoreLe32(b + kTrailerOffset, sequence);
  StoreLe32(b + kTrailerOffset + 4, sequence + 1);
}

uint32_t TransferUnit::Sequence() const {
  return LoadLe32(bytes_.data());
}

bool TransferUnit::IsIntact() const {
  const uint8_t* b = bytes_.data();
  // An all-zero unit fails, since its second word is 0 and not 1. After 0xFFFFFFFF the second word
  // wraps to 0, on both sides alike.
  return std::memcmp(b, b + kTrailerOffset, 8) == 0 && LoadLe32(b + 4) == LoadLe32(b) + 1;
}

}  // namespace halvex::devlib
