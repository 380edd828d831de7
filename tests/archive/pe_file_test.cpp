// The program-file reader on files that lie about their own structure: every
// offset and count a file states is checked against its bytes before a field
// is read, so a malformed file reads as "not a program" (or without the
// resource) and never as a read past the buffer. Each file here is held in a
// buffer of exactly its size, so that AddressSanitizer sees a read past it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/byte_view.h"
#include "archive/pe_file.h"
#include "tests/common/case_names.h"
#include "tests/common/pe_builder.h"

namespace archive {
namespace {

using kvl_test::PeBytes;

PeBytes Prefix(const PeBytes& file, std::size_t size) {
  return PeBytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
}

// A program whose file header states `optional_size` bytes of optional
// header and whose file ends right behind them.
PeBytes WithOptionalHeaderOf(std::size_t optional_size, kvl_test::PeWidth width) {
  PeBytes file = kvl_test::BuildPe({}, width);
  WriteLe16(&file[kvl_test::kPeHeaderOffset + 4 + 2], 0);  // no sections
  WriteLe16(&file[kvl_test::kPeHeaderOffset + 4 + 16], static_cast<std::uint16_t>(optional_size));
  return Prefix(file, kvl_test::kPeOptionalOffset + optional_size);
}

struct OptionalHeaderCase {
  const char* name;
  std::size_t optional_size;
  kvl_test::PeWidth width;
  bool reads;
};

void PrintTo(const OptionalHeaderCase& c, std::ostream* out) { *out << c.name; }

// PE32's data directories start at byte 96 of the optional header, PE32+'s
// at 112; the reader needs the first five (the certificate table is the
// fifth).
const OptionalHeaderCase kOptionalHeaders[] = {
    {"OnlyTheMagic", 2, kvl_test::PeWidth::k32, false},
    {"OnlyTheMagicWide", 2, kvl_test::PeWidth::k64, false},
    {"EndsBeforeTheDirectoryCount", 94, kvl_test::PeWidth::k32, false},
    {"EndsAtTheFirstDirectory", 96, kvl_test::PeWidth::k32, false},
    {"EndsAtTheFirstDirectoryWide", 112, kvl_test::PeWidth::k64, false},
    {"FourDirectories", 96 + 4 * 8, kvl_test::PeWidth::k32, false},
    {"FiveDirectories", 96 + 5 * 8, kvl_test::PeWidth::k32, true},
    {"FiveDirectoriesWide", 112 + 5 * 8, kvl_test::PeWidth::k64, true},
    {"AllSixteen", 224, kvl_test::PeWidth::k32, true},
};

class PeOptionalHeaderTest : public ::testing::TestWithParam<OptionalHeaderCase> {};

TEST_P(PeOptionalHeaderTest, IsReadOnlyWithinTheSizeItStates) {
  const OptionalHeaderCase& c = GetParam();
  const PeBytes file = WithOptionalHeaderOf(c.optional_size, c.width);
  const auto layout = ReadPeLayout(file.data(), file.size());
  EXPECT_EQ(layout.has_value(), c.reads);
  if (layout) {
    EXPECT_LE(layout->certificate_entry_offset + 8, file.size());
    EXPECT_TRUE(layout->sections.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PeOptionalHeaderTest, ::testing::ValuesIn(kOptionalHeaders),
                         kvl_test::CaseName());

TEST(PeFile, EveryCutOfAProgramReadsWithinItsBytes) {
  for (const auto width : {kvl_test::PeWidth::k32, kvl_test::PeWidth::k64}) {
    const PeBytes whole = kvl_test::PackageFile(kvl_test::kPackageModule, width);
    const auto full = ReadPeLayout(whole.data(), whole.size());
    ASSERT_TRUE(full);
    ASSERT_TRUE(FindPeResource(whole, *full, kResourceTypeRcData, "PACKAGEINFO"));
    for (std::size_t size = 0; size < whole.size(); ++size) {
      const PeBytes cut = Prefix(whole, size);
      const auto layout = ReadPeLayout(cut.data(), cut.size());
      // The headers and the section table end at 0x200 for both widths; the
      // section's raw data behind them is what a cut file no longer holds.
      EXPECT_FALSE(layout) << size;
      if (layout) {
        EXPECT_FALSE(FindPeResource(cut, *layout, kResourceTypeRcData, "PACKAGEINFO"));
      }
    }
  }
}

// A resource tree whose offsets point anywhere: the lookup answers "none"
// instead of reading outside the tree.
struct TreeDamage {
  const char* name;
  std::size_t at;     // offset in the tree, or in the file for a header field
  std::size_t width;  // bytes written: 2 or 4
  std::uint32_t value;
  bool in_header = false;
};

void PrintTo(const TreeDamage& d, std::ostream* out) { *out << d.name; }

// The tree of PackageFile: the root (16 + 8), RCDATA's directory at 24
// (entries for DVCLAL at 40 and PACKAGEINFO at 48), the language directories
// at 56 and 80 (their entries at 72 and 96), the data entries at 104 and 120,
// the names at 136 and 150, the data from 176.
const TreeDamage kTreeDamages[] = {
    {"TypeDirectoryPastTheTree", 20, 4, 0x80000000u | 0x7FFFFFF0u},
    {"HugeEntryCount", 24 + 14, 2, 0xFFFF},
    {"NameOffsetPastTheTree", 48, 4, 0x80000000u | 0x7FFFFFFFu},
    {"NameLengthPastTheTree", 150, 2, 0xFFFF},
    {"LanguageDirectoryPastTheTree", 52, 4, 0x80000000u | 0x00FFFFFFu},
    {"DataEntryPastTheTree", 100, 4, 0x00FFFFFFu},
    {"DataEntryMadeADirectory", 100, 4, 0x80000000u | 120},
    {"DataOutsideEverySection", 120, 4, 0x00900000u},
    {"DataSizePastTheSection", 124, 4, 0x7FFFFFFFu},
    {"DataEndWrapsAround", 124, 4, 0xFFFFFFF0u},
    {"TreeLargerThanTheSection", kvl_test::kPeOptionalOffset + 96 + 2 * 8 + 4, 4, 0x10000, true},
    {"TreeOutsideEverySection", kvl_test::kPeOptionalOffset + 96 + 2 * 8, 4, 0x00800000, true},
};

class PeResourceTreeTest : public ::testing::TestWithParam<TreeDamage> {};

TEST_P(PeResourceTreeTest, AnswersNoResourceForAnOffsetThatLeadsOutside) {
  PeBytes file = kvl_test::PackageFile(kvl_test::kPackageModule);
  const TreeDamage& d = GetParam();
  const std::size_t at = d.in_header ? d.at : kvl_test::kPeResourceOffset + d.at;
  if (d.width == 2) {
    WriteLe16(&file[at], static_cast<std::uint16_t>(d.value));
  } else {
    WriteLe32(&file[at], d.value);
  }
  const auto layout = ReadPeLayout(file.data(), file.size());
  ASSERT_TRUE(layout);
  EXPECT_FALSE(FindPeResource(file, *layout, kResourceTypeRcData, "PACKAGEINFO"));
}

INSTANTIATE_TEST_SUITE_P(Offsets, PeResourceTreeTest, ::testing::ValuesIn(kTreeDamages),
                         kvl_test::CaseName());

TEST(PeFile, FindsANamedResourceWithoutRegardToLetterCaseAndANumberedOneByNumber) {
  const PeBytes file = kvl_test::BuildPe({{10, "DVCLAL", 0, {1, 2}},
                                          {10, "PACKAGEINFO", 0, {3, 4, 5}},
                                          {10, "", 32001, {6}},
                                          {16, "", 1, {7, 8}}});
  const auto layout = ReadPeLayout(file.data(), file.size());
  ASSERT_TRUE(layout);
  const auto bytes_of = [&](const std::optional<PeResource>& found) {
    if (!found) return PeBytes{};
    return PeBytes(file.begin() + static_cast<std::ptrdiff_t>(found->data_offset),
                   file.begin() + static_cast<std::ptrdiff_t>(found->data_offset + found->size));
  };
  EXPECT_EQ(bytes_of(FindPeResource(file, *layout, 10, "PACKAGEINFO")), (PeBytes{3, 4, 5}));
  EXPECT_EQ(bytes_of(FindPeResource(file, *layout, 10, "PackageInfo")), (PeBytes{3, 4, 5}));
  EXPECT_EQ(bytes_of(FindPeResource(file, *layout, 10, "DVCLAL")), (PeBytes{1, 2}));
  EXPECT_EQ(bytes_of(FindPeResource(file, *layout, 10, 32001)), (PeBytes{6}));
  EXPECT_EQ(bytes_of(FindPeResource(file, *layout, 16, 1)), (PeBytes{7, 8}));
  EXPECT_FALSE(FindPeResource(file, *layout, 10, "PACKAGEINF"));
  EXPECT_FALSE(FindPeResource(file, *layout, 10, "PACKAGEINFOX"));
  EXPECT_FALSE(FindPeResource(file, *layout, 16, "PACKAGEINFO"));
  EXPECT_FALSE(FindPeResource(file, *layout, 10, 1));
}

TEST(ByteView, ReadsOnlyWithinItsBytesWhateverTheOffset) {
  const PeBytes bytes = {1, 2, 3, 4, 5};
  const ByteView view(bytes);
  EXPECT_EQ(view.Le32(1), 0x05040302u);
  EXPECT_EQ(view.Le16(3), 0x0504u);
  EXPECT_EQ(view.U8(4), 5u);
  EXPECT_THROW(view.Le32(2), OutOfBytes);
  EXPECT_THROW(view.Le16(4), OutOfBytes);
  EXPECT_THROW(view.U8(5), OutOfBytes);
  EXPECT_THROW(view.Le32(static_cast<std::size_t>(-2)), OutOfBytes);
  EXPECT_THROW(view.Slice(3, static_cast<std::size_t>(-1)), OutOfBytes);
  EXPECT_EQ(view.Slice(1, 3).Le16(1), 0x0403u);
  EXPECT_THROW(view.Slice(1, 3).Le16(2), OutOfBytes);
}

}  // namespace
}  // namespace archive
