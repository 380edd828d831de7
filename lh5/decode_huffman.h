// Lookup tables for the canonical Huffman codes of an LH5 block.
//
// Codes are read most significant bit first and run from 1 to 16 bits. A
// table resolves any code of up to kRootBits bits with one lookup on the top
// bits of a left-aligned 64-bit bit buffer; longer codes take one more lookup
// in a subtable of 2^(16 - kRootBits) entries that hangs off their root entry.
//
// An entry is one 32-bit word that the caller packs for its symbol and code
// length, so that a decoder gets all it needs from one load: the low 5 bits
// hold the bits the entry spends (at least the code length; 0 for a
// single-symbol code), bit 5 is clear, and the rest is the caller's. A root
// entry that points to a subtable holds (offset << 8) | kSubtableFlag.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "lh5/lh5.h"

namespace lh5 {
namespace detail {

constexpr int kMaxCodeLength = 16;
constexpr std::uint32_t kLengthMask = 0x1f;
constexpr std::uint32_t kSubtableFlag = 0x20;

inline std::uint32_t EntryLength(std::uint32_t entry) { return entry & kLengthMask; }
inline std::uint32_t EntryPayload(std::uint32_t entry) { return entry >> 8; }

// How many of a code's symbols have each length (0 to 255).
using LengthCounts = std::array<std::uint32_t, 256>;

// Checks that lengths[0, count), of which length_counts counts each length,
// form a complete prefix code: every length is 16 or below and the Kraft sum
// is exactly 1. An over-full code (even one whose 16-bit sum wraps to 0), an
// incomplete one and one without any code are all rejected, so that a table
// built from accepted lengths fills every entry exactly once.
void CheckCompleteCode(const std::uint8_t* lengths, std::size_t count,
                       const LengthCounts& length_counts, const char* code_name);

template <int kRootBits, std::size_t kSymbols>
class HuffmanTable {
 public:
  static constexpr int kSubBits = kMaxCodeLength - kRootBits;
  static constexpr std::size_t kRootSize = std::size_t{1} << kRootBits;
  static constexpr std::size_t kSubSize = std::size_t{1} << kSubBits;

  // Every lookup yields `entry` (made for code length 0).
  void BuildSingle(std::uint32_t entry) {
    for (std::size_t i = 0; i < kRootSize; ++i) entries_[i] = entry;
  }

  // Builds the canonical code of lengths[0, kSymbols): shorter codes first,
  // within one length in increasing symbol order; the entry of symbol s whose
  // code is the k-bit number c is entry_of(s, k, c). Throws DecodeError when
  // the lengths do not form a complete code.
  template <typename EntryOf>
  void Build(const std::uint8_t* lengths, const char* code_name, EntryOf entry_of) {
    LengthCounts count{};
    for (std::size_t s = 0; s < kSymbols; ++s) ++count[lengths[s]];
    CheckCompleteCode(lengths, kSymbols, count, code_name);
    std::array<std::uint32_t, kMaxCodeLength + 2> next_code{};  // left-aligned in 16 bits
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
          entry_of(static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(k), code >> (16 - k));
      const std::size_t root = code >> kSubBits;
      if (k <= kRootBits) {
        Fill(&entries_[root], std::size_t{1} << (kRootBits - k), entry);
        continue;
      }
      // The first long code under a root prefix opens its subtable; a complete
      // code then fills that subtable wholly with the codes sharing the prefix.
      if (!(entries_[root] & kSubtableFlag)) {
        entries_[root] = (static_cast<std::uint32_t>(next_subtable) << 8) | kSubtableFlag;
        next_subtable += kSubSize;
      }
      const std::size_t sub = EntryPayload(entries_[root]) + (code & (kSubSize - 1));
      Fill(&entries_[sub], std::size_t{1} << (kMaxCodeLength - k), entry);
    }
  }

  // The entry of the code at the top of bits (left-aligned, at least 16 valid bits).
  std::uint32_t Lookup(std::uint64_t bits) const {
    const std::uint32_t entry = Root(bits);
    return (entry & kSubtableFlag) ? Sub(entry, bits) : entry;
  }
  // The two steps of Lookup, for a decoder that tells its common entries
  // apart before it tests for a subtable: the root entry of the top
  // kRootBits bits, and the subtable entry that a root entry points to.
  std::uint32_t Root(std::uint64_t bits) const {
    return entries_[static_cast<std::size_t>(bits >> (64 - kRootBits))];
  }
  std::uint32_t Sub(std::uint32_t root_entry, std::uint64_t bits) const {
    return entries_[EntryPayload(root_entry) +
                    static_cast<std::size_t>((bits << kRootBits) >> (64 - kSubBits))];
  }

 private:
  // Writes entry to at[0, span); span is a power of two, often a large one
  // for a short code, so four at a time when it allows.
  static void Fill(std::uint32_t* at, std::size_t span, std::uint32_t entry) {
    if (span < 4) {
      for (std::size_t i = 0; i < span; ++i) at[i] = entry;
      return;
    }
    const std::uint32_t four[4] = {entry, entry, entry, entry};
    for (std::size_t i = 0; i < span; i += 4) std::memcpy(at + i, four, sizeof four);
  }

  // A complete code has at most kSymbols / 2 subtables (each holds two or
  // more codes); kSymbols leaves room to spare.
  // Not cleared: Build and BuildSingle write every entry that a lookup can reach.
  std::array<std::uint32_t, kRootSize + kSymbols * kSubSize> entries_;
};

}  // namespace detail
}  // namespace lh5
