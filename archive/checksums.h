// The checksums a data file carries, all CRC-32 (crc32.h), where a reader that
// knows nothing of them does not look:
// - the head's first 5 bytes: the tag byte kCheckedHeadTag and the checksum
//   of bytes 5 to 9 + L (the listing block's length and the block itself),
//   little-endian; a file whose first byte is anything else carries none;
// - field 3 of each listing line: "crc32=" and eight hex digits, the checksum
//   of the entry's decoded bytes. The line's size and destination come from
//   fields 1 and 2 alone, and the group tests that look at the whole line
//   look for words that start with "[", which neither the field's letters
//   ("crc32=", 0-9, a-f) nor the comma before it can form.
// A data file made before carries neither and installs unchecked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/data_file.h"

namespace archive {

inline constexpr std::uint8_t kCheckedHeadTag = 0xC5;
inline constexpr std::string_view kChecksumFieldPrefix = "crc32=";

// "crc32=" and the value as eight lower-case hex digits: the field as a
// listing line holds it, and how messages show a checksum.
std::string ChecksumText(std::uint32_t crc);

// A checksum that does not match. Typed, so that whoever reports it need not
// read it back out of a message.
struct ChecksumMismatch {
  std::size_t line_number = 0;  // from 1; 0 for the listing block
  std::string line;             // the listing line (empty for the listing block)
  std::uint32_t expected = 0;   // what the data file states
  std::uint32_t found = 0;      // what the bytes give
};

// The data file is damaged where `mismatch` says; the message names the line
// (or the listing block) and both checksums.
class ChecksumError : public DataFileError {
 public:
  explicit ChecksumError(ChecksumMismatch mismatch);
  const ChecksumMismatch& mismatch() const { return mismatch_; }

 private:
  ChecksumMismatch mismatch_;
};

// Head: whether it carries the listing's checksum, and the check itself.
bool HasListingChecksum(const std::vector<std::uint8_t>& file);
// Throws ChecksumError when the head carries a checksum that bytes
// [5, 9 + listing_size) do not give; the caller has made sure that they lie
// in the file.
void CheckListingChecksum(const std::vector<std::uint8_t>& file, std::size_t listing_size);
// Writes the tag and the checksum into the first 5 bytes of a file whose
// listing block (of `listing_size` bytes) stands at offset 9.
void WriteListingChecksum(std::vector<std::uint8_t>& file, std::size_t listing_size);

// The checksum field 3 of a listing line states for its entry; nullopt when
// field 3 is no checksum field. DataFileError naming the line when field 3
// starts as one but is not "crc32=" and eight hex digits.
std::optional<std::uint32_t> StatedChecksum(std::string_view line, std::size_t line_number);

// Throws ChecksumError unless `found` is what the line states; a line that
// states no checksum passes.
void CheckEntryChecksum(std::string_view line, std::size_t line_number, std::uint32_t found);
// The same for an entry decoded whole.
void CheckEntryChecksum(std::string_view line, std::size_t line_number,
                        const std::vector<std::uint8_t>& decoded);

}  // namespace archive
