// CRC-32 as Zip, gzip and PNG compute it (the reflected polynomial 0xEDB88320,
// starting from all ones, the result inverted). The checksum of the data file's
// listing and of every decoded entry: it finds every error of one bit, every
// burst of up to 32 bits and all but one in 2^32 of other damage, which is
// what a file that was copied, downloaded or stored badly suffers. It is no
// seal against someone who edits the data file on purpose: they rewrite the
// checksum too, whatever its strength.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace archive {

// A checksum built over bytes given in pieces: the pieces in order give the
// same value as the whole.
class Crc32 {
 public:
  void Update(const std::uint8_t* data, std::size_t size);
  std::uint32_t Value() const { return ~state_; }

 private:
  std::uint32_t state_ = 0xFFFFFFFFu;
};

std::uint32_t Crc32Of(const std::uint8_t* data, std::size_t size);
inline std::uint32_t Crc32Of(const std::vector<std::uint8_t>& bytes) {
  return Crc32Of(bytes.data(), bytes.size());
}

}  // namespace archive
