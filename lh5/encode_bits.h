// Bit writer of the -lh5- encoder: bits go out most significant first, the
// first bit of the stream in the top bit of its first byte.
#pragma once

#include <cstdint>
#include <vector>

namespace lh5 {
namespace detail {

class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  // Appends the low `count` bits of value (count at most 32).
  void Put(std::uint32_t value, int count) {
    if (count == 0) return;
    acc_ = (acc_ << count) | (value & ((std::uint64_t{1} << count) - 1));
    pending_ += count;
    while (pending_ >= 8) {
      pending_ -= 8;
      out_.push_back(static_cast<std::uint8_t>(acc_ >> pending_));
    }
  }

  // Pads the last byte with zero bits.
  void Flush() {
    if (pending_ > 0) out_.push_back(static_cast<std::uint8_t>(acc_ << (8 - pending_)));
    pending_ = 0;
    acc_ = 0;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint64_t acc_ = 0;  // only the low `pending_` bits are still to be written
  int pending_ = 0;        // always below 8 between calls
};

}  // namespace detail
}  // namespace lh5
