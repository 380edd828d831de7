// Reading LHA archives made by real archivers, so that tests can take an
// archived member's raw compressed bits, original size and CRC-16 and check a
// codec against them. Header levels 0, 1 and 2 are understood.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvl_test {

struct LhaMember {
  std::string method;  // e.g. "-lh5-"
  std::string name;    // file name as stored (may be empty)
  int header_level = 0;
  std::uint32_t original_size = 0;
  std::uint16_t crc16 = 0;           // CRC-16 of the original bytes (LhaCrc16, lha_write.h)
  std::vector<std::uint8_t> packed;  // the compressed bits, exactly as stored
};

// Parses every member of an archive. Throws std::runtime_error on a header that
// is cut short, names an unknown level, or claims data beyond the archive.
std::vector<LhaMember> ReadLhaArchive(const std::vector<std::uint8_t>& archive);

// The member's bits behind a 4-byte little-endian decoded size: a stream in
// the framing that the LH5 decoder takes.
std::vector<std::uint8_t> ToLh5Stream(const LhaMember& member);

// The whole file; throws std::runtime_error when it cannot be read.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);

}  // namespace kvl_test
