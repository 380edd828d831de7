#include "lh5/decode_huffman.h"

namespace lh5 {
namespace detail {

void CheckCompleteCode(const std::uint8_t* lengths, std::size_t count, const char* code_name) {
  std::uint32_t kraft_sum = 0;  // in units of 2^-16; at most 510 * 2^15, no overflow
  for (std::size_t s = 0; s < count; ++s) {
    const int k = lengths[s];
    if (k > kMaxCodeLength) {
      throw DecodeError(std::string("bad ") + code_name + ": symbol " + std::to_string(s) +
                        " has code length " + std::to_string(k) + ", above 16");
    }
    if (k != 0) kraft_sum += std::uint32_t{1} << (kMaxCodeLength - k);
  }
  constexpr std::uint32_t kComplete = std::uint32_t{1} << kMaxCodeLength;
  if (kraft_sum == 0) {
    throw DecodeError(std::string("bad ") + code_name + ": a count above 0 but every length is 0");
  }
  if (kraft_sum > kComplete) {
    throw DecodeError(std::string("bad ") + code_name + ": the code lengths are over-full");
  }
  if (kraft_sum < kComplete) {
    throw DecodeError(std::string("bad ") + code_name + ": the code lengths are incomplete");
  }
}

}  // namespace detail
}  // namespace lh5
