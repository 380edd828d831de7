// The data file's checksums: CRC-32 itself, the checksum field of a listing
// line (which no listing rule may see), and the listing's checksum in the head.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "archive/checksums.h"
#include "archive/crc32.h"
#include "archive/data_file.h"
#include "lh5/lh5.h"

namespace archive {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The C++ standard fixes the output of std::mt19937, so a seed gives the same bytes on each
// platform and a failing offset can be reproduced. The cast keeps the low 8 bits of each 32-bit
// number.
Bytes Pattern(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

TEST(Crc32, GivesTheValuesZipAndGzipGive) {
  // Values as Python's zlib.crc32 computes them.
  Bytes counting;
  for (int round = 0; round < 3; ++round) {
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end. Three rounds give 768 bytes.
    for (int byte = 0; byte < 256; ++byte) counting.push_back(static_cast<std::uint8_t>(byte));
  }
  const struct {
    Bytes bytes;
    std::uint32_t crc;
  } cases[] = {
      {{}, 0x00000000u},
      {ToBytes("123456789"), 0xCBF43926u},
      {ToBytes("The quick brown fox jumps over the lazy dog"), 0x414FA339u},
      {counting, 0xB0C0DF2Au},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Crc32Of(c.bytes), c.crc) << std::string(c.bytes.begin(), c.bytes.end());
  }
}

TEST(Crc32, PiecesInOrderGiveTheValueOfTheWhole) {
  // Every split point and every start alignment of the eight-byte steps.
  const Bytes bytes = Pattern(70, 1);
  for (std::size_t start = 0; start < 8; ++start) {
    const Bytes whole(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
    // split runs up to and including whole.size(), so the first piece is empty at one end and the
    // second at the other: an empty Update must leave the running value alone. In between, the
    // second piece starts at each offset modulo 8. whole shrinks from 70 to 63 bytes as start
    // grows, so the remainder after eight-byte steps varies too.
    for (std::size_t split = 0; split <= whole.size(); ++split) {
      Crc32 crc;
      crc.Update(whole.data(), split);
      crc.Update(whole.data() + split, whole.size() - split);
      ASSERT_EQ(crc.Value(), Crc32Of(whole)) << "start " << start << " split " << split;
    }
  }
}

// A CRC with a polynomial of degree 32 detects each burst of at most 32 bits, so an equal value
// here means a wrong algorithm and not bad luck. Bits are counted from the low end of each byte,
// the order in which this CRC takes them; counted from the high end, a run across a byte border
// would no longer be one burst.
TEST(Crc32, FindsEveryOneBitErrorAndEveryBurstOfUpTo32Bits) {
  // A burst of length n flips its first and last bit and any bits between.
  const Bytes original = Pattern(40, 2);
  const std::uint32_t crc = Crc32Of(original);
  std::mt19937 random(3);
  const std::size_t bits = original.size() * 8;
  for (std::size_t length = 1; length <= 32; ++length) {
    // The bound keeps the burst inside the 320 bits: with length 32 the last start is bit 288, and
    // that burst ends at bit 319.
    for (std::size_t first = 0; first + length <= bits; ++first) {
      for (int pattern = 0; pattern < 3; ++pattern) {
        Bytes damaged = original;
        for (std::size_t bit = first; bit < first + length; ++bit) {
          const bool edge = bit == first || bit + 1 == first + length;
          // Pattern 0 flips the whole run, 1 the even-numbered bits and 2 a random choice. The
          // edges are flipped whatever the pattern says, so the burst has exactly the stated
          // length and damaged differs from original. Bit 13, for instance, is byte 1 with mask
          // 0x20.
          const bool inner = pattern == 0 ? true : pattern == 1 ? (bit % 2 == 0) : random() % 2;
          if (edge || inner) damaged[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        }
        ASSERT_NE(Crc32Of(damaged), crc) << "burst of " << length << " from bit " << first;
      }
    }
  }
}

// ---- The checksum field ---------------------------------------------------------

TEST(ChecksumField, IsReadBackAsWritten) {
  for (std::uint32_t crc : {0u, 1u, 0xCBF43926u, 0x80000000u, 0xFFFFFFFFu}) {
    // The prefix takes 6 characters and the number 8 digits, padded with zeros: 1 becomes
    // crc32=00000001. A checksum of 0 must come back as a stated 0, distinct from a line that
    // states none.
    const std::string text = ChecksumText(crc);
    EXPECT_EQ(text.size(), 14u) << text;
    const std::string line = "12,[common_files]\\[installpath]\\a.txt," + text;
    EXPECT_EQ(StatedChecksum(line, 1), crc) << line;
  }
  EXPECT_EQ(ChecksumText(0xCBF43926u), "crc32=cbf43926");
}

// Field 3 counts as a checksum only when it begins with crc32= in small letters; CRC32= in
// capitals and a vendor's text give nullopt. After the prefix exactly eight hex digits must
// follow, in either case: seven, nine, a g or a minus sign is an error and not a missing checksum.
// Blanks around the field and further fields behind it are accepted.
TEST(ChecksumField, ReadsWhatALineStates) {
  const struct {
    const char* line;
    std::optional<std::uint32_t> crc;  // nullopt: the line states none
    bool damaged;                      // the field starts as one but is not
  } cases[] = {
      {"12,[common_files]\\[installpath]\\a.txt", std::nullopt, false},
      {"12,[common_files]\\[installpath]\\a.txt,", std::nullopt, false},
      {"12,[common_files]\\[installpath]\\a.txt,vendor note", std::nullopt, false},
      {"12,[common_files]\\[installpath]\\a.txt,CRC32=cbf43926", std::nullopt, false},
      {"12,[common_files]\\[installpath]\\a.txt,crc32=CBF43926", 0xCBF43926u, false},
      {"12,[common_files]\\[installpath]\\a.txt, crc32=cbf43926 ,more", 0xCBF43926u, false},
      {"12,[common_files]\\[installpath]\\a.txt,crc32=", std::nullopt, true},
      {"12,[common_files]\\[installpath]\\a.txt,crc32=cbf4392", std::nullopt, true},
      {"12,[common_files]\\[installpath]\\a.txt,crc32=cbf439260", std::nullopt, true},
      {"12,[common_files]\\[installpath]\\a.txt,crc32=cbf4392g", std::nullopt, true},
      {"12,[common_files]\\[installpath]\\a.txt,crc32=-bf43926", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    if (c.damaged) {
      try {
        StatedChecksum(c.line, 7);
        ADD_FAILURE() << "no DataFileError";
      } catch (const DataFileError& error) {
        // The 7 passed in must come back in the message, so the caller's own count decides which
        // line is reported.
        EXPECT_NE(std::string(error.what()).find("listing line 7: checksum field"),
                  std::string::npos)
            << error.what();
      }
    } else {
      EXPECT_EQ(StatedChecksum(c.line, 7), c.crc);
    }
  }
}

TEST(ChecksumField, NoListingRuleSeesIt) {
  // Lines of every kind: each group form, each macro, a package and a search
  // path line, tags in capitals, and lines that belong to no group.
  const char* const lines[] = {
      "1532,[common_files]\\[installpath]\\Readme.txt",
      "20480,[demo_delphi_5]\\[installpath]\\Lib\\Grid.dcu",
      "30211,[with_source_delphi_files]\\[window_sys]\\GridPack50.bpl",
      "700,[demo_delphi_files]\\[delphi_root_dir]\\Bin\\GridExpert.dll",
      "12,[common_delphi_files]\\[installpath]\\Lib\\searchpathadd",
      "8800,[demo_builder_4]\\[installpath]\\Lib\\Grid.obj",
      "95,[common_delphi_5]\\[installpath]\\Lib\\Extra.dcu",
      "5,[without_source_builder_5]\\[window]\\x.bpl",
      "5,[WITH_SOURCE_FILES]\\[InstallPath]\\y",
      "5,[DEMO_FILES]\\[installpath]\\z",
      "5,[common_files]\\nowhere\\x",
      "5,[without_source_files]",
      "5,",
  };
  const Directories dirs{"D:\\Components\\", "C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM", "C:\\Delphi5"};
  const std::pair<const char*, const char*> ides[] = {
      {"delphi", "3"},  {"delphi", "4"},  {"delphi", "5"}, {"delphi", "6"},
      {"builder", "3"}, {"builder", "4"}, {"builder", "5"}};
  for (const char* plain : lines) {
    for (std::uint32_t crc : {0u, 0xCBF43926u, 0xFFFFFFFFu, 0x0BADF00Du}) {
      // For the line "5," this gives "5,,crc32=00000000": field 2 is still empty and the checksum
      // is still field 3.
      const std::string checked = std::string(plain) + "," + ChecksumText(crc);
      SCOPED_TRACE(checked);
      EXPECT_EQ(EntrySize(checked, 1), EntrySize(plain, 1));
      // The plain line is the reference, so no table of right answers is needed: whatever status,
      // path and text it gives, the checked line must give the same, also where the macro is
      // unknown or absent.
      const Destination before = ResolveDestination(plain, dirs);
      const Destination after = ResolveDestination(checked, dirs);
      EXPECT_EQ(after.status, before.status);
      EXPECT_EQ(after.path, before.path);
      EXPECT_EQ(after.text, before.text);
      EXPECT_EQ(IsPackageLine(after.path), IsPackageLine(before.path));
      EXPECT_EQ(IsSearchPathLine(after.path), IsSearchPathLine(before.path));
      // The package and search-path tests, even if they looked at the whole line.
      EXPECT_EQ(IsPackageLine(checked), IsPackageLine(plain));
      EXPECT_EQ(IsSearchPathLine(checked), IsSearchPathLine(plain));
      // The group answer depends on product and version, so each line is put to all seven pairs. A
      // digit of the checksum must not pass for a version.
      for (const auto& [product, version] : ides) {
        EXPECT_EQ(GroupOf(checked, product, version), GroupOf(plain, product, version))
            << product << " " << version;
      }
    }
  }
}

TEST(ChecksumField, CannotSpellAWordThatTheListingRulesLookFor) {
  // Every word a listing rule searches a line for holds a character that
  // neither the field nor the comma before it can hold, so no field, and no
  // join of field 2's end with it, ever forms one.
  const std::string field_alphabet = ",crc32=0123456789abcdef";
  const char* const words[] = {"[common_files]",
                               "[common_",
                               "[demo_files]",
                               "[demo_",
                               "[without_source_files]",
                               "[without_source_",
                               "[with_source_files]",
                               "[with_source_",
                               "_files]",
                               "[window]",
                               "[window_sys]",
                               "_root_dir]",
                               "[installpath]",
                               ".bpl",
                               "searchpathadd",
                               "delphi_5]",
                               "builder_3]"};
  // A word inside the field would have to be spelt from this alphabet alone, and one foreign
  // character, such as the dot in .bpl or the s in searchpathadd, rules that out. A word lying
  // across the join would have to contain the comma, which none of these does. A new listing rule
  // needs its word added to the table.
  for (const std::string word : words) {
    EXPECT_NE(word.find_first_not_of(field_alphabet), std::string::npos) << word;
  }
  // 0x12345678 and 0x9ABCDEF0 together print all sixteen hex digits, so the alphabet is held
  // against each of them.
  for (std::uint32_t crc : {0u, 0x12345678u, 0x9ABCDEF0u, 0xFFFFFFFFu}) {
    EXPECT_EQ(("," + ChecksumText(crc)).find_first_not_of(field_alphabet), std::string::npos);
  }
}

// ---- The listing's checksum in the head ----------------------------------------

std::vector<DataFileEntry> SmallEntries() {
  return {PackEntry("[common_files]\\[installpath]\\a.txt", ToBytes("first file")),
          PackEntry("[demo_delphi_5]\\[installpath]\\b.txt", ToBytes("second"))};
}

// Bytes 5 to 8 hold the length of the listing block, low byte first, and the block starts at byte
// 9. Each byte is widened before its shift, because 128 or more shifted left by 24 does not fit a
// 32-bit int. The file must have at least 9 bytes.
std::size_t ListingSize(const Bytes& file) {
  return static_cast<std::size_t>(file[5]) | (static_cast<std::size_t>(file[6]) << 8) |
         (static_cast<std::size_t>(file[7]) << 16) | (static_cast<std::size_t>(file[8]) << 24);
}

TEST(ListingChecksum, TheHeadCarriesItAndTheLinesTheirEntriesChecksums) {
  const Bytes file = BuildDataFile(SmallEntries());
  ASSERT_TRUE(HasListingChecksum(file));
  EXPECT_EQ(file[0], kCheckedHeadTag);
  // The sum starts at the length field and not at the block, hence the extra 4. The tag in byte 0
  // and the checksum in bytes 1 to 4 lie outside it.
  const std::uint32_t crc = Crc32Of(file.data() + 5, 4 + ListingSize(file));
  EXPECT_EQ(
      file[1] | (file[2] << 8) | (file[3] << 16) | (static_cast<std::uint32_t>(file[4]) << 24),
      crc);
  DataFileReader reader(file);
  const std::vector<std::string> lines = reader.ReadListing();
  ASSERT_EQ(lines.size(), 2u);
  // An entry's checksum is taken over its plain contents, not over the packed stream, so it can
  // only be compared after decoding.
  EXPECT_EQ(StatedChecksum(lines[0], 1), Crc32Of(ToBytes("first file")));
  EXPECT_EQ(StatedChecksum(lines[1], 2), Crc32Of(ToBytes("second")));
}

TEST(ListingChecksum, EveryOneBitErrorInTheLengthOrTheListingBlockIsFound) {
  const Bytes file = BuildDataFile(SmallEntries());
  const std::size_t end = 9 + ListingSize(file);
  const std::uint32_t expected = Crc32Of(file.data() + 5, end - 5);
  // Bits 40 to 71 are the length field and the later ones the block. A flipped length may be
  // refused as impossible before any sum is made, which is why a plain DataFileError is accepted
  // there; a flip in the block must reach the checksum comparison.
  for (std::size_t bit = 5 * 8; bit < end * 8; ++bit) {
    Bytes damaged = file;
    damaged[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    try {
      DataFileReader reader(damaged);
      reader.ReadListing();
      ADD_FAILURE() << "bit " << bit << " passed";
    } catch (const ChecksumError& error) {
      // Line number 0 stands for the listing block itself, as lines are counted from 1.
      EXPECT_EQ(error.mismatch().line_number, 0u);
      EXPECT_EQ(error.mismatch().expected, expected);
      // The sum follows the length the damaged file states: a flip that makes the length smaller
      // also shortens the summed range.
      EXPECT_EQ(error.mismatch().found, Crc32Of(damaged.data() + 5, 4 + ListingSize(damaged)));
      EXPECT_NE(
          std::string(error.what())
              .find("listing block is damaged: the data file states " + ChecksumText(expected)),
          std::string::npos)
          << error.what();
    } catch (const DataFileError&) {
      // The length now runs past the end or is not positive: refused before the check.
      EXPECT_LT(bit, 9u * 8) << "bit " << bit;
    }
  }
}

TEST(ListingChecksum, AHeadWithoutTheTagIsNotChecked) {
  // A data file made before (its head "KVL1\0"), or by another producer.
  Bytes file = BuildDataFile(SmallEntries());
  for (const std::string& head : {std::string("KVL1\0", 5), std::string("\0\0\0\0\0", 5),
                                  std::string("\xc4\xff\xff\xff\xff", 5)}) {
    // Only the five bytes before the length are replaced, so the listing can still be read. The
    // explicit string lengths above matter: without them a literal would stop at its first \0 and
    // leave old head bytes in place.
    std::copy(head.begin(), head.end(), file.begin());
    EXPECT_FALSE(HasListingChecksum(file));
    DataFileReader reader(file);
    EXPECT_EQ(reader.ReadListing().size(), 2u);
  }
}

}  // namespace
}  // namespace archive
