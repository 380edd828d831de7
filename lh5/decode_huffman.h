// Lookup tables for the canonical Huffman codes of an LH5 block.
//
// Codes are read most significant bit first and run from 1 to 16 bits. A
// table resolves any code of up to kRootBits bits with one lookup on the top
// bits of a left-aligned 64-bit bit buffer; longer codes take one more lookup
// in a subtable of 2^(16 - kRootBits) entries that hangs off their root entry.
//
// An entry is (payload << 8) | flags | length: the low 5 bits hold the code
// length (0 for a single-symbol code, which spends no bits), bit 5 marks a
// root entry that points to a subtable (then the payload is the subtable's
// offset), and the payload is whatever the caller mapped the symbol to.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "lh5/lh5.h"

namespace lh5 {
namespace detail {

constexpr int kMaxCodeLength = 16;
constexpr std::uint32_t kLengthMask = 0x1f;
constexpr std::uint32_t kSubtableFlag = 0x20;

inline std::uint32_t EntryLength(std::uint32_t entry) { return entry & kLengthMask; }
inline std::uint32_t EntryPayload(std::uint32_t entry) { return entry >> 8; }

// Checks that lengths[0, count) (each 0 to 16) form a complete prefix code:
// the Kraft sum is exactly 1. An over-full code (even one whose 16-bit sum
// wraps to 0), an incomplete one and one without any code are all rejected,
// so that a table built from accepted lengths fills every entry exactly once.
void CheckCompleteCode(const std::uint8_t* lengths, std::size_t count, const char* code_name);

template <int kRootBits, std::size_t kSymbols>
class HuffmanTable {
 public:
  static constexpr int kSubBits = kMaxCodeLength - kRootBits;
  static constexpr std::size_t kRootSize = std::size_t{1} << kRootBits;
  static constexpr std::size_t kSubSize = std::size_t{1} << kSubBits;

  // Every lookup yields payload_of(symbol) and spends no bits.
  void BuildSingle(std::uint32_t payload) {
    const std::uint32_t entry = payload << 8;
    for (std::size_t i = 0; i < kRootSize; ++i) entries_[i] = entry;
  }

  // Builds the canonical code of lengths[0, kSymbols): shorter codes first,
  // within one length in increasing symbol order. Throws DecodeError when the
  // lengths do not form a complete code.
  template <typename PayloadOf>
  void Build(const std::uint8_t* lengths, const char* code_name, PayloadOf payload_of) {
    CheckCompleteCode(lengths, kSymbols, code_name);
    std::array<std::uint32_t, kMaxCodeLength + 2> next_code{};  // left-aligned in 16 bits
    std::array<std::uint32_t, kMaxCodeLength + 1> count{};
    for (std::size_t s = 0; s < kSymbols; ++s) ++count[lengths[s]];
    for (int k = 1; k <= kMaxCodeLength; ++k) {
      next_code[k + 1] = next_code[k] + (count[k] << (kMaxCodeLength - k));
    }
    // Canonical codes longer than kRootBits come after all shorter ones, so
    // the root entries from the first long code on each lead to a subtable.
    for (std::size_t i = next_code[kRootBits + 1] >> kSubBits; i < kRootSize; ++i) entries_[i] = 0;
    std::size_t next_subtable = kRootSize;
    for (std::size_t s = 0; s < kSymbols; ++s) {
      const int k = lengths[s];
      if (k == 0) continue;
      const std::uint32_t code = next_code[k];  // 16-bit, left-aligned
      next_code[k] += std::uint32_t{1} << (kMaxCodeLength - k);
      const std::uint32_t entry =
          (payload_of(static_cast<std::uint32_t>(s)) << 8) | static_cast<std::uint32_t>(k);
      const std::size_t root = code >> kSubBits;
      if (k <= kRootBits) {
        const std::size_t span = std::size_t{1} << (kRootBits - k);
        for (std::size_t i = 0; i < span; ++i) entries_[root + i] = entry;
        continue;
      }
      // The first long code under a root prefix opens its subtable; a complete
      // code then fills that subtable wholly with the codes sharing the prefix.
      if (!(entries_[root] & kSubtableFlag)) {
        entries_[root] = (static_cast<std::uint32_t>(next_subtable) << 8) | kSubtableFlag;
        next_subtable += kSubSize;
      }
      const std::size_t sub = EntryPayload(entries_[root]) + (code & (kSubSize - 1));
      const std::size_t span = std::size_t{1} << (kMaxCodeLength - k);
      for (std::size_t i = 0; i < span; ++i) entries_[sub + i] = entry;
    }
  }

  // The entry of the code at the top of bits (left-aligned, at least 16 valid bits).
  std::uint32_t Lookup(std::uint64_t bits) const {
    std::uint32_t entry = entries_[static_cast<std::size_t>(bits >> (64 - kRootBits))];
    if (entry & kSubtableFlag) {
      entry = entries_[EntryPayload(entry) +
                       static_cast<std::size_t>((bits << kRootBits) >> (64 - kSubBits))];
    }
    return entry;
  }

 private:
  // A complete code has at most kSymbols / 2 subtables (each holds two or
  // more codes); kSymbols leaves room to spare.
  // Not cleared: Build and BuildSingle write every entry that a lookup can reach.
  std::array<std::uint32_t, kRootSize + kSymbols * kSubSize> entries_;
};

}  // namespace detail
}  // namespace lh5
