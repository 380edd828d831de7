// Test fixture: wraps raw -lh5- bits in an LHA archive of one member, so that
// an LHA tool can extract them and check them against the original data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvl_test {

// CRC-16 of LHA archives (polynomial 0x8005, reflected, initial value 0).
std::uint16_t LhaCrc16(const std::uint8_t* data, std::size_t size);

enum class LhaHeaderLevel { kLevel0 = 0, kLevel2 = 2 };

// An archive holding one -lh5- member named `name`: header, bits[0, bits_size)
// as the compressed data, the archive's end byte. The header carries the size
// and CRC-16 of original[0, original_size), the bytes the bits decode to.
std::vector<std::uint8_t> WrapLh5Member(const std::uint8_t* bits, std::size_t bits_size,
                                        const std::uint8_t* original, std::size_t original_size,
                                        const std::string& name, LhaHeaderLevel level);

// The same for a whole LH5 stream (4-byte size field, then the bits): the size
// field is dropped and the bits are wrapped.
std::vector<std::uint8_t> WrapLh5Stream(const std::vector<std::uint8_t>& stream,
                                        const std::vector<std::uint8_t>& original,
                                        const std::string& name, LhaHeaderLevel level);

}  // namespace kvl_test
