// Packing a manifest's sources into a data file: the loop that `create` and
// `bundle` share. The sources are read one at a time and only their encoded
// streams are kept, so memory follows the packed size, not the sources'.
#pragma once

#include <cstddef>
#include <string>

#include "archive/data_file.h"
#include "lh5/lh5.h"
#include "tools/kvlpack/kvlpack.h"
#include "tools/kvlpack/manifest.h"

namespace kvlpack {

// The most a manifest may be: far beyond any library's, short of a file that
// was never one (/dev/zero).
inline constexpr std::size_t kMostManifestBytes = std::size_t{64} << 20;
// The most a data file may be: the installer holds it in memory and reads no
// file past 2 GiB.
inline constexpr std::size_t kMostDataFileBytes = 0x7FFFFFFF;
// The most one source may be: an entry's size is a signed 32-bit number.
inline constexpr std::size_t kMostSourceBytes = 0x7FFFFFFF;

struct PackedManifest {
  Manifest manifest;
  Bytes data_file;
  std::size_t source_bytes = 0;
};

// What a vendor may ask of the packing: listing checks to let through, and
// how hard the encoder works.
struct PackOptions {
  AllowedChecks allowed;
  lh5::Effort effort = lh5::Effort::kDefault;
};

// Reads and checks the manifest (its warnings printed as "kvlpack <command>:
// warning: ..."), then packs every line's source. Throws ToolError naming the
// manifest's line for a source that cannot be read, and for a data file that
// would grow past kMostDataFileBytes.
PackedManifest PackManifest(const std::string& manifest_path, const std::string& command,
                            const PackOptions& options = {});

// The source of a manifest line as the installer's entry should decode to:
// empty for a line without a source. Only a regular file of at most
// kMostSourceBytes is read (ReadRegularFile); throws ToolError naming the
// line, the file and what is wrong.
Bytes ReadLineSource(const std::string& manifest_path, const ManifestLine& line);

}  // namespace kvlpack
