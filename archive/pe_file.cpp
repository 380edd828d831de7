/*
 * Turns the raw bytes of a PE32 or PE32+ image into file offsets that other code can use.
 * ReadPeLayout walks the DOS header, PE header, optional header and section table in that order,
 * each step taking its position from the one before. FindPeResource needs that layout: it maps the
 * resource directory to a file offset, then descends by type, name or id, and language. Inside, a
 * wrong value gives an empty optional and a read past the end throws OutOfBytes; both functions
 * fold the two into nullopt. The little-endian helpers stand apart and check no bounds.
 */
#include "archive/pe_file.h"

#include <algorithm>

#include "archive/byte_view.h"

namespace archive {
namespace {

constexpr std::uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr std::uint16_t kPe32Magic = 0x10b;
constexpr std::uint16_t kPe32PlusMagic = 0x20b;
constexpr std::size_t kFileHeaderSize = 20;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kSymbolSize = 18;
constexpr std::size_t kChecksumField = 64;  // in the optional header, both widths
constexpr std::uint32_t kResourceDirectory = 2;
constexpr std::uint32_t kCertificateDirectory = 4;
constexpr std::uint32_t kSubdirectoryBit = 0x80000000u;  // an entry's target is a directory
constexpr std::uint32_t kNamedBit = 0x80000000u;         // an entry's name is a string

// The end of the COFF string table, which strip leaves behind the sections
// when a section's name is longer than eight characters; 0 when there is none.
std::size_t StringTableEnd(const ByteView& file, const ByteView& file_header) {
  // The file header holds the symbol table's file offset at 8 and its symbol count at 12, and the
  // string table follows the last symbol directly. Symbols at 1024 with a count of 2 put it at
  // 1024 + 2 * 18 = 1060.
  const std::uint32_t symbols = file_header.Le32(8);
  const std::uint32_t count = file_header.Le32(12);
  if (symbols == 0) return 0;
  // Summed in 64 bits, because a 32-bit count times 18 can exceed 32 bits.
  const std::uint64_t table = symbols + std::uint64_t{count} * kSymbolSize;
  // The order matters: with the table beyond the file, the subtraction would wrap to a huge size
  // and pass.
  if (table > file.size() || file.size() - table < 4) return 0;
  const std::uint32_t length = file.Le32(static_cast<std::size_t>(table));
  // The length counts its own four bytes, so less than 4 is malformed. A bad string table counts
  // as none; it does not reject the file.
  if (length < 4 || length > file.size() - table) return 0;
  return static_cast<std::size_t>(table + length);
}

// The layout, reading every field through `file`: a field beyond its end
// throws OutOfBytes, which ReadPeLayout answers as "not a program".
std::optional<PeLayout> LayoutOf(const ByteView& file) {
  if (file.U8(0) != 'M' || file.U8(1) != 'Z') return std::nullopt;
  const std::size_t pe = file.Le32(0x3c);
  if (file.Le32(pe) != kPeSignature) return std::nullopt;
  const std::size_t file_header_offset = pe + 4;
  const ByteView file_header = file.Slice(file_header_offset, kFileHeaderSize);
  PeLayout layout;
  layout.machine = file_header.Le16(0);
  const std::size_t section_count = file_header.Le16(2);
  const std::size_t optional_offset = file_header_offset + kFileHeaderSize;
  // Every field of the optional header is read within the size the file
  // header states for it, the data directories' count among them.
  const ByteView optional = file.Slice(optional_offset, file_header.Le16(16));
  const std::uint16_t magic = optional.Le16(0);
  std::size_t directories = 0;
  if (magic == kPe32Magic) {
    directories = 96;
  } else if (magic == kPe32PlusMagic) {
    directories = 112;
  } else {
    return std::nullopt;
  }
  // The directory count is the 32-bit field just before the directories, at 92 for PE32 and at 108
  // for PE32+.
  const std::size_t directory_count = optional.Le32(directories - 4);
  // The certificate entry has index 4, so five entries of 8 bytes must be there: a PE32 optional
  // header has to reach 96 + 40 = 136 bytes. The count is only a claim, so the header's real size
  // is tested too.
  if (directory_count <= kCertificateDirectory ||
      !optional.Holds(directories, 8 * (kCertificateDirectory + 1)))
    return std::nullopt;
  layout.checksum_offset = optional_offset + kChecksumField;
  layout.resource_rva = optional.Le32(directories + 8 * kResourceDirectory);
  layout.resource_size = optional.Le32(directories + 8 * kResourceDirectory + 4);
  const std::size_t certificate_entry = directories + 8 * kCertificateDirectory;
  layout.certificate_entry_offset = optional_offset + certificate_entry;
  layout.certificate_offset = optional.Le32(certificate_entry);
  layout.certificate_size = optional.Le32(certificate_entry + 4);

  // The section table starts where the stated size of the optional header ends, whatever fields
  // that header holds.
  const std::size_t table_offset = optional_offset + optional.size();
  const ByteView table = file.Slice(table_offset, section_count * kSectionHeaderSize);
  // The headers set the lower bound: an image whose sections have no raw data ends behind its
  // section table.
  layout.image_end = table_offset + table.size();
  for (std::size_t i = 0; i < section_count; ++i) {
    const ByteView header = table.Slice(i * kSectionHeaderSize, kSectionHeaderSize);
    PeSection section{header.Le32(12), header.Le32(8), header.Le32(20), header.Le32(16)};
    // A section without raw data, such as uninitialized data, takes up nothing in the file, so its
    // raw offset is neither checked nor counted.
    if (section.raw_size != 0) {
      if (!file.Holds(section.raw_offset, section.raw_size)) return std::nullopt;
      layout.image_end = std::max<std::size_t>(layout.image_end,
                                               std::size_t{section.raw_offset} + section.raw_size);
    }
    layout.sections.push_back(section);
  }
  layout.image_end = std::max(layout.image_end, StringTableEnd(file, file_header));
  return layout;
}

// Whether a directory entry's name field names `name`: a string of the tree
// (its length, then UTF-16 units) equal to it without regard to ASCII case.
bool NameMatches(const ByteView& tree, std::uint32_t field, std::string_view name) {
  if (!(field & kNamedBit)) return false;
  const std::size_t at = field & ~kNamedBit;
  // The name's offset counts from the start of the tree. The length is in UTF-16 units, which
  // begin 2 bytes further on.
  if (tree.Le16(at) != name.size()) return false;
  const auto upper = [](std::uint32_t c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; };
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (upper(tree.Le16(at + 2 + 2 * i)) != upper(static_cast<unsigned char>(name[i])))
      return false;
  }
  return true;
}

// What the entry of a resource directory (at `directory` in the tree) that
// `matches` its name field points to: its target field.
template <typename Matches>
std::optional<std::uint32_t> Lookup(const ByteView& tree, std::uint32_t directory,
                                    const Matches& matches) {
  // Named and numbered entries are counted separately, at 12 and 14, but stand in one list of
  // 8-byte entries behind the 16-byte directory header.
  const std::size_t entries = std::size_t{tree.Le16(directory + 12)} + tree.Le16(directory + 14);
  // A directory whose entries run past the tree is malformed as a whole.
  const ByteView list = tree.Slice(std::size_t{directory} + 16, entries * 8);
  for (std::size_t i = 0; i < entries; ++i) {
    if (matches(list.Le32(i * 8))) return list.Le32(i * 8 + 4);
  }
  return std::nullopt;
}

// The resource of `type` whose name field `matches`, its first language.
template <typename Matches>
std::optional<PeResource> FindResource(const std::vector<std::uint8_t>& bytes,
                                       const PeLayout& layout, std::uint32_t type,
                                       const Matches& matches) {
  // The whole tree must lie in one section's raw data. A program without resources states a size
  // of 0 and stops at the next line.
  const auto root = FileOffsetOfRva(layout, layout.resource_rva, layout.resource_size);
  if (!root || layout.resource_size < 16) return std::nullopt;
  const ByteView file(bytes);
  const ByteView tree = file.Slice(*root, layout.resource_size);
  // Strips the directory bit from a target and leaves the offset within the tree; a target that is
  // missing or is a leaf gives nullopt, which ends the search.
  const auto subdirectory =
      [](std::optional<std::uint32_t> target) -> std::optional<std::uint32_t> {
    if (!target || !(*target & kSubdirectoryBit)) return std::nullopt;
    return *target & ~kSubdirectoryBit;
  };
  const auto names =
      subdirectory(Lookup(tree, 0, [type](std::uint32_t field) { return field == type; }));
  if (!names) return std::nullopt;
  const auto languages =
      subdirectory(Lookup(tree, *names, [&](std::uint32_t field) { return matches(tree, field); }));
  if (!languages) return std::nullopt;
  // The third level lists languages; accepting any name field takes the first entry, which must be
  // a leaf.
  const auto data_entry = Lookup(tree, *languages, [](std::uint32_t) { return true; });
  if (!data_entry || (*data_entry & kSubdirectoryBit)) return std::nullopt;
  const ByteView entry = tree.Slice(*data_entry, 16);
  PeResource resource;
  resource.entry_offset = *root + *data_entry;
  resource.rva = entry.Le32(0);
  resource.size = entry.Le32(4);
  // Offsets inside the tree count from its root, but a data entry states an RVA, so the section
  // table has to translate it.
  const auto data = FileOffsetOfRva(layout, resource.rva, resource.size);
  if (!data || !file.Holds(*data, resource.size)) return std::nullopt;
  resource.data_offset = *data;
  return resource;
}

}  // namespace

std::uint16_t ReadLe16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}
std::uint32_t ReadLe32(const std::uint8_t* at) {
  // The upper half is widened before the shift; as a promoted int it could be shifted into the
  // sign bit.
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
  try {
    return LayoutOf(ByteView(data, size));
  } catch (const OutOfBytes&) {
    return std::nullopt;
  }
}

std::optional<std::size_t> FileOffsetOfRva(const PeLayout& layout, std::uint32_t rva,
                                           std::uint32_t size) {
  for (const PeSection& section : layout.sections) {
    if (rva < section.virtual_address) continue;
    // Kept in 64 bits so that adding the size below cannot wrap around and pass.
    const std::uint64_t within = rva - section.virtual_address;
    // The raw size is the limit, not the virtual size, since bytes beyond it exist only in memory.
    // With a section at RVA 0x2000, raw offset 0x600 and raw size 0x400, RVA 0x2100 with size 0x20
    // ends at 0x120 within it and gives 0x700.
    if (within + size <= section.raw_size) return section.raw_offset + within;
  }
  return std::nullopt;
}

std::optional<PeResource> FindPeResource(const std::vector<std::uint8_t>& file,
                                         const PeLayout& layout, std::uint32_t type,
                                         std::uint32_t id) {
  try {
    // A named entry has the top bit set in its field, so an id below 0x80000000 matches numbered
    // entries only.
    return FindResource(file, layout, type,
                        [id](const ByteView&, std::uint32_t field) { return field == id; });
  } catch (const OutOfBytes&) {
    return std::nullopt;
  }
}

std::optional<PeResource> FindPeResource(const std::vector<std::uint8_t>& file,
                                         const PeLayout& layout, std::uint32_t type,
                                         std::string_view name) {
  try {
    return FindResource(file, layout, type, [name](const ByteView& tree, std::uint32_t field) {
      return NameMatches(tree, field, name);
    });
  } catch (const OutOfBytes&) {
    return std::nullopt;
  }
}

}  // namespace archive
