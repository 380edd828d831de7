#include "lh5/encode_match.h"

#include <cstring>

namespace lh5 {
namespace detail {
namespace {

// Number of equal bytes at a and b, at most limit.
std::size_t CommonLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
  std::size_t n = 0;
  while (n + 8 <= limit) {
    std::uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) {
      std::uint64_t diff = x ^ y;
      // The first differing byte is the lowest set byte on little-endian hosts
      // (x86, both native and the Windows build).
      return n + static_cast<std::size_t>(__builtin_ctzll(diff) >> 3);
    }
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

}  // namespace

MatchFinder::MatchFinder(const std::uint8_t* data, std::size_t size, int max_chain, int nice_length)
    : data_(data),
      size_(size),
      max_chain_(max_chain),
      nice_length_(nice_length),
      head_(std::size_t{1} << kHashBits, -1),
      prev_(kWindowSize, -1) {}

std::uint32_t MatchFinder::Hash(std::size_t pos) const {
  const std::uint32_t v = data_[pos] | (data_[pos + 1] << 8) | (data_[pos + 2] << 16);
  return (v * 2654435761u) >> (32 - kHashBits);
}

void MatchFinder::Insert(std::size_t pos) {
  if (pos + kMinMatch > size_) return;
  const std::uint32_t h = Hash(pos);
  prev_[pos & (kWindowSize - 1)] = head_[h];
  head_[h] = static_cast<std::int32_t>(pos);
}

int MatchFinder::Find(std::size_t pos, std::size_t max_length, std::vector<MatchCandidate>& out) {
  if (pos + kMinMatch > size_) return 0;
  if (max_length > kMaxMatch) max_length = kMaxMatch;
  int found = 0;
  if (max_length >= static_cast<std::size_t>(kMinMatch)) {
    // Older positions than `limit` are out of the window. Every chain entry
    // at or after it is intact: its slot is only reused by a position that
    // has not been recorded yet.
    const std::int64_t limit = pos > static_cast<std::size_t>(kWindowSize)
                                   ? static_cast<std::int64_t>(pos) - kWindowSize
                                   : 0;
    const std::uint8_t* here = data_ + pos;
    std::size_t best = kMinMatch - 1;
    std::int32_t cand = head_[Hash(pos)];
    for (int tries = max_chain_; cand >= limit && tries > 0; --tries) {
      const std::uint8_t* there = data_ + cand;
      if (there[best] == here[best] && there[0] == here[0] && there[1] == here[1]) {
        const std::size_t len = CommonLength(there, here, max_length);
        if (len > best) {
          best = len;
          out.push_back(MatchCandidate{static_cast<std::uint16_t>(len),
                                       static_cast<std::uint16_t>(pos - cand)});
          ++found;
          if (len >= max_length || len >= static_cast<std::size_t>(nice_length_)) break;
        }
      }
      cand = prev_[cand & (kWindowSize - 1)];
    }
  }
  Insert(pos);
  return found;
}

}  // namespace detail
}  // namespace lh5
