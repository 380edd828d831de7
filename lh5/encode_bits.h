// Bit writer of the -lh5- encoder: bits go out most significant first, the
// first bit of the stream in the top bit of its first byte.
#pragma once

#include <cstddef>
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

  // Appends the bits that another writer produced: `bytes`, whose last byte
  // holds only its top `tail_bits` bits when tail_bits is 1 to 7.
  void Append(const std::vector<std::uint8_t>& bytes, int tail_bits) {
    const std::size_t whole = bytes.size() - (tail_bits > 0 ? 1 : 0);
    if (pending_ == 0) {
      out_.insert(out_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(whole));
    } else {
      for (std::size_t i = 0; i < whole; ++i) Put(bytes[i], 8);
    }
    if (tail_bits > 0) Put(static_cast<std::uint32_t>(bytes.back() >> (8 - tail_bits)), tail_bits);
  }

  // Bits of the last, unfinished byte (0 to 7).
  int PendingBits() const { return pending_; }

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
