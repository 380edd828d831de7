// The data file and its listing.
//
// Layout: 5 bytes that are not interpreted; the length L of the listing block
// (32-bit signed little-endian); the listing block (an LH5 stream of L bytes
// whose decoded bytes are the listing text); then the entry blocks back to
// back, one LH5 stream per listing line, in the order of the lines, each as
// long as field 1 of its line. Bytes behind the last entry are ignored.
//
// A listing line: "size,[group_tag]\[macro]\relative\path" (field 2 is the
// group tag, one separator, the destination macro, one separator, the path).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "archive/package_kind.h"
#include "lh5/lh5.h"
#include "platform/file_system.h"
#include "platform/windows_path.h"

namespace archive {

// Bad data-file structure: too short, a bad length or size, a block past the
// end of the file. The message names the line (1-based) where there is one.
class DataFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Lower-cases the letters A to Z only.
using platform::LowerAscii;

// The listing text, split into lines as they are read: memory follows the
// text, not the count of its lines (a few bytes of line breaks decode to
// millions of lines). Lines break at CR LF, a lone CR or a lone LF; a NUL ends
// the text; a last line without a break is a line; a break at the very end
// adds no empty line.
class Listing {
 public:
  Listing() = default;
  explicit Listing(std::vector<std::uint8_t> text);

  // The number of lines, counted once without keeping them.
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // The next line, in the order of the text; valid while the listing lives.
  // Called after the last line, it gives an empty line.
  std::string_view NextLine();

 private:
  std::vector<std::uint8_t> text_;
  std::size_t end_ = 0;  // where the text ends: its size or its first NUL
  std::size_t count_ = 0;
  std::size_t next_ = 0;
};

// Field n (from 1) between commas, with characters below 33 trimmed from both
// ends; empty when n < 1 or the line has fewer fields.
std::string CommaField(std::string_view line, int n);

// Everything up to the first "]" and the one character behind it give way to
// the replacement; empty when there is no "[" before the first "]".
std::string BracketSubstitution(std::string_view text, std::string_view replacement);

struct Directories {
  std::string install_dir;   // ends with a backslash
  std::string windows_dir;   // no trailing backslash
  std::string system_dir;    // no trailing backslash
  std::string ide_root_dir;  // possibly empty, no backslash added
  std::string bpl_dir;       // the IDE's package folder ("[bpl_dir]"), possibly empty
  std::string dcp_dir;       // the IDE's compiled-package folder ("[dcp_dir]"), possibly empty
};

struct Destination {
  enum class Status {
    Resolved,
    Unparseable,  // no macro found: `text` says what the engine reports
    Unsafe,       // the relative part has a ".." segment: it would escape its directory
  };
  Status status = Status::Resolved;
  std::string path;  // Resolved: the full destination
  // Unparseable: field 2 lower-cased, without its group tag ("[macro]\relative\path");
  // Unsafe: the offending relative part.
  std::string text;
};

// True when a segment of the path (split at "\" and "/") names the parent
// directory: "..", or any run of dots and blanks with two dots or more, which
// Windows takes as ".." once it drops a segment's trailing dots and blanks.
bool HasParentSegment(std::string_view path);

// Resolves field 2 of a listing line against the directories.
Destination ResolveDestination(std::string_view line, const Directories& dirs);

enum class Group { None, Common, Demo, WithoutSource, WithSource };

// The first group (in the order common, demo, without-source, with-source) that
// the line belongs to for the product and version, or None.
Group GroupOf(std::string_view line, std::string_view product_key, std::string_view version_key);
inline bool BelongsToGroup(std::string_view line, std::string_view product_key,
                           std::string_view version_key) {
  return GroupOf(line, product_key, version_key) != Group::None;
}
const char* GroupName(Group group);  // "common", "demo", "without-source", "with-source", "none"

bool IsPackageLine(std::string_view destination);     // lower-cased contains ".bpl"
bool IsSearchPathLine(std::string_view destination);  // contains "searchpathadd"

// Decodes an LH5 stream into `out` (emptied first), its storage sized once
// from the stream's stated size, so that it never grows by doubling: an entry
// costs its decoded size. Throws lh5::DecodeError.
void DecodeBlock(const std::uint8_t* block, std::size_t size, std::vector<std::uint8_t>& out);

// The decoded size that a stream's 4-byte head states; 0 for a head that
// states 0 or below, or a stream shorter than its head.
std::size_t StatedDecodedSize(const std::uint8_t* block, std::size_t size);

// Field 1 as a block size: a positive decimal number of at most 2^31 - 1
// (digits only, blanks around them trimmed), or DataFileError naming the line
// (1-based) and what is wrong.
std::size_t EntrySize(std::string_view line, std::size_t line_number);

// A data file held in memory, read front to back. It refers to the caller's
// bytes, which must outlive it.
class DataFileReader {
 public:
  // Checks the 9-byte head; throws DataFileError.
  explicit DataFileReader(const std::vector<std::uint8_t>& bytes);

  // Decodes the listing block (throws DataFileError or lh5::DecodeError).
  // Leaves the read position at the first entry block.
  Listing OpenListing();
  // OpenListing's lines all at once, for listings known to be small.
  std::vector<std::string> ReadListing();
  // The next `size` bytes as an entry block (a whole LH5 stream); throws
  // DataFileError naming the line when it runs past the end of the file.
  std::pair<const std::uint8_t*, std::size_t> NextEntry(std::size_t size, std::size_t line_number);
  std::size_t Position() const { return position_; }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t position_ = 0;
};

// Where an entry block lies in the data file.
struct EntryBlock {
  std::uint64_t offset = 0;
  std::size_t size = 0;
};

// A data file read through an open file, front to back, so that memory does
// not follow its size: the head and the listing are read whole, each entry
// block is read whole, read in pieces or passed over. Its errors read as
// DataFileReader's for the same bytes.
class DataFileStream {
 public:
  // Checks the 9-byte head; throws DataFileError. `file` must outlive it.
  explicit DataFileStream(platform::FileReader& file);

  Listing OpenListing();
  // The block of the next `size` bytes; throws DataFileError naming the line
  // when it runs past the end of the file.
  EntryBlock NextEntry(std::size_t size, std::size_t line_number);
  // The decoded size the block's head states (as StatedDecodedSize).
  std::size_t StatedDecodedSize(const EntryBlock& block);
  // The whole block into `out`.
  void ReadBlock(const EntryBlock& block, std::vector<std::uint8_t>& out);

  // The block's bytes in pieces, for a streaming decode.
  class BlockSource : public lh5::ByteSource {
   public:
    BlockSource(DataFileStream& stream, const EntryBlock& block);
    std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override;

   private:
    DataFileStream& stream_;
    std::size_t left_;
  };

 private:
  // Reads exactly `size` bytes at `offset`, or throws DataFileError.
  void ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size);
  std::size_t ReadSome(std::uint8_t* buffer, std::size_t capacity);
  void MoveTo(std::uint64_t offset);
  platform::FileReader& file_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;       // the next entry block's offset
  std::uint64_t file_position_ = 0;  // where the next read of `file_` starts
};

// Builds a data file: a 5-byte head that carries the listing's checksum
// (checksums.h), the listing block, then the entry blocks. Each line's field 1
// is written from its entry's stream, field 3 from its checksum where it has
// one, and a package's marker (package_kind.h) behind them; the listing's
// lines end in CR LF. Throws std::invalid_argument for a
// field 2 holding a comma, CR, LF or NUL, or an empty or oversized stream.
struct DataFileEntry {
  std::string field2;                           // "[group]\[macro]\path"
  std::vector<std::uint8_t> stream;             // the entry's LH5 stream
  std::optional<std::uint32_t> checksum;        // CRC-32 of the decoded bytes
  std::optional<PackageMarker> package_marker;  // the vendor's word on a package's kind
};
std::vector<std::uint8_t> BuildDataFile(const std::vector<DataFileEntry>& entries);

// An entry that holds `contents`: its stream, packed as hard as `effort`
// says, and its checksum.
DataFileEntry PackEntry(std::string field2, const std::vector<std::uint8_t>& contents,
                        lh5::Effort effort = lh5::Effort::kDefault);

}  // namespace archive
