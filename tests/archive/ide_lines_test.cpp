// What a listing line says about the IDEs: the platform its package or
// library folder is built for, the IDE's package folders as destinations,
// and the tag and platform rules that the vendor's tool enforces.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "archive/data_file.h"
#include "archive/group_tag.h"
#include "archive/listing_line.h"
#include "ide/ide_keys.h"
#include "tests/common/case_names.h"

namespace {

// One whole listing line, leading number and tag included, and the platform that PlatformOfLine
// must find in it.
struct PlatformCase {
  const char* name;
  const char* line;
  ide::Platform platform;

  // GoogleTest finds this friend by argument-dependent lookup and prints a failing parameter
  // through it; without it the struct would be shown as raw bytes.
  friend void PrintTo(const PlatformCase& c, std::ostream* out) {
    *out << c.name << ": " << kvl_test::Quoted(c.line);
  }
};

class PlatformOfLineTest : public ::testing::TestWithParam<PlatformCase> {};

// The complete line goes in, so the function itself has to skip the number, the tag and the macro
// before it looks for a platform folder.
TEST_P(PlatformOfLineTest, IsTheFirstPlatformFolderBehindTheMacro) {
  EXPECT_EQ(archive::PlatformOfLine(GetParam().line), GetParam().platform);
}

// Win32 is the answer when no folder matches, as for a package directly under [bpl_dir]. Letter
// case does not matter, and both "android" and "android32" give Android32. In "lib\win64" the last
// part is the file's name, so the line stays Win32, while in "lib\win64\searchpathadd" the same
// word is a folder and gives Win64. With "linux64\win64\x.bpl" the search stops at Linux64.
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
                     ide::Platform::Win64x},
        PlatformCase{"linux64", "9,[demo_delphi_12]\\[installpath]\\lib\\Linux64\\searchpathadd",
                     ide::Platform::Linux64},
        PlatformCase{"android", "9,[demo_delphi_12]\\[installpath]\\lib\\android\\searchpathadd",
                     ide::Platform::Android32},
        PlatformCase{"android32", "9,[demo_delphi_12]\\[installpath]\\android32\\searchpathadd",
                     ide::Platform::Android32},
        PlatformCase{"android64", "9,[demo_delphi_12]\\[installpath]\\android64\\searchpathadd",
                     ide::Platform::Android64},
        PlatformCase{"osx32", "9,[demo_delphi_xe2]\\[installpath]\\osx32\\searchpathadd",
                     ide::Platform::OSX32},
        PlatformCase{"osx64", "9,[demo_delphi_12]\\[installpath]\\OSX64\\searchpathadd",
                     ide::Platform::OSX64},
        PlatformCase{"osxarm64", "9,[demo_delphi_12]\\[installpath]\\osxarm64\\searchpathadd",
                     ide::Platform::OSXARM64},
        PlatformCase{"iosdevice64", "9,[demo_delphi_12]\\[installpath]\\iOSDevice64\\x.a",
                     ide::Platform::iOSDevice64},
        PlatformCase{"win32_folder", "9,[demo_delphi_12]\\[installpath]\\lib\\win32\\searchpathadd",
                     ide::Platform::Win32},
        // The first platform folder counts; a near name is none.
        PlatformCase{"first_wins", "9,[demo_delphi_12]\\[installpath]\\linux64\\win64\\x.bpl",
                     ide::Platform::Linux64},
        PlatformCase{"near_name", "9,[demo_delphi_12]\\[installpath]\\linux\\android64x\\x.bpl",
                     ide::Platform::Win32},
        // The install directory is the user's: only the listing's own path counts.
        PlatformCase{"tag_only", "9,[win64]\\[installpath]\\g.bpl", ide::Platform::Win32}),
    kvl_test::CaseName());

// The listing's own part of the path comes out in small letters ("Grid.bpl" becomes "grid.bpl"),
// while the directories keep the letters they were given. The macro is recognised in either letter
// case. In the last check the install directory wins over [bpl_dir], and the [installpath] behind
// it stays in the path as plain text.
TEST(PackageFolderMacros, ResolveToTheIdesFoldersAfterTheOriginalMacros) {
  // The values are matched by position. The last two are what [bpl_dir] and [dcp_dir] stand for.
  // The install directory is given with its closing backslash, the others without one.
  archive::Directories dirs{"D:\\Lib\\", "C:\\WINDOWS",     "C:\\WINDOWS\\SYSTEM",
                            "C:\\D7",    "C:\\Studio\\Bpl", "C:\\Studio\\Dcp"};
  // ResolveDestination takes a whole line, so the lambda puts a first field in front of the field
  // under test. It holds dirs by reference and must not outlive this test.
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

// Holds only the second field of a line, the tag and the path, because that is what
// IdeTargetProblem takes; PlatformCase holds the complete line.
struct TagCase {
  const char* name;
  const char* field2;
  const char* problem;  // a part of the reason; "" when the line is fine

  friend void PrintTo(const TagCase& c, std::ostream* out) {
    *out << c.name << ": " << kvl_test::Quoted(c.field2);
  }
};

class IdeTargetProblemTest : public ::testing::TestWithParam<TagCase> {};

// A line that is fine must give no value at all; an empty reason would fail too. For a refused
// line only a telling part of the reason is compared, so the rest of the wording may change
// without touching the table.
TEST_P(IdeTargetProblemTest, RefusesWhatNoIdeWouldInstall) {
  const std::optional<std::string> problem = archive::IdeTargetProblem(GetParam().field2);
  // The empty text needs its own branch: find("") succeeds at position 0 of any string, so a
  // search could not tell a fine line from a refused one.
  if (*GetParam().problem == '\0') {
    EXPECT_EQ(problem, std::nullopt);
  } else {
    // The assertion leaves the test here when there is no reason, because reading an empty
    // optional in the next line would be undefined.
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find(GetParam().problem), std::string::npos) << *problem;
  }
}

// A line can fail for its tag alone (a form that is not known, or a version such as delphi 8) or
// for tag and platform together. For example, linux64 passes with delphi_10.2 and fails with
// delphi_10.1, and win64x passes with builder_12 but not with delphi_12, although the version
// number is the same. Tags for a whole family fail on platform packages and path markers, since
// they name no single IDE. A plain unit in a platform folder is exempt, so [common_files] passes
// with iosdevice64\g.dcu.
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
        // Every other platform likewise, with the IDE that lacks it named.
        TagCase{"linux64_path_d10_2",
                "[demo_delphi_10.2]\\[installpath]\\lib\\linux64\\searchpathadd", ""},
        TagCase{"linux64_path_d10_1",
                "[demo_delphi_10.1]\\[installpath]\\lib\\linux64\\searchpathadd",
                "Delphi 10.1 Berlin has no Linux64 platform"},
        TagCase{"linux64_path_common", "[common_files]\\[installpath]\\lib\\linux64\\searchpathadd",
                "the Linux64 line"},
        TagCase{"win64x_package_b12", "[with_source_builder_12]\\[bpl_dir]\\win64x\\g.bpl", ""},
        TagCase{"win64x_package_d12", "[with_source_delphi_12]\\[bpl_dir]\\win64x\\g.bpl",
                "Delphi 12 Athens has no Win64x platform"},
        TagCase{"win64x_path_b11", "[demo_builder_11]\\[installpath]\\win64x\\searchpathadd",
                "C++ Builder 11 Alexandria has no Win64x platform"},
        TagCase{"osx32_path_d10_4", "[demo_delphi_10.4]\\[installpath]\\osx32\\searchpathadd",
                "Delphi 10.4 Sydney has no OSX32 platform"},
        TagCase{"osx32_path_xe2", "[demo_delphi_xe2]\\[installpath]\\osx32\\searchpathadd", ""},
        TagCase{"android_path_xe5", "[demo_delphi_xe5]\\[installpath]\\android\\searchpathadd", ""},
        TagCase{"android_path_xe4", "[demo_delphi_xe4]\\[installpath]\\android\\searchpathadd",
                "(Delphi XE5 or later)"},
        TagCase{"ios_unit_common", "[common_files]\\[installpath]\\iosdevice64\\g.dcu", ""},
        // A path-list marker names one IDE version that keeps the list for the platform.
        TagCase{"include_b12", "[with_source_builder_12]\\[installpath]\\include\\includepathadd",
                ""},
        TagCase{"cpp_b12_win64x",
                "[with_source_builder_12]\\[installpath]\\lib\\win64x\\cpppathadd", ""},
        TagCase{"browsing_d2005",
                "[with_source_delphi_2005]\\[installpath]\\source\\browsingpathadd", ""},
        TagCase{"debugdcu_d12_linux64",
                "[with_source_delphi_12]\\[installpath]\\lib\\linux64\\debug\\debugdcupathadd", ""},
        TagCase{"include_d12", "[with_source_delphi_12]\\[installpath]\\include\\includepathadd",
                "Delphi 12 Athens keeps no C++ include path for Win32"},
        TagCase{"library_b2006", "[with_source_builder_2006]\\[installpath]\\lib\\librarypathadd",
                "C++ Builder 2006 keeps no C++ library path for Win32"},
        TagCase{"cpp_every_builder", "[with_source_builder_files]\\[installpath]\\lib\\cpppathadd",
                "the C++ include path line"},
        TagCase{"browsing_common", "[common_files]\\[installpath]\\source\\browsingpathadd",
                "the browsing path line"},
        TagCase{"browsing_d7", "[with_source_delphi_7]\\[installpath]\\source\\browsingpathadd",
                "Delphi 7 keeps no browsing path"},
        TagCase{"include_b12_linux64",
                "[with_source_builder_12]\\[installpath]\\linux64\\includepathadd",
                "keeps no C++ include path for Linux64"},
        // A Win64 unit is a file like any other.
        TagCase{"win64_unit", "[common_files]\\[installpath]\\lib\\win64\\grid.dcu", ""}),
    kvl_test::CaseName());

// The lines of one data file and the text that names the IDEs it serves. An empty list of lines is
// a valid case.
struct ServedCase {
  const char* name;
  std::vector<std::string> lines;
  const char* served;  // ServedIdesText

  // Prints the name alone, as the lines may be many.
  friend void PrintTo(const ServedCase& c, std::ostream* out) { *out << c.name; }
};

class ServedIdesTest : public ::testing::TestWithParam<ServedCase> {};

// Checks the text first and then asks Serves() about each product in the table, so the two ways of
// reading the result cannot drift apart.
TEST_P(ServedIdesTest, AreTheIdesItsOneVersionTagsName) {
  const ServedCase& c = GetParam();
  // The views point into the strings of the test parameter, which c refers to and which outlives
  // this test body. Building them from temporary strings would leave them dangling.
  const std::vector<std::string_view> lines(c.lines.begin(), c.lines.end());
  const archive::ServedIdes served = archive::ServedIdesOf(lines);
  EXPECT_EQ(archive::ServedIdesText(served), c.served);
  // Going through the whole table also catches an IDE that is served although the text does not
  // list it.
  for (const ide::Product& product : ide::kProducts) {
    const std::string value = ide::SwitchValue(product);
    // Both the list and the value are closed off by a space and a comma, so a value that is only
    // the beginning of a longer one does not match. "delphi12, builder12, delphi11" becomes ",
    // delphi12, builder12, delphi11," and " builder12," is found in it. When every IDE is served
    // the text is a sentence, not a list, so that flag is asked first.
    const bool listed =
        served.every ||
        (", " + std::string(c.served) + ",").find(" " + value + ",") != std::string::npos;
    EXPECT_EQ(served.Serves(product), listed) << value;
  }
}

// The IDEs are listed in the order in which their tags first appear, and a repeated tag adds
// nothing: the third case has delphi12 on two lines and shows it once, in front. Tags such as
// [common_files] neither add an IDE nor narrow the result. With no version tag left, as in the
// empty file or the one that names only delphi_8, the answer falls back to every IDE.
INSTANTIATE_TEST_SUITE_P(
    DataFiles, ServedIdesTest,
    ::testing::Values(
        ServedCase{"original_tags",
                   {"9,[common_files]\\[installpath]\\readme.txt",
                    "9,[demo_delphi_files]\\[installpath]\\lib\\grid.dcu"},
                   "every IDE (no line names one IDE version)"},
        ServedCase{"empty", {}, "every IDE (no line names one IDE version)"},
        ServedCase{"two_delphis_and_a_builder",
                   {"9,[common_files]\\[installpath]\\readme.txt",
                    "9,[with_source_delphi_12]\\[installpath]\\lib\\searchpathadd",
                    "9,[demo_builder_12]\\[installpath]\\include\\includepathadd",
                    "9,[without_source_delphi_11]\\[installpath]\\lib\\grid.dcu",
                    "9,[with_source_delphi_12]\\[installpath]\\lib\\grid.pas"},
                   "delphi12, builder12, delphi11"},
        ServedCase{"classic_version", {"9,[demo_delphi_5]\\[installpath]\\grid.dcu"}, "delphi5"},
        // A tag of no IDE of the table names none.
        ServedCase{"unknown_version",
                   {"9,[demo_delphi_8]\\[installpath]\\grid.dcu"},
                   "every IDE (no line names one IDE version)"}),
    kvl_test::CaseName());

// A resolved destination, not a listing line, so the tag and the macro are already gone.
struct MarkerCase {
  const char* name;
  const char* destination;
  // Empty when the destination is no path-list marker. The order counts, because the vectors are
  // compared element by element.
  std::vector<ide::PathList> lists;

  friend void PrintTo(const MarkerCase& c, std::ostream* out) {
    *out << c.name << ": " << kvl_test::Quoted(c.destination);
  }
};

class PathListMarkerTest : public ::testing::TestWithParam<MarkerCase> {};

// Checks two functions on the same destination, so that a marker added to one of them must also be
// known to the other.
TEST_P(PathListMarkerTest, IsTheFileNameOfTheDestination) {
  const MarkerCase& c = GetParam();
  EXPECT_EQ(archive::PathListsOf(c.destination), c.lists);
  // The search path's marker also names a folder but belongs to none of these lists, so it has to
  // be asked for separately. For "D:\Lib\searchpathadd" the list is empty and the line is still a
  // folder line.
  EXPECT_EQ(archive::IsFolderLine(c.destination),
            !c.lists.empty() || archive::IsSearchPathLine(c.destination));
}

// One marker may stand for two lists: cpppathadd gives the include path and then the library path.
// Only the last part of the destination decides, so "D:\includepathadd\x.h" and
// "includepathadd.txt" give an empty list.
INSTANTIATE_TEST_SUITE_P(
    Markers, PathListMarkerTest,
    ::testing::Values(
        MarkerCase{"include", "D:\\Lib\\include\\includepathadd", {ide::PathList::CppInclude}},
        MarkerCase{"library", "D:\\Lib\\lib\\librarypathadd", {ide::PathList::CppLibrary}},
        MarkerCase{"both",
                   "D:\\Lib\\lib\\cpppathadd",
                   {ide::PathList::CppInclude, ide::PathList::CppLibrary}},
        MarkerCase{"browsing", "D:\\Lib\\source\\browsingpathadd", {ide::PathList::Browsing}},
        MarkerCase{"debug_dcu", "D:\\Lib\\debug\\debugdcupathadd", {ide::PathList::DebugDcu}},
        // The install directory's letters are the user's.
        MarkerCase{"capitals", "D:\\Lib\\INCLUDEPATHADD", {ide::PathList::CppInclude}},
        // Only the whole file name: a file that merely holds the word is a file.
        MarkerCase{"longer_name", "D:\\Lib\\includepathadd.txt", {}},
        MarkerCase{"folder_named", "D:\\includepathadd\\x.h", {}},
        // The search path's marker keeps its own meaning.
        MarkerCase{"search_path", "D:\\Lib\\searchpathadd", {}},
        MarkerCase{"plain_file", "D:\\Lib\\grid.dcu", {}}),
    kvl_test::CaseName());

}  // namespace
