// The parts of a Windows program file (PE) that a setup program's payload,
// its version resource and a package's PACKAGEINFO depend on: where the image
// ends, where a signature sits, and where a resource's bytes are. Only reads:
// every field is read through a ByteView (byte_view.h), so every offset and
// count the file states is checked against its size before it is followed,
// and anything malformed reads as "not a program" or "no such resource".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace archive {

struct PeSection {
  std::uint32_t virtual_address = 0;
  std::uint32_t virtual_size = 0;
  std::uint32_t raw_offset = 0;
  std::uint32_t raw_size = 0;
};

struct PeLayout {
  std::uint16_t machine = 0;
  // File offsets of the two header fields a signing tool rewrites: the
  // optional header's CheckSum (4 bytes) and the certificate-table entry of
  // the data directories (8 bytes: offset, size).
  std::size_t checksum_offset = 0;
  std::size_t certificate_entry_offset = 0;
  std::uint32_t certificate_offset = 0;  // 0: not signed
  std::uint32_t certificate_size = 0;
  std::uint32_t resource_rva = 0;
  std::uint32_t resource_size = 0;
  std::vector<PeSection> sections;
  // Where the program's own bytes end: the last section's raw data, or the
  // COFF string table behind it (long section names live there). Bytes
  // beyond it up to the certificate table are the file's overlay.
  std::size_t image_end = 0;
};

// The layout of a PE32 or PE32+ file; nullopt when it is none or malformed.
std::optional<PeLayout> ReadPeLayout(const std::uint8_t* data, std::size_t size);

// The file offset of [rva, rva + size) when one section's raw data holds it.
std::optional<std::size_t> FileOffsetOfRva(const PeLayout& layout, std::uint32_t rva,
                                           std::uint32_t size);

// A resource's data entry and the bytes it points to.
struct PeResource {
  std::size_t entry_offset = 0;  // file offset of the data entry (RVA, size, code page)
  std::uint32_t rva = 0;
  std::uint32_t size = 0;
  std::size_t data_offset = 0;  // file offset of the bytes
};

inline constexpr std::uint32_t kResourceTypeRcData = 10;
inline constexpr std::uint32_t kResourceTypeVersion = 16;

// The first language of the resource with numeric type and id; nullopt when
// the program has none or its resource tree is malformed.
std::optional<PeResource> FindPeResource(const std::vector<std::uint8_t>& file,
                                         const PeLayout& layout, std::uint32_t type,
                                         std::uint32_t id);
// The same for a named resource ("PACKAGEINFO"). Names compare as Windows
// compares them when it looks a resource up: ASCII letters without regard to
// case (resource compilers store names in capitals).
std::optional<PeResource> FindPeResource(const std::vector<std::uint8_t>& file,
                                         const PeLayout& layout, std::uint32_t type,
                                         std::string_view name);

// Little-endian fields, bounds checked by the callers.
std::uint16_t ReadLe16(const std::uint8_t* at);
std::uint32_t ReadLe32(const std::uint8_t* at);
std::uint64_t ReadLe64(const std::uint8_t* at);
void WriteLe16(std::uint8_t* at, std::uint16_t value);
void WriteLe32(std::uint8_t* at, std::uint32_t value);
void WriteLe64(std::uint8_t* at, std::uint64_t value);

}  // namespace archive
