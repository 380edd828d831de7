// Reads an arbitrary data file the way an installation does: the head and the
// listing's checksum, the listing, then for every line its entry block,
// destination and group, and the decoded entry checked against its checksum. Every failure must be
// a DataFileError or lh5::DecodeError; the sanitizers catch any read outside the buffers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/checksums.h"
#include "archive/data_file.h"
#include "archive/package_kind.h"
#include "lh5/lh5.h"

namespace {

const archive::Directories kDirs{"D:\\Components\\",
                                 "C:\\WINDOWS",
                                 "C:\\WINDOWS\\SYSTEM",
                                 "C:\\Program Files\\Borland\\Delphi5",
                                 "C:\\Users\\Public\\Documents\\Bpl",
                                 "C:\\Users\\Public\\Documents\\Dcp"};

void CheckLine(const std::string& line) {
  const archive::Destination destination = archive::ResolveDestination(line, kDirs);
  if (destination.status == archive::Destination::Status::Resolved) {
    // Whatever the listing says, a resolved destination lies under the
    // directory its macro names (or is empty when R's first "]" precedes its
    // "[") and never climbs out of it.
    const std::string& path = destination.path;
    const bool under_a_directory = path.empty() || path.rfind(kDirs.install_dir, 0) == 0 ||
                                   path.rfind(kDirs.windows_dir + "\\", 0) == 0 ||
                                   path.rfind(kDirs.ide_root_dir + "\\", 0) == 0 ||
                                   path.rfind(kDirs.bpl_dir + "\\", 0) == 0 ||
                                   path.rfind(kDirs.dcp_dir + "\\", 0) == 0;
    if (!under_a_directory || archive::HasParentSegment(path)) __builtin_trap();
    archive::IsPackageLine(path);
    archive::IsSearchPathLine(path);
  }
  for (const char* product : {"delphi", "builder"}) {
    for (const char* version : {"3", "5"}) archive::GroupOf(line, product, version);
  }
  // A package's marker, when the line has one, is one the installer knows.
  if (const auto marker = archive::PackageMarkerOf(line)) {
    if (archive::LowerAscii(line).find(archive::PackageMarkerField(*marker)) == std::string::npos)
      __builtin_trap();
  }
}

// The decoded size that a stream's head states. Streams that state more than
// kDecodeCap are not decoded here: the decoder has a fuzz target of its own,
// and this one spends its time on the reader and the listing rules.
constexpr std::int64_t kDecodeCap = 1 << 20;
std::int64_t StatedSize(const std::uint8_t* stream, std::size_t size) {
  return lh5::StatedSize(stream, size).value_or(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 13 && StatedSize(data + 9, size - 9) > kDecodeCap) return 0;
  const std::vector<std::uint8_t> bytes(data, data + size);
  try {
    archive::DataFileReader reader(bytes);
    const std::vector<std::string> lines = reader.ReadListing();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::size_t entry_size = archive::EntrySize(lines[i], i + 1);
      const auto [stream, stream_size] = reader.NextEntry(entry_size, i + 1);
      if (stream_size != entry_size || reader.Position() > bytes.size()) __builtin_trap();
      CheckLine(lines[i]);
      if (StatedSize(stream, stream_size) > kDecodeCap) continue;
      try {
        lh5::Bytes decoded;
        lh5::Decode(stream, stream_size, decoded);
        archive::CheckEntryChecksum(lines[i], i + 1, decoded);
      } catch (const lh5::DecodeError&) {
        // A bad entry is the decoder's matter; the next line's block still follows.
      } catch (const archive::ChecksumError& error) {
        // A damaged entry is refused with what its line states and what its bytes give.
        if (error.mismatch().line_number != i + 1 ||
            error.mismatch().expected == error.mismatch().found) {
          __builtin_trap();
        }
      } catch (const archive::DataFileError&) {
        // A damaged checksum field.
      }
    }
  } catch (const archive::DataFileError&) {
  } catch (const lh5::DecodeError&) {
  }
  return 0;
}
