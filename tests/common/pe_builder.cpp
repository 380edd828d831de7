/*
 * Builds a PE file in memory in two steps: ResourceTree lays out and fills the resource section,
 * then BuildPe writes headers sized from that tree and copies it in behind them. Buffers start
 * zero-filled, so only non-zero fields need writing, apart from a few zeros written for clarity.
 * PackageFile feeds PackageInfoData's bytes through the same path to get a package with two RCDATA
 * resources.
 */
#include "tests/common/pe_builder.h"

#include <algorithm>
#include <map>

namespace kvl_test {
namespace {

constexpr std::uint32_t kSectionRva = 0x1000;
constexpr std::size_t kFileAlignment = 0x200;
// Same bit as kNamedEntry but in the other half of an 8-byte directory entry: here it marks the
// second word as leading to another directory, there the first word as the offset of a name.
constexpr std::uint32_t kSubdirectory = 0x80000000u;
constexpr std::uint32_t kNamedEntry = 0x80000000u;

// Overwrites bytes in place and never grows the vector, so at and at + 1 must already exist.
void Put16(PeBytes& out, std::size_t at, std::uint32_t value) {
  out[at] = static_cast<std::uint8_t>(value);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
void Put32(PeBytes& out, std::size_t at, std::uint32_t value) {
  Put16(out, at, value & 0xFFFF);
  Put16(out, at + 2, value >> 16);
}
// Rounds up to a multiple of to: Align(220, 0x200) is 512, and a multiple, 0 included, stays as it
// is.
std::size_t Align(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

// The resource tree as a linker writes it: every directory first, then the
// data entries, the names and the data, each offset from the tree's start.
PeBytes ResourceTree(const std::vector<PeResourceSpec>& resources) {
  // The map puts types in ascending order. The pointers, also used as keys below, refer to
  // elements of resources, which must not change while the tree is built.
  std::map<std::uint32_t, std::vector<const PeResourceSpec*>> by_type;
  for (const PeResourceSpec& resource : resources) by_type[resource.type].push_back(&resource);
  for (auto& [type, list] : by_type) {
    // A stable sort moves named resources to the front but keeps the given order within both
    // groups.
    std::stable_sort(list.begin(), list.end(), [](const auto* a, const auto* b) {
      return !a->name.empty() && b->name.empty();
    });
  }
  // First pass: only offsets are assigned, since entries point forward to parts not yet written.
  // For PackageFile the root takes 0 to 24, the type directory ends at 56, two language
  // directories at 104, two data entries at 136 and the names at 174.
  const auto directory_size = [](std::size_t entries) { return 16 + 8 * entries; };
  std::size_t end = directory_size(by_type.size());
  std::map<std::uint32_t, std::size_t> type_directory;
  for (const auto& [type, list] : by_type) {
    type_directory[type] = end;
    end += directory_size(list.size());
  }
  std::map<const PeResourceSpec*, std::size_t> language_directory, data_entry, name_at, data_at;
  for (const PeResourceSpec& resource : resources) {
    language_directory[&resource] = end;
    end += directory_size(1);
  }
  for (const PeResourceSpec& resource : resources) {
    data_entry[&resource] = end;
    end += 16;
  }
  for (const PeResourceSpec& resource : resources) {
    if (resource.name.empty()) continue;
    name_at[&resource] = end;
    end += 2 + 2 * resource.name.size();
  }
  for (const PeResourceSpec& resource : resources) {
    // Data starts on a 4-byte boundary, so after names ending at 174 the first block goes to 176.
    end = Align(end, 4);
    data_at[&resource] = end;
    end += resource.data.size();
  }

  // Second pass: end is now the full size, and everything is written at the offsets fixed above.
  PeBytes tree(end, 0);
  const auto directory = [&](std::size_t at, std::size_t named, std::size_t numbered) {
    Put16(tree, at + 12, static_cast<std::uint32_t>(named));
    Put16(tree, at + 14, static_cast<std::uint32_t>(numbered));
  };
  directory(0, 0, by_type.size());
  std::size_t root_entry = 16;
  for (const auto& [type, list] : by_type) {
    Put32(tree, root_entry, type);
    Put32(tree, root_entry + 4, static_cast<std::uint32_t>(type_directory[type]) | kSubdirectory);
    root_entry += 8;
    // A directory header counts named and numbered entries separately, and a reader relies on the
    // named ones coming first, as the sort above arranged.
    const auto named = static_cast<std::size_t>(
        std::count_if(list.begin(), list.end(), [](const auto* r) { return !r->name.empty(); }));
    directory(type_directory[type], named, list.size() - named);
    std::size_t entry = type_directory[type] + 16;
    for (const PeResourceSpec* resource : list) {
      Put32(tree, entry,
            resource->name.empty() ? resource->id
                                   : static_cast<std::uint32_t>(name_at[resource]) | kNamedEntry);
      Put32(tree, entry + 4,
            static_cast<std::uint32_t>(language_directory[resource]) | kSubdirectory);
      entry += 8;
    }
  }
  for (const PeResourceSpec& resource : resources) {
    const std::size_t language = language_directory[&resource];
    directory(language, 0, 1);
    Put32(tree, language + 16, 0);  // LANG_NEUTRAL, as the compiler writes PACKAGEINFO
    // No high bit here: this entry leads to a data entry, which ends the descent.
    Put32(tree, language + 20, static_cast<std::uint32_t>(data_entry[&resource]));
    // Unlike the other offsets in the tree, this one is an RVA, relative to the loaded image: data
    // at tree offset 176 is stored as 0x10B0. It holds only while the section is mapped at
    // kSectionRva.
    Put32(tree, data_entry[&resource],
          static_cast<std::uint32_t>(kSectionRva + data_at[&resource]));
    Put32(tree, data_entry[&resource] + 4, static_cast<std::uint32_t>(resource.data.size()));
    if (!resource.name.empty()) {
      Put16(tree, name_at[&resource], static_cast<std::uint32_t>(resource.name.size()));
      // Each byte becomes one 16-bit unit. Going through unsigned char stops sign extension, so
      // 0xC1 gives 0x00C1 and not 0xFFC1. The length before it counts units, and no zero follows.
      for (std::size_t i = 0; i < resource.name.size(); ++i)
        Put16(tree, name_at[&resource] + 2 + 2 * i, static_cast<unsigned char>(resource.name[i]));
    }
    std::copy(resource.data.begin(), resource.data.end(),
              tree.begin() + static_cast<std::ptrdiff_t>(data_at[&resource]));
  }
  return tree;
}

}  // namespace

PeBytes BuildPe(const std::vector<PeResourceSpec>& resources, PeWidth width) {
  const bool wide = width == PeWidth::k64;
  // The fixed part plus 16 directories of 8 bytes: 112 + 128 = 240 for PE32+, 96 + 128 = 224 for
  // PE32. The section table begins right after it.
  const std::size_t optional_size = wide ? 240 : 224;
  const PeBytes tree = ResourceTree(resources);
  const std::size_t raw_size = Align(tree.size(), kFileAlignment);
  PeBytes file(kPeResourceOffset + raw_size, 0);
  file[0] = 'M';
  file[1] = 'Z';
  Put32(file, 0x3c, kPeHeaderOffset);
  file[kPeHeaderOffset] = 'P';
  file[kPeHeaderOffset + 1] = 'E';
  // The file header follows the 4-byte signature and is 20 bytes long, which puts the optional
  // header at 0x44 + 20 = 0x58, the value of kPeOptionalOffset.
  const std::size_t header = kPeHeaderOffset + 4;
  Put16(file, header, wide ? 0x8664 : 0x14c);
  Put16(file, header + 2, 1);  // one section
  Put16(file, header + 16, static_cast<std::uint32_t>(optional_size));
  Put16(file, header + 18, 0x2102);  // executable, 32-bit words, a DLL
  const std::size_t optional = kPeOptionalOffset;
  Put16(file, optional, wide ? 0x20b : 0x10b);
  Put32(file, optional + 32, 0x1000);  // section alignment
  Put32(file, optional + 36, kFileAlignment);
  // Image size, in whole sections of memory: a tree of 220 bytes gives 0x1000 + 0x1000 = 0x2000.
  Put32(file, optional + 56, kSectionRva + static_cast<std::uint32_t>(Align(tree.size(), 0x1000)));
  Put32(file, optional + 60, kPeResourceOffset);  // size of the headers
  const std::size_t directories = optional + (wide ? 112 : 96);
  // The number of directories stands just before the first of them; the resource directory is the
  // one with index 2.
  Put32(file, directories - 4, 16);
  Put32(file, directories + 2 * 8, kSectionRva);
  Put32(file, directories + 2 * 8 + 4, static_cast<std::uint32_t>(tree.size()));
  const std::size_t section = optional + optional_size;
  const char name[] = ".rsrc";
  std::copy(name, name + 5, file.begin() + static_cast<std::ptrdiff_t>(section));
  // The size in memory is the tree's exact length, while the size in the file further down is
  // padded to kFileAlignment: 220 against 512.
  Put32(file, section + 8, static_cast<std::uint32_t>(tree.size()));
  Put32(file, section + 12, kSectionRva);
  Put32(file, section + 16, static_cast<std::uint32_t>(raw_size));
  Put32(file, section + 20, kPeResourceOffset);
  Put32(file, section + 36, 0x40000040);  // initialised data, readable
  std::copy(tree.begin(), tree.end(), file.begin() + kPeResourceOffset);
  return file;
}

PeBytes PackageInfoData(std::uint32_t flags) {
  PeBytes data(4, 0);
  Put32(data, 0, flags);
  const auto name = [&](const std::string& text) {
    data.insert(data.end(), text.begin(), text.end());
    data.push_back(0);
  };
  const auto count = [&](std::uint32_t n) {
    // Room must be made first, because Put32 only overwrites.
    data.resize(data.size() + 4);
    Put32(data, data.size() - 4, n);
  };
  count(1);
  data.push_back(0x5A);  // check byte
  name("rtl");
  count(1);
  data.push_back(0x02);  // the package's own unit
  data.push_back(0x3C);
  name("AcmeGrid");
  return data;
}

PeBytes PackageFile(std::uint32_t flags, PeWidth width) {
  // DVCLAL comes first, so a reader has to find PACKAGEINFO by name; taking the first RCDATA
  // resource would give it these 16 filler bytes.
  return BuildPe(
      {{10, "DVCLAL", 0, PeBytes(16, 0xA5)}, {10, "PACKAGEINFO", 0, PackageInfoData(flags)}},
      width);
}

}  // namespace kvl_test
