// An installation for C++Builder 12 with folder lines for every platform and
// path list: each folder lands on its own platform's lists only, inst.log
// tells the search path alone, the IDE is told to write its command-line
// build settings again, and the rollback leaves the registry as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/rollback.h"
#include "tests/archive/engine_fixture.h"

namespace engine_test {
namespace {

using platform::RootKey;

const std::string kStudio = "\\Software\\Embarcadero\\BDS\\23.0";

class PathListsEngineTest : public EngineTest {
 protected:
  PathListsEngineTest() {
    product_key = "builder";
    version_key = "12";
    // The keys as the IDE's first start leaves them.
    for (const char* platform : {"Win32", "Win64", "Win64x", "Linux64"}) {
      world.SeedString(RootKey::CurrentUser, kStudio + "\\Library\\" + platform, "Search Path",
                       "$(BDSLIB)\\" + std::string(platform));
    }
    for (const char* platform : {"Win32", "Win64", "Win64x"}) {
      world.SeedString(RootKey::CurrentUser, kStudio + "\\C++\\Paths\\" + platform, "IncludePath",
                       "$(BDSINCLUDE)");
    }
    world.SeedKey(RootKey::CurrentUser, kStudio + "\\Globals");
  }

  std::string Value(const std::string& key, const std::string& name) {
    return world.Registry().ReadValue(RootKey::CurrentUser, kStudio + key, name).text;
  }

  // Every value the run may touch, for comparing before and after.
  std::vector<std::string> Values() {
    std::vector<std::string> values;
    for (const char* key :
         {"\\Library\\Win32", "\\Library\\Win64", "\\Library\\Win64x", "\\Library\\Linux64",
          "\\C++\\Paths\\Win32", "\\C++\\Paths\\Win64", "\\C++\\Paths\\Win64x", "\\Globals"}) {
      for (const char* name :
           {"Search Path", "Browsing Path", "Debug DCU Path", "IncludePath", "IncludePath_Clang32",
            "LibraryPath", "LibraryPath_Clang32", "ForceEnvOptionsUpdate"}) {
        const auto value = world.Registry().ReadValue(RootKey::CurrentUser, kStudio + key, name);
        values.push_back(std::string(key) + "|" + name + "|" +
                         (value.IsText() ? value.text : std::string("-")));
      }
    }
    return values;
  }
};

TEST_F(PathListsEngineTest, EachFolderGoesOntoItsPlatformsListsAndTheRollbackTakesThemOff) {
  WriteDataFile({
      {"[with_source_builder_12]\\[installpath]\\lib\\searchpathadd", "x"},
      {"[with_source_builder_12]\\[installpath]\\lib\\linux64\\searchpathadd", "x"},
      {"[with_source_builder_12]\\[installpath]\\include\\includepathadd", "x"},
      {"[with_source_builder_12]\\[installpath]\\lib\\win64\\cpppathadd", "x"},
      {"[with_source_builder_12]\\[installpath]\\lib\\win64x\\librarypathadd", "x"},
      {"[with_source_builder_12]\\[installpath]\\source\\browsingpathadd", "x"},
      {"[with_source_builder_12]\\[installpath]\\debug\\win64\\debugdcupathadd", "x"},
  });
  const std::vector<std::string> before = Values();

  Run();

  const std::string dir = InstallDir();
  EXPECT_EQ(Value("\\Library\\Win32", "Search Path"), "$(BDSLIB)\\Win32;" + dir + "lib");
  EXPECT_EQ(Value("\\Library\\Linux64", "Search Path"),
            "$(BDSLIB)\\Linux64;" + dir + "lib\\linux64");
  EXPECT_EQ(Value("\\C++\\Paths\\Win32", "IncludePath"), "$(BDSINCLUDE);" + dir + "include");
  EXPECT_EQ(Value("\\C++\\Paths\\Win32", "IncludePath_Clang32"), ";" + dir + "include");
  EXPECT_EQ(Value("\\C++\\Paths\\Win32", "LibraryPath"), "");
  EXPECT_EQ(Value("\\C++\\Paths\\Win64", "IncludePath"), "$(BDSINCLUDE);" + dir + "lib\\win64");
  EXPECT_EQ(Value("\\C++\\Paths\\Win64", "LibraryPath"), ";" + dir + "lib\\win64");
  EXPECT_EQ(Value("\\C++\\Paths\\Win64x", "LibraryPath"), ";" + dir + "lib\\win64x");
  EXPECT_EQ(Value("\\C++\\Paths\\Win64x", "IncludePath"), "$(BDSINCLUDE)");
  EXPECT_EQ(Value("\\Library\\Win32", "Browsing Path"), ";" + dir + "source");
  EXPECT_EQ(Value("\\Library\\Win64", "Debug DCU Path"), ";" + dir + "debug\\win64");
  EXPECT_EQ(Value("\\Globals", "ForceEnvOptionsUpdate"), "1");
  // Nothing of another platform lands on Win32's lists.
  EXPECT_EQ(Value("\\Library\\Win64", "Search Path"), "$(BDSLIB)\\Win64");
  EXPECT_EQ(Value("\\Library\\Win64x", "Search Path"), "$(BDSLIB)\\Win64x");
  // No file is written for a folder line; the folders are made.
  EXPECT_TRUE(world.Files().DirectoryExists(dir + "include"));
  EXPECT_FALSE(world.Files().FileExists(dir + "include\\includepathadd"));
  // inst.log tells the search path's changes alone.
  EXPECT_EQ(SavedInstLog().find("IncludePath"), std::string::npos);
  std::size_t registry_lines = 0;
  for (const std::string& line : log.Lines()) registry_lines += line.rfind("registry,", 0) == 0;
  EXPECT_EQ(registry_lines, 2u);

  archive::Rollback(log, world.Files(), world.Registry());
  EXPECT_EQ(Values(), before);
}

TEST_F(PathListsEngineTest, AnIdeWithoutTheListsGetsNothingAndNoTrigger) {
  product_key = "delphi";
  WriteDataFile({{"[with_source_files]\\[installpath]\\include\\includepathadd", "x"},
                 {"[with_source_files]\\[installpath]\\lib\\win64x\\searchpathadd", "x"}});
  const std::vector<std::string> before = Values();
  Run();
  EXPECT_EQ(Values(), before);
  EXPECT_TRUE(world.Files().DirectoryExists(InstallDir() + "include"));
}

}  // namespace
}  // namespace engine_test
