/*
 * Vets a set of code lengths before HuffmanTable::Build assigns any codes, throwing DecodeError
 * for the first rule broken, so a rejected set leaves the table's entries untouched.
 */
#include "lh5/decode_huffman.h"

namespace lh5 {
namespace detail {

void CheckCompleteCode(const std::uint8_t* lengths, std::size_t count,
                       const LengthCounts& length_counts, const char* code_name) {
  std::size_t within_limit = 0;  // symbols whose length is 0 to 16
  for (int k = 0; k <= kMaxCodeLength; ++k)
    within_limit += length_counts[static_cast<std::size_t>(k)];
  // length_counts covers all 256 byte values, so a shortfall here means some length is above 16.
  if (within_limit != count) {
    for (std::size_t s = 0; s < count; ++s) {  // name the first symbol that is too long
      if (lengths[s] > kMaxCodeLength) {
        throw DecodeError(std::string("bad ") + code_name + ": symbol " + std::to_string(s) +
                          " has code length " + std::to_string(lengths[s]) + ", above 16");
      }
    }
  }
  std::uint32_t kraft_sum = 0;  // in units of 2^-16; at most 510 * 2^15, no overflow
  for (int k = 1; k <= kMaxCodeLength; ++k) {
    // Each k-bit code claims 2^(16 - k) of the 65536 patterns: lengths 1, 2, 2 give 32768 + 16384
    // + 16384, exactly complete.
    kraft_sum += length_counts[static_cast<std::size_t>(k)] << (kMaxCodeLength - k);
  }
  constexpr std::uint32_t kComplete = std::uint32_t{1} << kMaxCodeLength;
  // Tested ahead of the incomplete case, which a zero sum would also match.
  if (kraft_sum == 0) {
    throw DecodeError(std::string("bad ") + code_name + ": a count above 0 but every length is 0");
  }
  // Three codes of length 1 sum to 98304; Build would place the third past the root entries.
  if (kraft_sum > kComplete) {
    throw DecodeError(std::string("bad ") + code_name + ": the code lengths are over-full");
  }
  if (kraft_sum < kComplete) {
    throw DecodeError(std::string("bad ") + code_name + ": the code lengths are incomplete");
  }
}

}  // namespace detail
}  // namespace lh5
