/*
 * Computes, writes and compares the checksums of the listing block and of the single entries. Both
 * comparisons end in a ChecksumError built from a ChecksumMismatch, from which Describe makes the
 * message. An absent checksum passes silently, while an entry's checksum field that starts
 * properly but cannot be read is an error of its own.
 */
#include "archive/checksums.h"

#include <utility>

#include "archive/crc32.h"
#include "archive/message_text.h"
#include "platform/hex_text.h"

namespace archive {
namespace {

// One tag byte, four checksum bytes and four bytes of listing length.
constexpr std::size_t kHeadSize = 9;
constexpr std::size_t kHexDigits = 8;

std::uint32_t ReadUint32Le(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::string Describe(const ChecksumMismatch& mismatch) {
  const std::string where =
      mismatch.line_number == 0
          ? std::string("listing block")
          : "listing line " + std::to_string(mismatch.line_number) + ": entry";
  return where + " is damaged: the data file states " + ChecksumText(mismatch.expected) +
         ", its bytes give " + ChecksumText(mismatch.found);
}

// Starts behind the tag and the checksum, so writing those two does not alter the result. The
// length field is covered: a listing of 100 bytes sums the 104 bytes at offsets 5 to 108. It must
// be in place before WriteListingChecksum runs.
std::uint32_t ListingCrc(const std::vector<std::uint8_t>& file, std::size_t listing_size) {
  return Crc32Of(file.data() + 5, 4 + listing_size);
}

}  // namespace

std::string ChecksumText(std::uint32_t crc) {
  return std::string(kChecksumFieldPrefix) +
         platform::HexDigits32(crc, platform::HexLetters::Lower);
}

ChecksumError::ChecksumError(ChecksumMismatch mismatch)
    : DataFileError(Describe(mismatch)), mismatch_(std::move(mismatch)) {}

bool HasListingChecksum(const std::vector<std::uint8_t>& file) {
  // The size is tested first, so an empty or short file is never indexed.
  return file.size() >= kHeadSize && file[0] == kCheckedHeadTag;
}

void CheckListingChecksum(const std::vector<std::uint8_t>& file, std::size_t listing_size) {
  if (!HasListingChecksum(file)) return;
  const std::uint32_t expected = ReadUint32Le(file.data() + 1);
  const std::uint32_t found = ListingCrc(file, listing_size);
  if (found != expected) throw ChecksumError(ChecksumMismatch{0, {}, expected, found});
}

void WriteListingChecksum(std::vector<std::uint8_t>& file, std::size_t listing_size) {
  const std::uint32_t crc = ListingCrc(file, listing_size);
  file[0] = kCheckedHeadTag;
  // Lowest byte first, as ReadUint32Le expects: 0x12345678 is stored as 78 56 34 12.
  for (int i = 0; i < 4; ++i) file[1 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
}

std::optional<std::uint32_t> StatedChecksum(std::string_view line, std::size_t line_number) {
  const std::string field = CommaField(line, 3);
  // A field shorter than the prefix, even an empty one, compares unequal and so counts as no
  // checksum.
  if (field.compare(0, kChecksumFieldPrefix.size(), kChecksumFieldPrefix) != 0) {
    return std::nullopt;
  }
  const std::string_view digits = std::string_view(field).substr(kChecksumFieldPrefix.size());
  std::uint32_t value = 0;
  // Exactly eight digits fill the 32 bits, so the shifts below lose nothing. The first bad digit
  // ends the loop, and the value gathered so far is discarded by the throw.
  bool well_formed = digits.size() == kHexDigits;
  for (std::size_t i = 0; well_formed && i < digits.size(); ++i) {
    const int digit = platform::HexDigitValue(digits[i]);
    well_formed = digit >= 0;
    value = (value << 4) | static_cast<std::uint32_t>(digit & 0xF);
  }
  if (!well_formed) {
    throw DataFileError("listing line " + std::to_string(line_number) + ": checksum field " +
                        QuoteForMessage(field) + " is damaged");
  }
  return value;
}

void CheckEntryChecksum(std::string_view line, std::size_t line_number, std::uint32_t found) {
  const std::optional<std::uint32_t> expected = StatedChecksum(line, line_number);
  if (expected && *expected != found) {
    throw ChecksumError(ChecksumMismatch{line_number, std::string(line), *expected, found});
  }
}

void CheckEntryChecksum(std::string_view line, std::size_t line_number,
                        const std::vector<std::uint8_t>& decoded) {
  // Asked first so that the bytes of an entry without a checksum are not summed for nothing; a
  // damaged field already throws here.
  if (!StatedChecksum(line, line_number)) return;
  CheckEntryChecksum(line, line_number, Crc32Of(decoded));
}

}  // namespace archive
