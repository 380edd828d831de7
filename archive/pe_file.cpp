#include "archive/pe_file.h"

#include <algorithm>
#include <cstring>

namespace archive {
namespace {

constexpr std::uint16_t kPe32Magic = 0x10b;
constexpr std::uint16_t kPe32PlusMagic = 0x20b;
constexpr std::size_t kFileHeaderSize = 20;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kSymbolSize = 18;
constexpr std::uint32_t kResourceDirectory = 2;
constexpr std::uint32_t kCertificateDirectory = 4;
constexpr std::uint32_t kSubdirectoryBit = 0x80000000u;

bool Fits(std::size_t offset, std::size_t length, std::size_t size) {
  return offset <= size && length <= size - offset;
}

// The end of the COFF string table, which strip leaves behind the sections
// when a section's name is longer than eight characters; 0 when there is none.
std::size_t StringTableEnd(const std::uint8_t* data, std::size_t size, std::size_t file_header) {
  const std::uint32_t symbols = ReadLe32(data + file_header + 8);
  const std::uint32_t count = ReadLe32(data + file_header + 12);
  if (symbols == 0) return 0;
  const std::uint64_t table = symbols + std::uint64_t{count} * kSymbolSize;
  if (table > size || size - table < 4) return 0;
  const std::uint32_t length = ReadLe32(data + table);
  if (length < 4 || length > size - table) return 0;
  return static_cast<std::size_t>(table + length);
}

}  // namespace

std::uint16_t ReadLe16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}
std::uint32_t ReadLe32(const std::uint8_t* at) {
  return ReadLe16(at) | static_cast<std::uint32_t>(ReadLe16(at + 2)) << 16;
}
std::uint64_t ReadLe64(const std::uint8_t* at) {
  return ReadLe32(at) | static_cast<std::uint64_t>(ReadLe32(at + 4)) << 32;
}
void WriteLe16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}
void WriteLe32(std::uint8_t* at, std::uint32_t value) {
  WriteLe16(at, static_cast<std::uint16_t>(value));
  WriteLe16(at + 2, static_cast<std::uint16_t>(value >> 16));
}
void WriteLe64(std::uint8_t* at, std::uint64_t value) {
  WriteLe32(at, static_cast<std::uint32_t>(value));
  WriteLe32(at + 4, static_cast<std::uint32_t>(value >> 32));
}

std::optional<PeLayout> ReadPeLayout(const std::uint8_t* data, std::size_t size) {
  if (size < 0x40 || data[0] != 'M' || data[1] != 'Z') return std::nullopt;
  const std::size_t pe = ReadLe32(data + 0x3c);
  if (!Fits(pe, 4 + kFileHeaderSize, size) || std::memcmp(data + pe, "PE\0\0", 4) != 0)
    return std::nullopt;
  const std::size_t file_header = pe + 4;
  PeLayout layout;
  layout.machine = ReadLe16(data + file_header);
  const std::size_t section_count = ReadLe16(data + file_header + 2);
  const std::size_t optional_size = ReadLe16(data + file_header + 16);
  const std::size_t optional = file_header + kFileHeaderSize;
  if (!Fits(optional, optional_size, size) || optional_size < 2) return std::nullopt;
  const std::uint16_t magic = ReadLe16(data + optional);
  std::size_t directories = 0;
  if (magic == kPe32Magic) {
    directories = optional + 96;
  } else if (magic == kPe32PlusMagic) {
    directories = optional + 112;
  } else {
    return std::nullopt;
  }
  const std::size_t directory_count = ReadLe32(data + directories - 4);
  if (directory_count <= kCertificateDirectory ||
      directories + 8 * (kCertificateDirectory + 1) > optional + optional_size)
    return std::nullopt;
  layout.checksum_offset = optional + 64;
  layout.resource_rva = ReadLe32(data + directories + 8 * kResourceDirectory);
  layout.resource_size = ReadLe32(data + directories + 8 * kResourceDirectory + 4);
  layout.certificate_entry_offset = directories + 8 * kCertificateDirectory;
  layout.certificate_offset = ReadLe32(data + layout.certificate_entry_offset);
  layout.certificate_size = ReadLe32(data + layout.certificate_entry_offset + 4);

  const std::size_t table = optional + optional_size;
  if (!Fits(table, section_count * kSectionHeaderSize, size)) return std::nullopt;
  layout.image_end = table + section_count * kSectionHeaderSize;
  for (std::size_t i = 0; i < section_count; ++i) {
    const std::uint8_t* header = data + table + i * kSectionHeaderSize;
    PeSection section{ReadLe32(header + 12), ReadLe32(header + 8), ReadLe32(header + 20),
                      ReadLe32(header + 16)};
    if (section.raw_size != 0) {
      if (!Fits(section.raw_offset, section.raw_size, size)) return std::nullopt;
      layout.image_end = std::max<std::size_t>(layout.image_end,
                                               std::size_t{section.raw_offset} + section.raw_size);
    }
    layout.sections.push_back(section);
  }
  layout.image_end = std::max(layout.image_end, StringTableEnd(data, size, file_header));
  return layout;
}

std::optional<std::size_t> FileOffsetOfRva(const PeLayout& layout, std::uint32_t rva,
                                           std::uint32_t size) {
  for (const PeSection& section : layout.sections) {
    if (rva < section.virtual_address) continue;
    const std::uint64_t within = rva - section.virtual_address;
    if (within + size <= section.raw_size) return section.raw_offset + within;
  }
  return std::nullopt;
}

std::optional<PeResource> FindPeResource(const std::vector<std::uint8_t>& file,
                                         const PeLayout& layout, std::uint32_t type,
                                         std::uint32_t id) {
  const auto root = FileOffsetOfRva(layout, layout.resource_rva, layout.resource_size);
  if (!root || layout.resource_size < 16) return std::nullopt;
  const std::uint8_t* tree = file.data() + *root;
  const std::uint32_t tree_size = layout.resource_size;
  // The entry of a directory at `directory` (within the tree) that has the
  // id, or with `first` its first entry; its target offset.
  const auto lookup = [&](std::uint32_t directory,
                          std::optional<std::uint32_t> wanted) -> std::optional<std::uint32_t> {
    if (!Fits(directory, 16, tree_size)) return std::nullopt;
    const std::size_t named = ReadLe16(tree + directory + 12);
    const std::size_t numbered = ReadLe16(tree + directory + 14);
    if (!Fits(directory + 16, (named + numbered) * 8, tree_size)) return std::nullopt;
    for (std::size_t i = 0; i < named + numbered; ++i) {
      const std::uint8_t* entry = tree + directory + 16 + i * 8;
      if (!wanted || (i >= named && ReadLe32(entry) == *wanted)) return ReadLe32(entry + 4);
    }
    return std::nullopt;
  };
  const auto types = lookup(0, type);
  if (!types || !(*types & kSubdirectoryBit)) return std::nullopt;
  const auto names = lookup(*types & ~kSubdirectoryBit, id);
  if (!names || !(*names & kSubdirectoryBit)) return std::nullopt;
  const auto language = lookup(*names & ~kSubdirectoryBit, std::nullopt);
  if (!language || (*language & kSubdirectoryBit) || !Fits(*language, 16, tree_size))
    return std::nullopt;
  PeResource resource;
  resource.entry_offset = *root + *language;
  resource.rva = ReadLe32(file.data() + resource.entry_offset);
  resource.size = ReadLe32(file.data() + resource.entry_offset + 4);
  const auto bytes = FileOffsetOfRva(layout, resource.rva, resource.size);
  if (!bytes) return std::nullopt;
  resource.data_offset = *bytes;
  return resource;
}

}  // namespace archive
