/*
 * Builds unsigned values from single bytes, lowest first, so that neither the machine's byte order
 * nor alignment matters; each read has its full width checked before it touches data_.
 */
#include "archive/byte_view.h"

namespace archive {

std::uint8_t ByteView::U8(std::size_t offset) const {
  Require(offset, 1);
  return data_[offset];
}

std::uint16_t ByteView::Le16(std::size_t offset) const {
  Require(offset, 2);
  return static_cast<std::uint16_t>(data_[offset] | data_[offset + 1] << 8);
}

// Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would reach
// the sign bit.
std::uint32_t ByteView::Le32(std::size_t offset) const {
  Require(offset, 4);
  return static_cast<std::uint32_t>(data_[offset]) |
         static_cast<std::uint32_t>(data_[offset + 1]) << 8 |
         static_cast<std::uint32_t>(data_[offset + 2]) << 16 |
         static_cast<std::uint32_t>(data_[offset + 3]) << 24;
}

}  // namespace archive
