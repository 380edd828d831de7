/*
 * Reads and builds the data file: a 9-byte head, a compressed listing block, then the entry blocks
 * back to back with nothing between them. Both readers, one over bytes in memory and one over an
 * open file, must open the listing first, since that moves `position_` to the first entry. The
 * caller then takes each line's size from its first field and asks for the next entry once per
 * line, in listing order. The line helpers turn a line's second field into a group and a
 * destination path. The builder at the end writes the same layout the readers expect.
 */
#include "archive/data_file.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "archive/checksums.h"
#include "archive/crc32.h"
#include "archive/message_text.h"
#include "lh5/lh5.h"
#include "lh5/little_endian.h"

namespace archive {
namespace {

constexpr std::size_t kHeadSize = 9;  // 5 bytes not interpreted + the listing length
// The length is a 32-bit little-endian number in bytes 5 to 8, so the listing block starts at
// offset 9.
constexpr std::size_t kLengthOffset = 5;

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The cast matters where char is signed: a byte of 0x80 or above would be negative there, and
// would be trimmed as if it were a blank.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) < 33; }

std::string LineLabel(std::size_t line_number) {
  return "listing line " + std::to_string(line_number);
}

// A path segment that Windows would take as the parent directory. Windows
// drops trailing dots and blanks from a segment, so "..." and ".. " name the
// parent as well; a segment of dots and blanks with at least two dots is
// treated as one.
bool IsParentSegment(std::string_view segment) {
  int dots = 0;
  for (char c : segment) {
    if (c == '.') {
      ++dots;
    } else if (c != ' ') {
      return false;
    }
  }
  // Blanks between dots do not matter: ". ." counts two dots and is refused, while "." counts one
  // and passes.
  return dots >= 2;
}

// The directory of the macro that `rest` (field 2 behind its group tag)
// names, tested in a fixed order; nullopt when it names none.
std::optional<std::string> MacroDirectory(std::string_view rest, const Directories& dirs) {
  // Each directory but the install directory gets a backslash here, because BracketSubstitution
  // drops the separator behind the macro. The install directory already ends with its own.
  if (Contains(rest, "[window]")) return dirs.windows_dir + "\\";
  if (Contains(rest, "[window_sys]")) return dirs.system_dir + "\\";
  if (Contains(rest, "_root_dir]")) return dirs.ide_root_dir + "\\";
  if (Contains(rest, "[installpath]")) return dirs.install_dir;
  // The IDE's own package folders come last, so that a line naming one of the
  // macros above resolves to that macro's directory.
  if (Contains(rest, "[bpl_dir]")) return dirs.bpl_dir + "\\";
  if (Contains(rest, "[dcp_dir]")) return dirs.dcp_dir + "\\";
  return std::nullopt;
}

}  // namespace

bool HasParentSegment(std::string_view path) {
  std::size_t start = 0;
  // The bound includes path.size(), so an empty last segment is still looked at. "a\..\b" is split
  // into "a", ".." and "b", and the second one gives true.
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    if (IsParentSegment(path.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

namespace {

// The line that starts at `start` of text[0, end): where it ends and where
// the next one starts.
void FindLineEnd(const std::uint8_t* text, std::size_t end, std::size_t start,
                 std::size_t& line_end, std::size_t& next_start) {
  std::size_t at = start;
  while (at < end && text[at] != '\r' && text[at] != '\n') ++at;
  line_end = at;
  // CR LF counts as one break, a lone CR or LF as one too. For "a\r\nb" from 0 the line ends at 1
  // and the next starts at 3. At the end of the text `next_start` equals `end`, so a final break
  // opens no further line.
  const bool crlf = at + 1 < end && text[at] == '\r' && text[at + 1] == '\n';
  next_start = at < end ? at + (crlf ? 2 : 1) : end;
}

}  // namespace

// The text counts only up to its first zero byte. The lines are counted here in a pass of their
// own, so that the size is known before NextLine has walked anything.
Listing::Listing(std::vector<std::uint8_t> text) : text_(std::move(text)) {
  end_ = text_.size();
  for (std::size_t i = 0; i < text_.size(); ++i) {
    if (text_[i] == 0) {
      end_ = i;
      break;
    }
  }
  for (std::size_t start = 0, line_end = 0; start < end_; ++count_) {
    // `start` goes in by value and comes back by reference as the next line's start, which is what
    // moves the loop on.
    FindLineEnd(text_.data(), end_, start, line_end, start);
  }
}

// The view points into `text_` and copies nothing, so it must not outlive that buffer. A call
// after the last line returns an empty view and stays at the end.
std::string_view Listing::NextLine() {
  std::size_t line_end = 0;
  const std::size_t start = next_;
  FindLineEnd(text_.data(), end_, start, line_end, next_);
  return std::string_view(reinterpret_cast<const char*>(text_.data()) + start, line_end - start);
}

// Fields count from 1 and are trimmed of blanks and control characters at both ends. A field that
// is missing gives the same empty string as one that is blank: for "120, x ,7", field 2 is "x" and
// field 4 is empty.
std::string CommaField(std::string_view line, int n) {
  if (n < 1) return {};
  std::size_t start = 0;
  for (int field = 1; field < n; ++field) {
    const std::size_t comma = line.find(',', start);
    if (comma == std::string_view::npos) return {};
    start = comma + 1;
  }
  std::size_t end = line.find(',', start);
  if (end == std::string_view::npos) end = line.size();
  while (start < end && IsBlankOrControl(line[start])) ++start;
  while (end > start && IsBlankOrControl(line[end - 1])) --end;
  return std::string(line.substr(start, end - start));
}

// Puts `replacement` in place of everything up to the first "]" and one character more.
// "[window]\a.txt" has its "]" at 7, so the text from 9, "a.txt", is kept. Without a "[" followed
// by a "]" the result is empty and the replacement is lost too.
std::string BracketSubstitution(std::string_view text, std::string_view replacement) {
  const std::size_t open = text.find('[');
  const std::size_t close = text.find(']');
  if (open == std::string_view::npos || close == std::string_view::npos || open > close) {
    return {};
  }
  // The "]" and the one separator character behind it are dropped.
  const std::size_t rest = close + 2;
  std::string result(replacement);
  // When "]" is the last character, `rest` is one past the size, and substr would throw without
  // this test.
  if (rest < text.size()) result.append(text.substr(rest));
  return result;
}

// Field 2 holds a group tag, one separator, then a macro and a relative path. "[common_files]
// [window]\sub\a.dll" loses its tag first, then "[window]\" is exchanged for the Windows directory
// and a backslash, with "sub\a.dll" behind it. The field is lowered first because the macros are
// compared in lower case, so the listing's part of the path comes out in lower case as well.
Destination ResolveDestination(std::string_view line, const Directories& dirs) {
  const std::string f = LowerAscii(CommaField(line, 2));
  const std::string rest = BracketSubstitution(f, "");  // without the group tag

  Destination destination;
  const std::optional<std::string> directory = MacroDirectory(rest, dirs);
  if (!directory) {
    destination.status = Destination::Status::Unparseable;
    destination.text = rest;
    return destination;
  }
  // The part that the listing places under the directory: what replaces
  // everything up to the macro's "]" and its separator.
  const std::string relative = BracketSubstitution(rest, "");
  // Only the listing's own part is tested, before any path is set. The directory in front of it
  // comes from the caller.
  if (HasParentSegment(relative)) {
    destination.status = Destination::Status::Unsafe;
    destination.text = relative;
    return destination;
  }
  destination.path = BracketSubstitution(rest, *directory);
  return destination;
}

// The first group that matches wins, in the order below. With product "abc" and version "7",
// "[demo_abc_files]" and "[demo_abc_7]" are both Demo. Common accepts only the product form, so
// "[common_abc_7]" ends as None.
Group GroupOf(std::string_view line, std::string_view product_key, std::string_view version_key) {
  const std::string f = LowerAscii(CommaField(line, 2));
  const std::string product = std::string(product_key);
  const bool product_test = Contains(f, LowerAscii(product + "_files]"));
  const bool version_test = Contains(f, LowerAscii(product + "_" + std::string(version_key) + "]"));
  const bool product_or_version = product_test || version_test;

  // The group words are compared with the line as stored: tags are lower case,
  // and only "[with_source_files]" is also recognised in capitals.
  if (Contains(line, "[common_files]") || (product_test && Contains(line, "[common_"))) {
    return Group::Common;
  }
  if (Contains(line, "[demo_files]") || (product_or_version && Contains(line, "[demo_"))) {
    return Group::Demo;
  }
  if (Contains(line, "[without_source_files]") ||
      (product_or_version && Contains(line, "[without_source_"))) {
    return Group::WithoutSource;
  }
  if (Contains(LowerAscii(line), "[with_source_files]") ||
      (product_or_version && Contains(line, "[with_source_"))) {
    return Group::WithSource;
  }
  return Group::None;
}

const char* GroupName(Group group) {
  switch (group) {
    case Group::Common:
      return "common";
    case Group::Demo:
      return "demo";
    case Group::WithoutSource:
      return "without-source";
    case Group::WithSource:
      return "with-source";
    case Group::None:
      break;
  }
  return "none";
}

// Finds ".bpl" anywhere in the text and in any case, not only as the final extension.
bool IsPackageLine(std::string_view destination) {
  return Contains(LowerAscii(destination), ".bpl");
}

bool IsSearchPathLine(std::string_view destination) {
  // Unlike the package test this one does not lower its argument, so the caller has to pass text
  // already in lower case, as ResolveDestination produces.
  return Contains(destination, "searchpathadd");
}

// Returns a number from 1 to 2147483647 or throws with the line's number. Signs and inner blanks
// are refused, leading zeros are not: "007" is 7.
std::size_t EntrySize(std::string_view line, std::size_t line_number) {
  // Field 1, trimmed as CommaField trims it, without copying a line that may
  // be huge.
  std::string_view field = line.substr(0, line.find(','));
  while (!field.empty() && IsBlankOrControl(field.front())) field.remove_prefix(1);
  while (!field.empty() && IsBlankOrControl(field.back())) field.remove_suffix(1);
  const auto fail = [&](const char* what) {
    return DataFileError(LineLabel(line_number) + ": entry size " + QuoteForMessage(field) + " " +
                         what);
  };
  if (field.empty()) throw fail("is missing");
  std::uint64_t value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') throw fail("is not a decimal number");
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so `value` is at most 2147483647 before the next multiplication and
    // the 64-bit sum cannot overflow. "2147483648" fails at its last digit.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      throw fail("is larger than a data file can hold");
    }
  }
  if (value == 0) throw fail("is not positive");
  return static_cast<std::size_t>(value);
}

DataFileReader::DataFileReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {
  // This also keeps `bytes_.size() - kHeadSize` in OpenListing from wrapping below zero.
  if (bytes_.size() < kHeadSize) {
    throw DataFileError("data file is " + std::to_string(bytes_.size()) +
                        " bytes long, shorter than its 9-byte head");
  }
  position_ = kLengthOffset;
}

Listing DataFileReader::OpenListing() {
  // Read as signed, so a length with its top bit set turns negative and is refused together with
  // zero.
  const std::int32_t length =
      static_cast<std::int32_t>(lh5::ReadUint32Le(bytes_.data() + kLengthOffset));
  if (length <= 0) {
    throw DataFileError("listing block length " + std::to_string(length) + " is not positive");
  }
  const std::size_t size = static_cast<std::size_t>(length);
  if (size > bytes_.size() - kHeadSize) {
    throw DataFileError("listing block of " + std::to_string(size) +
                        " bytes at offset 9 runs past the end of the data file (" +
                        std::to_string(bytes_.size()) + " bytes)");
  }
  // Comes before decoding, so that a damaged listing is reported as a checksum mismatch and not as
  // whatever the decoder makes of it.
  CheckListingChecksum(bytes_, size);
  lh5::Bytes text;
  DecodeBlock(bytes_.data() + kHeadSize, size, text);
  position_ = kHeadSize + size;
  return Listing(std::move(text));
}

// The lines are copied into strings because the views die with the local listing. It goes through
// OpenListing and so leaves `position_` at the first entry too.
std::vector<std::string> DataFileReader::ReadListing() {
  Listing listing = OpenListing();
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < listing.size(); ++i) lines.emplace_back(listing.NextLine());
  return lines;
}

// Gives 0 when the block states no size or one that is not positive; DecodeBlock then reserves
// nothing ahead.
std::size_t StatedDecodedSize(const std::uint8_t* block, std::size_t size) {
  const std::int32_t stated = lh5::StatedSize(block, size).value_or(0);
  return stated > 0 ? static_cast<std::size_t>(stated) : 0;
}

void DecodeBlock(const std::uint8_t* block, std::size_t size, std::vector<std::uint8_t>& out) {
  // Clearing keeps the capacity, so a caller that passes the same vector for entry after entry
  // allocates here only when a larger one comes.
  out.clear();
  const std::size_t stated = StatedDecodedSize(block, size);
  if (stated > out.capacity()) {
    // A new buffer rather than reserve(): reserve would copy nothing but still
    // hold the old storage and the new one at once.
    std::vector<std::uint8_t>().swap(out);
    out.reserve(stated);
  }
  lh5::Decode(block, size, out);
}

// Only the sizes tell where an entry lies, so the call is needed for entries that are not
// installed as well; leaving one out shifts all later ones. After a listing block of 100 bytes the
// first entry is at 109, and with size 50 the next is at 159. The pointer leads into `bytes_`,
// without a copy.
std::pair<const std::uint8_t*, std::size_t> DataFileReader::NextEntry(std::size_t size,
                                                                      std::size_t line_number) {
  // Subtracting from the file's size, once `position_` is known to lie within it, avoids a sum
  // that could overflow.
  if (position_ > bytes_.size() || size > bytes_.size() - position_) {
    throw DataFileError(LineLabel(line_number) + ": entry block of " + std::to_string(size) +
                        " bytes at offset " + std::to_string(position_) +
                        " runs past the end of the data file (" + std::to_string(bytes_.size()) +
                        " bytes)");
  }
  const std::uint8_t* start = bytes_.data() + position_;
  position_ += size;
  return {start, size};
}

DataFileStream::DataFileStream(platform::FileReader& file) : file_(file), size_(file.Size()) {
  if (size_ < kHeadSize) {
    throw DataFileError("data file is " + std::to_string(size_) +
                        " bytes long, shorter than its 9-byte head");
  }
  position_ = kLengthOffset;
}

void DataFileStream::MoveTo(std::uint64_t offset) {
  // `file_position_` mirrors the file's own position, which saves the seek when blocks are read
  // one after the other. It holds only while all reads go through ReadSome.
  if (offset == file_position_) return;
  file_.Seek(offset);
  file_position_ = offset;
}

std::size_t DataFileStream::ReadSome(std::uint8_t* buffer, std::size_t capacity) {
  const std::size_t got = file_.Read(buffer, capacity);
  file_position_ += got;
  return got;
}

void DataFileStream::ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) {
  MoveTo(offset);
  std::size_t done = 0;
  // One read may return fewer bytes than asked for, so this goes on until `size` is reached. A
  // read of 0 bytes is the end of the file.
  while (done < size) {
    const std::size_t got = ReadSome(buffer + done, size - done);
    if (got == 0) {
      throw DataFileError("data file ends at offset " + std::to_string(offset + done) +
                          ", before the " + std::to_string(size) + " bytes at offset " +
                          std::to_string(offset) + " (it became shorter while it was read)");
    }
    done += got;
  }
}

Listing DataFileStream::OpenListing() {
  std::vector<std::uint8_t> head(kHeadSize);
  ReadAt(0, head.data(), kHeadSize);
  const std::int32_t length =
      static_cast<std::int32_t>(lh5::ReadUint32Le(head.data() + kLengthOffset));
  if (length <= 0) {
    throw DataFileError("listing block length " + std::to_string(length) + " is not positive");
  }
  const std::size_t size = static_cast<std::size_t>(length);
  if (size > size_ - kHeadSize) {
    throw DataFileError("listing block of " + std::to_string(size) +
                        " bytes at offset 9 runs past the end of the data file (" +
                        std::to_string(size_) + " bytes)");
  }
  // The head and the listing block together, as the checksum covers them.
  head.resize(kHeadSize + size);
  // Continues right where the head ended, so MoveTo has no seek to make.
  ReadAt(kHeadSize, head.data() + kHeadSize, size);
  CheckListingChecksum(head, size);
  lh5::Bytes text;
  DecodeBlock(head.data() + kHeadSize, size, text);
  position_ = kHeadSize + size;
  return Listing(std::move(text));
}

EntryBlock DataFileStream::NextEntry(std::size_t size, std::size_t line_number) {
  if (position_ > size_ || size > size_ - position_) {
    throw DataFileError(LineLabel(line_number) + ": entry block of " + std::to_string(size) +
                        " bytes at offset " + std::to_string(position_) +
                        " runs past the end of the data file (" + std::to_string(size_) +
                        " bytes)");
  }
  // Nothing is read yet: the block is only an offset and a size, which the methods below use to
  // fetch its bytes.
  const EntryBlock block{position_, size};
  position_ += size;
  return block;
}

std::size_t DataFileStream::StatedDecodedSize(const EntryBlock& block) {
  std::uint8_t head[4] = {};
  // A block shorter than four bytes is read only to its end, so that no bytes of the following
  // entry are taken for its size.
  const std::size_t size = std::min<std::size_t>(block.size, sizeof head);
  ReadAt(block.offset, head, size);
  // The qualifier is needed because the member of the same name hides the free function.
  return archive::StatedDecodedSize(head, size);
}

void DataFileStream::ReadBlock(const EntryBlock& block, std::vector<std::uint8_t>& out) {
  out.resize(block.size);
  ReadAt(block.offset, out.data(), block.size);
}

// The file is positioned once, here, and Read goes on from wherever it stands. No other read on
// the same stream may come between until the block is finished.
DataFileStream::BlockSource::BlockSource(DataFileStream& stream, const EntryBlock& block)
    : stream_(stream), left_(block.size) {
  stream_.MoveTo(block.offset);
}

std::size_t DataFileStream::BlockSource::Read(std::uint8_t* buffer, std::size_t capacity) {
  // Capped at what is left of the block, so a decoder asking for more does not run into the next
  // entry. It gets 0 at the block's end.
  const std::size_t got = left_ == 0 ? 0 : stream_.ReadSome(buffer, std::min(capacity, left_));
  left_ -= got;
  return got;
}

std::vector<std::uint8_t> BuildDataFile(const std::vector<DataFileEntry>& entries) {
  std::string listing;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const DataFileEntry& entry = entries[i];
    const std::string label =
        "entry " + std::to_string(i + 1) + " (" + ShownText(entry.field2) + ")";
    // The explicit length of 4 keeps the zero byte in the set. A zero byte would end the listing
    // for the reader, and a comma would shift the fields behind it.
    if (entry.field2.find_first_of(std::string(",\r\n\0", 4)) != std::string::npos) {
      throw std::invalid_argument(label + ": a listing field holds no comma or line break");
    }
    // The same range that EntrySize accepts when the line is read back.
    if (entry.stream.empty() ||
        entry.stream.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      throw std::invalid_argument(label + ": its stream size does not fit a listing line");
    }
    listing += std::to_string(entry.stream.size()) + "," + entry.field2;
    if (entry.checksum) listing += "," + ChecksumText(*entry.checksum);
    if (entry.package_marker) listing += "," + PackageMarkerField(*entry.package_marker);
    listing += "\r\n";
  }
  const lh5::Bytes listing_block =
      lh5::Encode(reinterpret_cast<const std::uint8_t*>(listing.data()), listing.size());
  if (listing_block.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::invalid_argument("the listing block is too large for a data file");
  }

  std::vector<std::uint8_t> file(kLengthOffset, 0);  // the checksum goes here below
  lh5::AppendUint32Le(file, static_cast<std::uint32_t>(listing_block.size()));
  file.insert(file.end(), listing_block.begin(), listing_block.end());
  // Has to follow the insertion of the length and the listing block, since the checksum covers
  // both.
  WriteListingChecksum(file, listing_block.size());
  // The order must be that of the listing lines, as the readers find each block by adding up the
  // sizes before it.
  for (const DataFileEntry& entry : entries) {
    file.insert(file.end(), entry.stream.begin(), entry.stream.end());
  }
  return file;
}

DataFileEntry PackEntry(std::string field2, const std::vector<std::uint8_t>& contents,
                        lh5::Effort effort) {
  // The checksum is taken over the unpacked contents, not the encoded stream, so it can be
  // compared only after decoding.
  return DataFileEntry{std::move(field2), lh5::Encode(contents, effort), Crc32Of(contents)};
}

}  // namespace archive
