// SHA-256 (FIPS 180-4), fed in pieces, for the check of a setup program's
// payload: a digest that no accident and no edit of the file can keep.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace archive {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  void Update(const std::uint8_t* data, std::size_t size);
  // The digest of everything given; the object is spent afterwards.
  Sha256Digest Finish();

 private:
  void Compress(const std::uint8_t* block);
  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> block_{};
  std::size_t block_used_ = 0;
  std::uint64_t total_bytes_ = 0;
};

Sha256Digest Sha256Of(const std::uint8_t* data, std::size_t size);

// The digest as 64 lower-case hex digits, as records of it are kept in text.
std::string Sha256Text(const Sha256Digest& digest);
std::string Sha256TextOf(const std::vector<std::uint8_t>& data);

}  // namespace archive
