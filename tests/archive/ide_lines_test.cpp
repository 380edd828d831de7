// What a listing line says about the IDEs: the platform its package or
// library folder is built for, the IDE's package folders as destinations,
// and the tag and platform rules that the vendor's tool enforces.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "archive/data_file.h"
#include "archive/group_tag.h"
#include "archive/listing_line.h"
#include "tests/common/case_names.h"

namespace {

struct PlatformCase {
  const char* name;
  const char* line;
  ide::Platform platform;

  friend void PrintTo(const PlatformCase& c, std::ostream* out) {
    *out << c.name << ": " << kvl_test::Quoted(c.line);
  }
};

class PlatformOfLineTest : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(PlatformOfLineTest, IsWin64OnlyForAWin64FolderBehindTheMacro) {
  EXPECT_EQ(archive::PlatformOfLine(GetParam().line), GetParam().platform);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PlatformOfLineTest,
    ::testing::Values(
        PlatformCase{"bpl_win64", "9,[with_source_delphi_12]\\[bpl_dir]\\win64\\g.bpl",
                     ide::Platform::Win64},
        PlatformCase{"capitals", "9,[with_source_delphi_12]\\[bpl_dir]\\Win64\\g.bpl",
                     ide::Platform::Win64},
        PlatformCase{"search_path", "9,[demo_delphi_xe2]\\[installpath]\\lib\\win64\\searchpathadd",
                     ide::Platform::Win64},
        PlatformCase{"win32", "9,[with_source_delphi_12]\\[bpl_dir]\\g.bpl", ide::Platform::Win32},
        // The file's own name and a longer folder name are no marker.
        PlatformCase{"file_named_win64", "9,[common_files]\\[installpath]\\lib\\win64",
                     ide::Platform::Win32},
        PlatformCase{"win64x_folder", "9,[common_files]\\[installpath]\\win64x\\g.bpl",
                     ide::Platform::Win32},
        // The install directory is the user's: only the listing's own path counts.
        PlatformCase{"tag_only", "9,[win64]\\[installpath]\\g.bpl", ide::Platform::Win32}),
    kvl_test::CaseName());

TEST(PackageFolderMacros, ResolveToTheIdesFoldersAfterTheOriginalMacros) {
  archive::Directories dirs{"D:\\Lib\\", "C:\\WINDOWS",     "C:\\WINDOWS\\SYSTEM",
                            "C:\\D7",    "C:\\Studio\\Bpl", "C:\\Studio\\Dcp"};
  const auto path = [&](const char* field2) {
    return archive::ResolveDestination(std::string("1,") + field2, dirs).path;
  };
  EXPECT_EQ(path("[common_files]\\[bpl_dir]\\Grid.bpl"), "C:\\Studio\\Bpl\\grid.bpl");
  EXPECT_EQ(path("[common_files]\\[BPL_DIR]\\win64\\g.bpl"), "C:\\Studio\\Bpl\\win64\\g.bpl");
  EXPECT_EQ(path("[common_files]\\[dcp_dir]\\g.dcp"), "C:\\Studio\\Dcp\\g.dcp");
  // A line that names an original macro as well resolves as it always did.
  EXPECT_EQ(path("[common_files]\\[bpl_dir]\\[installpath]\\g.bpl"),
            "D:\\Lib\\[installpath]\\g.bpl");
}

struct TagCase {
  const char* name;
  const char* field2;
  const char* problem;  // a part of the reason; "" when the line is fine

  friend void PrintTo(const TagCase& c, std::ostream* out) {
    *out << c.name << ": " << kvl_test::Quoted(c.field2);
  }
};

class IdeTargetProblemTest : public ::testing::TestWithParam<TagCase> {};

TEST_P(IdeTargetProblemTest, RefusesWhatNoIdeWouldInstall) {
  const std::optional<std::string> problem = archive::IdeTargetProblem(GetParam().field2);
  if (*GetParam().problem == '\0') {
    EXPECT_EQ(problem, std::nullopt);
  } else {
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find(GetParam().problem), std::string::npos) << *problem;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tags, IdeTargetProblemTest,
    ::testing::Values(
        TagCase{"every_ide", "[with_source_files]\\[installpath]\\a.pas", ""},
        TagCase{"every_delphi", "[demo_delphi_files]\\[installpath]\\a.pas", ""},
        TagCase{"delphi7", "[without_source_delphi_7]\\[bpl_dir]\\g.bpl", ""},
        TagCase{"builder10_4", "[demo_builder_10.4]\\[installpath]\\a.cpp", ""},
        TagCase{"delphixe", "[with_source_delphi_xe]\\[installpath]\\a.pas", ""},
        TagCase{"missing_underscore", "[without_source_delphi5]\\[installpath]\\a.dcu",
                "has no known form"},
        TagCase{"delphi8", "[with_source_delphi_8]\\[installpath]\\a.dcu", "names delphi 8"},
        TagCase{"builder2005", "[demo_builder_2005]\\[installpath]\\a.cpp", "names builder 2005"},
        TagCase{"delphi13_0", "[demo_delphi_13.0]\\[installpath]\\a.pas", "names delphi 13.0"},
        // Win64 packages and library folders name one IDE that has the platform.
        TagCase{"win64_package_d12", "[with_source_delphi_12]\\[bpl_dir]\\win64\\g.bpl", ""},
        TagCase{"win64_path_xe2", "[demo_builder_xe2]\\[installpath]\\lib\\win64\\searchpathadd",
                ""},
        TagCase{"win64_package_every_delphi", "[with_source_delphi_files]\\[bpl_dir]\\win64\\g.bpl",
                "the Win64 line"},
        TagCase{"win64_path_common", "[common_files]\\[installpath]\\lib\\win64\\searchpathadd",
                "the Win64 line"},
        TagCase{"win64_path_2010", "[demo_delphi_2010]\\[installpath]\\lib\\win64\\searchpathadd",
                "the Win64 line"},
        // A Win64 unit is a file like any other.
        TagCase{"win64_unit", "[common_files]\\[installpath]\\lib\\win64\\grid.dcu", ""}),
    kvl_test::CaseName());

}  // namespace
