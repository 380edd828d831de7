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
      head3_(std::size_t{1} << kHash3Bits, -1),
      head4_(std::size_t{1} << kHash4Bits, -1),
      prev_(kWindowSize, -1) {}

void MatchFinder::Insert(std::size_t pos) {
  if (pos + 4 > size_) {
    if (pos + 3 <= size_) {
      head3_[Hash3(data_[pos] | (data_[pos + 1] << 8) | (data_[pos + 2] << 16))] =
          static_cast<std::int32_t>(pos);
    }
    return;
  }
  std::uint32_t bytes;
  std::memcpy(&bytes, data_ + pos, 4);
  head3_[Hash3(bytes)] = static_cast<std::int32_t>(pos);
  const std::uint32_t h = Hash4(bytes);
  prev_[pos & (kWindowSize - 1)] = head4_[h];
  head4_[h] = static_cast<std::int32_t>(pos);
}

int MatchFinder::Find(std::size_t pos, std::size_t max_length, MatchCandidate* out) {
  // The last 3 bytes are searched as their own case, with the 3-byte table
  // only; every other position reads 4 bytes.
  if (pos + 4 > size_) {
    int found = 0;
    if (pos + 3 <= size_ && max_length >= 3) {
      const std::int32_t near3 =
          head3_[Hash3(data_[pos] | (data_[pos + 1] << 8) | (data_[pos + 2] << 16))];
      if (near3 >= 0 && pos - near3 <= static_cast<std::size_t>(kWindowSize) &&
          std::memcmp(data_ + near3, data_ + pos, 3) == 0) {
        out[found++] = MatchCandidate{3, static_cast<std::uint16_t>(pos - near3)};
      }
    }
    Insert(pos);
    return found;
  }
  if (max_length > kMaxMatch) max_length = kMaxMatch;
  std::uint32_t bytes;
  std::memcpy(&bytes, data_ + pos, 4);
  const std::uint32_t h4 = Hash4(bytes);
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
    // A nearer match at least as long makes the earlier ones useless.
    auto record = [&](std::size_t len, std::int64_t cand) {
      const auto distance = static_cast<std::uint16_t>(static_cast<std::int64_t>(pos) - cand);
      while (found > 0 && out[found - 1].distance >= distance) --found;
      out[found++] = MatchCandidate{static_cast<std::uint16_t>(len), distance};
      best = len;
    };
    const std::int32_t near3 = head3_[Hash3(bytes)];
    if (near3 >= limit) {
      const std::uint8_t* there = data_ + near3;
      if (there[0] == here[0] && there[1] == here[1] && there[2] == here[2]) {
        record(CommonLength(there, here, max_length), near3);
      }
    }
    const auto nice = static_cast<std::size_t>(nice_length_);
    if (best < max_length && best < nice) {
      std::int32_t cand = head4_[h4];
      for (int tries = max_chain_; cand >= limit && tries > 0; --tries) {
        const std::uint8_t* there = data_ + cand;
        std::uint32_t head;
        std::memcpy(&head, there, 4);
        if (head == bytes && there[best] == here[best]) {
          const std::size_t len = CommonLength(there, here, max_length);
          if (len > best) {
            record(len, cand);
            if (len >= max_length || len >= nice) break;
          }
        }
        cand = prev_[cand & (kWindowSize - 1)];
      }
    }
  }
  head3_[Hash3(bytes)] = static_cast<std::int32_t>(pos);
  prev_[pos & (kWindowSize - 1)] = head4_[h4];
  head4_[h4] = static_cast<std::int32_t>(pos);
  return found;
}

}  // namespace detail
}  // namespace lh5
