// The data file's layout: the head, the listing block and the entry blocks.
#include "archive/data_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/checksums.h"
#include "lh5/lh5.h"

namespace archive {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string ToText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The value goes through an unsigned type so that the shifts act on its bit pattern: -1 is written
// as four 0xff bytes, and 2147483647 as ff ff ff 7f.
void AppendLe32(Bytes& out, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(bits >> shift));
}

// A data file put together by hand: any 5 leading bytes, the stated listing
// length (the real one unless given), the listing block, then the entry bytes.
Bytes HandMadeFile(const std::string& listing, const Bytes& entries,
                   std::optional<std::int32_t> stated_length = std::nullopt,
                   const std::string& head = "ABCDE") {
  // The block is packed first because its size is the default for the stated length. The head is
  // copied as it is and must be five characters long, or the length would not land at offset 5.
  const Bytes block = lh5::Encode(ToBytes(listing));
  Bytes file(head.begin(), head.end());
  AppendLe32(file, stated_length.value_or(static_cast<std::int32_t>(block.size())));
  file.insert(file.end(), block.begin(), block.end());
  file.insert(file.end(), entries.begin(), entries.end());
  return file;
}

// The text returned when nothing is thrown contains none of the fragments the tests search for, so
// a missing error fails them. An exception of another type passes through and fails the test by
// itself.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const DataFileError& error) {
    return error.what();
  }
  return "(no DataFileError)";
}

TEST(DataFile, BuildThenReadGivesTheLinesAndEveryEntry) {
  // The third text has an explicit length of 10 because it starts with a \0, where a plain literal
  // would end. The fourth is empty, yet its packed stream is not: BuildDataFile refuses an entry
  // without stream bytes.
  const std::vector<std::string> contents = {"Readme of the grid.\r\n", std::string(3000, 'x'),
                                             std::string("\0\1\2binary\xff", 10), ""};
  std::vector<DataFileEntry> entries = {
      {"[common_files]\\[installpath]\\Readme.txt", lh5::Encode(ToBytes(contents[0]))},
      {"[demo_delphi_5]\\[installpath]\\Lib\\Grid.dcu", lh5::Encode(ToBytes(contents[1]))},
      {"[with_source_delphi_files]\\[window_sys]\\GridPack50.bpl",
       lh5::Encode(ToBytes(contents[2]))},
      {"[common_delphi_files]\\[installpath]\\Lib\\searchpathadd",
       lh5::Encode(ToBytes(contents[3]))},
  };
  const Bytes file = BuildDataFile(entries);

  DataFileReader reader(file);
  const std::vector<std::string> lines = reader.ReadListing();
  ASSERT_EQ(lines.size(), entries.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    // These entries were made without a checksum, so a line is just the size of the packed stream,
    // a comma and field 2, with no third field.
    EXPECT_EQ(lines[i], std::to_string(entries[i].stream.size()) + "," + entries[i].field2);
    EXPECT_EQ(CommaField(lines[i], 2), entries[i].field2);
    // NextEntry hands out the block at the current position and moves past it, so the entries must
    // be taken in listing order. Line numbers count from 1, hence i + 1.
    const auto [data, size] = reader.NextEntry(EntrySize(lines[i], i + 1), i + 1);
    EXPECT_EQ(Bytes(data, data + size), entries[i].stream);
    Bytes decoded;
    lh5::Decode(data, size, decoded);
    EXPECT_EQ(ToText(decoded), contents[i]);
  }
  // Head, listing and the four blocks account for the whole file; a gap or an overlap would leave
  // the position elsewhere.
  EXPECT_EQ(reader.Position(), file.size());
  // The head carries the listing's checksum (checksums.h).
  EXPECT_EQ(file[0], kCheckedHeadTag);
}

TEST(DataFile, TheHeadIsNotInterpretedAndBytesBehindTheLastEntryAreIgnored) {
  const Bytes entry = lh5::Encode(ToBytes("hello"));
  Bytes entries = entry;
  entries.insert(entries.end(), {9, 9, 9});  // trailing bytes
  const std::string listing = std::to_string(entry.size()) + ",[common_files]\\[installpath]\\h";
  for (const std::string& head :
       {std::string("\0\0\0\0\0", 5), std::string("\xff\xff\xff\xff\xff")}) {
    const Bytes file = HandMadeFile(listing, entries, std::nullopt, head);
    DataFileReader reader(file);
    const auto lines = reader.ReadListing();
    ASSERT_EQ(lines.size(), 1u);
    const auto [data, size] = reader.NextEntry(EntrySize(lines[0], 1), 1);
    EXPECT_EQ(lh5::Decode(Bytes(data, data + size)), ToBytes("hello"));
    // The reader stops behind the last listed block, leaving the three 9s unread.
    EXPECT_EQ(reader.Position(), file.size() - 3);
  }
}

TEST(DataFile, AnEmptyListingHasNoLines) {
  const Bytes file = BuildDataFile({});
  DataFileReader reader(file);
  EXPECT_TRUE(reader.ReadListing().empty());
  EXPECT_EQ(reader.Position(), file.size());
}

TEST(DataFile, AFileShorterThanItsHeadIsAnError) {
  // 8 is the largest size that is still too short for the 5 leading bytes and the 4 of the length.
  // The error comes from the constructor, before a listing is asked for.
  for (std::size_t size : {0, 1, 5, 8}) {
    const Bytes file(size, 1);
    const std::string message = ErrorOf([&] { DataFileReader reader(file); });
    EXPECT_NE(message.find(std::to_string(size) + " bytes long"), std::string::npos) << message;
    EXPECT_NE(message.find("9-byte head"), std::string::npos) << message;
  }
}

TEST(DataFile, AListingLengthThatIsNotPositiveIsAnError) {
  // The smallest value is written as a subtraction because 2147483648 does not fit a 32-bit int,
  // and the list would then hold two different types.
  for (std::int32_t length : {0, -1, -2147483647 - 1}) {
    const Bytes file = HandMadeFile("1,[common_files]\\[installpath]\\a", {}, length);
    // The reader is built outside ErrorOf: a bad length must not fail the constructor, only
    // ReadListing.
    DataFileReader reader(file);
    const std::string message = ErrorOf([&] { reader.ReadListing(); });
    EXPECT_NE(message.find("listing block length " + std::to_string(length) + " is not positive"),
              std::string::npos)
        << message;
  }
}

TEST(DataFile, AListingBlockPastTheEndIsAnError) {
  const std::string listing = "1,[common_files]\\[installpath]\\a";
  const Bytes whole = HandMadeFile(listing, {});
  // One byte missing, and a length far beyond the file.
  const Bytes cut(whole.begin(), whole.end() - 1);
  // The length is the largest a signed 32-bit field can hold, while the block behind it has its
  // normal few bytes.
  const Bytes huge = HandMadeFile(listing, {}, 2147483647);
  for (const Bytes* file : {&cut, &huge}) {
    DataFileReader reader(*file);
    const std::string message = ErrorOf([&] { reader.ReadListing(); });
    EXPECT_NE(message.find("listing block of"), std::string::npos) << message;
    EXPECT_NE(message.find("runs past the end of the data file (" + std::to_string(file->size())),
              std::string::npos)
        << message;
  }
}

TEST(DataFile, AnEntryBlockPastTheEndNamesItsLine) {
  const Bytes first = lh5::Encode(ToBytes("first"));
  const Bytes second = lh5::Encode(ToBytes("second entry"));
  Bytes entries = first;
  // The listing still states the full size of the second block, so the first entry reads well and
  // the second misses its last byte.
  entries.insert(entries.end(), second.begin(), second.end() - 1);  // one byte short
  const std::string listing =
      std::to_string(first.size()) + ",[common_files]\\[installpath]\\a\r\n" +
      std::to_string(second.size()) + ",[common_files]\\[installpath]\\b\r\n";
  const Bytes file = HandMadeFile(listing, entries);
  DataFileReader reader(file);
  const auto lines = reader.ReadListing();
  ASSERT_EQ(lines.size(), 2u);
  reader.NextEntry(EntrySize(lines[0], 1), 1);
  // Taken after the first entry has been read, this is the offset the message must name and the
  // position the failed read must leave unchanged.
  const std::size_t before = reader.Position();
  const std::string message = ErrorOf([&] { reader.NextEntry(EntrySize(lines[1], 2), 2); });
  EXPECT_NE(message.find("listing line 2: entry block of " + std::to_string(second.size()) +
                         " bytes at offset " + std::to_string(before) + " runs past the end"),
            std::string::npos)
      << message;
  // For the size tried next, position + size would wrap to position - 1, which lies inside the
  // file, so a bound check on the plain sum would let it through.
  EXPECT_EQ(reader.Position(), before);  // nothing consumed by the failed read
  // A size that would wrap the position around is refused as well.
  EXPECT_NE(
      ErrorOf([&] { reader.NextEntry(static_cast<std::size_t>(-1), 3); }).find("listing line 3"),
      std::string::npos);
}

TEST(DataFile, EveryLineConsumesItsBlockInOrder) {
  // Three entries of different sizes: each line's block starts where the
  // previous one ended, whether or not the line would be installed.
  std::vector<DataFileEntry> entries;
  // Field 2 is the same for all three, so only the stated sizes tell the blocks apart. A block
  // skipped or started at a wrong offset would change the joined text.
  for (const char* text : {"aa", "bbbbbbbbbbbbbbbbbbbbbbbb", "c"}) {
    entries.push_back({"[demo_builder_4]\\[installpath]\\x", lh5::Encode(ToBytes(text))});
  }
  const Bytes file = BuildDataFile(entries);
  DataFileReader reader(file);
  const auto lines = reader.ReadListing();
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto [data, size] = reader.NextEntry(EntrySize(lines[i], i + 1), i + 1);
    joined += ToText(lh5::Decode(Bytes(data, data + size))) + "|";
  }
  EXPECT_EQ(joined, "aa|bbbbbbbbbbbbbbbbbbbbbbbb|c|");
}

TEST(DataFile, BuildRefusesFieldsThatCannotBeListed) {
  // The stream is valid, so in the loop only field 2 can be the reason for the refusal.
  const Bytes stream = lh5::Encode(ToBytes("x"));
  // A comma would end field 2 early and a line break would split the line in two. In the last text
  // the length 17 counts 14 characters of group, the backslash, the a and the \0, which a plain
  // literal would lose.
  for (const std::string& field2 :
       {std::string("[common_files]\\[installpath]\\a,b"), std::string("[common_files]\\a\r\nb"),
        std::string("[common_files]\\a\nb"), std::string("[common_files]\\a\0b", 17)}) {
    EXPECT_THROW(BuildDataFile({{field2, stream}}), std::invalid_argument);
  }
  // Here the field is good and the stream is empty: an entry must have at least one packed byte.
  EXPECT_THROW(BuildDataFile({{"[common_files]\\[installpath]\\a", {}}}), std::invalid_argument);
}

}  // namespace
}  // namespace archive

namespace archive {
namespace {

// An entry costs its decoded size: the buffer is sized once from the stated
// size, never by doubling, and one buffer serves every entry of a run.
TEST(DecodeBlock, SizesTheBufferOnceFromTheStatedSize) {
  struct Step {
    std::size_t size;
    std::size_t capacity;  // after the step
  };
  // The second step needs less than the buffer holds, so the capacity stays at 6 MiB. The third
  // must grow it to exactly 9 MiB, where doubling would give 12.
  const Step steps[] = {{6u << 20, 6u << 20}, {1u << 20, 6u << 20}, {9u << 20, 9u << 20}};
  std::vector<std::uint8_t> decoded;
  for (const Step& step : steps) {
    std::vector<std::uint8_t> data(step.size);
    // One byte in each 4096 gets the number of its block, so index 8192 holds 2. The numbers start
    // again at 0 after 256 blocks, that is after 1 MiB.
    for (std::size_t i = 0; i < data.size(); i += 4096)
      data[i] = static_cast<std::uint8_t>(i >> 12);
    const lh5::Bytes block = lh5::Encode(data);
    DecodeBlock(block.data(), block.size(), decoded);
    EXPECT_TRUE(decoded == data) << step.size;
    EXPECT_EQ(decoded.capacity(), step.capacity) << step.size;
    EXPECT_EQ(StatedDecodedSize(block.data(), block.size()), step.size);
  }
  // Four 0xff bytes, and a block of only three, must both state a size of 0 and not a huge one.
  // DecodeBlock then empties the buffer, which still held the 9 MiB of the last step.
  const std::uint8_t nothing[] = {0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(StatedDecodedSize(nothing, sizeof nothing), 0u);
  EXPECT_EQ(StatedDecodedSize(nothing, 3), 0u);
  DecodeBlock(nothing, sizeof nothing, decoded);
  EXPECT_TRUE(decoded.empty());
}

// The listing is split as it is read: a few bytes that decode to millions of
// line breaks give that many (empty) lines without holding them.
TEST(Listing, CountsTheLinesAndGivesThemInOrder) {
  // 4194304 line breaks give as many lines: a break ends a line, and nothing is counted behind the
  // last one.
  Listing listing(std::vector<std::uint8_t>(4u << 20, '\n'));
  EXPECT_EQ(listing.size(), 4u << 20);
  EXPECT_EQ(listing.NextLine(), "");
  // A pair \r\n is one break, while a lone \r or \n is one too. The second pair follows the first
  // directly and gives the empty line, and the last text counts without a break behind it, which
  // makes five.
  const std::string text = "1,a\r\n\r\n2,b\r3,c\n4,d";
  Listing small(std::vector<std::uint8_t>(text.begin(), text.end()));
  ASSERT_EQ(small.size(), 5u);
  for (const char* line : {"1,a", "", "2,b", "3,c", "4,d"}) EXPECT_EQ(small.NextLine(), line);
}

}  // namespace
}  // namespace archive
