// 32-bit numbers as LH5 streams and the data file hold them: four bytes, the
// least significant first.
#pragma once

#include <cstdint>
#include <vector>

namespace lh5 {

inline std::uint32_t ReadUint32Le(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

inline void AppendUint32Le(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace lh5
