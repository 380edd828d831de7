// Prefix codes of the -lh5- encoder: optimal code lengths under a length limit
// and the canonical code words the decoder's table builder expects.
#pragma once

#include <cstdint>

namespace lh5 {
namespace detail {

// Fills lengths[0, n) with the lengths of an optimal prefix code for freq[0, n)
// whose words are at most max_bits long (package-merge). Symbols of frequency 0
// get length 0. With fewer than two used symbols every length is 0: such an
// alphabet is written as a single-symbol code. The code of two or more symbols
// is always complete (its Kraft sum is exactly 1). Requires the number of used
// symbols to be at most 2^max_bits.
void LimitedCodeLengths(const std::uint32_t* freq, int n, int max_bits, std::uint8_t* lengths);

// Canonical code words for lengths[0, n): shorter words first and, within one
// length, increasing with the symbol. Symbols of length 0 get word 0.
void CanonicalCodes(const std::uint8_t* lengths, int n, std::uint16_t* codes);

}  // namespace detail
}  // namespace lh5
