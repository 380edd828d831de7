// Feeds arbitrary bytes to the LH5 decoder as one stream. Any input must end
// in decoded bytes or a DecodeError: no crash, no read or write outside a
// buffer, no endless loop. Decoded sizes above 1 MiB are skipped so that a
// forged size field does not turn each run into a long decode.
#include <cstddef>
#include <cstdint>

#include "lh5/lh5.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::uint32_t kMaxDecodedSize = 1u << 20;
  std::uint32_t decoded = 0;  // what a successful decode must yield
  if (const auto stated = lh5::StatedSize(data, size); stated && *stated > 0) {
    decoded = static_cast<std::uint32_t>(*stated);  // 0 or below: nothing
    if (decoded > kMaxDecodedSize) return 0;
  }
  lh5::Bytes out;
  try {
    lh5::Decode(data, size, out);
  } catch (const lh5::DecodeError&) {
    return 0;
  }
  if (out.size() != decoded) __builtin_trap();
  return 0;
}
