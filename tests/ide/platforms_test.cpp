// Each platform's search path and package list per IDE, written out as the
// IDEs keep them: a platform the IDE has gets its own "Library\<Platform>"
// key, packages go only into the lists of the IDEs that run them (Win32, and
// Win64 in the 64-bit IDE), and a platform the IDE lacks gets nothing.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "ide/ide_keys.h"
#include "ide/platforms.h"
#include "ide/registry_updates.h"
#include "platform/inproc/memory_registry.h"
#include "tests/common/case_names.h"

namespace {

using ide::Platform;
using platform::RootKey;

// One row, read by both tests: the first checks the key names, the second writes to the registry
// under them. An empty string stands for "none", since the fields are plain character pointers.
struct PlatformKeysCase {
  const char* name;
  const char* product;
  const char* version;
  Platform platform;
  // Also steers the second test: an empty string there means that no change may come back.
  const char* library;   // "" where the IDE lacks the platform
  const char* packages;  // "" where no list takes its packages

  friend void PrintTo(const PlatformKeysCase& c, std::ostream* out) { *out << c.name; }
};

class PlatformKeysTest : public ::testing::TestWithParam<PlatformKeysCase> {};

TEST_P(PlatformKeysTest, NamesThePlatformsOwnKeysOrNone) {
  const PlatformKeysCase& c = GetParam();
  const auto library = ide::LibraryTargetFor(c.product, c.version, c.platform);
  // A missing target is turned into "" so that it can be compared with the table's way of saying
  // none.
  EXPECT_EQ(library ? library->key : "", c.library);
  if (library) {
    EXPECT_EQ(library->value_name, "Search Path");
  }
  // Checked for each row, so a platform that has a search path but takes no packages, such as
  // Linux64, must still give no package list.
  EXPECT_EQ(ide::PackagesKeyFor(c.product, c.version, c.platform).value_or(""), c.packages);
}

// Written to a registry with the IDE started: the folder goes onto the
// platform's own search path and nowhere else, and undoing leaves the
// registry as it was.
TEST_P(PlatformKeysTest, AFolderGoesOntoItsPlatformAloneAndComesOffAgain) {
  const PlatformKeysCase& c = GetParam();
  platform::InMemoryRegistry registry;
  const ide::Product* product = ide::FindProduct(c.product, c.version);
  // Stops the test here, because product is dereferenced in the next line.
  ASSERT_NE(product, nullptr);
  // Planted for each row, also where the IDE lacks the platform. It makes the IDE look started,
  // and for the other platforms it is the path that must stay unchanged.
  registry.SeedString(RootKey::CurrentUser, product->search_path_key, "Search Path", "$(BDS)\\lib");
  // Win32 is left out because its library key is the one just planted; planting again would
  // replace the text expected further down. The \x ending keeps the two texts different, so a
  // folder added to the wrong path shows up.
  if (*c.library != '\0' && c.platform != Platform::Win32) {
    registry.SeedString(RootKey::CurrentUser, c.library, "Search Path", "$(BDS)\\lib\\x");
  }
  // Holds the key paths only, so the comparison at the end tells whether a key was added or
  // removed.
  const auto before = registry.KeyPaths(RootKey::CurrentUser);

  const auto change =
      ide::UpdateSearchPath(registry, c.product, c.version, "C:\\Lib\\plat", c.platform);
  EXPECT_EQ(change.has_value(), *c.library != '\0');
  // Also runs for platforms the IDE lacks: the folder must not fall back to the Win32 path.
  if (c.platform != Platform::Win32) {
    EXPECT_EQ(
        registry.ReadValue(RootKey::CurrentUser, product->search_path_key, "Search Path").text,
        "$(BDS)\\lib");
  }
  // Rows without a library key end here, as they have neither a key to read nor a change to undo.
  if (!change) return;
  // For d12_win32 this is $(BDS)\lib;C:\Lib\plat, for d12_linux64 $(BDS)\lib\x;C:\Lib\plat.
  EXPECT_EQ(registry.ReadValue(RootKey::CurrentUser, c.library, "Search Path").text,
            std::string(c.platform == Platform::Win32 ? "$(BDS)\\lib" : "$(BDS)\\lib\\x") +
                ";C:\\Lib\\plat");
  EXPECT_EQ(ide::UndoSearchPathChange(registry, *change), std::nullopt);
  EXPECT_EQ(registry.KeyPaths(RootKey::CurrentUser), before);
}

// Most platforms appear with a version that has them and a neighbour that does not: Linux64 in
// 10.2 but not 10.1, Android32 in xe5 but not xe4, iOSDevice64 in xe8 but not xe7. OSX32 shows the
// upper end, present in xe2 and gone in 10.4. Win64x depends on the product as well: builder 12
// has it, delphi 12 and builder 11 do not. Only the Win32 and Win64 rows of version 12 name a
// package list.
INSTANTIATE_TEST_SUITE_P(
    Platforms, PlatformKeysTest,
    ::testing::Values(
        PlatformKeysCase{"d12_win32", "delphi", "12", Platform::Win32,
                         "\\Software\\Embarcadero\\BDS\\23.0\\Library\\Win32",
                         "\\Software\\Embarcadero\\BDS\\23.0\\Known Packages"},
        PlatformKeysCase{"d12_win64", "delphi", "12", Platform::Win64,
                         "\\Software\\Embarcadero\\BDS\\23.0\\Library\\Win64",
                         "\\Software\\Embarcadero\\BDS\\23.0\\Known Packages x64"},
        PlatformKeysCase{"b12_win64x", "builder", "12", Platform::Win64x,
                         "\\Software\\Embarcadero\\BDS\\23.0\\Library\\Win64x", ""},
        PlatformKeysCase{"b13_win64x", "builder", "13", Platform::Win64x,
                         "\\Software\\Embarcadero\\BDS\\37.0\\Library\\Win64x", ""},
        PlatformKeysCase{"d12_win64x", "delphi", "12", Platform::Win64x, "", ""},
        PlatformKeysCase{"b11_win64x", "builder", "11", Platform::Win64x, "", ""},
        PlatformKeysCase{"d12_linux64", "delphi", "12", Platform::Linux64,
                         "\\Software\\Embarcadero\\BDS\\23.0\\Library\\Linux64", ""},
        PlatformKeysCase{"d10_2_linux64", "delphi", "10.2", Platform::Linux64,
                         "\\Software\\Embarcadero\\BDS\\19.0\\Library\\Linux64", ""},
        PlatformKeysCase{"d10_1_linux64", "delphi", "10.1", Platform::Linux64, "", ""},
        PlatformKeysCase{"d11_osxarm64", "delphi", "11", Platform::OSXARM64,
                         "\\Software\\Embarcadero\\BDS\\22.0\\Library\\OSXARM64", ""},
        PlatformKeysCase{"d10_4_osxarm64", "delphi", "10.4", Platform::OSXARM64, "", ""},
        PlatformKeysCase{"d10_3_osx64", "delphi", "10.3", Platform::OSX64,
                         "\\Software\\Embarcadero\\BDS\\20.0\\Library\\OSX64", ""},
        PlatformKeysCase{"dxe2_osx32", "delphi", "xe2", Platform::OSX32,
                         "\\Software\\Embarcadero\\BDS\\9.0\\Library\\OSX32", ""},
        PlatformKeysCase{"d10_4_osx32", "delphi", "10.4", Platform::OSX32, "", ""},
        PlatformKeysCase{"dxe5_android", "delphi", "xe5", Platform::Android32,
                         "\\Software\\Embarcadero\\BDS\\12.0\\Library\\Android32", ""},
        PlatformKeysCase{"dxe4_android", "delphi", "xe4", Platform::Android32, "", ""},
        PlatformKeysCase{"d12_android64", "delphi", "12", Platform::Android64,
                         "\\Software\\Embarcadero\\BDS\\23.0\\Library\\Android64", ""},
        PlatformKeysCase{"dxe8_iosdevice64", "delphi", "xe8", Platform::iOSDevice64,
                         "\\Software\\Embarcadero\\BDS\\16.0\\Library\\iOSDevice64", ""},
        PlatformKeysCase{"dxe7_iosdevice64", "delphi", "xe7", Platform::iOSDevice64, "", ""},
        PlatformKeysCase{"d2010_win64", "delphi", "2010", Platform::Win64, "", ""},
        PlatformKeysCase{"d7_linux64", "delphi", "7", Platform::Linux64, "", ""}),
    kvl_test::CaseName());

}  // namespace
