// The program's version resource (what Windows shows as the file's
// properties), read and rewritten without Windows tools.
//
// The program's resources hold, besides the version resource the build made,
// an RCDATA resource of kVersionSpaceSize bytes with id kVersionSpaceId. A
// rewrite builds a complete new version resource into that space and points
// the version resource's data entry at it, so the file keeps its size and
// layout whatever the length of the vendor's texts; the build's own version
// resource stays behind unused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace archive {

inline constexpr std::uint32_t kVersionSpaceId = 32001;
inline constexpr std::size_t kVersionSpaceSize = 2048;

struct VersionInfo {
  // The fixed part's version numbers, most significant first.
  std::uint16_t file_version[4] = {};
  std::uint16_t product_version[4] = {};
  // The string table's values by key ("ProductName", "CompanyName", ...), as
  // UTF-8.
  std::map<std::string, std::string> strings;
};

// The version resource of a program file; nullopt when it has none that reads.
std::optional<VersionInfo> ReadVersionInfo(const std::vector<std::uint8_t>& program);

// Replaces the program's version resource by `info` (its fixed part's other
// fields are kept). Throws std::invalid_argument naming what is missing: no
// version resource, no space for it, texts too long for the space.
void WriteVersionInfo(std::vector<std::uint8_t>& program, const VersionInfo& info);

// "2.1.3" as version numbers: one to four decimal parts of at most 65535;
// nullopt for anything else (the string table keeps such a version as text).
std::optional<std::vector<std::uint16_t>> ParseVersionNumbers(const std::string& text);

}  // namespace archive
