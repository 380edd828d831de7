// kvlpack and the IDEs past the original seven: the plan of an installation
// into a studio with both platforms, its staging, and the refusal of lines
// that no IDE would install.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/data_file.h"
#include "lh5/lh5.h"
#include "tests/tools/native/kvlpack_process.h"

namespace {

using namespace kvlpack_test;

// Packs small manifests with kvlpack create and checks, from exit status and printed text, how the
// tool treats tags, packages and path lists of particular IDE versions. The accepting tests go
// through Pack(), which leaves a data file in the test's temporary folder, and hand that file to
// plan, stage or verify. The refusing tests run create themselves, since Pack() expects success,
// and look for part of the message and for the absence of an output file.
class KvlpackIdesTest : public KvlpackProcessTest {
 protected:
  // A manifest given here can name no source but a.txt, the one file laid out for it. A failed
  // create is noted with EXPECT, because ASSERT returns without a value and cannot stand in a
  // function that returns one; the caller then goes on with the path regardless.
  fs::path Pack(const std::string& manifest) {
    WriteText(dir_ / "m.manifest", manifest);
    WriteText(dir_ / "a.txt", "a");
    const fs::path data = dir_ / "m.dat";
    const Outcome created = Run({"create", (dir_ / "m.manifest").string(), data.string()});
    EXPECT_EQ(created.status, 0) << created.err;
    return data;
  }
};

const char* const kStudioManifest =
    "[with_source_delphi_12]\\[bpl_dir]\\kvlgrid290.bpl = a.txt\n"
    "[with_source_delphi_12]\\[bpl_dir]\\win64\\kvlgrid290.bpl = a.txt\n"
    "[with_source_delphi_12]\\[dcp_dir]\\kvlgrid290.dcp = a.txt\n"
    "[common_files]\\[installpath]\\lib\\searchpathadd\n"
    "[with_source_delphi_12]\\[installpath]\\lib\\win64\\searchpathadd\n";

TEST_F(KvlpackIdesTest, PlanShowsTheKeysOfEachPlatform) {
  const fs::path data = Pack(kStudioManifest);
  const Outcome plan = Run({"plan", data.string(), "--product", "delphi", "--version", "12",
                            "--install-dir", "D:\\Grid", "--bpl-dir", "E:\\Bpl"});
  ASSERT_EQ(plan.status, 0) << plan.err << plan.out;
  const std::string key = "HKCU\\Software\\Embarcadero\\BDS\\23.0\\";
  for (const std::string& expected : std::vector<std::string>{
           "line   1: install   with-source    E:\\Bpl\\kvlgrid290.bpl  (package)\n",
           "line   1: registry: " + key + "Known Packages: \"E:\\Bpl\\kvlgrid290.bpl\" = <Title>",
           "line   2: registry: " + key +
               "Known Packages x64: \"E:\\Bpl\\win64\\kvlgrid290.bpl\" = <Title>",
           // Without --dcp-dir: the folder of a typical machine.
           "line   3: install   with-source    "
           "C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\23.0\\Dcp\\kvlgrid290.dcp\n",
           "line   4: registry: " + key + "Library\\Win32: \"Search Path\" += \";D:\\Grid\\lib\"",
           "line   5: registry: " + key +
               "Library\\Win64: \"Search Path\" += \";D:\\Grid\\lib\\win64\"",
       }) {
    // The expected texts are looked up as parts of the output. One that ends in a newline also
    // fixes the end of the printed line, while one that ends at <Title> leaves open what follows.
    EXPECT_NE(plan.out.find(expected), std::string::npos) << expected << "\n" << plan.out;
  }

  // Delphi 11 has the Win64 platform but no 64-bit IDE; the Win64 lines pass over anyway.
  const Outcome eleven = Run({"plan", data.string(), "--product", "delphi", "--version", "11"});
  ASSERT_EQ(eleven.status, 0) << eleven.err;
  // The four lines tagged delphi_12 drop out for Delphi 11 and the [common_files] line stays,
  // hence 1 of 5.
  EXPECT_NE(eleven.out.find("1 of 5 lines installed for delphi 11"), std::string::npos)
      << eleven.out;
}

TEST_F(KvlpackIdesTest, StageWritesThePackageFoldersAndBothSearchPaths) {
  const fs::path data = Pack(kStudioManifest);
  const fs::path staging = dir_ / "stage";
  const Outcome staged =
      Run({"stage", data.string(), staging.string(), "--product", "delphi", "--version", "12",
           "--install-dir", "C:\\Grid", "--register-packages"});
  ASSERT_EQ(staged.status, 0) << staged.err << staged.out;
  // No --bpl-dir is given, so the package goes to the default folder. Staging turns the drive into
  // a folder: C:\Users becomes stage/C/Users.
  EXPECT_TRUE(fs::exists(staging / "C" / "Users" / "Public" / "Documents" / "Embarcadero" /
                         "Studio" / "23.0" / "Bpl" / "win64" / "kvlgrid290.bpl"));
  const std::string reg = ReadText(staging / "registry.reg");
  // The closing bracket belongs to the search text: without it, the heading of "Known Packages
  // x64" would also satisfy the search for "Known Packages".
  for (const char* expected :
       {"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\23.0\\Known Packages x64]",
        "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\23.0\\Known Packages]"}) {
    EXPECT_NE(reg.find(expected), std::string::npos) << expected << "\n" << reg;
  }
}

TEST_F(KvlpackIdesTest, CreateRefusesTagsNoIdeHasAndStrayWin64Lines) {
  // The first case puts an accepted kind of line ahead of the bad one, so its message has to say
  // m.manifest:2.
  const struct {
    const char* manifest;
    const char* message;
  } cases[] = {
      {"[common_files]\\[installpath]\\a.txt = a.txt\n"
       "[without_source_delphi5]\\[installpath]\\a.dcu = a.txt\n",
       "m.manifest:2: \"[without_source_delphi5]\\[installpath]\\a.dcu\": the group tag "
       "[without_source_delphi5] is none the installer knows"},
      {"[with_source_builder_2005]\\[installpath]\\a.obj = a.txt\n",
       "the group tag [with_source_builder_2005] names an IDE that the installer does not serve "
       "(builder 2005)"},
      {"[with_source_delphi_files]\\[bpl_dir]\\win64\\g.bpl = a.txt\n",
       "m.manifest:1: the Win64 line"},
  };
  // The cases share this output path, so a file written by one refused create would fail the check
  // at the end of the later cases too.
  const fs::path out = dir_ / "out.dat";
  WriteText(dir_ / "a.txt", "a");
  for (const auto& c : cases) {
    WriteText(dir_ / "m.manifest", c.manifest);
    const Outcome created = Run({"create", (dir_ / "m.manifest").string(), out.string()});
    EXPECT_EQ(created.status, 1) << c.manifest;
    EXPECT_NE(created.err.find(c.message), std::string::npos) << created.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

// For C++ Builder 12 the first three lines count, and the last two are for Delphi. Together the
// tags name three IDEs, which verify is expected to list.
const char* const kBuilderManifest =
    "[common_files]\\[installpath]\\readme.txt = a.txt\n"
    "[with_source_builder_12]\\[installpath]\\include\\includepathadd\n"
    "[with_source_builder_12]\\[installpath]\\lib\\win64x\\cpppathadd\n"
    "[with_source_delphi_12]\\[installpath]\\lib\\linux64\\searchpathadd\n"
    "[with_source_delphi_11]\\[installpath]\\source\\browsingpathadd\n";

TEST_F(KvlpackIdesTest, PlanShowsEachPathListAndVerifyNamesTheServedIdes) {
  const fs::path data = Pack(kBuilderManifest);
  const Outcome plan = Run({"plan", data.string(), "--product", "builder", "--version", "12",
                            "--install-dir", "D:\\Grid"});
  ASSERT_EQ(plan.status, 0) << plan.err << plan.out;
  const std::string key = "HKCU\\Software\\Embarcadero\\BDS\\23.0\\";
  for (const std::string& expected : std::vector<std::string>{
           "line   2: install   with-source    D:\\Grid\\include  (path lists)\n",
           "line   2: registry: " + key +
               "C++\\Paths\\Win32: \"IncludePath\" += \";D:\\Grid\\include\"",
           "line   2: registry: " + key +
               "C++\\Paths\\Win32: \"IncludePath_Clang32\" += \";D:\\Grid\\include\"",
           "line   2: registry: " + key + "Globals: \"ForceEnvOptionsUpdate\" = \"1\"",
           "line   3: registry: " + key +
               "C++\\Paths\\Win64x: \"LibraryPath\" += \";D:\\Grid\\lib\\win64x\"",
       }) {
    EXPECT_NE(plan.out.find(expected), std::string::npos) << expected << "\n" << plan.out;
  }
  const Outcome verified = Run({"verify", data.string()});
  ASSERT_EQ(verified.status, 0) << verified.err;
  // Unlike plan, verify is given no product: it collects the IDEs from the tags. The list does not
  // follow the manifest, where builder_12 comes before delphi_12, and [common_files] adds no IDE
  // to it.
  EXPECT_NE(verified.out.find("serves: delphi12, builder12, delphi11\n"), std::string::npos)
      << verified.out;
}

TEST_F(KvlpackIdesTest, CreateRefusesAPlatformOrListTheTaggedIdeLacks) {
  // The first two cases pack the same manifest and look for two parts of its refusal: the line
  // with its platform, and the reason with the IDE's full name.
  const struct {
    const char* manifest;
    const char* message;
  } cases[] = {
      {"[with_source_delphi_10.1]\\[installpath]\\lib\\linux64\\searchpathadd\n",
       "m.manifest:1: the Linux64 line"},
      {"[with_source_delphi_10.1]\\[installpath]\\lib\\linux64\\searchpathadd\n",
       "Delphi 10.1 Berlin has no Linux64 platform"},
      {"[with_source_delphi_12]\\[bpl_dir]\\win64x\\g.bpl = a.txt\n",
       "Delphi 12 Athens has no Win64x platform"},
      {"[with_source_delphi_12]\\[installpath]\\include\\includepathadd\n",
       "Delphi 12 Athens keeps no C++ include path for Win32"},
      {"[with_source_builder_files]\\[installpath]\\include\\includepathadd\n",
       "the C++ include path line"},
  };
  const fs::path out = dir_ / "out.dat";
  WriteText(dir_ / "a.txt", "a");
  for (const auto& c : cases) {
    WriteText(dir_ / "m.manifest", c.manifest);
    const Outcome created = Run({"create", (dir_ / "m.manifest").string(), out.string()});
    EXPECT_EQ(created.status, 1) << c.manifest;
    EXPECT_NE(created.err.find(c.message), std::string::npos) << created.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

}  // namespace
